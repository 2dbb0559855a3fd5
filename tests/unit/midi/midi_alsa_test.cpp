/*
 * Tests the ALSA backend against the machine's real sequencer and skips when there is none.
 * CAlsaTestDevice is the far end of a connection, CAnnouncementCounter an onlooker that counts
 * what the system announces, and FindVirMidi looks for a card through which a raw device can
 * write. The fixture owns the loop, the command counter and the backend. WaitFor runs the loop on
 * the test's own thread, which is when posted notices reach the counter. A device must exist
 * before its index is looked up, since ports are found by name.
 */
#include "midi_test_support.h"

#include "midi/backends/alsa/alsa_backend.h"
#include "midi/backends/alsa/alsa_device_watcher.h"
#include "midi/backends/client_name.h"
#include "midi/midi_ctrl.h"
#include "midi/midi_in_drv.h"
#include "midi/system_backend.h"
#include "platform/sim_loop.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Another sequencer client with one duplex port, standing in for a USB MIDI
// interface.
class CAlsaTestDevice {
public:
    explicit CAlsaTestDevice(const char* pszName)
    {
        // Non-blocking, so that Receive can give up at its deadline instead of hanging in
        // snd_seq_event_input.
        snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        snd_seq_set_client_name(m_pSeq, pszName);
        m_nPort = AddPort(pszName);
    }
    // Closing the client takes its ports away, which is how the tests unplug the device.
    ~CAlsaTestDevice() { snd_seq_close(m_pSeq); }

    int AddPort(const char* pszName)
    {
        // The two SUBS flags let other clients connect to the port in either direction. The result
        // is the port number, or negative on failure.
        return snd_seq_create_simple_port(m_pSeq, pszName,
                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                                              SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_DUPLEX,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
    }
    void DeletePort(int nPort) { snd_seq_delete_simple_port(m_pSeq, nPort); }

    // Sends a SysEx message in events of 256 bytes, as the sequencer delivers
    // a real device's data, one event per 2 ms: a receiving client's input
    // pool holds about 5.5 KB by default, and a flood from a client outruns
    // a receiver that is not scheduled in time.
    void Send(const Bytes& aMessage)
    {
        constexpr std::size_t nPiece = 256;
        // 18,700 bytes make 74 events, 73 of 256 bytes and one of 12, so sending them takes at
        // least 148 ms. An empty message sends nothing.
        for (std::size_t nOffset = 0; nOffset < aMessage.size(); nOffset += nPiece) {
            std::this_thread::sleep_for(2ms);
            snd_seq_event_t event;
            snd_seq_ev_clear(&event);
            snd_seq_ev_set_source(&event, m_nPort);
            // Goes to whoever is connected to the port at this moment, and the direct setting
            // bypasses the sequencer's timed queues.
            snd_seq_ev_set_subs(&event);
            snd_seq_ev_set_direct(&event);
            // The event refers to the bytes without copying them, so they must last until the
            // output call below. The cast only satisfies the macro's pointer type.
            snd_seq_ev_set_sysex(&event, std::min(nPiece, aMessage.size() - nOffset),
                                 const_cast<std::uint8_t*>(aMessage.data() + nOffset));
            snd_seq_event_output_direct(m_pSeq, &event);
        }
    }

    void SendNoteOn()
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, m_nPort);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_noteon(&event, 0, 60, 100);
        snd_seq_event_output_direct(m_pSeq, &event);
    }

    // The SysEx bytes that arrived within the time.
    Bytes Receive(std::size_t nBytes, std::chrono::milliseconds timeout)
    {
        Bytes aBytes;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Whole events are appended, so the result can be longer than asked for; at the deadline
        // it can be shorter or empty. Callers compare it with what they expect.
        while (aBytes.size() < nBytes && std::chrono::steady_clock::now() < deadline) {
            snd_seq_event_t* pEvent = nullptr;
            // With nothing waiting the call returns a negative value, so it is tried again after a
            // pause until the deadline.
            if (snd_seq_event_input(m_pSeq, &pEvent) < 0) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            // Events of other kinds are read and dropped.
            if (pEvent->type == SND_SEQ_EVENT_SYSEX) {
                const auto* pData = static_cast<const std::uint8_t*>(pEvent->data.ext.ptr);
                aBytes.insert(aBytes.end(), pData, pData + pEvent->data.ext.len);
            }
        }
        return aBytes;
    }

