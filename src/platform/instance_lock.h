#pragma once

#include <filesystem>

// The single-instance guard, taken in one step and held for the life of the
// object: an exclusive lock on a file, or on Windows a named mutex of the
// file's name. The system releases it when the process ends, however it
// ends, so a crashed instance never blocks the next.
class CInstanceLock {
public:
    enum class EState {
        Held,           // this instance holds the lock
        HeldElsewhere,  // another process holds it
        Unavailable,    // the file could not be made; the instance runs unguarded
    };

    // Tries once, without waiting.
    explicit CInstanceLock(const std::filesystem::path& path);
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    ~CInstanceLock();

    EState State() const { return m_eState; }

private:
#if defined(_WIN32)
    void* m_hMutex = nullptr;
#else
    int m_fd = -1;
#endif
    EState m_eState = EState::Unavailable;
};

// The user's runtime directory: XDG_RUNTIME_DIR, or else a directory of the
// user's own in the temporary directory. Empty when neither can be trusted.
// On Windows only its name counts: the lock there is a mutex.
std::filesystem::path UserRuntimeDirectory();
