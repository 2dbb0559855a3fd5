#pragma once

#include "midi/backends/alsa/alsa_client.h"
#include "midi/port_backend.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The system's MIDI ports through the ALSA sequencer, listed as RtMidi and the
// programs built on it list them ("client:port c:p"; an interface's duplex
// port under one name in both lists) and used through the program's one
// client (CAlsaClient): opening a port connects to it, closing disconnects.
// Without a sequencer the backend lists no ports and every open fails; it
// looks for the sequencer again at each listing, as the first USB MIDI device
// of a machine without a sound card brings it along.
class CAlsaBackend final : public CMidiPortBackend {
public:
    CAlsaBackend();
    CAlsaBackend(const CAlsaBackend&) = delete;
    CAlsaBackend& operator=(const CAlsaBackend&) = delete;
    ~CAlsaBackend() override;

    // The program's client; nothing while the system has no sequencer.
    std::shared_ptr<CAlsaClient> Client() const;

    int InputCount() const override;
    int OutputCount() const override;
    std::optional<std::string> InputName(int nIndex) const override;
    std::optional<std::string> OutputName(int nIndex) const override;
    // The port's own name, without its client's name and numbers.
    std::optional<std::string> InputDisplayName(int nIndex) const override;
    // The port is looked up and connected to in one listing, so a change of
    // the lists meanwhile cannot make it open another port.
    std::unique_ptr<CMidiInputConnection> OpenInput(int nIndex, SysExCallback onSysEx) override;
    std::unique_ptr<CMidiOutputConnection> OpenOutput(int nIndex) override;
    bool LastOpenFailedInUse() const override { return m_bLastOpenInUse; }
    std::vector<std::string> OutputWriters(int nIndex) const override;

private:
    struct SListedPort {
        snd_seq_addr_t addr;
        std::string strName;
        std::string strPortName;
    };

    // The ports that others can read from (bReadable) or write to, that carry
    // MIDI, in the sequencer's order.
    std::vector<SListedPort> List(bool bReadable) const;
    std::optional<SListedPort> PortAt(bool bReadable, int nIndex) const;

    mutable std::mutex m_mutex;
    // Opened by the first listing that finds the sequencer, and again only
    // after reading from it failed.
    mutable std::shared_ptr<CAlsaClient> m_pClient;
    // Opens run on the user-interface thread only.
    bool m_bLastOpenInUse = false;
};
