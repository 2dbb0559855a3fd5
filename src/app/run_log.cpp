#include "app/run_log.h"

#include "app/log_rotation.h"
#include "app/path_text.h"
#include "platform/loop.h"
#include "protocol/sysex_codec.h"
#include "resources/version.h"

#include <charconv>
#include <ctime>

namespace {

// Lines are handed to the writer in batches of about this size, and at every
// event that may be a run's last.
constexpr std::size_t kBatch = 8 * 1024;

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

void AppendDecimal(std::string& strLine, std::uint64_t nValue)
{
    char szDigits[24];
    const auto result = std::to_chars(szDigits, szDigits + sizeof szDigits, nValue);
    strLine.append(szDigits, result.ptr);
}

void AppendHex(std::string& strLine, std::uint32_t nValue, int nDigits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int nShift = (nDigits - 1) * 4; nShift >= 0; nShift -= 4)
        strLine.push_back(kDigits[(nValue >> nShift) & 0xF]);
}

// Seconds with milliseconds, right-aligned in ten columns.
void AppendSeconds(std::string& strLine, std::chrono::milliseconds time)
{
    const auto nMs = static_cast<std::uint64_t>(std::max<std::int64_t>(time.count(), 0));
    char szSeconds[24];
    const char* pEnd = std::to_chars(szSeconds, szSeconds + sizeof szSeconds, nMs / 1000).ptr;
    const auto nDigits = static_cast<std::size_t>(pEnd - szSeconds);
    if (nDigits < 6)
        strLine.append(6 - nDigits, ' ');
    strLine.append(szSeconds, nDigits);
    strLine.push_back('.');
    strLine.push_back(static_cast<char>('0' + nMs / 100 % 10));
    strLine.push_back(static_cast<char>('0' + nMs / 10 % 10));
    strLine.push_back(static_cast<char>('0' + nMs % 10));
}

// Text from the module as one printable line.
void AppendPrintable(std::string& strLine, std::string_view text)
{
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
    if (m_bRunOpen)
        CloseRun("not recorded: another run began");
    if (eKind != ERunKind::CheckPass && eKind != ERunKind::Installation)
        return;
    const bool bInstallation = eKind == ERunKind::Installation;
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
    s += "      time  request / reply\n";
}

std::string& CRunLog::Line()
{
    AppendSeconds(m_strPending, m_loop.Now() - m_start);
    m_strPending += "  ";
    return m_strPending;
}

void CRunLog::OnRequestSent(const SRequestNote& note)
{
    if (!m_bRunOpen)
        return;
    m_sent = m_loop.Now();
    std::string& s = Line();
    s += "-> ";
    s += RequestName(note.eKind);
    if (note.bAddress) {
        s += note.eKind == ERequest::Download ? "  offset " : note.eKind == ERequest::SelectDevice ? "  device " : "  address ";
        AppendHex(s, note.nAddress, note.eKind == ERequest::SelectDevice ? 2 : 8);
    }
    if (note.bSize) {
        s += "  size ";
        AppendDecimal(s, note.nSize);
    }
    if (note.bSum) {
        s += note.eKind == ERequest::Download ? "  checksum " : "  sum ";
        AppendHex(s, note.nSum, note.eKind == ERequest::Download ? 2 : 4);
    }
    if (note.nResend > 0) {
        s += "  resend ";
        AppendDecimal(s, static_cast<std::uint64_t>(note.nResend));
    }
    s += '\n';
    if (m_strPending.size() >= kBatch)
        Hand();
}

void CRunLog::OnReplyTaken(ERequest eAnswers, std::span<const std::uint8_t> reply)
{
    if (!m_bRunOpen)
        return;
    std::string& s = Line();
    s += "<- ";
    s += RequestName(eAnswers);
    switch (eAnswers) {
    case ERequest::ModelName:
        s += "  model ";
        AppendPrintable(s, ModelNameOf(reply));
        break;
    case ERequest::UpdateModeOn:
        s += "  answered";
        break;
    case ERequest::Upload:
        s += "  received ";
        AppendDecimal(s, reply.size());
        s += " bytes";
        break;
    default: {
        const int nResult = reply.size() > 7 ? reply[7] : -1;
        if (nResult == 0x01) {
            s += "  ok";
        } else if (nResult == 0x02) {
            s += "  resend asked";
        } else {
            s += "  failed: ";
            AppendPrintable(s, ResultText(reply));
        }
        break;
    }
    }
    s += "  after ";
    AppendDecimal(s, static_cast<std::uint64_t>(std::max<std::int64_t>((m_loop.Now() - m_sent).count(), 0)));
    s += " ms\n";
    if (m_strPending.size() >= kBatch)
        Hand();
}

void CRunLog::OnWaitExpired(ERequest eAwaited)
{
    if (!m_bRunOpen)
        return;
    std::string& s = Line();
    s += "!! no reply to ";
    s += RequestName(eAwaited);
    s += " within ";
    AppendDecimal(s, static_cast<std::uint64_t>(std::max<std::int64_t>((m_loop.Now() - m_sent).count(), 0)));
    s += " ms\n";
    Hand();
}

void CRunLog::OnPause(int nMs, std::string_view strWhy)
{
    if (!m_bRunOpen)
        return;
    std::string& s = Line();
    s += ".. paused ";
    AppendDecimal(s, static_cast<std::uint64_t>(nMs));
    s += " ms: ";
    s += strWhy;
    s += '\n';
}

void CRunLog::OnVersionRead(std::string_view strArea, std::string_view strModule, std::string_view strImage)
{
    std::string strVersion;
    AppendPrintable(strVersion, strArea);
    strVersion += ' ';
    // The stamp opens with the version's three digits, then the build date.
    if (strModule.size() > 3) {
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
        Line() += "   " + strVersion + "\n";
    }
    m_astrReading.push_back(std::move(strVersion));
}

void CRunLog::OnRunEnded(const SRunRecord& run)
{
    if (!m_bRunOpen)
        return;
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
    Line() += "Run ";
    m_strPending += strEnd;
    m_strPending += "\n";
    if (!m_place.file.empty())
        m_strPending += '\n';
    Hand();
    m_writer.Close();
    m_bRunOpen = false;
}

void CRunLog::Hand()
{
    // Writing has stopped for good: the lines go nowhere.
    if (m_bFailed)
        m_strPending.clear();
    if (m_strPending.empty())
        return;
    m_writer.Write(m_strPending);
    m_strPending.clear();
}

void CRunLog::OnWriterFailed(const std::string& strWhy)
{
    const std::lock_guard lock(m_failureMutex);
    m_strFailure = "Run log not written: " + strWhy;
    m_bFailed = true;
}

std::string CRunLog::FailedUpdateNote()
{
    if (m_bFailed) {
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
