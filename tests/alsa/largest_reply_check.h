#pragma once

// The largest reply a module gives (a 0x8000-byte read, about 37 KB of
// SysEx) through the updater's transport on the system's own MIDI: ALSA on
// Linux, WinMM on Windows. A module (zvk-emulator) must answer behind the
// port; a local emulator with the same start says what it answers.

#include "emulator/module_emulator.h"
#include "platform/command_target.h"
#include "platform/sim_loop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CMMidiCtrl;

class CLargestReplyCheck {
public:
    CLargestReplyCheck();
    ~CLargestReplyCheck();
    CLargestReplyCheck(const CLargestReplyCheck&) = delete;
    CLargestReplyCheck& operator=(const CLargestReplyCheck&) = delete;

    // Switches the module behind the first port whose name passes the test
    // into update mode and reads 0x8000 bytes at three addresses: each reply
    // must arrive whole, in one piece joined up to its F7 (test expectations).
    void ExpectWhole(const std::function<bool(const std::string&)>& isModulePort);

private:
    using Bytes = std::vector<std::uint8_t>;

    class CRecordingLink final : public CVirtualDeviceLink {
    public:
        void Send(Bytes message, std::chrono::milliseconds) override { m_aSent.push_back(std::move(message)); }
        void Unplug() override {}
        std::vector<Bytes> m_aSent;
    };

    class CCommandCounter final : public CCommandTarget {
    public:
        bool OnCommand(std::uint32_t nCommand, std::intptr_t) override;
        int Count(std::uint32_t nCommand) const;

    private:
        std::map<std::uint32_t, int> m_anCounts;
    };

    Bytes Exchange(CMMidiCtrl& ctrl, const Bytes& request, std::size_t nExpected, int& nChunks);
    Bytes Expected(const Bytes& request);

    CSimLoop m_loop;
    CCommandCounter m_commands;
    CRecordingLink m_replies;
    CModuleEmulator m_module;
};
