#include "zip/core/Extractor.h"

#include "zip/core/EntryReader.h"

#include "platform/plain/PartFile.h"
#include "platform/plain/PathAt.h"
#include "platform/plain/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace kvr::zipcore {

namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr size_t kMaxLinkTarget = 4096;  // PATH_MAX: a longer "link" is no link
constexpr int kPasswordTries = 3;
// Written files wait to be kept together (plain::PartFile::commitAll), so that the disk is
// flushed once for many small files instead of once for each; a batch is kept once it holds half
// the files the run may hold open (at most 4096), or this many bytes, and at the end.
constexpr int64_t kBatchBytes = 64 << 20;
constexpr size_t kMaxBatch = 4096;
// Jobs go to the workers a few at a time: waking a worker for each small entry costs the calling
// thread more than the entry costs the worker.
constexpr size_t kHandOverJobs = 32;
constexpr uint64_t kHandOverBytes = 256 * 1024;

// Read where the kernel shows it: setting and restoring it would race with other threads
// creating files.
uint32_t processUmask()
{
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return mask;
    }
    static const mode_t once = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return once;
}

Problem problemOf(ReadStatus status)
{
    switch (status) {
    case ReadStatus::NeedPassword: return Problem::NeedPassword;
    case ReadStatus::WrongPassword: return Problem::WrongPassword;
    case ReadStatus::BadCrc: return Problem::BadCrc;
    case ReadStatus::BadAuthentication: return Problem::BadAuthentication;
    case ReadStatus::UnsupportedMethod: return Problem::UnsupportedMethod;
    case ReadStatus::UnsupportedEncryption: return Problem::UnsupportedEncryption;
    case ReadStatus::ReadFailed: return Problem::ReadFailed;
    case ReadStatus::Ok:
    case ReadStatus::Damaged: break;
    }
    return Problem::Damaged;
}

// The stored name's parts; nullopt when it would leave the base folder (an absolute path, "..",
// a NUL byte). "." and empty parts are dropped.
std::optional<std::vector<std::string>> safeParts(const Entry& entry)
{
    const std::string name = entry.diskName();
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos
        || entry.rawName.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    return parts;
}

// What became of one entry, held until every entry before it is reported.
struct Outcome {
    enum class Kind { Finished, Failed, Kept, Silent };
    Kind kind = Kind::Silent;
    const Entry* entry = nullptr;
    std::string target;
    bool timeSet = false;
    Problem problem = Problem::Damaged;
    std::string path;
    std::string detail;
    bool probe = false;
    std::unique_ptr<plain::PartFile> file;  // written, not yet kept under the target's name
};

struct Job {
    size_t seq = 0;
    const Entry* entry = nullptr;
    std::string target;   // empty when testing
    uint32_t mode = 0;
    int64_t modTime = 0;
    int64_t room = -1;
    std::unique_ptr<EntryReader> reader;  // opened already (encrypted entries), else opened by the worker
    bool probe = false;                   // its outcome goes back to the calling thread unreported
    std::vector<std::pair<size_t, Outcome>> kept;  // or: written files to keep under their names
};

struct Folder {
    std::string path;
    uint32_t mode = 0;    // 0: as created
    int64_t modTime = 0;
};

class Run {
public:
    Run(int fd, const Directory& dir, const ExtractOptions& options, ExtractEvents& events)
        : m_fd(fd), m_dir(dir), m_options(options), m_events(events)
    {
        m_umask = processUmask();
        m_threadCount = options.threads != 0 ? options.threads
                                             : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
        m_base = options.baseFolder;
        while (m_base.size() > 1 && m_base.back() == '/')
            m_base.pop_back();
        m_readyFolders.insert(m_base);
        m_openLimit = plain::PartFile::openFilesAllowed();
        m_batchLimit = std::clamp<size_t>(m_openLimit / 2, 1, kMaxBatch);
    }

    ~Run()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_jobReady.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

    ExtractResult run(const std::vector<uint32_t>& chosen)
    {
        m_result.password = m_options.password;
        for (const uint32_t index : chosen) {
            if (m_stop)
                break;
            if (index >= m_dir.entries.size() || (m_options.dropped && m_options.dropped(index)))
                continue;
            collect(0);
            if (m_events.cancelled()) {
                stop();
                break;
            }
            handle(m_dir.entries[index]);
        }
        while (!idle()) {
            collect(20);
            m_events.waiting();
            if (!m_stop && m_events.cancelled())
                stop();
        }
        collect(0);
        keepBatch();
        while (!idle()) {
            collect(20);
            m_events.waiting();
        }
        collect(0);
        finishFolders();
        m_result.stopped = m_stop;
        return m_result;
    }

private:
    // --- the calling thread

