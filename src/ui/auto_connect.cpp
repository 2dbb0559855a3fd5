// The form's automatic connection: pairing an input and an output port of
// one name, having the engine ask the device behind them for its model,
// moving on when it does not answer suitably, and telling the user when the
// module cannot be found.

#include "ui/tamrin_view.h"

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"
#include "protocol/model_table.h"
#include "ui/run_log_notes.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

// Polls of 100 ms.
constexpr std::uint32_t kGiveUpPolls = 10;
constexpr std::uint32_t kSearchAgainPolls = 50;
constexpr std::uint32_t kNotFoundPolls = 80;
// While a pair waits for its next turn, the search looks this often.
constexpr std::uint32_t kWaitingPairPolls = 10;
// A pair silent for this long is asked once every kSilentPairEvery from then
// on, so that a silent port is not sent to several times a second for as
// long as the program runs, while a module switched on late behind it is
// still found within seconds. A device that answered but cannot be updated
// is asked again only every kAnsweredPairEvery.
constexpr std::chrono::milliseconds kQuickPaceFor{60'000};
constexpr std::chrono::milliseconds kSilentPairEvery{10'000};
constexpr std::chrono::milliseconds kAnsweredPairEvery{15'000};
// Check passes that may fail to read the module's versions before the form
// says so and stops asking.
constexpr std::uint32_t kMaxUnreadable = 3;
// While Update is offered, the programs sending into the module's port are
// asked for this often, so a note goes once the program is closed.
constexpr std::uint32_t kWritersPolls = 10;

using PortNames = std::array<std::string, CTamrinView::kPortSlots>;

// Lists the names of the first ports; a port the system cannot describe gets
// an empty name. Entries past the number of ports keep what they held.
template <typename NameOf>
void ListPorts(PortNames& astrNames, int nCount, NameOf nameOf)
{
    const auto nListed = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(nCount, 0)),
                                                 CTamrinView::kPortSlots);
    for (std::uint32_t k = 0; k < nListed; ++k)
        astrNames[k] = nameOf(static_cast<int>(k)).value_or("");
}

template <typename NameOf>
bool IsListed(const std::string& strName, int nCount, NameOf nameOf)
{
    const int nListed = std::min(nCount, static_cast<int>(CTamrinView::kPortSlots));
    for (int k = 0; k < nListed; ++k) {
        if (nameOf(k) == strName)
            return true;
    }
    return false;
}

}  // namespace

bool CTamrinView::IsModuleSupported() const
{
    return m_doc.m_strDeviceModel == kSupportedModel;
}

bool CTamrinView::IsModuleReady() const
{
    return m_doc.m_nLinkState == 2 && IsModuleSupported() && !m_strDeviceVersions[kProgramFile].empty();
}

bool CTamrinView::IsModuleHintShown() const
{
    return LineText(0) == kNormalModeText || LineText(0).ends_with(kNotSupportedSuffix) ||
           LineText(0) == UnreadableText();
}

std::string CTamrinView::UnreadableText() const
{
    return m_strModelName + std::string(kUnreadableSuffix);
}

bool CTamrinView::IsDue(const std::string& strIn) const
{
    const auto it = m_pace.find(strIn);
    return it == m_pace.end() || (it->second.bAskAgain && m_loop.Now() >= it->second.askAfter);
}

// Lines 2 and 3 are left alone: they tell how the last update ended until
// the next one starts.
void CTamrinView::ShowConnecting()
{
    SetLine(0, "Connecting " + m_strModelName + " ...");
}

void CTamrinView::ShowConnectingUnlessKnown()
{
    if (!IsModuleHintShown() && LineText(0) != m_strModelName + " not found.")
        ShowConnecting();
}

void CTamrinView::ShowNotFound()
{
    SetLine(0, m_strModelName + " not found.");
}

void CTamrinView::ShowPortNote(const std::string& strPort, const std::string& strNote)
{
    m_strNotedPort = strPort;
    SetNote(ENote::Port, strNote);
}

void CTamrinView::ClearPortNote()
{
    m_strNotedPort.clear();
    SetNote(ENote::Port, "");
}

void CTamrinView::ShowWritersNote()
{
    CMMidiCtrl& midi = m_doc.Midi();
    const std::vector<std::string> astrWriters = midi.Backend().OutputWriters(midi.m_nOutPort);
    std::string strNote;
    if (!astrWriters.empty()) {
        std::string strNames = astrWriters.front();
        for (std::size_t i = 1; i < astrWriters.size(); ++i)
            strNames += (i + 1 == astrWriters.size() ? " and " : ", ") + astrWriters[i];
        strNote = "Close " + strNames + (astrWriters.size() == 1 ? ": it is" : ": they are") + " sending to the " +
                  m_strModelName + ".";
    }
    SetNote(ENote::Writers, strNote);
}

