/*
 * Turns the engine's reports of a run into the lines of a log file. OnRunBegun opens the file and
 * puts the heading into m_strPending; after that, requests and their replies collect as records in
 * m_exchanges, and other events as text in m_strPending. Hand passes either on to m_writer, the
 * records as a function that words them later, and has to run before the other kind is added, or
 * lines would change places. CloseRun writes the last line and closes the file. Once the writer
 * has reported a failure, Hand throws away what it is given and the user gets one warning.
 */
#include "app/run_log.h"

#include "app/log_rotation.h"
#include "app/path_text.h"
#include "platform/loop.h"
#include "protocol/sysex_codec.h"
#include "resources/version.h"

#include <charconv>
#include <cstring>
#include <ctime>

namespace {

// Exchanges are handed to the writer in batches of this many, and at every
// event that may be a run's last.
constexpr std::size_t kBatchExchanges = 128;
// Room for the fixed parts of a line; texts from the module are appended apart.
constexpr std::size_t kLineRoom = 160;

std::string_view RequestName(ERequest eKind)
{
    switch (eKind) {
    case ERequest::ModelName: return "Model Name";
    case ERequest::Identity: return "Identity";
    case ERequest::UpdateModeOn: return "Update Mode On";
    case ERequest::UpdateModeOff: return "Update Mode Off";
    case ERequest::UpBaudrate: return "Up Baudrate";
    case ERequest::BaudrateReset: return "Baudrate Reset";
    case ERequest::SelectDevice: return "Select Device";
    case ERequest::SelectBlock: return "Select Block";
    case ERequest::Download: return "Download";
    case ERequest::WriteBlock: return "Write Block";
    case ERequest::CheckSum: return "Check Sum";
    case ERequest::Upload: return "Upload";
    }
    return "?";
}

// Lines are put together in a buffer on the stack and appended to the
// pending text in one piece; each Put returns the end of what it wrote.
char* Put(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Twenty characters hold the largest 64-bit value, so the conversion cannot fail; the caller must
// have that much room left at p.
char* PutDecimal(char* p, std::uint64_t nValue)
{
    return std::to_chars(p, p + 20, nValue).ptr;
}

// Writes exactly nDigits digits, the highest first: 0x1F in four digits takes the shifts 12, 8, 4
// and 0 and gives 001F. Higher digits of the value are dropped, and nDigits may be 8 at most, as a
// larger shift would exceed the 32 bits.
char* PutHex(char* p, std::uint32_t nValue, int nDigits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int nShift = (nDigits - 1) * 4; nShift >= 0; nShift -= 4)
        *p++ = kDigits[(nValue >> nShift) & 0xF];
    return p;
}

// Seconds with milliseconds, right-aligned in ten columns.
char* PutSeconds(char* p, std::chrono::milliseconds time)
{
    const auto nMs = static_cast<std::uint64_t>(std::max<std::int64_t>(time.count(), 0));
    char szSeconds[20];
    const char* pEnd = std::to_chars(szSeconds, szSeconds + sizeof szSeconds, nMs / 1000).ptr;
    const auto nDigits = static_cast<std::size_t>(pEnd - szSeconds);
    // Six columns for the seconds, the point and three decimals make the ten: 75042 ms becomes
    // four spaces and 75.042. From 1000000 seconds on the text grows wider instead of being cut.
    for (std::size_t n = nDigits; n < 6; ++n)
        *p++ = ' ';
    p = Put(p, std::string_view(szSeconds, nDigits));
    *p++ = '.';
    *p++ = static_cast<char>('0' + nMs / 100 % 10);
    *p++ = static_cast<char>('0' + nMs / 10 % 10);
    *p++ = static_cast<char>('0' + nMs % 10);
    return p;
}

// A negative difference counts as zero; cast as it is, it would become a huge unsigned number.
std::uint64_t MsBetween(std::chrono::milliseconds from, std::chrono::milliseconds to)
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>((to - from).count(), 0));
}

// Text from the module as one printable line.
void AppendPrintable(std::string& strLine, std::string_view text)
{
    // A line break sent by the module becomes a dot too, so its text cannot start a line of its
    // own in the log. Bytes of 0x80 and above give one dot each, whether char is signed or not.
    for (const char c : text)
        strLine.push_back(c >= 0x20 && c < 0x7F ? c : '.');
}

std::string UtcText(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    char szText[32];
    std::strftime(szText, sizeof szText, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&seconds));
    return szText;
}

}  // namespace

