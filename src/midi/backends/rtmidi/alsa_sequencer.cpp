#include "midi/backends/rtmidi/alsa_sequencer.h"

#include <filesystem>
#include <system_error>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaSequencerHandle OpenAlsaSequencer(int nStreams, int nMode)
{
    snd_lib_error_set_handler(&IgnoreAlsaError);
    snd_seq_t* pSeq = nullptr;
    if (snd_seq_open(&pSeq, "default", nStreams, nMode) < 0)
        return nullptr;
    return AlsaSequencerHandle(pSeq);
}

bool AlsaSequencerPresent()
{
    std::error_code error;
    if (!std::filesystem::exists("/dev/snd/seq", error))
        return false;
    return OpenAlsaSequencer(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != nullptr;
}
