/*
 * Finds out what the machine offers the ALSA tests, so that a test can skip when something it
 * needs is absent. The sequencer is recognised by its device node, clients by walking the
 * sequencer's list, VirMIDI cards by their names and the USB gadget by environment variables.
 * Nothing is cached, so each call sees the present state.
 */
#include "alsa_machine.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

struct SSequencerClose {
    void operator()(snd_seq_t* pSeq) const { snd_seq_close(pSeq); }
};

}  // namespace

bool HasAlsaSequencer()
{
    return std::filesystem::exists("/dev/snd/seq");
}

bool HasSequencerClient(const std::string& strName)
{
    // Keeps alsa-lib from printing its own errors when the open fails. The handler applies to the
    // whole process and stays installed after the return.
    snd_lib_error_set_handler(&IgnoreAlsaError);
    snd_seq_t* pOpened = nullptr;
    if (!HasAlsaSequencer() || snd_seq_open(&pOpened, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return false;
    const std::unique_ptr<snd_seq_t, SSequencerClose> pSeq(pOpened);
    snd_seq_client_info_t* pClient = nullptr;
    snd_seq_client_info_alloca(&pClient);
    // The query looks for the next client above the given number, so -1 lets it begin with client
    // 0.
    snd_seq_client_info_set_client(pClient, -1);
    while (snd_seq_query_next_client(pSeq.get(), pClient) >= 0) {
        if (snd_seq_client_info_get_name(pClient) == strName)
            return true;
    }
    return false;
}

std::vector<SVirMidiPort> VirMidiCards()
{
    std::vector<SVirMidiPort> aPorts;
    int nCard = -1;
    // After the last card snd_card_next succeeds but sets nCard to -1, hence both conditions.
    while (snd_card_next(&nCard) >= 0 && nCard >= 0) {
        char* pszName = nullptr;
        if (snd_card_get_name(nCard, &pszName) < 0)
            continue;
        const bool bVirMidi = std::string(pszName).starts_with("VirMIDI");
        std::free(pszName);
        const std::string strCard = std::to_string(nCard);
        if (bVirMidi)
            aPorts.push_back({"hw:" + strCard + ",0", "Virtual Raw MIDI " + strCard + "-0", "VirMIDI " + strCard + "-0"});
    }
    return aPorts;
}

std::optional<SUsbGadget> UsbGadget()
{
    const char* pszRawMidi = std::getenv("ZVK_GADGET_RAWMIDI");
    const char* pszSeqPort = std::getenv("ZVK_USB_SEQ_PORT");
    const char* pszControl = std::getenv("ZVK_VM_CTL");
    if (!pszRawMidi || !pszSeqPort || !pszControl || !std::filesystem::exists(pszRawMidi))
        return std::nullopt;
    return SUsbGadget{pszRawMidi, pszSeqPort, pszControl};
}
