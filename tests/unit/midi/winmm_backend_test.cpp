/*
 * Runs CWinMMBackend against a scripted driver, then the MIDI control on top of it, and last the
 * system's own backend. A test scripts ports, results and the moment buffers come back, opens a
 * port, and lets the driver play bytes or take messages. It then compares what CReceived collected
 * with the driver's own record of buffers, events and sent bytes. The cases centre on who holds a
 * buffer: input buffers must be queued again while receiving but not during closing, and an output
 * buffer stays untouched until the driver is done with it.
 */
#include "fake_winmm_driver.h"
#include "midi_test_support.h"

#include "midi/backends/winmm/winmm_backend.h"
#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "midi/system_backend.h"
#include "platform/sim_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using EReturn = CFakeWinMMDriver::EReturn;
using EDone = CFakeWinMMDriver::EDone;
using Names = std::vector<std::optional<std::string>>;

// Three buffers of 16 bytes, so that replies of a few dozen bytes span several.
constexpr SWinMMOptions kSmallBuffers{.nInputBuffers = 3, .nInputBufferSize = 16, .closeTimeout = 5s};
// A driver that never finishes a message costs little time.
constexpr SWinMMOptions kShortWaits{.sendTimeout = 20ms, .closeTimeout = 20ms};

// szPname has room for 32 characters including the closing zero. The first name just fits with its
// zero; the second fills the field and leaves no room for one.
const std::string k31Chars = "ZVK700 USB MIDI Interface Out 2";
const std::string k32Chars = "ZVK700 USB MIDI Interface Out 12";

// A SysEx message of that length, F0 and F7 included.
Bytes SysEx(std::size_t nLength, std::uint8_t nSeed = 0)
{
    Bytes abMessage(nLength);
    // The remainder keeps data bytes below 0x80, so F0 and F7 stand only at the ends. The seed
    // tells messages of equal length apart: SysEx(3, 2) is F0 03 F7.
    for (std::size_t i = 0; i < nLength; ++i)
        abMessage[i] = static_cast<std::uint8_t>((i + nSeed) % 0x80);
    abMessage.front() = 0xF0;
    abMessage.back() = 0xF7;
    return abMessage;
}

// Flattens the chunks, for comparing bytes and their order where the cuts between deliveries may
// differ.
Bytes Joined(const std::vector<Bytes>& aChunks)
{
    Bytes abAll;
    for (const Bytes& chunk : aChunks)
        abAll.insert(abAll.end(), chunk.begin(), chunk.end());
    return abAll;
}

// What an open input passed on and confirmed, from whichever thread.
class CReceived {
public:
    // The callback copies the bytes under the lock, as it may run on the driver's thread while the
    // test reads. It keeps a pointer to this object, which must therefore outlive the input; the
    // tests declare it before pInput.
    CMidiPortBackend::SysExCallback OnSysEx()
    {
        return [this](std::span<const std::uint8_t> data) {
            std::lock_guard lock(m_mutex);
            m_aChunks.emplace_back(data.begin(), data.end());
        };
    }
    CMidiPortBackend::ConfirmCallback OnConfirm()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_nConfirmations;
        };
    }
    std::vector<Bytes> Chunks() const
    {
        std::lock_guard lock(m_mutex);
        return m_aChunks;
    }
    int Confirmations() const
    {
        std::lock_guard lock(m_mutex);
        return m_nConfirmations;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_aChunks;
    int m_nConfirmations = 0;
};

// Replaces the script's port lists and keeps its other settings. The test shares the driver with
// the backend, so the record can still be read after a port is closed.
std::shared_ptr<CFakeWinMMDriver> OnePortDriver(CFakeWinMMDriver::SScript script = {})
{
    script.aInputs = {{.strName = "ZVK700"}};
    script.aOutputs = {{.strName = "ZVK700"}};
    return std::make_shared<CFakeWinMMDriver>(std::move(script));
}

