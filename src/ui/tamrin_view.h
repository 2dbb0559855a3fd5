#pragma once

#include "engine/run_record.h"
#include "platform/command_target.h"
#include "ui/form_surface.h"
#include "ui/pair_discovery.h"
#include "ui/port_pairing.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CLoop;
class CSettings;
class CRunLogNotes;
class CTamrinDoc;
class CTaskbarProgress;

// The updater form: it finds the module's MIDI ports by itself, decides when
// an update may start, starts it on Update, keeps the program from closing
// while it runs and shows what happens in three lines, a progress bar and
// the taskbar button. It sees its window only through the surface.
//
// The form's display and buttons are in tamrin_view.cpp, the automatic
// connection in auto_connect.cpp.
class CTamrinView final : public CCommandTarget {
public:
    static constexpr std::uint32_t kPortSlots = 64;
    static constexpr std::size_t kDeviceVersionSlots = 7;
    // The program area's data file; its version is the one the version line shows.
    static constexpr std::int32_t kProgramFile = 2;
    // Line 1 when the module runs its normal firmware; the end of line 1 when
    // a device of another model answered.
    static constexpr std::string_view kNormalModeText = " Please start up in the update mode.";
    static constexpr std::string_view kNotSupportedSuffix = " is not supported by this updater.";
    // The end of line 1 when the module answered, but its versions could not
    // be read however often it was asked.
    static constexpr std::string_view kUnreadableSuffix = " answered, but its firmware version cannot be read.";

    CTamrinView(CLoop& loop, CTamrinDoc& doc, CFormSurface& surface, CTaskbarProgress& taskbar);
    CTamrinView(const CTamrinView&) = delete;
    CTamrinView& operator=(const CTamrinView&) = delete;
    ~CTamrinView() override;

    bool OnCommand(std::uint32_t nCommand, std::intptr_t lParam) override;

    // Once the frame exists: the first port search, then Update focused and disabled.
    void OnInitialUpdate();

    // Where the notes on the run logs come from; nothing: the runs are not logged.
    void SetRunLogNotes(CRunLogNotes* pNotes) { m_pLogNotes = pNotes; }
    // The ports a person named, and how they bear on the search.
    void SetPortChoice(const SPortChoice& choice, EChoiceUse eUse);
    // Where a choice made in the port chooser is remembered for the next
    // start; nothing: it holds for this run only.
    void SetSettings(CSettings* pSettings) { m_pSettings = pSettings; }
    // The settings' keys of the remembered choice.
    static constexpr std::string_view kChosenInputKey = "ChosenInput";
    static constexpr std::string_view kChosenOutputKey = "ChosenOutput";

    // ---- For the main frame's handling of device-list changes ----
    // Whether the input and output ports in use are both still listed.
    bool PortsStillPresent();
    // Forgets the ports and the search state; ends a running update's busy state.
    void ResetConnection();

    // The text a line shows now (0 to 2).
    const std::string& LineText(int nLine) const { return m_astrLines.at(static_cast<std::size_t>(nLine)); }
    // The record of the last update the user started, once it has ended;
    // nothing before the first and while one runs. Later runs (the search,
    // the check pass) do not change it.
    const std::optional<SRunRecord>& LastUpdate() const { return m_lastUpdate; }

    // ---- The form's state ----
    std::array<std::string, kPortSlots> m_strInPortNames{};
    std::array<std::string, kPortSlots> m_strOutPortNames{};
    std::string m_strModelName = "ZVK700";
    std::string m_strTargetVersion = "Ver 1.30";
    std::uint32_t m_nCurrentIn = 0;
    std::uint32_t m_nNotFoundTicks = 0;
    std::uint32_t m_nSearches = 0;
    std::uint32_t m_nProgressTotal = 0;
    std::uint32_t m_nProgressPos = 0;
    std::int32_t m_bBusy = 0;
    std::uint32_t m_nRetryTicks = 0;
    std::string m_strCurrentArea;
    std::array<std::string, kDeviceVersionSlots> m_strDeviceVersions{};
    std::uint8_t m_bPollEnabled = 0;

private:
    // The progress bar's own state; positions stay inside the range, as a
    // progress bar control keeps them.
    struct SProgressBar {
        int nLower = 0;
        int nUpper = 100;
        int nPos = 0;
    };

    // ---- Form (tamrin_view.cpp) ----
    void OnUpdateButton();
    void OnCloseButton();
    void OnUpdateEnded();
    void OnClearProgress();
    void OnAreaUpdateStart();
    void OnAreaUpdateDone();
    void OnTargetVersion();
    void OnAreaChecked();
    void OnNormalMode();
    void OnIdentified();
    void OnProgressStep();

