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

// Opens a sequencer client; nothing when the system has no sequencer. Also
// keeps alsa-lib from printing its errors: the transport fails silently.
AlsaSequencerHandle OpenAlsaSequencer(int nStreams, int nMode);

// Whether a sequencer client can be opened at all. Looks for the device node
// first, so that asking again and again costs little where there is none.
bool AlsaSequencerPresent();

// The name under which RtMidi lists a sequencer port: "client:port c:p",
// the client's and the port's names and numbers.
std::string AlsaListedPortName(snd_seq_client_info_t* pClient, snd_seq_port_info_t* pPort);

// The address of the port that others can read from (an input port of the
// program) listed under that name now; nothing when none is.
std::optional<snd_seq_addr_t> FindAlsaReadablePort(snd_seq_t* pSeq, const std::string& strListedName);