TEST(WinMMBackendTest, PortsAreCountedAndNamedAsTheSystemListsThem)
{
    auto pDriver = std::make_shared<CFakeWinMMDriver>(CFakeWinMMDriver::SScript{
        .aInputs = {{.strName = "ZVK700"},
                    {.strName = "Gone", .nCapsResult = MMSYSERR_NODRIVER},
                    {.strName = k31Chars},
                    {.strName = k32Chars}},
        .aOutputs = {{.strName = "Microsoft GS Wavetable Synth"}, {.strName = "ZVK700"}},
        .strMapper = "Microsoft MIDI Mapper",
    });
    const CWinMMBackend backend(pDriver);

    EXPECT_EQ(backend.InputCount(), 4);
    EXPECT_EQ(backend.OutputCount(), 2);
    Names inputs;
    // Runs from one below the first index to one past the last, so both ends must give no name.
    // The port whose capabilities cannot be read still counts and keeps its index, or later names
    // would shift.
    for (int i = -1; i <= backend.InputCount(); ++i)
        inputs.push_back(backend.InputName(i));
    // A name that fills szPname without its zero keeps its first 31 characters.
    EXPECT_EQ(inputs, (Names{std::nullopt, "ZVK700", std::nullopt, k31Chars, k32Chars.substr(0, 31), std::nullopt}));
    Names outputs;
    // Starts at -2, because -1 is a valid output here while it is not a valid input above.
    for (int i = -2; i <= backend.OutputCount(); ++i)
        outputs.push_back(backend.OutputName(i));
    // -1 is the mapper.
    EXPECT_EQ(outputs,
              (Names{std::nullopt, "Microsoft MIDI Mapper", "Microsoft GS Wavetable Synth", "ZVK700", std::nullopt}));
    EXPECT_EQ(pDriver->Refusals(), 0);
}

TEST(WinMMBackendTest, OnlyAPortAnotherProgramHoldsIsReportedInUse)
{
    struct SCase {
        MMRESULT nOpenResult;
        bool bInUse;
    };
    const SCase aCases[] = {
        {MMSYSERR_ALLOCATED, true},
        {MMSYSERR_NOMEM, false},
        {MMSYSERR_NODRIVER, false},
        {MMSYSERR_ERROR, false},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.nOpenResult);
        auto pDriver = std::make_shared<CFakeWinMMDriver>(CFakeWinMMDriver::SScript{
            .aInputs = {{.strName = "ZVK700"}, {.strName = "Held", .nOpenResult = c.nOpenResult}},
            .aOutputs = {{.strName = "ZVK700"}, {.strName = "Held", .nOpenResult = c.nOpenResult}},
        });
        CWinMMBackend backend(pDriver);

        EXPECT_EQ(backend.OpenInput(1, [](auto) {}), nullptr);
        EXPECT_EQ(backend.LastOpenFailedInUse(), c.bInUse);
        // A successful open must clear the flag that the failed one may have set; the flag tells
        // of the last attempt only.
        EXPECT_NE(backend.OpenInput(0, [](auto) {}), nullptr);
        EXPECT_FALSE(backend.LastOpenFailedInUse());

        EXPECT_EQ(backend.OpenOutput(1), nullptr);
        EXPECT_EQ(backend.LastOpenFailedInUse(), c.bInUse);
        // An index the system does not know is no port at all.
        EXPECT_EQ(backend.OpenOutput(2), nullptr);
        // In the MMSYSERR_ALLOCATED case the flag was true just before, so this also shows that an
        // unknown index resets it.
        EXPECT_FALSE(backend.LastOpenFailedInUse());
    }
}

TEST(WinMMBackendTest, AReplySplitOverSeveralBuffersArrivesWholeInOneDelivery)
{
    // Up to one buffer, exactly one, just over, several, and all three together.
    for (std::size_t nLength : {5u, 16u, 17u, 40u, 48u}) {
        SCOPED_TRACE(nLength);
        auto pDriver = OnePortDriver();
        CWinMMBackend backend(pDriver, kSmallBuffers);
        CReceived received;
        auto pInput = backend.OpenInput(0, received.OnSysEx());
        ASSERT_NE(pInput, nullptr);
        // The buffers must be with the driver before input starts, or the first bytes would have
        // nowhere to go.
        EXPECT_EQ(pDriver->Input().nQueuedAtStart, kSmallBuffers.nInputBuffers);

        const Bytes abReply = SysEx(nLength);
        pDriver->Play(abReply);
        EXPECT_EQ(received.Chunks(), std::vector<Bytes>{abReply});
        EXPECT_EQ(pDriver->Input().nDroppedBytes, 0u);
    }
}

