#pragma once

// zvk-update against zvk-emulator on the machine's real ALSA sequencer, each
// a process of its own as a person runs them.

#include "alsa_machine.h"
#include "child_process.h"
#include "module_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AlsaProgramTest : public ::testing::Test {
protected:
    static constexpr std::chrono::seconds kEmulatorStart{10};
    // A whole update under software emulation with room to spare.
    static constexpr std::chrono::seconds kUpdateLimit{300};

    void SetUp() override;
    void TearDown() override;

    // The programs' own environment: a runtime directory of the test's (for
    // the single-instance lock) and no display.
    std::map<std::string, std::string> Env() const;
    std::filesystem::path MemoryFile() const { return m_dir / "module.bin"; }

    // Starts zvk-emulator and waits for its ready line.
    std::unique_ptr<CChildProcess> StartEmulator(std::vector<std::string> args);
    // Ends it with SIGTERM; its standard output with the summary.
    std::string StopEmulator(std::unique_ptr<CChildProcess>& pEmulator);

    SProgramRun RunUpdate(const std::vector<std::string>& args);
    std::unique_ptr<CChildProcess> StartUpdate(const std::vector<std::string>& args);

    std::filesystem::path m_dir;
};
