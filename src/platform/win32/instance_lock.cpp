#include "platform/instance_lock.h"

#include <windows.h>

#include <functional>
#include <string>

namespace {

// The running updater's mutex carries the lock file's name alone; a lock kept
// elsewhere (a test's own directory) gets a name of its own.
std::string MutexName(const std::filesystem::path& path)
{
    const std::string strName = path.filename().string();
    if (path.parent_path() == UserRuntimeDirectory())
        return strName;
    return strName + "-" + std::to_string(std::hash<std::string>{}(path.string()));
}

}  // namespace

CInstanceLock::CInstanceLock(const std::filesystem::path& path)
{
    if (path.empty())
        return;
    HANDLE hMutex = ::CreateMutexA(nullptr, FALSE, MutexName(path).c_str());
    if (!hMutex)
        return;
    // Whatever ended the first instance, the system closed its handle with it.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(hMutex);
        m_eState = EState::HeldElsewhere;
        return;
    }
    m_hMutex = hMutex;
    m_eState = EState::Held;
}

CInstanceLock::~CInstanceLock()
{
    if (m_hMutex)
        ::CloseHandle(m_hMutex);
}

std::filesystem::path UserRuntimeDirectory()
{
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("zvk-updater") : temp / "zvk-updater";
}