TEST(WinMMBackendTest, ABurstLargerThanAllBuffersArrivesWholeAsEachBufferIsQueuedAgainAtOnce)
{
    auto pDriver = OnePortDriver();
    CWinMMBackend backend(pDriver, kSmallBuffers);
    CReceived received;
    auto pInput = backend.OpenInput(0, received.OnSysEx());
    ASSERT_NE(pInput, nullptr);

    // Ten times what the three buffers hold, without a pause.
    std::vector<Bytes> aReplies;
    Bytes abBurst;
    for (std::uint8_t i = 0; i < 8; ++i) {
        aReplies.push_back(SysEx(60, i));
        abBurst.insert(abBurst.end(), aReplies.back().begin(), aReplies.back().end());
    }
    // 8 replies of 60 bytes are 480 bytes against 48 of buffer space. They fit only if the
    // callback gives each buffer back while Play is still running.
    pDriver->Play(abBurst);

    EXPECT_EQ(pDriver->Input().nDroppedBytes, 0u);
    EXPECT_EQ(received.Chunks(), aReplies);
    EXPECT_EQ(pDriver->Refusals(), 0);
}

TEST(WinMMBackendTest, BuffersHoldingSeveralMessagesPassThemOnInOrderEndingAtAnF7)
{
    struct SCase {
        const char* szWhat;
        std::vector<Bytes> aBuffers;
    };
    const SCase aCases[] = {
        {"two back to back", {{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7}}},
        {"the second ends in the next buffer", {{0xF0, 0x01, 0xF7, 0xF0, 0x02}, {0x03, 0xF7}}},
        {"three, the last one split", {{0xF0, 0x01, 0xF7, 0xF0, 0xF7, 0xF0, 0x05}, {0x06, 0x07}, {0xF7}}},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.szWhat);
        auto pDriver = OnePortDriver();
        CWinMMBackend backend(pDriver, kSmallBuffers);
        CReceived received;
        auto pInput = backend.OpenInput(0, received.OnSysEx());
        ASSERT_NE(pInput, nullptr);

        for (const Bytes& abBuffer : c.aBuffers) {
            ASSERT_TRUE(pDriver->Return(abBuffer));
            // Short messages come through the callback too and are not passed on.
            pDriver->Call(MIM_DATA, 0x7F4090);
        }
        const std::vector<Bytes> aChunks = received.Chunks();
        // Two messages from one buffer may come as one chunk or as two, so only the joined bytes
        // are compared. The F7 check below sets the limit: in the second case F0 02 must wait for
        // 03 F7 instead of going out with the first message.
        EXPECT_EQ(Joined(aChunks), Joined(c.aBuffers));
        for (const Bytes& chunk : aChunks)
            EXPECT_EQ(chunk.back(), 0xF7);
    }
}

TEST(WinMMBackendTest, AMessageTheSystemSawCutShortIsDroppedAndTheNextOneArrives)
{
    auto pDriver = OnePortDriver();
    CWinMMBackend backend(pDriver, kSmallBuffers);
    CReceived received;
    auto pInput = backend.OpenInput(0, received.OnSysEx());
    ASSERT_NE(pInput, nullptr);

    // F0 01 02 is held as an unfinished message. The error discards it together with 03, and 04 F7
    // is skipped as the tail of the damaged message. Only the F0 that follows starts a new one, so
    // a single delivery remains.
    ASSERT_TRUE(pDriver->Return({0xF0, 0x01, 0x02}));
    ASSERT_TRUE(pDriver->Return({0x03}, MIM_LONGERROR));
    ASSERT_TRUE(pDriver->Return({0x04, 0xF7}));
    ASSERT_TRUE(pDriver->Return({0xF0, 0x05, 0xF7}));

    EXPECT_EQ(received.Chunks(), (std::vector<Bytes>{{0xF0, 0x05, 0xF7}}));
    // The buffer of the error went back to the system like the others.
    pDriver->Play(SysEx(48));
    EXPECT_EQ(received.Chunks().back(), SysEx(48));
}

