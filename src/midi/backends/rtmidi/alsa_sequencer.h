#pragma once

#include <alsa/asoundlib.h>

#include <memory>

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
