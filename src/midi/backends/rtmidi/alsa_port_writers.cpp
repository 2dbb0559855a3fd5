/*
 * Finds out which clients of other processes are subscribed to write to a listed port. A client
 * opened just for this call looks the port up by its listed name, walks the port's write
 * subscriptions by index and turns each sender's number into a client name.
 */
#include "midi/backends/rtmidi/alsa_port_writers.h"

#include "midi/backends/rtmidi/alsa_sequencer.h"
#include "midi/backends/rtmidi/client_name.h"

#include <algorithm>
#include <optional>
#include <unistd.h>

std::vector<std::string> AlsaPortWriters(const std::string& strListedName)
{
    // A client without ports of its own: the device watcher does not count
    // it as a change of the device list.
    const AlsaSequencerHandle pSeq = OpenAlsaSequencer(SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
    if (!pSeq)
        return {};
    snd_seq_set_client_name(pSeq.get(), kClientName);
    const std::optional<snd_seq_addr_t> port = FindAlsaWritablePort(pSeq.get(), strListedName);
    if (!port)
        return {};

    snd_seq_query_subscribe_t* pQuery = nullptr;
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_query_subscribe_alloca(&pQuery);
    snd_seq_client_info_alloca(&pClient);
    snd_seq_query_subscribe_set_root(pQuery, &*port);
    snd_seq_query_subscribe_set_type(pQuery, SND_SEQ_QUERY_SUBS_WRITE);

    // The program's own output connections are clients of this process.
    const pid_t nOwnPid = ::getpid();
    std::vector<std::string> astrWriters;
    // The index counts subscriptions, not clients. The query fails past the last one, which ends
    // the loop.
    for (int nIndex = 0;; ++nIndex) {
        snd_seq_query_subscribe_set_index(pQuery, nIndex);
        if (snd_seq_query_port_subscribers(pSeq.get(), pQuery) < 0)
            break;
        const int nClient = snd_seq_query_subscribe_get_addr(pQuery)->client;
        // A client that left since the subscription was read has no info any more and is skipped.
        if (snd_seq_get_any_client_info(pSeq.get(), nClient, pClient) < 0 ||
            snd_seq_client_info_get_pid(pClient) == nOwnPid)
            continue;
        std::string strName = snd_seq_client_info_get_name(pClient);
        // One client can hold several subscriptions, and two clients can share a name; either way
        // the name is kept once, at its first place.
        if (std::find(astrWriters.begin(), astrWriters.end(), strName) == astrWriters.end())
            astrWriters.push_back(std::move(strName));
    }
    return astrWriters;
}
