#include "alsa_program_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace std::chrono_literals;

// The Windows programs of the cross build, under Wine, whose WinMM speaks to
// the machine's real sequencer: ZVK_WINDOWS_BIN names their folder, and
// Wine's prefix comes from the environment (scripts/wine-env.sh). Wine lists
// each sequencer port by its port name, input and output under one name.
//
// A Wine process that loaded Wine's ALSA driver may crash after its work is
// done: the programs are judged by what they print, not by their status.

namespace {

// Wine's first start under software emulation, with room to spare.
constexpr std::chrono::seconds kWineStart{240};

class AlsaUnderWine : public AlsaProgramTest {
protected:
    static void SetUpTestSuite()
    {
        const char* pszBin = std::getenv("ZVK_WINDOWS_BIN");
        if (!pszBin || !HasAlsaSequencer())
            return;
        // Large programs started from the host's shared folder crash under
        // Wine in the virtual machine: run copies from the machine's own disk.
        std::string strTemplate = (std::filesystem::temp_directory_path() / "zvk-wine-XXXXXX").string();
        if (!mkdtemp(strTemplate.data()))
            return;
        s_bin = strTemplate;
        for (const char* pszExe : {"zvk-update.exe", "winmm_over_alsa_tests.exe"})
            std::filesystem::copy_file(std::filesystem::path(pszBin) / pszExe, s_bin / pszExe);
        // One wineserver for these tests, started with no pipe of the test's
        // open and kept a minute after its last program, so that only the
        // first test waits for Wine's first start (half a minute under
        // software emulation); each later start takes seconds.
        RunProgram("/bin/sh", {"-c", "exec </dev/null >/dev/null 2>&1; wineserver -p60; wine cmd /c exit; true"}, {},
                   kWineStart);
    }

    static void TearDownTestSuite()
    {
        if (!s_bin.empty())
            std::filesystem::remove_all(s_bin);
        s_bin.clear();
    }

    void SetUp() override
    {
        AlsaProgramTest::SetUp();
        if (!IsSkipped() && s_bin.empty())
            GTEST_SKIP() << "no Windows build: tests/vm/run_alsa_tests.sh sets ZVK_WINDOWS_BIN when there is one";
    }

    // Runs a program of the Windows build to its end. Its output goes to
    // files, not pipes: a Wine service it may start keeps its descriptors
    // open after the program ends.
    SProgramRun RunUnderWine(const std::string& strExe, const std::vector<std::string>& args,
                             std::map<std::string, std::string> env = {})
    {
        const std::filesystem::path out = m_dir / "wine.out";
        const std::filesystem::path err = m_dir / "wine.err";
        std::string strCommand = "exec wine \"$0\" \"$@\" </dev/null >" + out.string() + " 2>" + err.string();
        std::vector<std::string> shellArgs{"-c", strCommand, (s_bin / strExe).string()};
        shellArgs.insert(shellArgs.end(), args.begin(), args.end());
        env.merge(Env());
        SProgramRun run = RunProgram("/bin/sh", shellArgs, env, kUpdateLimit);
        run.strOut = ReadText(out);
        run.strErr = ReadText(err);
        return run;
    }

    static std::string ReadText(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    static inline std::filesystem::path s_bin;
};

TEST_F(AlsaUnderWine, ZvkUpdateExeFindsTheModuleBehindTwoOtherPairsAndUpdatesIt)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.size() < 2 || !HasSequencerClient("Midi Through"))
        GTEST_SKIP() << "needs Midi Through and two VirMIDI cards";
    // Midi Through echoes every request and the first card's port answers
    // nothing: both are given up before the module's.
    auto pEmulator = StartEmulator({"--rawmidi", aCards[1].strRawDevice});
    const SProgramRun run = RunUnderWine("zvk-update.exe", {"--yes", "--wait", "60"});
    EXPECT_NE(run.strOut.find("Ver 1.20 --> 1.30"), std::string::npos) << run.strOut << run.strErr;
    EXPECT_NE(run.strOut.find("Completed."), std::string::npos) << run.strOut << run.strErr;
    const std::string strSummary = StopEmulator(pEmulator);
    EXPECT_NE(strSummary.find("with 0 violations"), std::string::npos) << strSummary;
    EXPECT_EQ(DescribeDifference(ReadMemoryFile(MemoryFile()), UpdatedMemory()), "equal");
}

TEST_F(AlsaUnderWine, TheLargestReplyArrivesWholeThroughWinMM)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.empty())
        GTEST_SKIP() << "no VirMIDI card";
    // Paced as the emulator paces by default.
    auto pEmulator = StartEmulator({"--rawmidi", aCards[0].strRawDevice});
    const SProgramRun run = RunUnderWine("winmm_over_alsa_tests.exe", {}, {{"ZVK_MODULE_PORT", aCards[0].strPortName}});
    EXPECT_NE(run.strOut.find("[  PASSED  ] 1 test."), std::string::npos) << run.strOut << run.strErr;
    StopEmulator(pEmulator);
}

}  // namespace
