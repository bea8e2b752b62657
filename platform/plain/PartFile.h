#pragma once
// A whole file written beside its target the way a medium takes it (platform/MediumFile.h is the
// Qt form of the same): the bytes go to a hidden temporary file in the target's folder
// (.<name>.kvr-<eight hex digits>.part, which the next run removes when no process holds it), and
// commit() renames it over the target only once it is whole, so a failed or interrupted write
// never leaves a torn file under the final name. With a room (a simulated medium's free space) a
// write past it fails with "No space left on device", as a full medium's would. The split-archive
// reader and the zip core's extraction write through it.

#include <cstdint>
#include <string>

namespace kvr::plain {

// Creates the temporary file for a target (a Linux path whose folder exists) with the mode given
// (less the umask); its descriptor, open for reading and writing, or -1 with errno set.
// `temporary` receives its path.
int createPartFile(const std::string& target, std::string& temporary, unsigned mode = 0666);

class PartFile {
public:
    // room: the bytes the file may take; -1 for no limit but the file system's.
    explicit PartFile(std::string target, std::int64_t room = -1);
    ~PartFile();  // an uncommitted temporary file is removed
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // mode: the temporary file's permission bits while it grows (0600 keeps it private until
    // commit() gives it its own).
    bool open(unsigned mode = 0666);
    bool write(const void* data, std::size_t length);
    // Renames the temporary file over the target; false, with the temporary file removed, when a
    // write failed or the rename did not succeed.
    bool commit();
    // The same, giving the file its permission bits and modification time (seconds since 1970,
    // 0 unknown) first; `timeSet` tells whether the time was set.
    bool commit(std::uint32_t mode, std::int64_t modTime, bool* timeSet);
    void cancel();

    const std::string& target() const { return m_target; }
    // The file the bytes grow in until commit(), for a reader that checks them before they take
    // the target's name.
    const std::string& temporary() const { return m_temporary; }
    // Another target in the same folder, for a commit() still to come.
    void setTarget(std::string target) { m_target = std::move(target); }
    // What went wrong first (the system's text of the failure), empty while nothing did.
    const std::string& error() const { return m_error; }
    bool failed() const { return m_failed; }

private:
    void fail(int error);
    bool rename();

    std::string m_target;
    std::string m_temporary;
    std::int64_t m_room;
    std::int64_t m_written = 0;
    int m_fd = -1;
    bool m_failed = false;
    std::string m_error;
};

} // namespace kvr::plain
