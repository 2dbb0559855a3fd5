#pragma once

#include "app/log_writer.h"
#include "engine/run_observer.h"
#include "ui/run_log_notes.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CLoop;

// Where the logs of the runs go: one file per run in a folder that keeps the
// last few, or every run of this program one after the other in one file,
// replaced when the program starts. Neither: no log.
struct SRunLogPlace {
    std::filesystem::path folder{};
    std::filesystem::path file{};
    bool Empty() const { return folder.empty() && file.empty(); }
};

// The log of every check pass and installation, for a person to hand to
// support when an update failed: the program and the module, one line per
// request and reply with the time since the run began, resends, expired
// waits and pauses, and how the run ended. Lines are made on the
// user-interface thread as the engine reports them and written by a writer
// thread; a log that cannot be written is given up with one warning.
class CRunLog final : public CRunObserver, public CRunLogNotes {
public:
    CRunLog(const CLoop& loop, SRunLogPlace place);
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;
    // A run still open is noted as cut short by the program's end; what was
    // handed to the writer is written before the program goes on ending.
    ~CRunLog() override;

    void OnRunBegun(ERunKind eKind, const SRunFacts& facts) override;
    void OnRequestSent(const SRequestNote& note) override;
    void OnReplyTaken(ERequest eAnswers, std::span<const std::uint8_t> reply) override;
    void OnWaitExpired(ERequest eAwaited) override;
    void OnPause(int nMs, std::string_view strWhy) override;
    void OnVersionRead(std::string_view strArea, std::string_view strModule, std::string_view strImage) override;
    void OnRunEnded(const SRunRecord& run) override;

    std::string FailedUpdateNote() override;
    std::optional<std::string> TakeWarning() override;

    // The file of the current or last logged run; empty before the first.
    const std::filesystem::path& LastPath() const { return m_lastPath; }
    // Returns once everything logged so far is in its file.
    void Drain() { m_writer.Drain(); }
    // Writing has stopped for good: a file could not be made or written.
    bool HasFailed() const { return m_bFailed; }

private:
    // A request and what came of it, recorded on the user-interface thread
    // and put into words on the writer's, so that logging an exchange costs
    // the update next to nothing. Without a request, the line of a reply or
    // an expired wait that found no request's line open.
    struct SExchange {
        enum class EOutcome { None, Answered, Ok, ResendAsked, Bytes, Model, Failed, Expired };
        bool bRequest = true;
        SRequestNote note{};  // its kind is the request a reply answers
        std::chrono::milliseconds at{};  // since the run began
        EOutcome eOutcome = EOutcome::None;
        std::uint64_t nMs = 0;  // from the request to its reply or the wait's end
        std::uint64_t nBytes = 0;
        std::string strText{};  // a model name or failure text, printable
    };
    static void AppendExchange(std::string& strText, const SExchange& exchange);

    // Starts a line with the time since the run began; ends an exchange left open.
    void StartLine(std::string_view strWhat);
    // The exchange a reply or an expired wait completes: the request's, or a line of its own.
    SExchange& ExchangeToComplete(ERequest eKind);
    // Hands the lines and exchanges recorded so far to the writer, in order;
    // called with no exchange open.
    void Hand();
    void CloseRun(std::string_view strEnd);
    void OnWriterFailed(const std::string& strWhy);

    const CLoop& m_loop;
    const SRunLogPlace m_place;
    bool m_bRunOpen = false;
    bool m_bExchangeOpen = false;
    unsigned m_nRuns = 0;
    std::chrono::milliseconds m_start{};
    std::chrono::milliseconds m_sent{};
    std::filesystem::path m_lastPath;
    std::filesystem::path m_installPath;
    // Text and exchanges waiting to be handed over; only one of them at a time
    // holds anything, so their order is kept.
    std::string m_strPending;
    std::vector<SExchange> m_exchanges;
    // The module's areas and versions as the last check pass read them.
    std::vector<std::string> m_astrVersions;
    std::vector<std::string> m_astrReading;
    std::mutex m_failureMutex;
    std::string m_strFailure;
    std::atomic<bool> m_bFailed = false;
    bool m_bWarned = false;
    // Last: its thread stops before the rest goes.
    CLogWriter m_writer;
};