CRunLog::CRunLog(const CLoop& loop, SRunLogPlace place)
    : m_loop(loop),
      m_place(std::move(place)),
      m_writer([this](const std::string& strWhy) { OnWriterFailed(strWhy); })
{
    // The file holds this program run's logs only, even when no run is made.
    if (!m_place.file.empty()) {
        // Opened to start the file afresh and closed at once; OnRunBegun opens it again with
        // false, so that the runs add up in it.
        m_writer.Open(m_place.file, true);
        m_writer.Close();
    }
}

CRunLog::~CRunLog()
{
    if (m_bRunOpen)
        CloseRun("did not end: the program was closed during the run");
}

void CRunLog::OnRunBegun(ERunKind eKind, const SRunFacts& facts)
{
    // This comes before the test of the kind: a run that is not logged itself still ends the one
    // that is open, or its requests would land in the wrong log.
    if (m_bRunOpen)
        CloseRun("not recorded: another run began");
    if (eKind != ERunKind::CheckPass && eKind != ERunKind::Installation)
        return;
    const bool bInstallation = eKind == ERunKind::Installation;
    // A new check pass collects the versions from the start, while m_astrVersions keeps those of
    // an earlier pass until OnRunEnded replaces them.
    if (eKind == ERunKind::CheckPass)
        m_astrReading.clear();
    const auto now = std::chrono::system_clock::now();
    if (!m_place.file.empty()) {
        m_lastPath = m_place.file;
        m_writer.Open(m_lastPath, false);
    } else {
        m_lastPath = m_place.folder / RunLogFileName(now, ++m_nRuns, bInstallation);
        m_writer.Open(m_lastPath, true, kKeptRunLogs);
    }
    if (bInstallation)
        m_installPath = m_lastPath;
    m_bRunOpen = true;
    m_start = m_loop.Now();
    // A reply that comes before any request is timed from the start of the run, not from the last
    // request of an earlier one.
    m_sent = m_start;

    std::string& s = m_strPending;
    s += "ZVK700 updater ";
    s += kVersionText;
    s += bInstallation ? ": installation\n" : ": check pass\n";
    s += "Started:        " + UtcText(now) + "\n";
    s += "Input port:     ";
    s += facts.strInPort;
    s += "\nOutput port:    ";
    s += facts.strOutPort;
    s += "\nModule:         ";
    AppendPrintable(s, facts.strModel);
    s += '\n';
    if (bInstallation) {
        for (const std::string& strVersion : m_astrVersions)
            s += "Module before:  " + strVersion + "\n";
    }
    s += "      time  request  -> reply  time to the reply\n";
}

void CRunLog::StartLine(std::string_view strWhat)
{
    // A request still waiting for its reply keeps a line without one.
    m_bExchangeOpen = false;
    // Exchanges recorded before this line have to reach the writer first. The new line then stays
    // in m_strPending, and the caller adds the rest and the line break. strWhat is copied into the
    // stack buffer, so it has to be short; longer text is appended afterwards.
    Hand();
    char szLine[kLineRoom];
    char* p = PutSeconds(szLine, m_loop.Now() - m_start);
    p = Put(p, "  ");
    p = Put(p, strWhat);
    m_strPending.append(szLine, p);
}

void CRunLog::OnRequestSent(const SRequestNote& note)
{
    if (!m_bRunOpen)
        return;
    // Hands over only when text is waiting, such as the heading. Calling Hand here each time would
    // end the batching, and every exchange would go to the writer alone.
    if (!m_strPending.empty())
        Hand();
    m_sent = m_loop.Now();
    m_exchanges.push_back({.bRequest = true, .note = note, .at = m_sent - m_start});
    m_bExchangeOpen = true;
}

// While an exchange is open, Hand is not called, so the last record is the open request. eKind
// serves only a line that has no request. The reference holds until m_exchanges next changes, so
// callers fill in the outcome before they call Hand.
CRunLog::SExchange& CRunLog::ExchangeToComplete(ERequest eKind)
{
    if (!m_bExchangeOpen) {
        if (!m_strPending.empty())
            Hand();
        m_exchanges.push_back({.bRequest = false, .note = {.eKind = eKind}, .at = m_loop.Now() - m_start});
    }
    m_bExchangeOpen = false;
    SExchange& exchange = m_exchanges.back();
    exchange.nMs = MsBetween(m_sent, m_loop.Now());
    return exchange;
}

