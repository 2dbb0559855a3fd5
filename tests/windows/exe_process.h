#pragma once

// A Windows program of the build started as a person starts it, with no
// handles of the test's: only its exit status and its windows count. A run
// still going when the object goes is ended.

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

class CExeProcess {
public:
    CExeProcess(const std::string& strProgram, const std::string& strArgs, DWORD nCreationFlags = 0)
    {
        std::string strCommand = "\"" + strProgram + "\" " + strArgs;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (::CreateProcessA(nullptr, strCommand.data(), nullptr, nullptr, FALSE, nCreationFlags, nullptr, nullptr,
                             &startup, &m_info))
            ::CloseHandle(m_info.hThread);
    }
    CExeProcess(const CExeProcess&) = delete;
    CExeProcess& operator=(const CExeProcess&) = delete;
    ~CExeProcess()
    {
        if (!m_info.hProcess)
            return;
        Kill();
        ::CloseHandle(m_info.hProcess);
    }

    bool Started() const { return m_info.hProcess != nullptr; }
    DWORD ProcessId() const { return m_info.dwProcessId; }

    // The exit status, once the program has ended within the time.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout) const
    {
        if (::WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD nExitCode = 0;
        ::GetExitCodeProcess(m_info.hProcess, &nExitCode);
        return nExitCode;
    }

    // Ends it as a crash or the task manager would: no handler of its own runs.
    void Kill() const
    {
        if (WaitForExit(std::chrono::milliseconds(0)))
            return;
        ::TerminateProcess(m_info.hProcess, 99);
        ::WaitForSingleObject(m_info.hProcess, INFINITE);
    }

private:
    PROCESS_INFORMATION m_info{};
};
