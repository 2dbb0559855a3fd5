// Another program sending into the module's port, as a DAW sending clock or a
// monitor connected by a patchbay does: zvk-update names it and leaves the
// decision to the person.

#include "alsa_program_fixture.h"

#include <alsa/asoundlib.h>

#include <string>

namespace {

constexpr const char* kWriterName = "Drum Clock";

// A sequencer client of this test process with one port subscribed to write
// into the port at that address ("client name:port").
class CSequencerWriter {
public:
    // Throws nothing when a sequencer call fails; m_bConnected just stays false, so a test must
    // ask IsConnected() before relying on the writer.
    explicit CSequencerWriter(const std::string& strDestination)
    {
        if (snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
            return;
        snd_seq_set_client_name(m_pSeq, kWriterName);
        snd_seq_addr_t destination{};
        // Capabilities are seen from the other clients' side: a port that sends must let them read
        // from it and subscribe to it.
        const int nPort = snd_seq_create_simple_port(m_pSeq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                                     SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        // The order matters: the address is parsed only once the port exists, and the connection
        // uses the parsed result. Port number 0 is valid, hence >= 0.
        m_bConnected = nPort >= 0 && snd_seq_parse_address(m_pSeq, &destination, strDestination.c_str()) >= 0 &&
                       snd_seq_connect_to(m_pSeq, nPort, destination.client, destination.port) >= 0;
    }
    // A copy would close the same sequencer handle a second time.
    CSequencerWriter(const CSequencerWriter&) = delete;
    CSequencerWriter& operator=(const CSequencerWriter&) = delete;
    ~CSequencerWriter()
    {
        // Closing the handle removes the client and its subscription, which the last listing of
        // the test depends on.
        if (m_pSeq)
            snd_seq_close(m_pSeq);
    }
    bool IsConnected() const { return m_bConnected; }

private:
    snd_seq_t* m_pSeq = nullptr;
    bool m_bConnected = false;
};

}  // namespace

TEST_F(AlsaProgramTest, AProgramSendingIntoTheModulesPortIsNamedByCheckAndList)
{
    const std::vector<SVirMidiPort> aCards = VirMidiCards();
    if (aCards.empty())
        GTEST_SKIP() << "needs a VirMIDI card";
    auto pEmulator = StartEmulator({"--rawmidi", aCards.back().strRawDevice});
    const std::string strNote = std::string("Close ") + kWriterName + ": it is sending to the ZVK700.";

    // The run without a writer searches for the shorter "sending to", so a notice naming some
    // other client would fail it too.
    const SProgramRun alone = RunUpdate({"--check", "--wait", "60"});
    EXPECT_EQ(alone.nExitStatus, 0) << alone.strOut << alone.strErr;
    EXPECT_EQ(alone.strErr.find("sending to"), std::string::npos) << alone.strErr;

    {
        // No event is ever sent: the subscription alone has to be enough for the writer to be
        // named.
        CSequencerWriter writer(aCards.back().strClientName + ":0");
        ASSERT_TRUE(writer.IsConnected());
        const SProgramRun checked = RunUpdate({"--check", "--wait", "60"});
        // The notice goes to standard error and leaves the check successful, with the versions
        // still on standard output.
        EXPECT_EQ(checked.nExitStatus, 0) << checked.strOut << checked.strErr;
        EXPECT_NE(checked.strOut.find("Ver 1.20 --> 1.30"), std::string::npos) << checked.strOut;
        EXPECT_NE(checked.strErr.find(strNote), std::string::npos) << checked.strErr;

        const SProgramRun listed = RunUpdate({"--list"});
        EXPECT_NE(listed.strOut.find(std::string("    ") + kWriterName + " is sending to it.\n"), std::string::npos)
            << listed.strOut;
    }

    // The writer was destroyed at the brace above while the emulator still runs, so only the
    // subscription has changed since the previous listing.
    const SProgramRun closed = RunUpdate({"--list"});
    EXPECT_EQ(closed.strOut.find("is sending to it."), std::string::npos) << closed.strOut;
    StopEmulator(pEmulator);
}
