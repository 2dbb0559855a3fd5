/*
 * Opens sequencer clients, tells why opening fails and finds ports by their listed name. The
 * opening functions share OpenSequencer, which silences alsa-lib and hands the client to a handle
 * that closes it. The two public finders differ only in the capabilities they ask of FindPort,
 * which compares whole names built by AlsaListedPortName, so a change to that format breaks the
 * lookup of names obtained elsewhere.
 */
#include "midi/backends/rtmidi/alsa_sequencer.h"

#include <filesystem>
#include <system_error>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// snd_seq_open's result: 0 with the client in handle, or a negative error code.
int OpenSequencer(AlsaSequencerHandle& handle, int nStreams, int nMode)
{
    // The handler applies to the whole process. It is set before the open, since a failing open
    // already reports through it.
    snd_lib_error_set_handler(&IgnoreAlsaError);
    snd_seq_t* pSeq = nullptr;
    const int nError = snd_seq_open(&pSeq, "default", nStreams, nMode);
    if (nError < 0)
        return nError;
    handle.reset(pSeq);
    return 0;
}

// The port listed under that name that has all of these capabilities.
std::optional<snd_seq_addr_t> FindPort(snd_seq_t* pSeq, const std::string& strListedName, unsigned int nCaps)
{
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_port_info_t* pPort = nullptr;
    snd_seq_client_info_alloca(&pClient);
    snd_seq_port_info_alloca(&pPort);

    // Starting from -1 makes the first query return client 0.
    snd_seq_client_info_set_client(pClient, -1);
    while (snd_seq_query_next_client(pSeq, pClient) >= 0) {
        snd_seq_port_info_set_client(pPort, snd_seq_client_info_get_client(pClient));
        snd_seq_port_info_set_port(pPort, -1);
        while (snd_seq_query_next_port(pSeq, pPort) >= 0) {
            // Every bit in nCaps must be set: a port with READ but without SUBS_READ cannot be
            // subscribed to and is passed over. The listed name ends in the client and port
            // numbers, so two devices of the same name are still told apart.
            if ((snd_seq_port_info_get_capability(pPort) & nCaps) == nCaps &&
                AlsaListedPortName(pClient, pPort) == strListedName)
                return *snd_seq_port_info_get_addr(pPort);
        }
    }
    return std::nullopt;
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
    // Holds the trial client only until the return, which closes it again.
    AlsaSequencerHandle handle;
    return OpenSequencer(handle, SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
}

std::string AlsaSequencerFailure(int nError)
{
    return std::string("cannot open the ALSA sequencer ") + kAlsaSequencerDevice + ": " + snd_strerror(nError);
}

bool AlsaSequencerPresent()
{
    // With an error code, exists does not throw; a failed check counts as no node.
    std::error_code error;
    if (!std::filesystem::exists(kAlsaSequencerDevice, error))
        return false;
    // The node can exist while opening it fails, for instance without access rights, so a client
    // is really opened; the temporary handle closes it at once.
    return OpenAlsaSequencer(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != nullptr;
}

std::string AlsaListedPortName(snd_seq_client_info_t* pClient, snd_seq_port_info_t* pPort)
{
    // Client 20 named "Synth" with port 0 named "MIDI 1" gives "Synth:MIDI 1 20:0".
    return std::string(snd_seq_client_info_get_name(pClient)) + ":" + snd_seq_port_info_get_name(pPort) + " " +
           std::to_string(snd_seq_port_info_get_client(pPort)) + ":" +
           std::to_string(snd_seq_port_info_get_port(pPort));
}

std::optional<snd_seq_addr_t> FindAlsaReadablePort(snd_seq_t* pSeq, const std::string& strListedName)
{
    return FindPort(pSeq, strListedName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

std::optional<snd_seq_addr_t> FindAlsaWritablePort(snd_seq_t* pSeq, const std::string& strListedName)
{
    return FindPort(pSeq, strListedName, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
}
