/*
 * Holds a single-instance lock as an exclusive flock on a file, and finds a private per-user
 * directory. The constructor tries once without waiting and keeps the descriptor in m_fd, since
 * closing it gives up the lock. The file itself is left in place.
 */
#include "platform/instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CInstanceLock::CInstanceLock(const std::filesystem::path& path)
{
    if (path.empty())
        return;
    // Never through a link someone else placed there.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_eState = EState::Held;
        return;
    }
    // Read before close, which may change errno.
    if (errno == EWOULDBLOCK)
        m_eState = EState::HeldElsewhere;
    ::close(m_fd);
    m_fd = -1;
}

CInstanceLock::~CInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::filesystem::path UserRuntimeDirectory()
{
    if (const char* szDir = std::getenv("XDG_RUNTIME_DIR"); szDir && szDir[0] == '/')
        return szDir;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    // User 1000 with /tmp gets /tmp/zvk-updater-1000.
    const std::filesystem::path dir = temp / ("zvk-updater-" + std::to_string(::getuid()));
    ::mkdir(dir.c_str(), 0700);
    // A shared temporary directory: only a private directory of this user's will do.
    struct stat st {};
    // mkdir may fail because the directory exists, so this check decides. lstat does not follow a
    // link, and mode 0755 is refused, as 0755 & 077 is 055.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return dir;
}
