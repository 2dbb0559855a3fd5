#pragma once

#include "emulator/program/event_fd.h"
#include "emulator/program/module_link.h"
#include "emulator/program/paced_writer.h"
#include "protocol/sysex_assembler.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

struct SSequencerClose {
    void operator()(snd_seq_t* pSeq) const { snd_seq_close(pSeq); }
};

// The module as a sequencer client of its own with one duplex port, listed
// for input and output under one name as a USB MIDI interface is, or with a
// port to send from and a port to hear on under names of their own, as some
// systems name an interface's jacks. Its replies leave in SysEx events of at
// most 256 bytes, as the sequencer passes on a real device's data.
class CAlsaSequencerLink final : public CModuleLink {
public:
    // The client's and the port's name.
    static constexpr const char* kName = "ZVK700";

    // The two ports' names; both empty: one duplex port.
    struct SPortNames {
        std::string strSending;
        std::string strHearing;
    };

    // Nothing when the system has no sequencer or refuses a port.
    static std::unique_ptr<CAlsaSequencerLink> Open(SPacing pacing, UnplugCallback onUnplug, SPortNames names = {});
    CAlsaSequencerLink(const CAlsaSequencerLink&) = delete;
    CAlsaSequencerLink& operator=(const CAlsaSequencerLink&) = delete;
    // Stops both threads, then leaves the sequencer: its client is gone.
    ~CAlsaSequencerLink() override;

    bool Start(CVirtualDevice& device) override;
    std::string Where() const override;
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay) override;

private:
    using SequencerHandle = std::unique_ptr<snd_seq_t, SSequencerClose>;

    CAlsaSequencerLink(SequencerHandle pSeq, int nPort, std::string strWhere, SPacing pacing, UnplugCallback onUnplug);

    void Receive(CVirtualDevice& device);
    // Reads every pending event; false when the sequencer failed for good.
    bool ReadEvents(CVirtualDevice& device);
    bool Write(std::span<const std::uint8_t> bytes);

    SequencerHandle m_pSeq;
    // The port the replies leave from.
    const int m_nPort;
    const std::string m_strWhere;
    CEventFd m_stop;
    std::vector<std::uint8_t> m_abMessage;
    CSysExAssembler m_assembler;
    std::unique_ptr<CPacedWriter> m_pWriter;
    std::thread m_receiver;
};