void CTamrinView::OnSearchPorts()
{
    // Nor while the module's versions are being read: the pair stays until
    // the check pass has ended.
    const SRunRecord& run = m_doc.LastRun();
    if (m_bBusy || (run.eKind == ERunKind::CheckPass && !run.Ended()))
        return;
    m_nRetryTicks = 0;
    CMMidiCtrl& midi = m_doc.Midi();
    const CMidiPortBackend& backend = midi.Backend();
    const int nInputs = backend.InputCount();
    const int nOutputs = backend.OutputCount();
    ListPorts(m_strInPortNames, nInputs, [&](int k) { return backend.InputName(k); });
    ListPorts(m_strOutPortNames, nOutputs, [&](int k) { return backend.OutputName(k); });

    const auto N = static_cast<std::uint32_t>(std::max(nInputs, 0));
    if (m_nLastIn >= N)
        m_nLastIn = kNoPort;

    const std::uint32_t nInSlots = std::min(N, kPortSlots);
    const std::uint32_t nOutSlots = std::min(static_cast<std::uint32_t>(std::max(nOutputs, 0)), kPortSlots);
    m_bPairsWaiting = false;
    const auto findPair = [&](bool bNewOnly) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        for (std::uint32_t i = 0; i < nInSlots; ++i) {
            const std::string& strIn = m_strInPortNames[i];
            if (strIn.empty() || strIn == m_strSkipPort || (m_nLastIn != kNoPort && i <= m_nLastIn) ||
                (bNewOnly && m_askedBefore.contains(strIn)))
                continue;
            for (std::uint32_t j = 0; j < nOutSlots; ++j) {
                if (strIn != m_strOutPortNames[j])
                    continue;
                if (IsDue(strIn))
                    return std::pair{i, j};
                m_bPairsWaiting = true;
                break;
            }
        }
        return std::nullopt;
    };
    // Just after interfaces were plugged in, the pairs never asked before are
    // asked first: the module is likelier there than behind a port that was
    // asked already.
    auto pair = m_askedBefore.empty() ? std::nullopt : findPair(true);
    m_askedBefore.clear();
    if (!pair)
        pair = findPair(false);
    // No pair after the one given up last: start again from the first, so a
    // port that could not be opened is tried again once it is free.
    if (!pair && m_nLastIn != kNoPort) {
        m_nLastIn = kNoPort;
        m_strSkipPort.clear();
        pair = findPair(false);
    }
    if (!pair)
        return;

    const auto [i, j] = *pair;
    // Nothing asked of the pair left behind goes on through the new one.
    m_doc.LeavePair();
    m_bPairsWaiting = false;
    m_selectedAt = m_loop.Now();
    midi.SetInPort(static_cast<int>(i));
    midi.SetOutPort(static_cast<int>(j));
    m_nCurrentIn = i;
    m_loop.Post(Cmd::IdentifyLater);
    m_strSkipPort.clear();
    // A new connection: versions read through an earlier one no longer
    // count, nor do the programs that sent into its port.
    m_strDeviceVersions.fill({});
    SetNote(ENote::Writers, "");
    const std::string& strPort = m_strInPortNames[i];
    if (midi.m_bInOpenFailed == 1 || midi.m_bOutOpenFailed == 1) {
        const bool bInUse = midi.m_bInPortInUse == 1 || midi.m_bOutPortInUse == 1;
        ShowPortNote(strPort, backend.InputDisplayName(static_cast<int>(i)).value_or(strPort) +
                                  (bInUse ? " is in use by another program." : " cannot be opened."));
    } else {
        // The note on a port stays while the search asks other pairs: it
        // goes once that port opens, or the device list changes.
        if (strPort == m_strNotedPort)
            ClearPortNote();
        ShowConnectingUnlessKnown();
    }
    // The not-found count runs on: pairs asked in turn without an answer
    // still tell the user after a while that the module is not there.
    ++m_nSearches;
}

void CTamrinView::GiveUpCurrentPair()
{
    m_strSkipPort = m_strInPortNames[m_nCurrentIn];
    m_nLastIn = m_nCurrentIn;
}

void CTamrinView::LeaveCurrentPair()
{
    SPairPace& pace = m_pace[m_strInPortNames[m_nCurrentIn]];
    const auto now = m_loop.Now();
    const bool bAnswered = m_doc.m_nLinkState == 2 || !m_doc.m_strIdentModel.empty();
    if (!bAnswered) {
        const auto silentSince = pace.silentSince.value_or(m_selectedAt);
        pace = {.silentSince = silentSince,
                .askAfter = now - silentSince >= kQuickPaceFor ? m_selectedAt + kSilentPairEvery : now};
    } else if (IsModuleSupported()) {
        // The module, whose versions could not be read: asked again at once,
        // a few times, then the person is told.
        const std::uint32_t nUnreadable = pace.nUnreadable + 1;
        pace = {.silentSince = std::nullopt,
                .askAfter = now,
                .bAskAgain = nUnreadable < kMaxUnreadable,
                .nUnreadable = nUnreadable};
        if (!pace.bAskAgain)
            SetLine(0, UnreadableText());
    } else {
        pace = {.silentSince = std::nullopt, .askAfter = m_selectedAt + kAnsweredPairEvery};
    }
    GiveUpCurrentPair();
    m_doc.LeavePair();
}