    // What line 3 can tell, the most urgent first: it shows the first that
    // holds. The new firmware starts only once the module is restarted; a
    // held port or another program sending into the port is why an update
    // fails; the log of a failed update is also on line 2's tip.
    enum class ENote { ModeOff, Port, Writers, LogWarning, Log, Count };

    void SetLine(int nLine, const std::string& strText);
    // Empty text: the note no longer holds.
    void SetNote(ENote eNote, const std::string& strText);
    // Line 2 and the notes on how the last update ended.
    void ClearOutcome();
    void EnableSystemClose(bool bEnable);
    void SetProgressPos(int nPos);
    void SetTaskbarProgress(std::uint32_t nCompleted, std::uint32_t nTotal);
    std::string VersionLine() const;
    // Lines 2 and 3 once an update the user started has ended: "Completed."
    // with its note, or why it failed. They stay until the next update starts.
    void ShowUpdateOutcome();

    // ---- Automatic connection (auto_connect.cpp) ----
    // A pair's key in the pace table; the round asking the unpaired ports
    // has its own.
    using PairKey = std::pair<int, int>;
    static constexpr PairKey kUnpairedPortsKey{-1, -1};

    void OnSearchPorts();
    // The pairs the search tries, in its order, from the names listed last
    // and the pairs the module answered on.
    void PlanTurns();
    // The next turn that is due after the one given up last.
    std::optional<std::size_t> FindTurn(bool bNewOnly);
    void SelectPair(const SPortPair& pair);
    void StartAskingUnpairedPorts();
    void OnPoll();
    // Drives the round asking the unpaired ports; true while it goes on.
    bool PollUnpairedPorts();
    void UpdatePortsButton();
    void OnPortsButton();
    // The next search starts after the current turn.
    void GiveUpCurrentPair();
    // Gives the current pair up and ends what the engine asked of it; the
    // pair's next turn depends on how it answered.
    void LeaveCurrentPair();
    // Whether the pair may be asked now.
    bool IsDue(PairKey key) const;
    std::string UnreadableText() const;
    void OnStartPolling();
    void OnOtherModel();
    void ShowConnecting();
    // The connecting text, unless line 1 already tells more about the module.
    void ShowConnectingUnlessKnown();
    void ShowNotFound();
    // Why the pair of this input could not be opened, until it opens.
    void ShowPortNote(const std::string& strPort, const std::string& strNote);
    void ClearPortNote();
    // Names the other programs that send into the module's port; clears the
    // note once none does.
    void ShowWritersNote();
    bool IsModuleHintShown() const;
    bool IsModuleSupported() const;
    // The supported model answered and its program area's version was read
    // through the current connection: Update may be offered.
    bool IsModuleReady() const;

    // How a pair answered the search, by its input's name, since the last
    // device-list change.
    struct SPairPace {
        std::optional<std::chrono::milliseconds> silentSince;  // asked without an answer since
        std::chrono::milliseconds askAfter{};
        bool bAskAgain = true;  // false once its versions could not be read, time after time
        std::uint32_t nUnreadable = 0;
    };

    CLoop& m_loop;
    CTamrinDoc& m_doc;
    CFormSurface& m_surface;
    CTaskbarProgress& m_taskbar;
    std::array<std::string, 3> m_astrLines{};
    SProgressBar m_progress;
    std::array<std::string, static_cast<std::size_t>(ENote::Count)> m_astrNotes{};
    // The input whose pair the port note is about.
    std::string m_strNotedPort;
    std::uint32_t m_nWritersTicks = 0;
    std::optional<SRunRecord> m_lastUpdate;
    CRunLogNotes* m_pLogNotes = nullptr;
    std::map<PairKey, SPairPace> m_pace;
    SPortChoice m_choice;
    EChoiceUse m_eChoiceUse = EChoiceUse::TryFirst;
    CSettings* m_pSettings = nullptr;
    // The pairs in the order they are tried, and the ports no name pairs;
    // a last turn asks those when there are any.
    SPairPlan m_plan;
    // Pairs found by asking the unpaired ports, until the device list changes.
    std::vector<SPortPair> m_answeredPairs;
    std::size_t m_nCurrentTurn = 0;
    // Nothing: the next search starts from the first turn.
    std::optional<std::size_t> m_nLastTurn;
    SPortPair m_currentPair;
    std::unique_ptr<CPairDiscovery> m_pDiscovery;
    // Longer each time an answer was put down to the wrong output.
    std::chrono::milliseconds m_answerWait = CPairDiscovery::kAnswerWait;
    // Since when the module has not been offered for an update.
    std::chrono::milliseconds m_lookingSince{};
    bool m_bPortsButtonShown = false;
    // The last search passed over pairs whose turn has not come.
    bool m_bPairsWaiting = false;
    // The inputs of the pairs asked before the device list changed, until
    // the first search after it.
    std::set<std::string> m_askedBefore;
    std::chrono::milliseconds m_selectedAt{};
};
