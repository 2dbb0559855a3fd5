/*
 * Checks how an argument list becomes the emulator's options, or a refusal with a reason. The
 * tests go through one helper that returns the parsed options and, on request, the error text.
 * Device names are tested directly against the function that normalises them, and again as part of
 * a full command line. A list that parses yields a value; one that does not yields an empty
 * optional and a non-empty reason.
 */
#include "emulator/program/emulator_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::optional<SEmulatorOptions> Parse(std::vector<std::string> args, std::string* pError = nullptr)
{
    std::string strError;
    auto options = ParseEmulatorOptions(args, strError);
    if (pError)
        *pError = strError;
    return options;
}

TEST(EmulatorOptions, RawMidiDevicesAreTakenOnlyAsHardwareNamesOrDeviceNodes)
{
    struct SCase {
        std::string strGiven;
        std::optional<std::string> strName;
    };
    // A device node is rewritten to its hardware name, so midiC12D3 gives hw:12,3, card first. The
    // whole string has to match: a trailing space or more path after a good node is refused.
    const SCase aCases[] = {
        {"hw:1,0", "hw:1,0"},
        {"hw:0,3,0", "hw:0,3,0"},
        {"/dev/snd/midiC1D0", "hw:1,0"},
        {"/dev/snd/midiC12D3", "hw:12,3"},
        // Anything else could name an alsa-lib plugin or another file.
        {"default", std::nullopt},
        {"hw:1", std::nullopt},
        {"hw:1,0 ", std::nullopt},
        {"virtual", std::nullopt},
        {"/dev/snd/midiC1D0/../seq", std::nullopt},
        {"/dev/snd/pcmC0D0p", std::nullopt},
        {"hw:CARD=ZVK700,DEV=0", std::nullopt},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.strGiven);
        EXPECT_EQ(RawMidiDeviceName(c.strGiven), c.strName);
    }
}

TEST(EmulatorOptions, AFullCommandLineSetsTheModuleAndItsPort)
{
    // The version loses its dot on the way in, 1.10 becoming 110, and the pace 256:1 splits into a
    // burst of 256 bytes and a gap of 1 ms.
    const auto options = Parse({"--rawmidi", "/dev/snd/midiC2D0", "--model", "ZVK-SA", "--normal-mode",
                                "--program-version", "1.10", "--voice-version", "2.05", "--fault", "no-reply:download:3",
                                "--pace", "256:1", "--memory-file", "/tmp/module.bin"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->eAttach, SEmulatorOptions::EAttach::RawMidi);
    EXPECT_EQ(options->strRawMidi, "hw:2,0");
    EXPECT_EQ(options->config.strModelCode, "ZVK-SA");
    EXPECT_EQ(options->config.abIdentity, (std::array<std::uint8_t, 4>{0x00, 0x41, 0x48, 0x06}));
    EXPECT_EQ(options->config.eMode, EModuleMode::Normal);
    // The program stamp comes first and the voice stamp second. The size is asserted because the
    // next lines index into the list.
    ASSERT_EQ(options->config.aStamps.size(), 2u);
    EXPECT_EQ(options->config.aStamps[0].strVersion, "110");
    EXPECT_EQ(options->config.aStamps[1].strVersion, "205");
    ASSERT_EQ(options->faults.aNoReply.size(), 1u);
    EXPECT_EQ(options->faults.aNoReply[0].nNth, 3u);
    EXPECT_EQ(options->pacing.nBurstBytes, 256u);
    EXPECT_EQ(options->pacing.gap, std::chrono::milliseconds(1));
    EXPECT_EQ(options->memoryFile, "/tmp/module.bin");

    // A pace of 0 needs no gap and gives a burst of 0 bytes. Without --normal-mode the module
    // starts in update mode.
    const auto seq = Parse({"--seq", "--pace", "0"});
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->eAttach, SEmulatorOptions::EAttach::Sequencer);
    EXPECT_EQ(seq->pacing.nBurstBytes, 0u);
    EXPECT_EQ(seq->config.eMode, EModuleMode::Update);

    const auto named = Parse({"--seq", "--in-name", "Drum Out", "--out-name", "Drum In"});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->strInName, "Drum Out");
    EXPECT_EQ(named->strOutName, "Drum In");
}

TEST(EmulatorOptions, BadCommandLinesAreRefusedWithAReason)
{
    // The first two rows name no port to attach to. A pace other than 0 needs its gap, and 0 takes
    // none. The port names go together and only with --seq, so one alone is refused, and so are
    // both beside --rawmidi.
    const std::vector<std::vector<std::string>> aBad{
        {},
        {"--model", "ZVK-SB"},
        {"--seq", "--model", "XYZ"},
        {"--seq", "--program-version", "120"},
        {"--seq", "--pace", "1024"},
        {"--seq", "--pace", "0:5"},
        {"--seq", "--fault", "explode:now"},
        {"--rawmidi", "default"},
        {"--rawmidi"},
        {"--seq", "--verbose"},
        {"--seq", "--in-name", "Drum Out"},
        {"--rawmidi", "hw:1,0", "--in-name", "A", "--out-name", "B"},
    };
    for (const auto& args : aBad) {
        std::string strError;
        EXPECT_FALSE(Parse(args, &strError));
        EXPECT_FALSE(strError.empty());
    }
}

}  // namespace