void CRunLog::OnReplyTaken(ERequest eAnswers, std::span<const std::uint8_t> reply)
{
    if (!m_bRunOpen)
        return;
    using EOutcome = SExchange::EOutcome;
    SExchange& exchange = ExchangeToComplete(eAnswers);
    // A reply of seven bytes or fewer has no result byte; -1 matches neither code below, so it is
    // logged as failed.
    const int nResult = reply.size() > 7 ? reply[7] : -1;
    switch (eAnswers) {
    case ERequest::ModelName:
        exchange.eOutcome = EOutcome::Model;
        // The text is copied now, because reply is only a view and the line is worded later on
        // another thread.
        AppendPrintable(exchange.strText, ModelNameOf(reply));
        break;
    case ERequest::UpdateModeOn:
        exchange.eOutcome = EOutcome::Answered;
        break;
    case ERequest::Upload:
        exchange.eOutcome = EOutcome::Bytes;
        exchange.nBytes = reply.size();
        break;
    default:
        if (nResult == 0x01) {
            exchange.eOutcome = EOutcome::Ok;
        } else if (nResult == 0x02) {
            exchange.eOutcome = EOutcome::ResendAsked;
        } else {
            exchange.eOutcome = EOutcome::Failed;
            AppendPrintable(exchange.strText, ResultText(reply));
        }
        break;
    }
    // Tested after the reply is recorded, so that no exchange is open when the batch leaves.
    if (m_exchanges.size() >= kBatchExchanges)
        Hand();
}

void CRunLog::OnWaitExpired(ERequest eAwaited)
{
    if (!m_bRunOpen)
        return;
    ExchangeToComplete(eAwaited).eOutcome = SExchange::EOutcome::Expired;
    Hand();
}

// Runs on the writer's thread and is static, so it works from the record alone and not from
// members the other thread is changing. A Write Block sent at 1250 ms to address 0x8000 and
// answered after 12 ms gives "1.250  Write Block  address 00008000  -> ok  12 ms", with five
// spaces in front.
void CRunLog::AppendExchange(std::string& strText, const SExchange& exchange)
{
    using EOutcome = SExchange::EOutcome;
    const SRequestNote& note = exchange.note;
    char szLine[kLineRoom];
    char* p = PutSeconds(szLine, exchange.at);
    p = Put(p, "  ");
    p = Put(p, RequestName(note.eKind));
    if (!exchange.bRequest)
        p = Put(p, exchange.eOutcome == EOutcome::Expired ? "" : " reply");
    if (exchange.bRequest && note.bAddress) {
        const bool bDevice = note.eKind == ERequest::SelectDevice;
        p = Put(p, note.eKind == ERequest::Download ? "  offset " : bDevice ? "  device " : "  address ");
        p = PutHex(p, note.nAddress, bDevice ? 2 : 8);
    }
    if (exchange.bRequest && note.bSize) {
        p = Put(p, "  size ");
        p = PutDecimal(p, note.nSize);
    }
    if (exchange.bRequest && note.bSum) {
        const bool bDownload = note.eKind == ERequest::Download;
        p = Put(p, bDownload ? "  checksum " : "  sum ");
        p = PutHex(p, note.nSum, bDownload ? 2 : 4);
    }
    if (exchange.bRequest && note.nResend > 0) {
        p = Put(p, "  resend ");
        p = PutDecimal(p, static_cast<std::uint64_t>(note.nResend));
    }
    switch (exchange.eOutcome) {
    case EOutcome::None: break;
    case EOutcome::Answered: p = Put(p, "  -> answered"); break;
    case EOutcome::Ok: p = Put(p, "  -> ok"); break;
    case EOutcome::ResendAsked: p = Put(p, "  -> resend asked"); break;
    case EOutcome::Bytes:
        p = Put(p, "  -> ");
        p = PutDecimal(p, exchange.nBytes);
        p = Put(p, " bytes");
        break;
    case EOutcome::Model: p = Put(p, "  -> model "); break;
    case EOutcome::Failed: p = Put(p, "  -> failed: "); break;
    case EOutcome::Expired: p = Put(p, "  -> no reply within "); break;
    }
    strText.append(szLine, p);
    strText += exchange.strText;
    // The buffer is used again for the end of the line, after strText, whose length has no limit
    // here. For an expired wait the time completes "no reply within"; a request without an outcome
    // gets no time at all.
    p = szLine;
    if (exchange.eOutcome == EOutcome::Expired) {
        p = PutDecimal(p, exchange.nMs);
        p = Put(p, " ms");
    } else if (exchange.eOutcome != EOutcome::None) {
        p = Put(p, "  ");
        p = PutDecimal(p, exchange.nMs);
        p = Put(p, " ms");
    }
    *p++ = '\n';
    strText.append(szLine, p);
}