// Covers buffers that come back inside the reset call and buffers that come back later from
// another thread. In the second case closing has to wait for them, since WinMM refuses to close an
// input that still has buffers queued.
TEST(WinMMBackendTest, ClosingTakesEveryBufferBackConfirmsAndPassesNothingMoreOn)
{
    for (EReturn eReturn : {EReturn::DuringReset, EReturn::LaterOnDriverThread}) {
        SCOPED_TRACE(static_cast<int>(eReturn));
        auto pDriver = OnePortDriver({.eReturn = eReturn});
        CWinMMBackend backend(pDriver, kSmallBuffers);
        CReceived received;
        auto pInput = backend.OpenConfirmedInput(0, received.OnSysEx(), received.OnConfirm());
        ASSERT_NE(pInput, nullptr);
        EXPECT_EQ(received.Confirmations(), 1);
        EXPECT_EQ(pInput->PortName(), "ZVK700");

        pDriver->Play(SysEx(20));
        // The reset hands this one back with the start of a message in it.
        pDriver->Play({0xF0, 0x01, 0x02});
        // Destroying the input does the whole closing before it returns, as the checks below
        // follow without any wait.
        pInput.reset();

        const CFakeWinMMDriver::SInputRecord input = pDriver->Input();
        EXPECT_TRUE(input.bClosed);
        EXPECT_EQ(input.nPrepared, 0u);
        // The reset returns buffers through the same callback that normally queues them again.
        // Queuing one now would give it back to the driver and keep the port from closing.
        EXPECT_EQ(input.nAddsAfterReset, 0);
        EXPECT_EQ(pDriver->Refusals(), 0);
        EXPECT_EQ(received.Chunks(), std::vector<Bytes>{SysEx(20)});
        // One confirmation came from opening, the second from closing. The unfinished F0 01 02 is
        // not among the chunks.
        EXPECT_EQ(received.Confirmations(), 2);
    }
}

TEST(WinMMBackendTest, AfterStoppingNothingIsPassedOnAndAGoneDeviceIsTold)
{
    struct SCase {
        MMRESULT nStopResult;
        bool bStopped;
    };
    for (const SCase& c : {SCase{MMSYSERR_NOERROR, true}, SCase{MMSYSERR_NODRIVER, false}}) {
        SCOPED_TRACE(c.nStopResult);
        auto pDriver = OnePortDriver({.nStopResult = c.nStopResult});
        CWinMMBackend backend(pDriver, kSmallBuffers);
        CReceived received;
        auto pInput = backend.OpenInput(0, received.OnSysEx());
        ASSERT_NE(pInput, nullptr);

        pDriver->Play({0xF0, 0x01});
        // Stopping falls in the middle of a message. Neither its rest nor a complete new message
        // may be passed on, even when the driver reports that the stop failed.
        EXPECT_EQ(pInput->Stop(), c.bStopped);
        pDriver->Play({0x02, 0xF7});
        pDriver->Play(SysEx(5));
        EXPECT_TRUE(received.Chunks().empty());
    }
}

TEST(WinMMBackendTest, AnInputTheSystemWillNotCloseNeverCallsTheProgramAgain)
{
    auto pDriver = OnePortDriver({.eReturn = EReturn::ResetFails});
    CWinMMBackend backend(pDriver, kSmallBuffers);
    CReceived received;
    auto pInput = backend.OpenConfirmedInput(0, received.OnSysEx(), received.OnConfirm());
    ASSERT_NE(pInput, nullptr);
    // The reset fails, so the port cannot be closed and the driver may still call back after
    // pInput is gone. Whatever the callback touches must outlive the input object, and the
    // program's own callbacks must be cut off. CReceived is still alive here, so a stray call
    // would show up in its counts.
    pInput.reset();
    EXPECT_FALSE(pDriver->Input().bClosed);

    // The system still holds the buffers and the callback.
    pDriver->Play(SysEx(20));
    pDriver->Call(MIM_CLOSE, 0);
    EXPECT_TRUE(received.Chunks().empty());
    EXPECT_EQ(received.Confirmations(), 1);
}

