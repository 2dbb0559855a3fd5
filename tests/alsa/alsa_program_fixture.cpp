/*
 * Gives each test a fresh temporary directory and runs the emulator and the updater as child
 * processes that share it. Both get the directory as their runtime directory, and the emulator
 * also keeps its memory file there, so that file can be examined after the emulator has stopped.
 */
#include "alsa_program_fixture.h"

#include <signal.h>
#include <stdlib.h>

void AlsaProgramTest::SetUp()
{
    // The skip returns from SetUp with m_dir still empty, which is why TearDown checks it before
    // removing anything.
    if (!HasAlsaSequencer())
        GTEST_SKIP() << "no ALSA sequencer (tests/vm/run_alsa_tests.sh runs these in a virtual machine)";
    std::string strTemplate = (std::filesystem::temp_directory_path() / "zvk-alsa-XXXXXX").string();
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_dir = strTemplate;
}

void AlsaProgramTest::TearDown()
{
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}

std::map<std::string, std::string> AlsaProgramTest::Env() const
{
    return {{"XDG_RUNTIME_DIR", m_dir.string()}, {"QT_QPA_PLATFORM", "offscreen"}};
}

std::unique_ptr<CChildProcess> AlsaProgramTest::StartEmulator(std::vector<std::string> args)
{
    args.insert(args.end(), {"--memory-file", MemoryFile().string()});
    auto pEmulator = std::make_unique<CChildProcess>(ZVK_EMULATOR, args, Env());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(pEmulator->WaitForOutput("ready", kEmulatorStart)) << pEmulator->Out() << pEmulator->Err();
    return pEmulator;
}

std::string AlsaProgramTest::StopEmulator(std::unique_ptr<CChildProcess>& pEmulator)
{
    pEmulator->Signal(SIGTERM);
    EXPECT_EQ(pEmulator->Wait(kEmulatorStart), 0) << pEmulator->Err();
    const std::string strOut = pEmulator->Out() + pEmulator->Err();
    pEmulator.reset();
    return strOut;
}

SProgramRun AlsaProgramTest::RunUpdate(const std::vector<std::string>& args)
{
    return RunProgram(ZVK_UPDATE, args, Env(), kUpdateLimit);
}

std::unique_ptr<CChildProcess> AlsaProgramTest::StartUpdate(const std::vector<std::string>& args)
{
    return std::make_unique<CChildProcess>(ZVK_UPDATE, args, Env());
}
