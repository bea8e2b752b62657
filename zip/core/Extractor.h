#pragma once
// Extracting (or testing) entries of an archive into a folder, in plain C++.
//
// Every decision is taken on the calling thread, entry after entry in archive order: where the
// entry goes, whether that is safe (no "..", no absolute path, never through a symbolic link,
// links made only as links), the folders on the way, the overwrite rule and its question, the
// password. Files are then inflated, checked and written on worker threads, each under a
// temporary name beside its target renamed into place once whole, with its stored permission
// bits (set-id bits aside) and time. An entry whose target is still being written by a worker
// waits for it, so duplicate names come out in archive order, the last one winning when
// overwriting. What became of each entry is reported in archive order too.
//
// Written files are kept in batches, with one flush of the disk for all of them, and stay open
// until then. The files a run holds open (written, waiting, being kept) stay within half of the
// descriptors the process may still open when it starts, however many entries and workers: at
// that bound no more files go to the workers, and a batch that alone holds them is kept early.
//
// Paths longer than one system call takes (4,096 bytes) are made and written a stretch of folders
// at a time, as the archive's writer reads them.
//
// The questions and reports go through ExtractEvents, which each program maps onto its own way
// of asking.

#include "zip/core/ZipDirectory.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvr::zipcore {

enum class Overwrite { Ask, Always, Never };

struct ExtractOptions {
    std::string baseFolder;    // an existing folder (Linux path); unused when testing
    bool test = false;         // read and check every entry, write nothing
    bool folderNames = true;   // recreate the stored folders; else every file lands in the base folder
    Overwrite overwrite = Overwrite::Ask;
    std::string password;      // tried first on encrypted entries
    int threads = 0;           // worker threads; 0: one per core, at most 8; -1: none, all on the calling thread
    // The bytes a file may take where it is written (a simulated medium's free space); -1 for no
    // limit. Asked on the calling thread; none: no limit.
    std::function<int64_t(const std::string& target)> room;
    // Entries no longer wanted, by index: asked before an entry is taken and, from the worker
    // threads, while its data are read (so it must answer from any thread). A dropped entry is
    // reported neither finished nor failed. None: every entry chosen is wanted.
    std::function<bool(uint32_t index)> dropped;
};

enum class Problem {
    UnsafeName,          // ".." or an absolute path: it would leave the base folder
    ThroughLink,         // its path passes through a symbolic link, or a link stands in its place
    CannotCreateFolder,  // path: the folder
    FolderInTheWay,      // a folder stands where the file goes
    CannotCreateFile,
    WriteFailed,
    NeedPassword,
    WrongPassword,
    BadCrc,
    BadAuthentication,   // a WinZip AES entry's data do not match their authentication code
    Damaged,             // detail: how
    UnsupportedMethod,
    UnsupportedEncryption,
    ReadFailed,          // the archive could not be read
    Overlapping,         // its data overlap another entry's (a zip bomb)
};

struct Failure {
    Problem problem;
    const Entry& entry;
    std::string path;    // the file or folder concerned (Linux path), when there is one
    std::string detail;  // the system's error text, or how the data are damaged
};

class ExtractEvents {
public:
    virtual ~ExtractEvents() = default;
    enum class Answer { Yes, No, Stop };

    // An entry is about to be handled (before any question about it).
    virtual void starting(const Entry&) {}
    // The target exists and the rule is Ask.
    virtual Answer askOverwrite(const Entry&, const std::string& /*target*/) { return Answer::No; }
    // The password of an encrypted entry that the password known so far does not open;
    // `again`: the last answer was wrong. nullopt: no more password questions in this run.
    virtual std::optional<std::string> askPassword(const Entry&, bool /*again*/) { return std::nullopt; }

    // Reports, in archive order. failed() answers whether to go on with the other entries.
    virtual void finished(const Entry&, const std::string& /*target*/, bool /*timeSet*/) {}
    virtual void keptExisting(const Entry&, const std::string& /*target*/) {}
    virtual bool failed(const Failure&) { return true; }

    // Data bytes read since the last call.
    virtual void progress(int64_t /*bytes*/) {}
    // Polled between entries and while waiting: true stops the run.
    virtual bool cancelled() { return false; }
    // Called on the calling thread, often, while it waits for the workers.
    virtual void waiting() {}
};

struct ExtractResult {
    int done = 0;           // files and links extracted or tested good
    int failed = 0;
    bool stopped = false;   // by an answer or by cancelled()
    std::string password;   // the password that opened the last encrypted entry
};

// Extracts (or tests) the entries of `directory` numbered in `chosen`, in that order, from the
// archive open at `fd`.
ExtractResult extract(int fd, const Directory& directory, const std::vector<uint32_t>& chosen,
                      const ExtractOptions& options, ExtractEvents& events);

// The permission bits an entry's file gets: its stored Unix bits (set-id and sticky bits aside)
// when made on Unix, else the process's default (read-only when the DOS attribute says so).
uint32_t fileMode(const Entry& entry, uint32_t umask);

} // namespace kvr::zipcore
