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

struct SRawMidiClose {
    void operator()(snd_rawmidi_t* pRawMidi) const { snd_rawmidi_close(pRawMidi); }
};

// An open direction of a raw MIDI device, closed with the handle.
using RawMidiHandle = std::unique_ptr<snd_rawmidi_t, SRawMidiClose>;

// The module behind a raw MIDI device: the raw side of a VirMIDI card, whose
// other side is a sequencer port, or the device side of a USB MIDI gadget.
class CAlsaRawMidiLink final : public CModuleLink {
public:
    // Opens both directions of "hw:N,M[,S]"; nothing when it cannot.
    static std::unique_ptr<CAlsaRawMidiLink> Open(const std::string& strDevice, SPacing pacing,
                                                  UnplugCallback onUnplug);
    CAlsaRawMidiLink(const CAlsaRawMidiLink&) = delete;
    CAlsaRawMidiLink& operator=(const CAlsaRawMidiLink&) = delete;
    // Stops both threads, then closes the device.
    ~CAlsaRawMidiLink() override;

    bool Start(CVirtualDevice& device) override;
    std::string Where() const override { return "on " + m_strDevice; }
    void Send(std::vector<std::uint8_t> message, std::chrono::milliseconds extraDelay) override;

private:
    CAlsaRawMidiLink(std::string strDevice, RawMidiHandle pIn, RawMidiHandle pOut, SPacing pacing,
                     UnplugCallback onUnplug);

    void Receive(CVirtualDevice& device);
    // Reads what the device holds; false when it failed (a gadget unbound).
    bool ReadAvailable(CVirtualDevice& device);
    bool Write(std::span<const std::uint8_t> bytes);

    const std::string m_strDevice;
    RawMidiHandle m_pIn;
    RawMidiHandle m_pOut;
    CEventFd m_stop;
    std::vector<std::uint8_t> m_abMessage;
    CSysExAssembler m_assembler;
    std::unique_ptr<CPacedWriter> m_pWriter;
    std::thread m_receiver;
};
