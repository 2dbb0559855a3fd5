/*
 * Checks the system's MIDI backend and the handling of ALSA errors. Two tests need a system
 * without a sequencer and skip themselves where the device file exists; the others run either way,
 * since they use fixed error codes or take their indexes from the backend's own counts.
 */
#include "midi_test_support.h"

#include "midi/backends/alsa/alsa_sequencer.h"
#include "midi/midi_ctrl.h"
#include "midi/system_backend.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

bool SequencerPresent()
{
    // Looks only for the file; one that exists but cannot be opened counts as present, so the
    // tests are skipped.
    return std::filesystem::exists("/dev/snd/seq");
}

TEST(SystemBackendTest, WithoutAMidiServiceNoPortIsListedAndEveryOpenFailsQuietly)
{
    if (SequencerPresent())
        GTEST_SKIP() << "this system has a MIDI service";

    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    {
        // The backend and controller live in this block, so that anything they print while closing
        // is captured too.
        const auto pBackend = CreateSystemBackend();
        EXPECT_EQ(pBackend->InputCount(), 0);
        EXPECT_EQ(pBackend->OutputCount(), 0);
        EXPECT_EQ(pBackend->InputName(0), std::nullopt);
        EXPECT_EQ(pBackend->OutputName(0), std::nullopt);
        EXPECT_EQ(pBackend->OpenInput(0, [](auto) {}), nullptr);
        EXPECT_EQ(pBackend->OpenOutput(0), nullptr);
        EXPECT_EQ(pBackend->OpenOutput(-1), nullptr);

        CSimLoop loop;
        CMMidiCtrl ctrl(loop, *pBackend);
        // The controller reports a failed open as 1, but sending without a port gives 0 and
        // reading an empty queue -1.
        EXPECT_EQ(ctrl.SetInPort(0), 1);
        EXPECT_EQ(ctrl.SetOutPort(-1), 1);
        EXPECT_EQ(ctrl.SendSysEx(Bytes{0xF0, 0xF7}), 0);
        EXPECT_EQ(ctrl.ReadByte(), -1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SystemBackendTest, WithoutAMidiServiceTheReasonNamesTheMissingSequencer)
{
    if (SequencerPresent())
        GTEST_SKIP() << "this system has a MIDI service";
    EXPECT_EQ(SystemMidiUnavailableReason(), "cannot open the ALSA sequencer /dev/snd/seq: No such file or directory");
}

TEST(SystemBackendTest, ASequencerThatCannotBeOpenedIsToldWithTheSystemsReason)
{
    struct SCase {
        int nError;
        const char* szSays;
    };
    // ALSA gives errors as negative errno values; the expected endings are the system's texts for
    // them.
    const SCase cases[] = {
        {-EACCES, "cannot open the ALSA sequencer /dev/snd/seq: Permission denied"},
        {-ENOENT, "cannot open the ALSA sequencer /dev/snd/seq: No such file or directory"},
        {-EBUSY, "cannot open the ALSA sequencer /dev/snd/seq: Device or resource busy"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(AlsaSequencerFailure(c.nError), c.szSays);
}

TEST(SystemBackendTest, ASubscriptionRefusedBecauseTheDeviceIsHeldElsewhereMeansInUse)
{
    struct SCase {
        int nError;
        bool bInUse;
    };
    // EBUSY from a raw device opened by another program, EAGAIN where the
    // kernel would have waited for it; the rest are other failures.
    const SCase cases[] = {
        {-EBUSY, true}, {-EAGAIN, true}, {-ENODEV, false}, {-ENOENT, false}, {-EPERM, false}, {-ENOMEM, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsAlsaPortInUseError(c.nError), c.bInUse) << c.nError;
}

TEST(SystemBackendTest, IndexesBeyondTheListsOpenNothing)
{
    const auto pBackend = CreateSystemBackend();
    // The count is the first index beyond the list; with no ports it is 0, so the test holds with
    // and without a MIDI service.
    EXPECT_EQ(pBackend->InputName(pBackend->InputCount()), std::nullopt);
    EXPECT_EQ(pBackend->OutputName(pBackend->OutputCount()), std::nullopt);
    EXPECT_EQ(pBackend->OpenInput(pBackend->InputCount(), [](auto) {}), nullptr);
    EXPECT_EQ(pBackend->OpenOutput(pBackend->OutputCount()), nullptr);
    // -1 is tried for the input alone, because as an output index it stands for the mapper, which
    // may exist.
    EXPECT_EQ(pBackend->OpenInput(-1, [](auto) {}), nullptr);
}

}  // namespace