private:
    snd_seq_t* m_pSeq = nullptr;
    int m_nPort = -1;
};

// Another program's view of the sequencer, as a DAW's port list or a
// patchbay has it: the system's announcements, read into counts by kind.
class CAnnouncementCounter {
public:
    CAnnouncementCounter()
    {
        snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
        snd_seq_set_client_name(m_pSeq, "ZVK test patchbay");
        // The port needs the write capability because the system client delivers its announcements
        // into it.
        const int nPort = snd_seq_create_simple_port(m_pSeq, "announcements", SND_SEQ_PORT_CAP_WRITE,
                                                     SND_SEQ_PORT_TYPE_APPLICATION);
        snd_seq_connect_from(m_pSeq, nPort, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
        // Its own connection is announced to it too.
        Read();
    }
    ~CAnnouncementCounter() { snd_seq_close(m_pSeq); }

    struct SCounts {
        int nClientsOrPorts = 0;  // started or ended
        int nConnections = 0;     // made or undone
    };
    SCounts Read()
    {
        SCounts counts;
        snd_seq_event_t* pEvent = nullptr;
        // Reads until nothing is waiting, so the counts cover the time since the previous Read. An
        // announcement still on its way falls to the next one, which is why a test waits before it
        // reads.
        while (snd_seq_event_input(m_pSeq, &pEvent) >= 0) {
            switch (pEvent->type) {
            case SND_SEQ_EVENT_CLIENT_START:
            case SND_SEQ_EVENT_CLIENT_EXIT:
            case SND_SEQ_EVENT_PORT_START:
            case SND_SEQ_EVENT_PORT_EXIT:
                ++counts.nClientsOrPorts;
                break;
            case SND_SEQ_EVENT_PORT_SUBSCRIBED:
            case SND_SEQ_EVENT_PORT_UNSUBSCRIBED:
                ++counts.nConnections;
                break;
            default:
                break;
            }
        }
        return counts;
    }

    // The clients of that name, with their ports.
    std::vector<std::vector<std::string>> ClientsNamed(const std::string& strName)
    {
        std::vector<std::vector<std::string>> aClients;
        snd_seq_client_info_t* pClient = nullptr;
        snd_seq_port_info_t* pPort = nullptr;
        snd_seq_client_info_alloca(&pClient);
        snd_seq_port_info_alloca(&pPort);
        // The query moves on to the next higher number, so -1 makes it begin with client 0. The
        // port query below starts the same way.
        snd_seq_client_info_set_client(pClient, -1);
        while (snd_seq_query_next_client(m_pSeq, pClient) >= 0) {
            if (snd_seq_client_info_get_name(pClient) != strName)
                continue;
            // Added before its ports are read, so a client without ports shows as an empty list.
            aClients.emplace_back();
            snd_seq_port_info_set_client(pPort, snd_seq_client_info_get_client(pClient));
            snd_seq_port_info_set_port(pPort, -1);
            while (snd_seq_query_next_port(m_pSeq, pPort) >= 0)
                aClients.back().push_back(snd_seq_port_info_get_name(pPort));
        }
        return aClients;
    }

private:
    snd_seq_t* m_pSeq = nullptr;
};

// The first raw MIDI device of the first VirMIDI card ("hw:C,0") and the
// client name of the sequencer port on its other side.
struct SVirMidi {
    std::string strDevice;
    std::string strClientName;
};

std::optional<SVirMidi> FindVirMidi()
{
    int nCard = -1;
    // Starting from -1 gives the first card; after the last one the number is -1 again and the
    // loop ends.
    while (snd_card_next(&nCard) >= 0 && nCard >= 0) {
        char* pszDriver = nullptr;
        if (snd_card_get_name(nCard, &pszDriver) < 0)
            continue;
        // Copied into a string for the comparison, so the text ALSA allocated can be freed before
        // either outcome.
        const bool bVirMidi = std::string(pszDriver).starts_with("VirMIDI");
        free(pszDriver);
        // Card 2 gives hw:2,0 and Virtual Raw MIDI 2-0.
        if (bVirMidi)
            return SVirMidi{"hw:" + std::to_string(nCard) + ",0", "Virtual Raw MIDI " + std::to_string(nCard) + "-0"};
    }
    return std::nullopt;
}

int IndexOf(const std::function<std::optional<std::string>(int)>& name, int nCount, const std::string& strPart)
{
    for (int i = 0; i < nCount; ++i) {
        // Needs a name for every index below nCount. The first match wins, so the text should fit
        // one port only.
        if (name(i)->find(strPart) != std::string::npos)
            return i;
    }
    return -1;
}

class MidiAlsaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp without a backend; GoogleTest then passes over the test body but
        // still runs TearDown.
        if (!std::filesystem::exists("/dev/snd/seq"))
            GTEST_SKIP() << "no ALSA sequencer";
        m_pBackend = CreateSystemBackend();
        m_loop.SetTarget(CLoop::ETarget::Frame, &m_commands);
    }
    // The counter is declared after the loop and so destroyed before it; the loop must let go of
    // it first.
    void TearDown() override { m_loop.SetTarget(CLoop::ETarget::Frame, nullptr); }

    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Posted commands run before the condition is tested, and the deadline is checked
            // last, so the condition is tried at least once. One that is false throughout turns
            // this into a wait of fixed length with the loop running.
            m_loop.RunPending();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
    }

    // The index of the first input or output whose name holds the text; -1 when none does.
    int InputIndex(const std::string& strPart) const
    {
        return IndexOf([this](int i) { return m_pBackend->InputName(i); }, m_pBackend->InputCount(), strPart);
    }
    int OutputIndex(const std::string& strPart) const
    {
        return IndexOf([this](int i) { return m_pBackend->OutputName(i); }, m_pBackend->OutputCount(), strPart);
    }

    CSimLoop m_loop;
    CCommandCounter m_commands;
    std::unique_ptr<CMidiPortBackend> m_pBackend;
};