    void stop()
    {
        m_stop = true;
        m_cancel = true;
    }

    size_t nextSeq() { return m_seq++; }

    void settle(size_t seq, Outcome outcome, bool deliverNow = true)
    {
        if (outcome.file) {
            outcome.probe = false;  // from here on reported as any
            m_batchBytes += outcome.file->position();
            m_batchTargets.insert(outcome.target);
            m_batch.emplace_back(seq, std::move(outcome));
            if (m_batch.size() >= m_batchLimit || m_batchBytes >= kBatchBytes)
                keepBatch();
        } else {
            m_outcomes.emplace(seq, std::move(outcome));
        }
        if (deliverNow)
            deliver();
    }

    // The target is no longer written by a worker.
    void landed(size_t seq, const std::string& target)
    {
        const auto it = m_inFlight.find(target);
        if (it != m_inFlight.end() && it->second == seq)
            m_inFlight.erase(it);
    }

    // Keeps the written files of the batch under their names; a file that cannot be kept fails.
    // A worker does it, ahead of the files still to write; their outcomes come back as any.
    void keepBatch()
    {
        if (m_batch.empty())
            return;
        Job job;
        job.kept.swap(m_batch);
        m_batchTargets.clear();
        m_batchBytes = 0;
        ++m_open;  // closing a file takes a second descriptor for a moment
        if (m_threadCount <= 0) {
            keepFiles(job.kept);
            for (auto& [seq, outcome] : job.kept)
                m_outcomes.emplace(seq, std::move(outcome));
            return;
        }
        startWorkers();
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_front(std::move(job));
        }
        m_jobReady.notify_one();
    }

    // Keeps the files (on a worker, or on the calling thread without workers) and frees their
    // descriptors.
    void keepFiles(std::vector<std::pair<size_t, Outcome>>& kept)
    {
        std::vector<plain::PartFile*> files;
        for (auto& [seq, outcome] : kept)
            files.push_back(outcome.file.get());
        plain::PartFile::commitAll(files);
        for (auto& [seq, outcome] : kept) {
            if (!outcome.file->committed()) {
                outcome.kind = Outcome::Kind::Failed;
                outcome.problem = Problem::WriteFailed;
                outcome.path = outcome.target;
                outcome.detail = outcome.file->error();
            }
            outcome.file.reset();
        }
        m_open -= kept.size() + 1;
    }

    // Waits until one more file may be held open. The batch goes early when it alone holds the
    // files: no worker is writing one, and no keep is under way to free any.
    void waitForRoom()
    {
        for (;;) {
            const size_t open = m_open;
            if (open < m_openLimit)
                return;
            if (open == m_batch.size()) {
                keepBatch();
                deliver();
                continue;
            }
            collect(20);
            m_events.waiting();
        }
    }

    Outcome failure(const Entry& e, Problem problem, std::string path = {}, std::string detail = {})
    {
        Outcome o;
        o.kind = Outcome::Kind::Failed;
        o.entry = &e;
        o.problem = problem;
        o.path = std::move(path);
        o.detail = std::move(detail);
        return o;
    }

    void deliver()
    {
        for (auto it = m_outcomes.find(m_delivered); it != m_outcomes.end(); it = m_outcomes.find(m_delivered)) {
            Outcome o = std::move(it->second);
            m_outcomes.erase(it);
            ++m_delivered;
            switch (o.kind) {
            case Outcome::Kind::Finished:
                ++m_result.done;
                m_events.finished(*o.entry, o.target, o.timeSet);
                break;
            case Outcome::Kind::Kept:
                m_events.keptExisting(*o.entry, o.target);
                break;
            case Outcome::Kind::Failed:
                ++m_result.failed;
                if (!m_events.failed(Failure{o.problem, *o.entry, o.path, o.detail}))
                    stop();
                break;
            case Outcome::Kind::Silent:
                break;
            }
        }
    }

    bool idle()
    {
        if (!m_toHandOver.empty())
            return false;
        const std::lock_guard lock(m_mutex);
        return m_jobs.empty() && m_busy == 0 && m_finished.empty();
    }

    // Takes the workers' outcomes, waiting up to `waitMs` for one when none is there yet.
    void collect(int waitMs)
    {
        if (waitMs > 0)
            handOver();  // what is waited for may not have gone yet
        std::vector<std::pair<size_t, Outcome>> finished;
        {
            std::unique_lock lock(m_mutex);
            if (waitMs > 0 && m_finished.empty() && (!m_jobs.empty() || m_busy > 0))
                m_outcomeReady.wait_for(lock, std::chrono::milliseconds(waitMs));
            finished.swap(m_finished);
        }
        for (auto& [seq, outcome] : finished) {
            if (!outcome.file)
                landed(seq, outcome.target);
            if (outcome.probe)
                m_probed = std::move(outcome);
            else
                settle(seq, std::move(outcome), false);
        }
        deliver();
        if (const int64_t bytes = m_bytes.exchange(0); bytes > 0)
            m_events.progress(bytes);
    }

    // A file still being written under this path, or waiting to be kept, is kept first.
    void waitFor(const std::string& path)
    {
        for (;;) {
            if (m_batchTargets.count(path)) {
                keepBatch();
                deliver();
            }
            if (!m_inFlight.count(path))
                break;
            collect(20);
            m_events.waiting();
        }
    }

    // Makes sure `path` is a folder of this extraction's own (never a link); the problem otherwise.
    std::optional<Outcome> folder(const Entry& e, const std::string& path)
    {
        if (m_readyFolders.count(path))
            return std::nullopt;
        waitFor(path);
        const plain::PathAt at(path);
        if (!at)
            return failure(e, Problem::CannotCreateFolder, path, plain::errnoText(errno));
        struct stat st {};
        if (::fstatat(at.dir(), at.rest(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                return failure(e, Problem::ThroughLink, path);
            if (!S_ISDIR(st.st_mode))
                return failure(e, Problem::CannotCreateFolder, path, plain::errnoText(ENOTDIR));
        } else if (::mkdirat(at.dir(), at.rest(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST || ::fstatat(at.dir(), at.rest(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                return failure(e, Problem::CannotCreateFolder, path, plain::errnoText(error));
        }
        m_readyFolders.insert(path);
        return std::nullopt;
    }

    void handle(const Entry& e)
    {
        const size_t seq = nextSeq();
        m_events.starting(e);
        if (e.overlapping)
            return settle(seq, failure(e, Problem::Overlapping));
        const bool isFolder = e.isDirectory();
        if (m_options.test) {
            if (isFolder)
                return settle(seq, Outcome{});
            return prepare(seq, e, {});
        }
        const auto parts = safeParts(e);
        if (!parts)
            return settle(seq, failure(e, Problem::UnsafeName));
        if (parts->empty())
            return settle(seq, isFolder ? Outcome{} : failure(e, Problem::UnsafeName));
        if (isFolder && !m_options.folderNames)
            return settle(seq, Outcome{});

        // The folders on the way, made as needed.
        std::string path = m_base;
        const size_t folders = m_options.folderNames ? parts->size() - (isFolder ? 0 : 1) : 0;
        for (size_t i = 0; i < folders; ++i) {
            path += '/';
            path += (*parts)[i];
            if (auto problem = folder(e, path))
                return settle(seq, std::move(*problem));
        }
        if (isFolder) {
            // Its permission bits and time once everything inside is written.
            const uint32_t mode = e.unixHost() && (e.unixMode() & 0777) ? (e.unixMode() & 0777) : 0;
            m_folders.push_back({path, mode, e.modTime()});
            return settle(seq, Outcome{});
        }
        const std::string target = m_base + '/' + (m_options.folderNames ? join(*parts) : parts->back());

        waitFor(target);
        struct stat st {};
        if (plain::lstatAt(target, &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return settle(seq, failure(e, Problem::ThroughLink, target));
            if (S_ISDIR(st.st_mode))
                return settle(seq, failure(e, Problem::FolderInTheWay, target));
            bool replace = m_options.overwrite == Overwrite::Always;
            if (m_options.overwrite == Overwrite::Ask) {
                handOver();  // the entries before it are written while the user answers
                const ExtractEvents::Answer answer = m_events.askOverwrite(e, target);
                if (answer == ExtractEvents::Answer::Stop) {
                    stop();
                    return settle(seq, Outcome{});
                }
                replace = answer == ExtractEvents::Answer::Yes;
            }
            if (!replace) {
                Outcome kept;
                kept.kind = Outcome::Kind::Kept;
                kept.entry = &e;
                kept.target = target;
                return settle(seq, std::move(kept));
            }
        }
        prepare(seq, e, target);
    }

    static std::string join(const std::vector<std::string>& parts)
    {
        std::string out;
        for (const std::string& p : parts) {
            if (!out.empty())
                out += '/';
            out += p;
        }
        return out;
    }

    Job jobFor(size_t seq, const Entry& e, const std::string& target, std::unique_ptr<EntryReader> reader)
    {
        Job job;
        job.seq = seq;
        job.entry = &e;
        job.target = target;
        job.mode = fileMode(e, m_umask);
        job.modTime = e.modTime();
        job.room = !target.empty() && m_options.room ? m_options.room(target) : -1;
        job.reader = std::move(reader);
        return job;
    }

    void prepare(size_t seq, const Entry& e, const std::string& target)
    {
        const bool link = !m_options.test && e.isLink();
        if (!e.encrypted()) {
            if (link)
                return settle(seq, makeLink(e, target, nullptr));
            return submit(jobFor(seq, e, target, nullptr));
        }
        // Encrypted: the password known so far, else the ones the user gives.
        std::string password = m_result.password;
        for (int asked = 0;; ++asked) {
            auto reader = std::make_unique<EntryReader>(m_fd, e, m_dir.dataEnd);
            ReadStatus status = reader->open(password);
            if (status == ReadStatus::Ok) {
                // One wrong password in 256 passes the traditional cipher's check: until a
                // password has opened an entry whole, its data tell, and bad data then mean a
                // wrong password. WinZip AES checks its password to one in 65,536 and its data by
                // their authentication code.
                if (e.aes() || m_proven.count(password)) {
                    m_result.password = password;
                    if (link)
                        return settle(seq, makeLink(e, target, std::move(reader)));
                    return submit(jobFor(seq, e, target, std::move(reader)));
                }
                Outcome tried = link ? makeLink(e, target, std::move(reader)) : probe(jobFor(seq, e, target, std::move(reader)));
                const bool badData = tried.kind == Outcome::Kind::Failed
                                     && (tried.problem == Problem::BadCrc || tried.problem == Problem::Damaged);
                if (!badData) {
                    if (tried.kind == Outcome::Kind::Finished) {
                        m_proven.insert(password);
                        m_result.password = password;
                    }
                    return settle(seq, std::move(tried));
                }
                status = ReadStatus::WrongPassword;
            }
            const bool passwordProblem = status == ReadStatus::NeedPassword || status == ReadStatus::WrongPassword;
            if (!passwordProblem || m_noMorePasswords || asked >= kPasswordTries)
                return settle(seq, failure(e, problemOf(status), {}, reader ? reader->detail() : std::string()));
            handOver();
            const std::optional<std::string> answer = m_events.askPassword(e, asked > 0);
            if (!answer || answer->empty()) {
                // The other encrypted entries that the known password does not open are not asked for.
                m_noMorePasswords = true;
                return settle(seq, failure(e, problemOf(status)));
            }
            password = *answer;
        }
    }

    // Runs one job on a worker and waits for its outcome, which is handed back unreported.
    Outcome probe(Job job)
    {
        job.probe = true;
        m_probed.reset();
        submit(std::move(job));
        while (!m_probed) {
            collect(20);
            m_events.waiting();
        }
        Outcome o = std::move(*m_probed);
        m_probed.reset();
        return o;
    }

    Outcome makeLink(const Entry& e, const std::string& target, std::unique_ptr<EntryReader> reader)
    {
        if (!reader) {
            reader = std::make_unique<EntryReader>(m_fd, e, m_dir.dataEnd);
            if (reader->open({}) != ReadStatus::Ok)
                return failure(e, problemOf(reader->status()), {}, reader->detail());
        }
        std::string linkTarget;
        uint8_t buf[1024];
        for (int64_t n; (n = reader->read(buf, sizeof buf)) != 0;) {
            if (n < 0)
                return failure(e, problemOf(reader->status()), {}, reader->detail());
            linkTarget.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
            if (linkTarget.size() > kMaxLinkTarget)
                return failure(e, Problem::Damaged, {}, "a link target longer than a path can be");
        }
        if (linkTarget.empty() || linkTarget.find('\0') != std::string::npos)
            return failure(e, Problem::Damaged, {}, "no valid link target");
        // A file there, which the overwrite rule let go, is replaced.
        const plain::PathAt at(target);
        if (!at)
            return failure(e, Problem::CannotCreateFile, target, plain::errnoText(errno));
        struct stat st {};
        if (::fstatat(at.dir(), at.rest(), &st, AT_SYMLINK_NOFOLLOW) == 0 && ::unlinkat(at.dir(), at.rest(), 0) != 0)
            return failure(e, Problem::CannotCreateFile, target, plain::errnoText(errno));
        if (::symlinkat(linkTarget.c_str(), at.dir(), at.rest()) != 0)
            return failure(e, Problem::CannotCreateFile, target, plain::errnoText(errno));
        Outcome done;
        done.kind = Outcome::Kind::Finished;
        done.entry = &e;
        done.target = target;
        const int64_t modTime = e.modTime();
        if (modTime != 0) {
            struct timespec times[2];
            times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modTime);
            times[0].tv_nsec = times[1].tv_nsec = 0;
            done.timeSet = ::utimensat(at.dir(), at.rest(), times, AT_SYMLINK_NOFOLLOW) == 0;
        }
        return done;
    }

    void submit(Job job)
    {
        if (!job.target.empty()) {
            waitForRoom();
            ++m_open;  // until the file is kept, or dropped
        }
        if (m_threadCount <= 0) {
            if (!m_buffer)
                m_buffer.reset(new uint8_t[kChunk]);
            Outcome o = perform(job, m_buffer.get(), kChunk);
            if (job.probe)
                m_probed = std::move(o);
            else
                settle(job.seq, std::move(o));
            if (const int64_t bytes = m_bytes.exchange(0); bytes > 0)
                m_events.progress(bytes);
            return;
        }
        startWorkers();
        // A bounded queue keeps the reports close to the work.
        const size_t limit = static_cast<size_t>(m_threadCount) * 128;
        for (;;) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_jobs.size() < limit)
                    break;
            }
            collect(20);
            m_events.waiting();
        }
        if (!job.target.empty())
            m_inFlight[job.target] = job.seq;
        const bool now = job.probe;
        m_handOverBytes += job.entry->compressedSize;
        m_toHandOver.push_back(std::move(job));
        if (now || m_toHandOver.size() >= kHandOverJobs || m_handOverBytes >= kHandOverBytes)
            handOver();
    }

    // The jobs submitted since the last hand-over go to the workers.
    void handOver()
    {
        if (m_toHandOver.empty())
            return;
        {
            const std::lock_guard lock(m_mutex);
            for (Job& job : m_toHandOver)
                m_jobs.push_back(std::move(job));
        }
        m_toHandOver.clear();
        m_handOverBytes = 0;
        m_jobReady.notify_one();  // the worker woken wakes another while jobs are left
    }

    void startWorkers()
    {
        if (m_threads.empty())
            for (int i = 0; i < m_threadCount; ++i)
                m_threads.emplace_back([this] { work(); });
    }

    void finishFolders()
    {
        // Deepest first, so that a folder made read-only is filled before.
        std::sort(m_folders.begin(), m_folders.end(), [](const Folder& a, const Folder& b) { return a.path > b.path; });
        for (const Folder& f : m_folders) {
            const plain::PathAt at(f.path);
            if (!at)
                continue;
            if (f.mode != 0)
                ::fchmodat(at.dir(), at.rest(), f.mode, 0);
            if (f.modTime != 0) {
                struct timespec times[2];
                times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(f.modTime);
                times[0].tv_nsec = times[1].tv_nsec = 0;
                ::utimensat(at.dir(), at.rest(), times, AT_SYMLINK_NOFOLLOW);
            }
        }
    }

    // --- the workers

    void work()
    {
        const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_jobReady.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                ++m_busy;
                if (!m_jobs.empty())
                    m_jobReady.notify_one();
            }
            if (!job.kept.empty()) {
                keepFiles(job.kept);
                const std::lock_guard lock(m_mutex);
                --m_busy;
                for (auto& finished : job.kept)
                    m_finished.push_back(std::move(finished));
            } else {
                Outcome outcome = perform(job, buffer.get(), kChunk);
                const std::lock_guard lock(m_mutex);
                --m_busy;
                m_finished.emplace_back(job.seq, std::move(outcome));
            }
            m_outcomeReady.notify_one();
        }
    }

    Outcome perform(Job& job, uint8_t* buffer, size_t size)
    {
        Outcome o = write(job, buffer, size);
        if (!job.target.empty() && !o.file)
            --m_open;  // failed or dropped: closed and removed already
        return o;
    }

    Outcome write(Job& job, uint8_t* buffer, size_t size)
    {
        const Entry& e = *job.entry;
        Outcome o;
        o.entry = &e;
        o.target = job.target;
        o.probe = job.probe;
        const auto fail = [&](Problem problem, std::string path, std::string detail) {
            o.kind = Outcome::Kind::Failed;
            o.problem = problem;
            o.path = std::move(path);
            o.detail = std::move(detail);
            return std::move(o);
        };
        if (m_cancel)
            return o;
        if (!job.reader) {
            job.reader = std::make_unique<EntryReader>(m_fd, e, m_dir.dataEnd);
            if (job.reader->open({}) != ReadStatus::Ok)
                return fail(problemOf(job.reader->status()), {}, job.reader->detail());
        }
        std::unique_ptr<plain::PartFile> file;
        if (!job.target.empty()) {
            file = std::make_unique<plain::PartFile>(job.target, job.room);
            // Private while it grows: its real mode comes with the rename.
            if (!file->open(0600))
                return fail(Problem::CannotCreateFile, job.target, file->error());
        }
        for (;;) {
            if (m_cancel || (m_options.dropped && m_options.dropped(e.index)))
                return o;  // the temporary file goes with `file`
            const int64_t n = job.reader->read(buffer, size);
            if (n < 0)
                return fail(problemOf(job.reader->status()), {}, job.reader->detail());
            if (n == 0)
                break;
            m_bytes += n;
            if (file && !file->write(buffer, static_cast<size_t>(n)))
                return fail(Problem::WriteFailed, job.target, file->error());
        }
        // Kept under its name by the calling thread, together with other files.
        if (file && !file->setAttributes(job.mode, job.modTime, &o.timeSet))
            return fail(Problem::WriteFailed, job.target, file->error());
        o.kind = Outcome::Kind::Finished;
        o.file = std::move(file);
        return o;
    }

    int m_fd;
    const Directory& m_dir;
    const ExtractOptions& m_options;
    ExtractEvents& m_events;
    uint32_t m_umask = 022;
    int m_threadCount = 1;
    std::string m_base;

    // The calling thread's state.
    ExtractResult m_result;
    bool m_stop = false;
    bool m_noMorePasswords = false;
    size_t m_seq = 0;
    size_t m_delivered = 0;
    std::map<size_t, Outcome> m_outcomes;               // settled, waiting for the ones before them
    std::unordered_map<std::string, size_t> m_inFlight;  // targets the workers write
    std::unordered_set<std::string> m_readyFolders;
    std::vector<Folder> m_folders;
    std::unordered_set<std::string> m_proven;  // passwords that opened an entry whole
    std::optional<Outcome> m_probed;
    std::vector<std::pair<size_t, Outcome>> m_batch;  // written files waiting to be kept
    size_t m_openLimit = 1;   // files the run may hold open: measured when it starts
    size_t m_batchLimit = 1;
    std::unordered_set<std::string> m_batchTargets;
    int64_t m_batchBytes = 0;
    std::unique_ptr<uint8_t[]> m_buffer;  // without workers
    std::vector<Job> m_toHandOver;         // submitted, not yet handed to the workers
    uint64_t m_handOverBytes = 0;

    // Shared with the workers.
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_outcomeReady;
    std::deque<Job> m_jobs;
    std::vector<std::pair<size_t, Outcome>> m_finished;
    int m_busy = 0;
    bool m_closing = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<int64_t> m_bytes{0};
    // Files held open: from the hand-over of a job that writes one until the file is kept or
    // dropped, and one more for each keep under way.
    std::atomic<size_t> m_open{0};
    std::vector<std::thread> m_threads;
};

} // namespace

uint32_t fileMode(const Entry& entry, uint32_t umask)
{
    if (entry.unixHost() && entry.unixMode() != 0)
        return entry.unixMode() & 0777;
    uint32_t mode = 0666 & ~umask;
    if (!entry.unixHost() && (entry.externalAttributes & 0x01))
        mode &= ~0222u;  // the DOS read-only attribute
    return mode;
}

ExtractResult extract(int fd, const Directory& directory, const std::vector<uint32_t>& chosen,
                      const ExtractOptions& options, ExtractEvents& events)
{
    Run run(fd, directory, options, events);
    return run.run(chosen);
}

} // namespace kvr::zipcore
