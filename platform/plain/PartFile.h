#pragma once
// The one way a file is kept. Every writer of a whole file (archives, copies to a medium, split
// volumes, extracted and restored files, settings; platform/MediumFile.h and
// platform/AtomicWrite.h are the Qt forms over this one) writes it here:
// - the bytes go to a hidden temporary file in the target's folder (.<name>.kvr-<eight hex
//   digits>.part), locked (flock) by its writer until it has its name; a killed writer's file,
//   whose lock anyone can take, is removed by the next writer of the same file
//   (plain/PartLeftovers.h);
// - commit() keeps it in these steps, each checked: every write, fsync of the file, close,
//   rename over the target, fsync of the folder, and only then success. A failure at any step
//   removes the temporary file and leaves the old file as it was (after the rename, only the
//   folder's flush can still fail: the new file then has its name, but the failure is told);
//   error() gives the system's reason, step() the step, and the caller names the file;
// - with a room (a simulated medium's free space) a write past it fails with "No space left on
//   device", as a full medium's would.
// commitAll() keeps many files in the same steps with one flush of the file system for all of
// them, so that extracting thousands of small files does not wait on the disk for each.
//
// Errors: bool results, with error() and step() saying what failed first.

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::plain {

// Creates the temporary file for a target (a Linux path of any length whose folder exists) with
// the mode given (less the umask), locked by this descriptor; its descriptor, open for reading and
// writing, or -1 with errno set. `temporary` receives its path.
int createPartFile(const std::string& target, std::string& temporary, unsigned mode = 0666);

class PartFile {
public:
    // The steps of keeping a file, in their order.
    enum class Step { None, Create, Write, SyncFile, Close, Rename, SyncFolder };

    // room: the bytes the file may take; -1 for no limit but the file system's.
    explicit PartFile(std::string target, std::int64_t room = -1);
    ~PartFile();  // an uncommitted temporary file is removed
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // mode: the temporary file's permission bits while it grows (0600 keeps it private until
    // commit() gives it its own).
    bool open(unsigned mode = 0666);
    // Writes at the current position, which moves past the bytes.
    bool write(const void* data, std::size_t length);
    // Moves the position of the next write; the file takes room up to its furthest byte.
    bool seek(std::int64_t position);
    std::int64_t position() const { return m_position; }
    // Cuts the file to `length` bytes (no more than it holds); the position stays where it was.
    bool truncate(std::int64_t length);
    // Whether the file may reach `end` bytes within its room; when not, it has failed with "No
    // space left on device" (a writer that gathers bytes asks before it holds them back).
    bool reserve(std::int64_t end);
    // The open temporary file, for a copy the kernel makes into it (copy_file_range) at the
    // current position; moved() then accounts for the bytes it wrote.
    int descriptor() const { return m_fd; }
    void moved(std::int64_t length);

    // Keeps the file under the target's name (the steps above); false when a step failed.
    bool commit();
    // The same, giving the file its permission bits and modification time (seconds since 1970,
    // 0 unknown) first; `timeSet` tells whether the time was set.
    bool commit(std::uint32_t mode, std::int64_t modTime, bool* timeSet);
    // Gives the file its permission bits and time ahead of a commit() or commitAll().
    bool setAttributes(std::uint32_t mode, std::int64_t modTime, bool* timeSet);
    void cancel();

    const std::string& target() const { return m_target; }
    // The file the bytes grow in until commit(), for a reader that checks them before they take
    // the target's name.
    const std::string& temporary() const { return m_temporary; }
    // Another target in the same folder, for a commit() still to come.
    void setTarget(std::string target) { m_target = std::move(target); }
    // What went wrong first (the system's text of the failure), empty while nothing did.
    const std::string& error() const { return m_error; }
    int errorNumber() const { return m_errno; }
    Step step() const { return m_step; }
    bool failed() const { return m_failed; }
    bool committed() const { return m_committed; }

    // Keeps every file of the list in the steps of commit(), with one flush of the file system
    // for all the files and one for all the renames in place of each file's and each folder's
    // own (a flush waits for the disk's cache every time: thousands of small files would wait
    // thousands of times). When a flush of the file system reports a write-back error, each
    // file's and each folder's own flush tells which file it was. Each file is committed() or
    // failed() afterwards.
    static void commitAll(const std::vector<PartFile*>& files);
    // How many files a writer may hold open at once, measured now: half of the descriptors the
    // process may still open under its limit (RLIMIT_NOFILE), the other half left to the rest of
    // the program; at least 1. A writer measures it when it starts, not for each file.
    static std::size_t openFilesAllowed();
    // How many written files a writer may hold open for one commitAll(), measured now: as many
    // as openFilesAllowed(), at most 4096.
    static std::size_t batchLimit();

private:
    void fail(Step step, int error);
    bool usable() const { return m_fd >= 0 && !m_temporary.empty(); }
    bool syncFile();
    bool closeAndRename();
    bool renameAndClose();

    std::string m_target;
    std::string m_temporary;
    std::int64_t m_room;
    std::int64_t m_position = 0;
    std::int64_t m_end = 0;
    std::int64_t m_writingBack = 0;  // the end of what the disk was asked to start writing
    int m_fd = -1;
    std::uint64_t m_opened = 0;  // the order of opening, in this process
    bool m_failed = false;
    bool m_committed = false;
    Step m_step = Step::None;
    int m_errno = 0;
    std::string m_error;
};

// Flushes a folder to the disk (its new and renamed names); the errno of a failure, else 0.
int syncFolder(const std::string& folder);

// Keeps a whole file that is no longer needed under its own name under another name of the same
// file system, in the steps of commit() without writing its bytes again: the flush of the file,
// its close, the rename over the target, the flush of both folders. 0, or the errno of the step
// that failed (`step` says which); before the rename the file stays where it was and the target
// as it was. EXDEV when the two names are on different file systems.
int moveIntoPlace(const std::string& from, const std::string& to, PartFile::Step* step);

} // namespace kvr::plain
