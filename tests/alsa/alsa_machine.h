#pragma once

// What the machine the tests run on offers: the ALSA sequencer, VirMIDI cards
// and Midi Through (snd-virmidi, snd-seq-dummy), and the USB MIDI gadget of
// the virtual machine in tests/vm.

#include <optional>
#include <string>
#include <vector>

bool HasAlsaSequencer();

// Whether a sequencer client of that name exists now.
bool HasSequencerClient(const std::string& strName);

// The first port of a VirMIDI card: its raw device, the sequencer client on
// its other side, and that client's port.
struct SVirMidiPort {
    std::string strRawDevice;
    std::string strClientName;
    std::string strPortName;
};

// One per VirMIDI card, in card order.
std::vector<SVirMidiPort> VirMidiCards();

// The USB MIDI interface of the virtual machine: the gadget's raw device where
// the module sits, the address of the interface's sequencer port, and the
// command that pulls and puts back its cable.
struct SUsbGadget {
    std::string strRawMidi;
    std::string strSeqPort;
    std::string strControl;
};

std::optional<SUsbGadget> UsbGadget();
