// The form's automatic connection: pairing input and output ports, having
// the engine ask the device behind each pair for its model, moving on when it
// does not answer suitably, and telling the user when the module cannot be
// found. Pairs are tried in turn; a last turn asks the ports that no name
// pairs (CPairDiscovery).

#include "ui/tamrin_view.h"

#include "engine/commands.h"
#include "engine/tamrin_doc.h"
#include "midi/midi_ctrl.h"
#include "platform/loop.h"
#include "platform/settings.h"
#include "protocol/model_table.h"
#include "ui/pair_discovery.h"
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
// The unpaired ports are asked no more often than a silent pair is at first.
constexpr std::chrono::milliseconds kUnpairedPortsEvery{1'000};
// Check passes that may fail to read the module's versions before the form
// says so and stops asking.
constexpr std::uint32_t kMaxUnreadable = 3;
// While Update is offered, the programs sending into the module's port are
// asked for this often, so a note goes once the program is closed.
constexpr std::uint32_t kWritersPolls = 10;
// The longest wait for an answer to the question through one unpaired output.
constexpr std::chrono::milliseconds kLongestAnswerWait{3'200};
// Not found for this long, the person is offered to choose the ports.
constexpr std::chrono::milliseconds kOfferChoiceAfter{10'000};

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

bool CTamrinView::IsDue(PairKey key) const
{
    const auto it = m_pace.find(key);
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

void CTamrinView::SetPortChoice(const SPortChoice& choice, EChoiceUse eUse)
{
    m_choice = choice;
    m_eChoiceUse = eUse;
}

void CTamrinView::PlanTurns()
{
    const CMidiPortBackend& backend = m_doc.Midi().Backend();
    const auto slots = [](int nCount) { return std::min<std::size_t>(static_cast<std::size_t>(std::max(nCount, 0)), kPortSlots); };
    m_plan = PlanSearch(std::span(m_strInPortNames).first(slots(backend.InputCount())),
                        std::span(m_strOutPortNames).first(slots(backend.OutputCount())), m_choice, m_eChoiceUse);
    for (const SPortPair& answered : m_answeredPairs) {
        std::erase(m_plan.aUnpairedIn, answered.nIn);
        std::erase(m_plan.aUnpairedOut, answered.nOut);
        m_plan.pairs.push_back(answered);
    }
}

std::optional<std::size_t> CTamrinView::FindTurn(bool bNewOnly)
{
    const std::size_t nPairs = m_plan.pairs.size();
    const bool bUnpairedTurn = !m_plan.aUnpairedIn.empty() && !m_plan.aUnpairedOut.empty();
    for (std::size_t t = m_nLastTurn ? *m_nLastTurn + 1 : 0; t < nPairs + (bUnpairedTurn ? 1 : 0); ++t) {
        const bool bPair = t < nPairs;
        if (bNewOnly && (!bPair || m_askedBefore.contains(m_strInPortNames[static_cast<std::size_t>(m_plan.pairs[t].nIn)])))
            continue;
        if (IsDue(bPair ? PairKey{m_plan.pairs[t].nIn, m_plan.pairs[t].nOut} : kUnpairedPortsKey))
            return t;
        m_bPairsWaiting = true;
    }
    return std::nullopt;
}

void CTamrinView::OnSearchPorts()
{
    // Nor while the module's versions are being read: the pair stays until
    // the check pass has ended; nor while the unpaired ports are asked.
    const SRunRecord& run = m_doc.LastRun();
    if (m_bBusy || (run.eKind == ERunKind::CheckPass && !run.Ended()) || m_pDiscovery)
        return;
    m_nRetryTicks = 0;
    const CMidiPortBackend& backend = m_doc.Midi().Backend();
    ListPorts(m_strInPortNames, backend.InputCount(), [&](int k) { return backend.InputName(k); });
    ListPorts(m_strOutPortNames, backend.OutputCount(), [&](int k) { return backend.OutputName(k); });
    PlanTurns();

    m_bPairsWaiting = false;
    // Just after interfaces were plugged in, the pairs never asked before are
    // asked first: the module is likelier there than behind a port that was
    // asked already.
    auto turn = m_askedBefore.empty() ? std::nullopt : FindTurn(true);
    m_askedBefore.clear();
    if (!turn)
        turn = FindTurn(false);
    // No turn after the one given up last: start again from the first, so a
    // port that could not be opened is tried again once it is free.
    if (!turn && m_nLastTurn) {
        m_nLastTurn.reset();
        turn = FindTurn(false);
    }
    if (!turn)
        return;

    // Nothing asked of the pair left behind goes on through the new one.
    m_doc.LeavePair();
    m_bPairsWaiting = false;
    m_nCurrentTurn = *turn;
    if (*turn < m_plan.pairs.size())
        SelectPair(m_plan.pairs[*turn]);
    else
        StartAskingUnpairedPorts();
}

void CTamrinView::SelectPair(const SPortPair& pair)
{
    CMMidiCtrl& midi = m_doc.Midi();
    const auto i = static_cast<std::uint32_t>(pair.nIn);
    m_currentPair = pair;
    m_selectedAt = m_loop.Now();
    midi.SetInPort(pair.nIn);
    midi.SetOutPort(pair.nOut);
    m_nCurrentIn = i;
    m_loop.Post(Cmd::IdentifyLater);
    // A new connection: versions read through an earlier one no longer
    // count, nor do the programs that sent into its port.
    m_strDeviceVersions.fill({});
    SetNote(ENote::Writers, "");
    const std::string& strPort = m_strInPortNames[i];
    if (midi.m_bInOpenFailed == 1 || midi.m_bOutOpenFailed == 1) {
        const bool bInUse = midi.m_bInPortInUse == 1 || midi.m_bOutPortInUse == 1;
        ShowPortNote(strPort, midi.Backend().InputDisplayName(pair.nIn).value_or(strPort) +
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

void CTamrinView::StartAskingUnpairedPorts()
{
    // The round is over once it has asked every output, answered or not.
    m_nLastTurn = m_nCurrentTurn;
    m_selectedAt = m_loop.Now();
    m_pDiscovery = std::make_unique<CPairDiscovery>(m_doc.Midi().Backend(), m_plan.aUnpairedIn, m_plan.aUnpairedOut,
                                                    m_answerWait);
    ShowConnectingUnlessKnown();
}

bool CTamrinView::PollUnpairedPorts()
{
    if (!m_pDiscovery)
        return false;
    m_surface.EnableButton(CFormSurface::EButton::Update, false);
    const auto eState = m_pDiscovery->Step(m_loop.Now());
    if (eState == CPairDiscovery::EState::Asking)
        return true;
    SPairPace& pace = m_pace[kUnpairedPortsKey];
    if (eState == CPairDiscovery::EState::Answered) {
        // The pair is tried next, in the unpaired ports' place; they are
        // asked again once the device list changes.
        m_answeredPairs.push_back(*m_pDiscovery->Pair());
        m_nLastTurn = m_nCurrentTurn > 0 ? std::optional(m_nCurrentTurn - 1) : std::nullopt;
        pace = {};
    } else {
        const auto now = m_loop.Now();
        const auto silentSince = pace.silentSince.value_or(m_selectedAt);
        pace = {.silentSince = silentSince,
                .askAfter = m_selectedAt + (now - silentSince >= kQuickPaceFor ? kSilentPairEvery : kUnpairedPortsEvery)};
    }
    m_pDiscovery.reset();
    m_loop.Post(Cmd::SearchPorts);
    return false;
}

void CTamrinView::GiveUpCurrentPair()
{
    m_nLastTurn = m_nCurrentTurn;
}

void CTamrinView::LeaveCurrentPair()
{
    SPairPace& pace = m_pace[PairKey{m_currentPair.nIn, m_currentPair.nOut}];
    const auto now = m_loop.Now();
    const bool bAnswered = m_doc.m_nLinkState == 2 || !m_doc.m_strIdentModel.empty();
    if (!bAnswered && m_currentPair.eRule == EPairRule::Answered) {
        // An answer put down to the wrong output made this pair, or the
        // device went quiet: its ports go back to be asked again, each
        // output for longer, as a slow device's answer comes after the next
        // output was asked.
        std::erase_if(m_answeredPairs, [&](const SPortPair& p) { return p.SamePorts(m_currentPair); });
        m_pace.erase(PairKey{m_currentPair.nIn, m_currentPair.nOut});
        m_answerWait = std::min(m_answerWait * 2, kLongestAnswerWait);
    } else if (!bAnswered) {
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
    UpdatePortsButton();
    if (PollUnpairedPorts()) {
        if (++m_nNotFoundTicks >= kNotFoundPolls) {
            if (!IsModuleHintShown())
                ShowNotFound();
            m_nNotFoundTicks = 0;
        }
        return;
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

void CTamrinView::UpdatePortsButton()
{
    const bool bShow = !IsModuleReady() && m_loop.Now() - m_lookingSince >= kOfferChoiceAfter;
    if (IsModuleReady())
        m_lookingSince = m_loop.Now();
    if (bShow != m_bPortsButtonShown) {
        m_bPortsButtonShown = bShow;
        m_surface.ShowPortsButton(bShow);
    }
}

void CTamrinView::OnPortsButton()
{
    SPortsOffer offer{.astrInputs = {}, .astrOutputs = {}, .pairs = m_plan.pairs, .current = m_choice};
    const CMidiPortBackend& backend = m_doc.Midi().Backend();
    for (int k = 0; k < std::min(backend.InputCount(), static_cast<int>(kPortSlots)); ++k)
        offer.astrInputs.push_back(m_strInPortNames[static_cast<std::size_t>(k)]);
    for (int k = 0; k < std::min(backend.OutputCount(), static_cast<int>(kPortSlots)); ++k)
        offer.astrOutputs.push_back(m_strOutPortNames[static_cast<std::size_t>(k)]);
    // The chooser is modal: the search goes on meanwhile.
    const auto choice = m_surface.ChoosePorts(offer);
    if (!choice || *choice == m_choice)
        return;
    m_choice = *choice;
    m_eChoiceUse = EChoiceUse::TryFirst;
    if (m_pSettings) {
        if (m_choice.Empty()) {
            m_pSettings->Remove(kChosenInputKey);
            m_pSettings->Remove(kChosenOutputKey);
        } else {
            m_pSettings->Write(kChosenInputKey, m_choice.strIn);
            m_pSettings->Write(kChosenOutputKey, m_choice.strOut);
        }
    }
    // The chosen ports are asked next, from the first turn on: at once, or
    // once the module's versions have been read through the pair in hand.
    m_nLastTurn.reset();
    m_pace.clear();
    const SRunRecord& run = m_doc.LastRun();
    if (m_bBusy || (run.eKind == ERunKind::CheckPass && !run.Ended()))
        return;
    m_pDiscovery.reset();
    m_doc.LeavePair();
    m_loop.Post(Cmd::SearchPorts);
}

void CTamrinView::OnStartPolling()
{
    m_bPollEnabled = 1;
    m_lookingSince = m_loop.Now();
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
    m_nNotFoundTicks = 0;
    m_nSearches = 0;
    m_nCurrentIn = 0;
    m_nLastTurn.reset();
    m_pDiscovery.reset();
    m_answeredPairs.clear();
    m_answerWait = CPairDiscovery::kAnswerWait;
    // Interfaces plugged in or out: every pair is asked at once again, those
    // not asked before first.
    m_askedBefore.clear();
    for (const auto& [key, pace] : m_pace) {
        if (key != kUnpairedPortsKey)
            m_askedBefore.insert(m_strInPortNames[static_cast<std::size_t>(key.first)]);
    }
    m_pace.clear();
    m_strInPortNames.fill({});
    m_strOutPortNames.fill({});
    m_strDeviceVersions.fill({});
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