TEST(WinMMBackendTest, SendReturnsOnceTheSystemIsDoneAndOnlyThenReusesTheBuffer)
{
    for (EDone eDone : {EDone::OnReturn, EDone::LaterOnDriverThread}) {
        SCOPED_TRACE(static_cast<int>(eDone));
        auto pDriver = OnePortDriver({.eDone = eDone});
        CWinMMBackend backend(pDriver);
        auto pOutput = backend.OpenOutput(0);
        ASSERT_NE(pOutput, nullptr);
        EXPECT_EQ(pOutput->PortName(), "ZVK700");

        // A buffer must be prepared before it is sent and unprepared only after the driver marks
        // it done. All four steps lie within one Send, even when the driver finishes on its own
        // thread.
        const std::vector<std::string> astrOneSend{"prepare", "send", "done", "unprepare"};
        Bytes abMessage = SysEx(4096, 1);
        EXPECT_TRUE(pOutput->Send(abMessage));
        EXPECT_EQ(pDriver->OutputEvents(), astrOneSend);
        // The caller's bytes are free again at once.
        abMessage = SysEx(3, 2);
        EXPECT_TRUE(pOutput->Send(abMessage));
        pOutput.reset();

        std::vector<std::string> astrExpected = astrOneSend;
        astrExpected.insert(astrExpected.end(), astrOneSend.begin(), astrOneSend.end());
        astrExpected.push_back("close");
        EXPECT_EQ(pDriver->OutputEvents(), astrExpected);
        // The driver must still have the 4096 bytes of the first message although the test has
        // since overwritten its own vector.
        EXPECT_EQ(pDriver->Sent(), (std::vector<Bytes>{SysEx(4096, 1), SysEx(3, 2)}));
        EXPECT_EQ(pDriver->Overwritten(), 0);
        EXPECT_EQ(pDriver->Refusals(), 0);
    }
}

TEST(WinMMBackendTest, AMessageTheSystemDoesNotFinishFailsItsSendAndTheBufferIsNeverTakenFromTheSystem)
{
    struct SCase {
        EDone eDone;
        std::vector<std::string> astrAfterFirst;
        // A later send, and closing.
        std::vector<std::string> astrAfterClose;
    };
    const SCase aCases[] = {
        // The reset marks the message done: the buffer comes back and serves again.
        {EDone::OnReset,
         {"prepare", "send", "reset", "done", "unprepare"},
         {"prepare", "send", "reset", "done", "unprepare", "prepare", "send", "reset", "done", "unprepare", "close"}},
        // A driver that ignores even the reset keeps the buffer and the port.
        {EDone::Never, {"prepare", "send", "reset"}, {"prepare", "send", "reset", "reset"}},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(static_cast<int>(c.eDone));
        auto pDriver = OnePortDriver({.eDone = c.eDone});
        CWinMMBackend backend(pDriver, kShortWaits);
        auto pOutput = backend.OpenOutput(0);
        ASSERT_NE(pOutput, nullptr);

        // Send waits up to the 20 ms of kShortWaits, then resets the output to get the buffer
        // back. It reports failure even if the reset marks the message done, as the message was
        // not finished in time.
        EXPECT_FALSE(pOutput->Send(SysEx(10, 1)));
        EXPECT_EQ(pDriver->OutputEvents(), c.astrAfterFirst);
        // With EDone::Never the first buffer is still the driver's, so this send fails without a
        // new prepare or send. Up to the end of closing there is just one more reset, and no
        // unprepare or close, because the driver may still read that memory.
        EXPECT_FALSE(pOutput->Send(SysEx(10, 2)));
        pOutput.reset();
        EXPECT_EQ(pDriver->OutputEvents(), c.astrAfterClose);
        EXPECT_EQ(pDriver->Overwritten(), 0);
    }
}

TEST(WinMMBackendTest, OutputMinusOneOpensTheMapper)
{
    auto pDriver = OnePortDriver({.strMapper = "Microsoft MIDI Mapper"});
    CWinMMBackend backend(pDriver);
    auto pOutput = backend.OpenOutput(-1);
    ASSERT_NE(pOutput, nullptr);
    // The index -1 has to reach the driver as the constant MIDI_MAPPER.
    EXPECT_EQ(pDriver->OpenedOutput(), MIDI_MAPPER);
    EXPECT_EQ(pOutput->PortName(), "Microsoft MIDI Mapper");
}

