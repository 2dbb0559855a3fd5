#pragma once

#include "app/log_rotation.h"
#include "platform/text_file.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#if !defined(__EMSCRIPTEN__)
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif

// Writes the logs of the runs on a thread of its own, so that no file
// operation ever holds the user-interface thread: that thread only hands text
// and file changes over, which are carried out in the order given. While a
// file is open the thread takes the text handed over every kPickUp, so that
// handing text over costs the user-interface thread no wake-up of another
// thread; opening and closing a file are carried out at once. The first file
// that cannot be made or written stops all writing, and says so once.
// The page has no threads: there each job is carried out at once, in the
// caller, in the same order and under the same rule.
class CLogWriter {
public:
    // Called once, on the writer's thread (in the page: in the caller), when
    // writing has stopped.
    using CFailed = std::function<void(const std::string& strWhy)>;

    static constexpr std::chrono::milliseconds kPickUp{200};

    explicit CLogWriter(CFailed onFailed);
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;
    // Writes what was handed over, then ends the thread.
    ~CLogWriter();

    // The text after this goes into the file, which is replaced or appended
    // to; its folder is made first. With nKeep, the folder keeps only that
    // many run logs once the file is made.
    void Open(std::filesystem::path file, bool bReplace, std::size_t nKeep = 0);
    void Write(std::string_view text);
    // Text that is made on the writer's thread, in its turn: what is cheap to
    // record but costs time to put into words.
    void Write(std::function<std::string()> makeText);
    void Close();
    // Returns once everything handed over so far has been written.
    void Drain();

private:
    enum class EJob { Open, Text, Close };
    struct SJob {
        EJob eJob;
        std::string strText;
        std::function<std::string()> makeText{};
        std::filesystem::path file{};
        bool bReplace = false;
        std::size_t nKeep = 0;
    };

    void Hand(SJob job);
    void HandText(std::string_view text, std::function<std::string()> makeText);
    // Carries one job out; after a failure, none.
    void Carry(SJob& job);
    void Fail(const std::string& strWhy);

    CFailed m_onFailed;
    // Touched by the jobs alone: on the writer's thread, in the page in the caller.
    CTextFile m_file;
    std::filesystem::path m_path;
    std::optional<CRunLogFolder> m_folder;
    bool m_bFailed = false;

#if !defined(__EMSCRIPTEN__)
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<SJob> m_jobs;
    bool m_bWorking = false;
    // Something waits for the jobs to be done: a file change, Drain, the end.
    bool m_bUrgent = false;
    // No file is open: text handed over wakes the thread.
    bool m_bIdle = true;
    bool m_bStop = false;
    // Last: it starts once everything it uses is there.
    std::thread m_thread;
#endif
};
