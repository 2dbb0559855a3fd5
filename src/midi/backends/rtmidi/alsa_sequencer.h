#pragma once

#include <alsa/asoundlib.h>

#include <memory>
#include <optional>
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

// Whether a sequencer client can be opened at all. Looks for the device node
// first, so that asking again and again costs little where there is none.
bool AlsaSequencerPresent();

// The name under which RtMidi lists a sequencer port: "client:port c:p",
// the client's and the port's names and numbers.
std::string AlsaListedPortName(snd_seq_client_info_t* pClient, snd_seq_port_info_t* pPort);

// The address of the port that others can read from (an input port of the
// program) listed under that name now; nothing when none is.
std::optional<snd_seq_addr_t> FindAlsaReadablePort(snd_seq_t* pSeq, const std::string& strListedName);
// The same for the port that others can write to (an output port of the program).
std::optional<snd_seq_addr_t> FindAlsaWritablePort(snd_seq_t* pSeq, const std::string& strListedName);