TEST_F(MidiAlsaTest, ADuplexPortIsListedForInputAndOutputUnderOneNameAndOwnPortsNever)
{
    CAlsaTestDevice device("ZVK test device");
    CMidiPortBackend& backend = *m_pBackend;
    const int nIn = InputIndex("ZVK test device");
    const int nOut = OutputIndex("ZVK test device");
    ASSERT_GE(nIn, 0);
    ASSERT_GE(nOut, 0);
    EXPECT_EQ(backend.InputName(nIn), backend.OutputName(nOut));

    // Counted with the device present but nothing opened yet. The same numbers after both ports
    // are open show that the program's own ports are left out of the lists.
    const int nInputs = backend.InputCount();
    const int nOutputs = backend.OutputCount();
    CMMidiCtrl ctrl(m_loop, backend);
    ASSERT_EQ(ctrl.SetInPort(nIn), 0);
    ASSERT_EQ(ctrl.SetOutPort(nOut), 0);
    EXPECT_EQ(backend.InputCount(), nInputs);
    EXPECT_EQ(backend.OutputCount(), nOutputs);
}

TEST_F(MidiAlsaTest, SysExTravelsBothWaysAndPiecesArriveInOrder)
{
    CAlsaTestDevice device("ZVK test device");
    CMidiPortBackend& backend = *m_pBackend;
    const int nIn = InputIndex("ZVK test device");
    const int nOut = OutputIndex("ZVK test device");
    CMMidiCtrl ctrl(m_loop, backend);
    ASSERT_EQ(ctrl.SetInPort(nIn), 0);
    ASSERT_EQ(ctrl.SetOutPort(nOut), 0);

    Bytes aRequest(3000);
    // Data bytes stay below 0x80, so that only the two ends are status bytes: index 300 gives
    // 0x2C.
    for (std::size_t i = 0; i < aRequest.size(); ++i)
        aRequest[i] = static_cast<std::uint8_t>(i % 0x80);
    aRequest.front() = 0xF0;
    aRequest.back() = 0xF7;
    ctrl.SendSysEx(aRequest);
    EXPECT_EQ(device.Receive(aRequest.size(), 5s), aRequest);

    Bytes aReply(18'700, 0x2A);
    aReply.front() = 0xF0;
    aReply.back() = 0xF7;
    device.Send(aReply);
    // A short message between replies is never queued.
    device.SendNoteOn();
    // A second SysEx after the note shows that the input goes on working behind the message it
    // leaves out.
    device.Send(Bytes{0xF0, 0x01, 0xF7});

    Bytes aReceived;
    WaitFor(
        [&] {
            // A read may bring only part of the data, so the parts are joined until both messages
            // are there, 18,703 bytes in all.
            const Bytes aMore = ReadAll(ctrl);
            aReceived.insert(aReceived.end(), aMore.begin(), aMore.end());
            // A chunk's bytes are readable a moment before its notice is posted.
            return aReceived.size() >= aReply.size() + 3 && m_commands.Count(CMMidiInDrv::kDataArrivedCommand) >= 1;
        },
        5s);
    Bytes aExpected = aReply;
    aExpected.insert(aExpected.end(), {0xF0, 0x01, 0xF7});
    EXPECT_EQ(aReceived, aExpected);
    EXPECT_GE(m_commands.Count(CMMidiInDrv::kDataArrivedCommand), 1);
}

TEST_F(MidiAlsaTest, TheLargestReplyWrittenUnpacedByARawDeviceArrivesWholeInOneChunk)
{
    // A device writes its 37 KB reply as fast as its raw MIDI device takes it,
    // and the sequencer passes it on in 145 pieces while the receiving thread
    // may not be scheduled: the receiving client's pool must hold it all.
    const std::optional<SVirMidi> virMidi = FindVirMidi();
    if (!virMidi)
        GTEST_SKIP() << "no VirMIDI card";
    CMidiPortBackend& backend = *m_pBackend;
    // The input is connected before anything is written, because the sequencer delivers to the
    // ports connected at that moment.
    const int nIn = InputIndex(virMidi->strClientName);
    ASSERT_GE(nIn, 0);
    CMMidiCtrl ctrl(m_loop, backend);
    ASSERT_EQ(ctrl.SetInPort(nIn), 0);

    snd_rawmidi_t* pRaw = nullptr;
    // Opened for output only. Mode 0 blocks, so a single write call can take the entire reply.
    ASSERT_GE(snd_rawmidi_open(nullptr, &pRaw, virMidi->strDevice.c_str(), 0), 0);
    Bytes aReply(37'000);
    for (std::size_t i = 0; i < aReply.size(); ++i)
        aReply[i] = static_cast<std::uint8_t>(i % 0x80);
    aReply.front() = 0xF0;
    aReply.back() = 0xF7;

    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        // The counter runs on over the rounds, so a round measures from its own starting value.
        const int nArrivedBefore = m_commands.Count(CMMidiInDrv::kDataArrivedCommand);
        ASSERT_EQ(snd_rawmidi_write(pRaw, aReply.data(), aReply.size()), static_cast<ssize_t>(aReply.size()));
        // A chunk's bytes are readable a moment before its notice is posted.
        const auto arrived = [&] { return m_commands.Count(CMMidiInDrv::kDataArrivedCommand) - nArrivedBefore; };
        Bytes aReceived;
        WaitFor(
            [&] {
                const Bytes aMore = ReadAll(ctrl);
                aReceived.insert(aReceived.end(), aMore.begin(), aMore.end());
                return aReceived.size() >= aReply.size() && arrived() > 0;
            },
            5s);
        // Gives a second notice time to show up; without this wait the check for exactly one could
        // pass too early.
        WaitFor([] { return false; }, 20ms);
        // Compared as a truth value, so a failure prints the two sizes and not 37,000 bytes twice.
        EXPECT_TRUE(aReceived == aReply) << aReceived.size() << " of " << aReply.size() << " bytes arrived";
        EXPECT_EQ(arrived(), 1) << "the pieces are joined into one chunk";
    }
    snd_rawmidi_close(pRaw);
}

TEST_F(MidiAlsaTest, WatcherReportsDevicePortsAndIgnoresTheProgramsOwnPorts)
{
    // The watcher works on the backend's own sequencer client. The cast to a reference throws when
    // the system backend is of another kind.
    CAlsaDeviceWatcher watcher(m_loop, dynamic_cast<CAlsaBackend&>(*m_pBackend).Client());
    ASSERT_TRUE(watcher.IsAvailable());
    const auto changes = [&] { return m_commands.Count(CDeviceWatcher::kDeviceListChangedCommand); };

    auto pDevice = std::make_unique<CAlsaTestDevice>("ZVK test device");
    // At least one and not exactly one, since the new client and its port are announced
    // separately.
    EXPECT_TRUE(WaitFor([&] { return changes() >= 1; }, 5s));
    const int nAfterPlug = changes();

    {
        CMMidiCtrl ctrl(m_loop, *m_pBackend);
        ctrl.SetInPort(0);
        ctrl.SetOutPort(0);
        // This wait catches notices caused by connecting; the one after the block catches those
        // caused by the controller's destruction. Either would raise the count above nAfterPlug.
        WaitFor([] { return false; }, 500ms);
    }
    WaitFor([] { return false; }, 500ms);
    EXPECT_EQ(changes(), nAfterPlug);

    pDevice.reset();
    EXPECT_TRUE(WaitFor([&] { return changes() > nAfterPlug; }, 5s));
}

TEST_F(MidiAlsaTest, ChoosingPortsOverAndOverConnectsOneClientAndAnnouncesNoClientOrPort)
{
    CAlsaTestDevice first("ZVK test device A");
    CAlsaTestDevice second("ZVK test device B");
    CMidiPortBackend& backend = *m_pBackend;
    // Created after both devices, so their own start is not among its counts. It must also exist
    // before the controller, whose connections it is to see.
    CAnnouncementCounter others;
    {
        CMMidiCtrl ctrl(m_loop, backend);
        for (int nRound = 0; nRound < 5; ++nRound) {
            for (const char* pszDevice : {"ZVK test device A", "ZVK test device B"}) {
                ASSERT_EQ(ctrl.SetInPort(InputIndex(pszDevice)), 0);
                ASSERT_EQ(ctrl.SetOutPort(OutputIndex(pszDevice)), 0);
                ctrl.SendSysEx(Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
            }
        }
        // Ten choices in each direction leave a single client with a single pair of ports.
        EXPECT_EQ(others.ClientsNamed(kClientName), (std::vector<std::vector<std::string>>{{"input", "output"}}));
    }
    // The controller is gone by now, and its last disconnections need a moment to be announced.
    WaitFor([] { return false; }, 100ms);
    const CAnnouncementCounter::SCounts counts = others.Read();
    EXPECT_EQ(counts.nClientsOrPorts, 0);
    // Each choice connects and later disconnects an input and an output.
    EXPECT_EQ(counts.nConnections, 5 * 2 * 2 * 2);
    // Five requests of 6 bytes went to each device. Receive stops at 30, so this shows that none
    // was lost in the switching.
    EXPECT_EQ(first.Receive(30, 1s).size(), 30u);
    EXPECT_EQ(second.Receive(30, 1s).size(), 30u);
}

TEST_F(MidiAlsaTest, AfterSwitchingPortsOnlyTheChosenPortsAreReadAndWritten)
{
    CAlsaTestDevice first("ZVK test device A");
    CAlsaTestDevice second("ZVK test device B");
    CMidiPortBackend& backend = *m_pBackend;
    CMMidiCtrl ctrl(m_loop, backend);
    const Bytes aFromFirst{0xF0, 0x0A, 0xF7};
    const Bytes aFromSecond{0xF0, 0x0B, 0xF7};

    // Round 0 ends on the second device, round 1 goes back to the first.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        CAlsaTestDevice& chosen = nRound == 0 ? second : first;
        CAlsaTestDevice& left = nRound == 0 ? first : second;
        const char* pszChosen = nRound == 0 ? "ZVK test device B" : "ZVK test device A";
        const char* pszLeft = nRound == 0 ? "ZVK test device A" : "ZVK test device B";
        // The device to be left is connected first, so that the second choice has a connection to
        // undo in both directions.
        ASSERT_EQ(ctrl.SetInPort(InputIndex(pszLeft)), 0);
        ASSERT_EQ(ctrl.SetOutPort(OutputIndex(pszLeft)), 0);
        ASSERT_EQ(ctrl.SetInPort(InputIndex(pszChosen)), 0);
        ASSERT_EQ(ctrl.SetOutPort(OutputIndex(pszChosen)), 0);

        // Sent ahead of the chosen device's bytes, so a connection left over would put the wrong
        // message in front.
        left.Send(nRound == 0 ? aFromFirst : aFromSecond);
        chosen.Send(nRound == 0 ? aFromSecond : aFromFirst);
        Bytes aReceived;
        WaitFor(
            [&] {
                const Bytes aMore = ReadAll(ctrl);
                aReceived.insert(aReceived.end(), aMore.begin(), aMore.end());
                // Waits out the full 300 ms, so that late bytes from the wrong device are caught
                // too.
                return false;
            },
            300ms);
        EXPECT_EQ(aReceived, nRound == 0 ? aFromSecond : aFromFirst);

        const Bytes aRequest{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
        ctrl.SendSysEx(aRequest);
        EXPECT_EQ(chosen.Receive(aRequest.size(), 1s), aRequest);
        // In round 1 this device was the chosen one before, but its request was read then, so an
        // empty result means that nothing more was sent to it.
        EXPECT_EQ(left.Receive(1, 100ms), Bytes{});
    }
}

// While announcements are watched, the program's input port is told of every
// connection that ends, its own included: a port chosen again is not taken
// for gone, one that went away is.
TEST_F(MidiAlsaTest, AnInputIsGoneWhenItsPortGoesAwayAndNotWhenItWasChosenBefore)
{
    CAlsaDeviceWatcher watcher(m_loop, dynamic_cast<CAlsaBackend&>(*m_pBackend).Client());
    ASSERT_TRUE(watcher.IsAvailable());
    auto pDevice = std::make_unique<CAlsaTestDevice>("ZVK test device");
    CMidiPortBackend& backend = *m_pBackend;
    const int nIn = InputIndex("ZVK test device");
    // The connection returned lives only until the end of its statement, so three are made and
    // undone before the one that is kept.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(backend.OpenInput(nIn, [](auto) {}), nullptr);
    const auto pInput = backend.OpenInput(nIn, [](auto) {});
    ASSERT_NE(pInput, nullptr);
    // Leaves time for the ends of the three earlier connections to be reported, so that Stop is
    // asked when they could mislead it.
    WaitFor([] { return false; }, 200ms);
    EXPECT_TRUE(pInput->Stop());

    pDevice.reset();
    // Stop is called anew on each try, as the loss of the port is reported only some time after
    // the device closes.
    EXPECT_TRUE(WaitFor([&] { return !pInput->Stop(); }, 5s));
}

}  // namespace
