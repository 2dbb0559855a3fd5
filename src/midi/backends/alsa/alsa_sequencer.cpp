#include "midi/backends/alsa/alsa_sequencer.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// snd_seq_open's result: 0 with the client in handle, or a negative error code.
int OpenSequencer(AlsaSequencerHandle& handle, int nStreams, int nMode)
{
    snd_lib_error_set_handler(&IgnoreAlsaError);
    snd_seq_t* pSeq = nullptr;
    const int nError = snd_seq_open(&pSeq, "default", nStreams, nMode);
    if (nError < 0)
        return nError;
    handle.reset(pSeq);
    return 0;
}

}  // namespace

AlsaSequencerHandle OpenAlsaSequencer(int nStreams, int nMode)
{
    AlsaSequencerHandle handle;
    OpenSequencer(handle, nStreams, nMode);
    return handle;
}

int AlsaSequencerOpenError()
{
    AlsaSequencerHandle handle;
    return OpenSequencer(handle, SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
}

std::string AlsaSequencerFailure(int nError)
{
    return std::string("cannot open the ALSA sequencer ") + kAlsaSequencerDevice + ": " + snd_strerror(nError);
}

bool AlsaSequencerNodeExists()
{
    std::error_code error;
    return std::filesystem::exists(kAlsaSequencerDevice, error);
}

std::string AlsaListedPortName(const std::string& strClient, const std::string& strPort, snd_seq_addr_t addr)
{
    return strClient + ":" + strPort + " " + std::to_string(addr.client) + ":" + std::to_string(addr.port);
}

bool IsAlsaPortInUseError(int nError)
{
    // The kernel's MIDI port opens the raw device when it is subscribed to;
    // a device held elsewhere answers EBUSY, or EAGAIN where it would wait.
    return nError == -EBUSY || nError == -EAGAIN;
}