// The drivers over this backend: the open and close confirmations arrive, a
// reply in several buffers reaches the queue whole with one notice, a port
// another program holds is named as such.
class WinMMDriversTest : public ::testing::Test {
protected:
    WinMMDriversTest() { m_loop.SetTarget(CLoop::ETarget::Engine, &m_commands); }
    // Detaches the counter before the members are destroyed: m_commands goes before m_loop, which
    // would otherwise keep a pointer to a dead target.
    ~WinMMDriversTest() override { m_loop.SetTarget(CLoop::ETarget::Engine, nullptr); }

    // Counts from the start of the test, not since the last call.
    int Arrivals() const { return m_commands.Count(CMMidiInDrv::kDataArrivedCommand); }

    CSimLoop m_loop;
    CCommandCounter m_commands;
    std::shared_ptr<CFakeWinMMDriver> m_pDriver = std::make_shared<CFakeWinMMDriver>(CFakeWinMMDriver::SScript{
        .aInputs = {{.strName = "ZVK700"}, {.strName = "Held", .nOpenResult = MMSYSERR_ALLOCATED}},
        .aOutputs = {{.strName = "ZVK700"}},
    });
    // Built from m_pDriver, so it must be declared after it.
    CWinMMBackend m_backend{m_pDriver, kSmallBuffers};
};

TEST_F(WinMMDriversTest, RepliesReachTheQueueWholeAcrossClosingAndReopening)
{
    CMMidiCtrl ctrl(m_loop, m_backend);
    EXPECT_EQ(ctrl.SetInPort(0), 0);
    EXPECT_EQ(ctrl.SetOutPort(0), 0);

    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        EXPECT_EQ(ctrl.SendSysEx(SysEx(8)), 0);
        m_pDriver->Play(SysEx(45));
        // The notice of arrived data goes through the loop, so it is counted only once the loop
        // has run.
        m_loop.RunPending();
        EXPECT_EQ(ReadAll(ctrl), SysEx(45));
        // The 45 bytes fill buffers of 16, 16 and 13 but give one notice, so the total grows by
        // one each round: 1, then 2.
        EXPECT_EQ(Arrivals(), nRound + 1);

        ctrl.ClosePorts();
        EXPECT_TRUE(m_pDriver->Input().bClosed);
        // The second round sends and receives through the ports reopened here, which shows that
        // closing left nothing behind that blocks a new open.
        ctrl.ReopenPorts();
        EXPECT_EQ(ctrl.m_bInOpenFailed, 0);
        EXPECT_EQ(ctrl.m_bOutOpenFailed, 0);
    }
    EXPECT_EQ(m_pDriver->Sent(), (std::vector<Bytes>{SysEx(8), SysEx(8)}));
    EXPECT_EQ(m_pDriver->Refusals(), 0);
}

TEST_F(WinMMDriversTest, AnInputPortAnotherProgramHoldsIsNamedInUse)
{
    CMMidiCtrl ctrl(m_loop, m_backend);
    EXPECT_EQ(ctrl.SetInPort(1), 1);
    EXPECT_EQ(ctrl.m_bInPortInUse, 1);
    // There are two inputs, so index 2 does not exist. The open fails with the same result as the
    // held port, and the flag set by that one must fall back to 0.
    EXPECT_EQ(ctrl.SetInPort(2), 1);
    EXPECT_EQ(ctrl.m_bInPortInUse, 0);
}

// The system's own WinMM, whatever ports this machine has.
TEST(WinMMSystemTest, IndexesBeyondTheListsOpenNothingAndAreNotInUse)
{
    const auto pBackend = CreateSystemBackend();
    // The count itself is the first index past the end, which holds for any number of ports, even
    // none.
    EXPECT_EQ(pBackend->InputName(pBackend->InputCount()), std::nullopt);
    EXPECT_EQ(pBackend->OutputName(pBackend->OutputCount()), std::nullopt);
    EXPECT_EQ(pBackend->OpenInput(pBackend->InputCount(), [](auto) {}), nullptr);
    EXPECT_FALSE(pBackend->LastOpenFailedInUse());
    EXPECT_EQ(pBackend->OpenOutput(pBackend->OutputCount()), nullptr);
    EXPECT_FALSE(pBackend->LastOpenFailedInUse());
    // Only outputs have a mapper at -1; for an input it is no port.
    EXPECT_EQ(pBackend->OpenInput(-1, [](auto) {}), nullptr);
}

}  // namespace
