/*
 * Names the run logs and decides which old ones go. RunLogFileName makes names whose text order is
 * their time order, and RunLogsToRemove relies on that to find the oldest by sorting.
 * CRunLogFolder keeps the list of names in memory and deletes the files that RunLogsToRemove
 * picks.
 */
#include "app/log_rotation.h"
#include "app/path_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace {

constexpr std::string_view kCheckSuffix = "-check.log";
constexpr std::string_view kInstallSuffix = "-install.log";

bool IsRunLog(const std::string& strName)
{
    // The cast matters: isdigit is undefined for a negative char.
    return !strName.empty() && std::isdigit(static_cast<unsigned char>(strName.front())) &&
           (strName.ends_with(kCheckSuffix) || strName.ends_with(kInstallSuffix));
}

}  // namespace

std::string RunLogFileName(std::chrono::system_clock::time_point start, unsigned nRun, bool bInstallation)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(start);
    const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count() % 1000;
    const std::tm* pTime = std::gmtime(&seconds);
    char szName[64];
    // The zero-padded fields keep text order equal to time order. The run number wraps to four
    // digits, 10007 giving 0007, and decides only between starts in the same millisecond.
    std::snprintf(szName, sizeof szName, "%04d%02d%02d-%02d%02d%02d-%03d-%04u%s", pTime->tm_year + 1900,
                  pTime->tm_mon + 1, pTime->tm_mday, pTime->tm_hour, pTime->tm_min, pTime->tm_sec,
                  static_cast<int>(nMs), nRun % 10000,
                  bInstallation ? kInstallSuffix.data() : kCheckSuffix.data());
    return szName;
}

std::vector<std::string> RunLogsToRemove(std::vector<std::string> names, std::size_t nKeep)
{
    std::erase_if(names, [](const std::string& strName) { return !IsRunLog(strName); });
    std::sort(names.begin(), names.end());
    if (names.size() <= nKeep)
        return {};
    // Searched from the back of the sorted names, so the first hit is the newest installation.
    const auto newestInstall = std::find_if(names.rbegin(), names.rend(), [](const std::string& strName) {
        return strName.ends_with(kInstallSuffix);
    });
    std::string strNewestInstall = newestInstall == names.rend() ? std::string() : *newestInstall;
    std::vector<std::string> removed;
    std::size_t nLeft = names.size();
    // With nKeep 2 and the sorted names A-install, B-check, C-check, D-check, A is passed over, B
    // and C are removed, and A and D remain. The newest installation stays even when nKeep is 0.
    for (const std::string& strName : names) {
        if (nLeft <= nKeep)
            break;
        if (strName == strNewestInstall)
            continue;
        removed.push_back(strName);
        --nLeft;
    }
    return removed;
}

CRunLogFolder::CRunLogFolder(std::filesystem::path folder) : m_folder(std::move(folder))
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        std::string strName = PathText(it->path().filename());
        if (IsRunLog(strName))
            m_names.push_back(std::move(strName));
    }
}

void CRunLogFolder::Added(const std::string& strName, std::size_t nKeep)
{
    // The name may be known already, when the file was made before the constructor listed the
    // folder.
    if (std::find(m_names.begin(), m_names.end(), strName) == m_names.end())
        m_names.push_back(strName);
    std::error_code error;
    for (const std::string& strRemoved : RunLogsToRemove(m_names, nKeep)) {
        std::filesystem::remove(m_folder / std::filesystem::path(std::u8string(strRemoved.begin(), strRemoved.end())),
                                error);
        // Forgotten even if the removal failed, so it is not tried again by this object.
        std::erase(m_names, strRemoved);
    }
}