void CTamrinView::OnPoll()
{
    if (m_bPollEnabled == 0 || m_bBusy)
        return;
    // Never during an update; shown once no more urgent note holds line 3.
    if (m_pLogNotes) {
        if (const auto strWarning = m_pLogNotes->TakeWarning())
            SetNote(ENote::LogWarning, *strWarning);
    }
    const CMMidiCtrl& midi = m_doc.Midi();

    if (midi.m_bInOpenFailed == 1 || midi.m_bOutOpenFailed == 1) {
        m_surface.EnableButton(CFormSurface::EButton::Update, false);
        // A port held by another program stays held: the search moves past
        // its pair, or a module listed after it would never be asked.
        GiveUpCurrentPair();
        m_loop.Post(Cmd::SearchPortsLater);
        if (++m_nNotFoundTicks >= kNotFoundPolls) {
            ShowNotFound();
            m_nNotFoundTicks = 0;
        }
        return;
    }

    if (m_doc.m_nLinkState == 0) {
        m_surface.EnableButton(CFormSurface::EButton::Update, false);
        if (++m_nRetryTicks >= (m_bPairsWaiting ? kWaitingPairPolls : kSearchAgainPolls)) {
            m_loop.Post(Cmd::SearchPorts);
            m_nRetryTicks = 0;
        }
        if (++m_nNotFoundTicks >= kNotFoundPolls) {
            // A device that said what it is, and waits for its turn, keeps saying so.
            if (!m_bPairsWaiting || !IsModuleHintShown())
                ShowNotFound();
            m_nNotFoundTicks = 0;
        }
        return;
    }

    if (IsModuleReady()) {
        if (++m_nWritersTicks >= kWritersPolls) {
            ShowWritersNote();
            m_nWritersTicks = 0;
        }
        m_surface.EnableButton(CFormSurface::EButton::Update, true);
        return;
    }
    m_surface.EnableButton(CFormSurface::EButton::Update, false);
    // The module's versions are being read, or the module said what it is
    // and its model name is asked to the end: its pair is not given up under it.
    const SRunRecord& run = m_doc.LastRun();
    const bool bModuleSaidWhatItIs = run.eKind == ERunKind::Probe && m_doc.m_strIdentModel == kSupportedModel;
    if (!run.Ended() && (run.eKind == ERunKind::CheckPass || bModuleSaidWhatItIs))
        return;

    // Waiting for an answer, another device answered, or the versions could
    // not be read: the search moves on, and comes back to this pair in its turn.
    if (++m_nRetryTicks >= kGiveUpPolls) {
        LeaveCurrentPair();
        m_loop.Post(Cmd::SearchPorts);
        m_nRetryTicks = 0;
    }
    if (++m_nNotFoundTicks >= kNotFoundPolls) {
        // A device that said what it is keeps saying so.
        if (!IsModuleHintShown())
            ShowNotFound();
        m_nNotFoundTicks = 0;
    }
}

void CTamrinView::OnStartPolling()
{
    m_bPollEnabled = 1;
    if (m_doc.m_nLinkState == 2 && IsModuleSupported())
        return;
    ShowConnectingUnlessKnown();
}

bool CTamrinView::PortsStillPresent()
{
    m_loop.Pause(20);
    CMMidiCtrl& midi = m_doc.Midi();
    const CMidiPortBackend& backend = midi.Backend();
    const auto InTable = [](int nIndex) { return nIndex >= 0 && nIndex < static_cast<int>(kPortSlots); };
    if (!InTable(midi.m_nInPort) || !InTable(midi.m_nOutPort))
        return false;
    const std::string& strIn = m_strInPortNames[static_cast<std::size_t>(midi.m_nInPort)];
    const std::string& strOut = m_strOutPortNames[static_cast<std::size_t>(midi.m_nOutPort)];
    return IsListed(strIn, backend.InputCount(), [&](int k) { return backend.InputName(k); }) &&
           IsListed(strOut, backend.OutputCount(), [&](int k) { return backend.OutputName(k); });
}

void CTamrinView::ResetConnection()
{
    m_strSkipPort.clear();
    m_nNotFoundTicks = 0;
    m_nSearches = 0;
    m_nCurrentIn = 0;
    m_nLastIn = kNoPort;
    m_strInPortNames.fill({});
    m_strOutPortNames.fill({});
    m_strDeviceVersions.fill({});
    // Interfaces plugged in or out: every pair is asked at once again, those
    // not asked before first.
    m_askedBefore.clear();
    for (const auto& [strIn, pace] : m_pace)
        m_askedBefore.insert(strIn);
    m_pace.clear();
    m_bPairsWaiting = false;
    ClearPortNote();
    SetNote(ENote::Writers, "");
    ShowConnecting();
    // A running update ends here; its failure line follows the connecting text.
    if (m_bBusy) {
        OnClearProgress();
        OnUpdateEnded();
    }
}