void CRunLog::OnPause(int nMs, std::string_view strWhy)
{
    if (!m_bRunOpen)
        return;
    StartLine("paused ");
    char szText[kLineRoom];
    // nMs must not be negative, since the cast would print it as a number of twenty digits.
    char* p = PutDecimal(szText, static_cast<std::uint64_t>(nMs));
    p = Put(p, " ms: ");
    m_strPending.append(szText, p);
    m_strPending += strWhy;
    m_strPending += '\n';
}

void CRunLog::OnVersionRead(std::string_view strArea, std::string_view strModule, std::string_view strImage)
{
    std::string strVersion;
    AppendPrintable(strVersion, strArea);
    strVersion += ' ';
    // The stamp opens with the version's three digits, then the build date.
    if (strModule.size() > 3) {
        // "123ABC" becomes "1.23 ABC". A stamp of three characters or fewer is logged unsplit.
        AppendPrintable(strVersion, strModule.substr(0, 1));
        strVersion += '.';
        AppendPrintable(strVersion, strModule.substr(1, 2));
        strVersion += ' ';
        strModule.remove_prefix(3);
    }
    AppendPrintable(strVersion, strModule);
    strVersion += " (image ";
    strVersion += strImage;
    strVersion += ')';
    if (m_bRunOpen) {
        StartLine("module ");
        m_strPending += strVersion;
        m_strPending += '\n';
    }
    // Kept even when no run is open, and last, because the move empties strVersion.
    m_astrReading.push_back(std::move(strVersion));
}

void CRunLog::OnRunEnded(const SRunRecord& run)
{
    if (!m_bRunOpen)
        return;
    // A pass that read nothing leaves the earlier versions in place for the next installation's
    // heading. One that was halted or timed out replaces them with what it did read.
    if (run.eKind == ERunKind::CheckPass && !m_astrReading.empty())
        m_astrVersions = m_astrReading;
    std::string strEnd;
    switch (run.eEnd) {
    case ERunEnd::Completed: strEnd = "completed"; break;
    case ERunEnd::TimedOut: strEnd = "timed out: no answer from the module"; break;
    case ERunEnd::Halted:
        strEnd = "halted: ";
        AppendPrintable(strEnd, run.strReason);
        break;
    case ERunEnd::Running: break;
    }
    if (run.bModeOffUnconfirmed)
        strEnd += " (leaving update mode was not confirmed)";
    CloseRun(strEnd);
}

void CRunLog::CloseRun(std::string_view strEnd)
{
    StartLine("Run ");
    m_strPending += strEnd;
    m_strPending += "\n";
    // Runs that share one file are set apart by an empty line.
    if (!m_place.file.empty())
        m_strPending += '\n';
    Hand();
    m_writer.Close();
    m_bRunOpen = false;
}

void CRunLog::Hand()
{
    // Writing has stopped for good: the lines go nowhere.
    if (m_bFailed) {
        m_strPending.clear();
        m_exchanges.clear();
    }
    if (!m_strPending.empty()) {
        m_writer.Write(m_strPending);
        m_strPending.clear();
    }
    if (m_exchanges.empty())
        return;
    // The records move into the function, so the writer's thread owns them and shares nothing with
    // m_exchanges, which starts the next batch empty.
    std::vector<SExchange> exchanges;
    exchanges.swap(m_exchanges);
    m_exchanges.reserve(kBatchExchanges);
    m_writer.Write([exchanges = std::move(exchanges)] {
        std::string strText;
        strText.reserve(exchanges.size() * 80);
        for (const SExchange& exchange : exchanges)
            AppendExchange(strText, exchange);
        return strText;
    });
}

void CRunLog::OnWriterFailed(const std::string& strWhy)
{
    const std::lock_guard lock(m_failureMutex);
    // The text is set before the flag, so whoever sees m_bFailed and then takes the mutex finds
    // the reason. The flag is atomic to let Hand test it without the lock.
    m_strFailure = "Run log not written: " + strWhy;
    m_bFailed = true;
}

std::string CRunLog::FailedUpdateNote()
{
    if (m_bFailed) {
        // Showing the failure here counts as the one warning, so TakeWarning stays silent
        // afterwards.
        m_bWarned = true;
        const std::lock_guard lock(m_failureMutex);
        return m_strFailure;
    }
    return m_installPath.empty() ? std::string() : "Log for support: " + PathText(m_installPath);
}

std::optional<std::string> CRunLog::TakeWarning()
{
    if (!m_bFailed || m_bWarned)
        return std::nullopt;
    m_bWarned = true;
    const std::lock_guard lock(m_failureMutex);
    return m_strFailure;
}
