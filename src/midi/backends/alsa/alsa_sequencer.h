#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

struct SAlsaSequencerClose {
    void operator()(snd_seq_t* pSeq) const { snd_seq_close(pSeq); }
};

// An open ALSA sequencer client, closed with the handle.
using AlsaSequencerHandle = std::unique_ptr<snd_seq_t, SAlsaSequencerClose>;

// The device node behind the sequencer.
inline constexpr const char* kAlsaSequencerDevice = "/dev/snd/seq";

// Opens a sequencer client; nothing when the system has no sequencer. Also
// keeps alsa-lib from printing its errors: the transport fails silently.
AlsaSequencerHandle OpenAlsaSequencer(int nStreams, int nMode);

// 0 when a sequencer client can be opened now, else snd_seq_open's error
// code (a negative errno, e.g. -EACCES without the right to use the device).
int AlsaSequencerOpenError();

// What a person is told when the sequencer cannot be opened for that error
// code: "cannot open the ALSA sequencer /dev/snd/seq: Permission denied".
std::string AlsaSequencerFailure(int nError);

// Whether the sequencer's device node exists: asking again and again costs
// little where there is none.
bool AlsaSequencerNodeExists();

// The name under which a sequencer port is listed, as RtMidi and the programs
// built on it list it: "client:port c:p", the client's and the port's names
// and numbers.
std::string AlsaListedPortName(const std::string& strClient, const std::string& strPort, snd_seq_addr_t addr);

// Whether a subscription was refused because another program holds the
// device behind the port: its raw MIDI device is open elsewhere.
bool IsAlsaPortInUseError(int nError);
