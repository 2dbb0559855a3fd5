/*
 * Writes text straight to a POSIX descriptor and turns errno into the system's message. Open first
 * closes what was open, and Write needs an open file. A failed Write closes it, so IsOpen is false
 * from then on; m_fd is negative whenever nothing is open.
 */
#include "platform/text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string Reason(int nErrno)
{
    return std::system_category().message(nErrno);
}

}  // namespace

CTextFile::~CTextFile()
{
    Close();
}

std::optional<std::string> CTextFile::Open(const std::filesystem::path& file, EOpen eOpen)
{
    Close();
    const int nFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (eOpen == EOpen::Replace ? O_TRUNC : O_APPEND);
    m_fd = ::open(file.c_str(), nFlags, 0644);
    if (m_fd < 0)
        return Reason(errno);
    return std::nullopt;
}

std::optional<std::string> CTextFile::Write(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t nWritten = ::write(m_fd, text.data(), text.size());
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten < 0) {
            // Saved first, because closing the descriptor may overwrite errno.
            const int nError = errno;
            Close();
            return Reason(nError);
        }
        // write may take only a part: if 4 of 10 bytes went out, the other 6 go round again.
        text.remove_prefix(static_cast<std::size_t>(nWritten));
    }
    return std::nullopt;
}

std::optional<std::string> CTextFile::Close()
{
    if (m_fd < 0)
        return std::nullopt;
    // The descriptor is gone whatever close says; an error means what was
    // written may not have been kept.
    const int nResult = ::close(m_fd);
    const int nError = errno;
    m_fd = -1;
    if (nResult != 0 && nError != EINTR)
        return Reason(nError);
    return std::nullopt;
}

bool CTextFile::IsOpen() const
{
    return m_fd >= 0;
}
