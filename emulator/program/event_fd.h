#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

// A descriptor that one thread signals and others poll: wakes threads that
// wait in poll() for their device, to stop them.
class CEventFd {
public:
    CEventFd() : m_nFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    CEventFd(const CEventFd&) = delete;
    CEventFd& operator=(const CEventFd&) = delete;
    ~CEventFd()
    {
        if (m_nFd >= 0)
            close(m_nFd);
    }

    bool IsValid() const { return m_nFd >= 0; }
    int Fd() const { return m_nFd; }
    // Stays readable from now on.
    void Signal() const
    {
        const std::uint64_t nOne = 1;
        [[maybe_unused]] const ssize_t nWritten = write(m_nFd, &nOne, sizeof nOne);
    }

private:
    int m_nFd;
};
