/*
 * Turns each public call into a job, and Carry, the one place where jobs touch the file, carries
 * them out in order. With threads, Hand and HandText queue jobs under m_mutex, and Run takes the
 * whole queue at once and works on it unlocked, so callers never wait for the disk. Under
 * Emscripten, Hand calls Carry directly.
 */
#include "app/log_writer.h"

#include "app/path_text.h"
#include "platform/make_folders.h"

#include <utility>

void CLogWriter::Open(std::filesystem::path file, bool bReplace, std::size_t nKeep)
{
    Hand({.eJob = EJob::Open, .strText = {}, .file = std::move(file), .bReplace = bReplace, .nKeep = nKeep});
}

void CLogWriter::Write(std::string_view text)
{
    HandText(text, {});
}

void CLogWriter::Write(std::function<std::string()> makeText)
{
    HandText({}, std::move(makeText));
}

void CLogWriter::Close()
{
    Hand({.eJob = EJob::Close, .strText = {}});
}

void CLogWriter::Fail(const std::string& strWhy)
{
    // The flag is set before the callback, and Carry then ignores every later job, so the failure
    // is reported once.
    m_file.Close();
    m_bFailed = true;
    m_onFailed(strWhy);
}

void CLogWriter::Carry(SJob& job)
{
    if (m_bFailed)
        return;
    const auto failWriting = [this](const std::string& strReason) {
        Fail("cannot write " + PathText(m_path) + ": " + strReason);
    };
    switch (job.eJob) {
    case EJob::Open:
        m_file.Close();
        m_path = job.file;
        // A bare file name is in the current folder, which exists.
        if (m_path.has_parent_path()) {
            if (const auto strWhy = MakeFolders(m_path.parent_path())) {
                Fail("cannot make " + PathText(m_path.parent_path()) + ": " + *strWhy);
                return;
            }
        }
        if (const auto strWhy =
                m_file.Open(m_path, job.bReplace ? CTextFile::EOpen::Replace : CTextFile::EOpen::Append)) {
            failWriting(*strWhy);
            return;
        }
        // The file exists by now, so the new log counts among the nKeep. The folder is listed
        // again only when it differs from the last one.
        if (job.nKeep > 0) {
            if (!m_folder || m_folder->Path() != m_path.parent_path())
                m_folder.emplace(m_path.parent_path());
            m_folder->Added(PathText(m_path.filename()), job.nKeep);
        }
        return;
    case EJob::Text:
        // Text without an open file is dropped, and its makeText is not called.
        if (!m_file.IsOpen())
            return;
        if (job.makeText)
            job.strText = job.makeText();
        // Straight to the system: a log is whole up to its last batch, also after a crash.
        if (const auto strWhy = m_file.Write(job.strText))
            failWriting(*strWhy);
        return;
    case EJob::Close:
        if (const auto strWhy = m_file.Close())
            failWriting(*strWhy);
        return;
    }
}

#if defined(__EMSCRIPTEN__)

CLogWriter::CLogWriter(CFailed onFailed) : m_onFailed(std::move(onFailed)) {}

CLogWriter::~CLogWriter() = default;

void CLogWriter::Hand(SJob job)
{
    Carry(job);
}

void CLogWriter::HandText(std::string_view text, std::function<std::string()> makeText)
{
    Hand({.eJob = EJob::Text, .strText = std::string(text), .makeText = std::move(makeText)});
}

// Nothing can be waiting here: Hand finishes each job before it returns.
void CLogWriter::Drain() {}

#else

CLogWriter::CLogWriter(CFailed onFailed) : m_onFailed(std::move(onFailed)), m_thread([this] { Run(); }) {}

CLogWriter::~CLogWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
        m_bUrgent = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CLogWriter::HandText(std::string_view text, std::function<std::string()> makeText)
{
    bool bWake = false;
    {
        const std::lock_guard lock(m_mutex);
        // Taken before the text is queued. With a file open no wake-up is needed, as Run looks by
        // itself every kPickUp.
        bWake = m_bIdle && m_jobs.empty();
        // Text joins the text before it: one job per batch, however many lines.
        if (!makeText && !m_jobs.empty() && m_jobs.back().eJob == EJob::Text && !m_jobs.back().makeText)
            m_jobs.back().strText.append(text);
        else
            m_jobs.push_back({.eJob = EJob::Text, .strText = std::string(text), .makeText = std::move(makeText)});
    }
    if (bWake)
        m_wake.notify_one();
}

void CLogWriter::Hand(SJob job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_bUrgent = true;
    }
    m_wake.notify_one();
}

void CLogWriter::Drain()
{
    std::unique_lock lock(m_mutex);
    m_bUrgent = true;
    m_wake.notify_one();
    // An empty queue is not enough, as Run may still be writing the batch it took. Never call this
    // from makeText or the failure callback: they run inside that batch, so the wait would not
    // end.
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_bWorking; });
}

void CLogWriter::Run()
{
    std::vector<SJob> jobs;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Read under the lock for HandText's sake; m_file itself changes only on this thread.
        m_bIdle = !m_file.IsOpen();
        if (m_bIdle)
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_bStop; });
        else
            m_wake.wait_for(lock, kPickUp, [this] { return m_bUrgent; });
        // Stopping ends the loop only once the queue is empty, so what was handed over before is
        // still carried out.
        if (m_jobs.empty() && m_bStop)
            return;
        jobs.swap(m_jobs);
        // Stays set while stopping, so that the next round does not wait out kPickUp.
        m_bUrgent = m_bStop;
        m_bWorking = true;
        lock.unlock();
        for (SJob& job : jobs)
            Carry(job);
        // Cleared outside the lock; the next swap hands the emptied vector back for new jobs.
        jobs.clear();
        lock.lock();
        m_bWorking = false;
        m_done.notify_all();
    }
}

#endif
