#include "app/log_writer.h"

#include "app/log_rotation.h"
#include "app/path_text.h"
#include "platform/make_folders.h"
#include "platform/text_file.h"

#include <optional>
#include <utility>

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

void CLogWriter::HandText(std::string_view text, std::function<std::string()> makeText)
{
    bool bWake = false;
    {
        const std::lock_guard lock(m_mutex);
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

void CLogWriter::Close()
{
    Hand({.eJob = EJob::Close, .strText = {}});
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
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_bWorking; });
}

void CLogWriter::Run()
{
    CTextFile file;
    std::filesystem::path path;
    std::optional<CRunLogFolder> folder;
    bool bFailed = false;
    const auto fail = [&](const std::string& strWhy) {
        file.Close();
        bFailed = true;
        m_onFailed(strWhy);
    };
    const auto failWriting = [&](const std::string& strReason) {
        fail("cannot write " + PathText(path) + ": " + strReason);
    };
    std::vector<SJob> jobs;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_bIdle = !file.IsOpen();
        if (m_bIdle)
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_bStop; });
        else
            m_wake.wait_for(lock, kPickUp, [this] { return m_bUrgent; });
        if (m_jobs.empty() && m_bStop)
            return;
        jobs.swap(m_jobs);
        m_bUrgent = m_bStop;
        m_bWorking = true;
        lock.unlock();
        for (SJob& job : jobs) {
            if (bFailed)
                break;
            switch (job.eJob) {
            case EJob::Open: {
                file.Close();
                path = job.file;
                // A bare file name is in the current folder, which exists.
                if (path.has_parent_path()) {
                    if (const auto strWhy = MakeFolders(path.parent_path())) {
                        fail("cannot make " + PathText(path.parent_path()) + ": " + *strWhy);
                        break;
                    }
                }
                if (const auto strWhy =
                        file.Open(path, job.bReplace ? CTextFile::EOpen::Replace : CTextFile::EOpen::Append)) {
                    failWriting(*strWhy);
                    break;
                }
                if (job.nKeep > 0) {
                    if (!folder || folder->Path() != path.parent_path())
                        folder.emplace(path.parent_path());
                    folder->Added(PathText(path.filename()), job.nKeep);
                }
                break;
            }
            case EJob::Text:
                if (!file.IsOpen())
                    break;
                if (job.makeText)
                    job.strText = job.makeText();
                // Straight to the system: a log is whole up to its last batch, also after a crash.
                if (const auto strWhy = file.Write(job.strText))
                    failWriting(*strWhy);
                break;
            case EJob::Close:
                if (const auto strWhy = file.Close())
                    failWriting(*strWhy);
                break;
            }
        }
        jobs.clear();
        lock.lock();
        m_bWorking = false;
        m_done.notify_all();
    }
}
