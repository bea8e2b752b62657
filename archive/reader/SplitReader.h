#pragma once
// The reading half of the split-archive engine, in plain C++ with zlib: reads a split archive
// volume by volume, asks for each next volume, and writes its entries into a target folder by
// the restore mode. `setup` runs it as it is; TBackupFile::Restore (archive/BackupFile.h) wraps
// it for the Qt programs, so there is one reader.
//
// Each entry is written under a temporary name beside its target (platform/plain/PartFile.h) and
// takes its name only once all of its data were read: a failed or cancelled restore leaves no
// partial file, and a file of the same name that was there stays as it was. Nothing is written
// through a symbolic link, and a stored name that would leave the target folder is refused.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace kvr::plain {
class PartFile;
}

namespace kvr::archive {

enum TRestoreMode : std::uint8_t { rmAll, rmNoOverwrite, rmNewer, rmExisting, rmExistingNewer };

// The error codes of a run and their texts (the first eight are the component's own).
namespace splitError {
constexpr int CannotReadFile = 1;
constexpr int CannotReadArchive = 3;
constexpr int CannotWriteArchive = 4;
constexpr int Compression = 6;
constexpr int ThroughLink = 8;
constexpr int CannotWriteFile = 9;
} // namespace splitError
std::string splitErrorText(int code);
// The question asked before a read-only file is replaced (warning, Yes and No).
std::string replaceReadOnlyQuestion(const std::string& target);

// A test of a restored file under its temporary name (Linux path), before it takes its name: the
// damaged parts it found, none when the file is good or is nothing the test knows. The owner of
// the restore brings it (zipcore::testArchive, the test of a zip archive): the reader knows no
// format but its own.
using RestoredFileTest = std::function<std::vector<std::string>(const std::string& native)>;

// What the restore says of a damaged zip archive restored as `target`: its damaged entries (the
// first ones, with how many more), and that the file is kept; with `keptAs`, that it is kept
// under that name beside the file of its own name that was there, which stays as it was.
std::string damagedZipText(const std::string& target, const std::vector<std::string>& damaged,
                           const std::string& keptAs = {});

// Thrown out of a restore where it cannot go on and no error code applies: "Cannot read
// archive", "Invalid archive type", "Stream read error".
class SplitReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A caller's stream of archive bytes (the archive name ":STREAM").
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `length` bytes, fewer only at the end; -1 on a read error.
    virtual std::int64_t read(char* data, std::int64_t length) = 0;
    // The bytes left, -1 when the stream cannot tell.
    virtual std::int64_t left() const = 0;
    // Passes over bytes; false when there are not so many.
    virtual bool skip(std::int64_t length);
};

// Where the Windows-form paths of the system lead: the drive table.
class PathMap {
public:
    virtual ~PathMap() = default;
    // The Linux path; a Linux path comes back as it is, an unknown drive as an empty text.
    virtual std::string toNative(const std::string& path) = 0;
    // The room left on the simulated medium holding a Linux path; -1 without one.
    virtual std::int64_t simulatedFreeBytes(const std::string& native) = 0;
};

// What the owner of a restore hears and decides, as the component's events.
class SplitReaderEvents {
public:
    virtual ~SplitReaderEvents() = default;
    // Once per entry before its data; may change the target and the decision.
    virtual void restoreFile(std::string& target, std::int32_t dateTime, bool& doRestore);
    // After every block written.
    virtual void progress(const std::string& file, int percent, bool& carryOn);
    // The archive continues on volume `disk` (counted from 1); asked again while it is missing.
    virtual void needDisk(std::uint16_t disk, bool& carryOn) = 0;
    // A read-only file stands where an entry is to be restored: true replaces it, false keeps it
    // (the entry is passed over).
    virtual bool replaceReadOnly(const std::string& target) = 0;
    // Between blocks, so that the owner's window stays alive.
    virtual void pump();
};

// A file the restore wrote whole.
struct RestoredFile {
    std::string name;    // the target as the restore named it
    std::string native;  // its Linux path
    std::vector<std::string> damaged;  // what testRestored found
    // A damaged zip archive whose target was a file already: the name it was kept under beside
    // it, in the target's form ("D:\T\set (damaged).zip"). Empty when it took its own name.
    std::string keptAs;
};

class SplitReader {
public:
    SplitReader(PathMap& paths, SplitReaderEvents& events);
    ~SplitReader();
    SplitReader(const SplitReader&) = delete;
    SplitReader& operator=(const SplitReader&) = delete;

    TRestoreMode mode = rmAll;
    bool fullPath = false;  // rebuild the stored folders under the destination
    // When set, tests each restored file under its temporary name: the volumes carry no checksum
    // of their own. A damaged one never takes the place of a file of its name: it is kept beside
    // it as "<name> (damaged).<extension>" (or "(damaged 2)", ...).
    RestoredFileTest testRestored;

    // archive: the first volume (Windows form or Linux path), or with a stream the name the
    // volumes after it are named from. destDir empty: every entry goes back to its stored path.
    // True when the run ended with no error and was not cancelled; false at once, with no event,
    // when the first volume does not exist. Throws SplitReadError.
    bool restore(const std::string& archive, const std::string& destDir, ByteSource* stream = nullptr);
    bool busy() const { return m_busy; }
    void stop() { m_continue = false; }

    int errorCode() const { return m_errorCode; }
    // The error's text, with the file and the reason for a file that could not be written.
    std::string errorMessage() const;
    // That file and reason alone (empty for the other errors).
    const std::string& errorDetail() const { return m_errorDetail; }
    const std::vector<RestoredFile>& restored() const { return m_restored; }

private:
    class Folders;
    struct Volume;
    struct Entry;

    void readSegment(ByteSource& archive, plain::PartFile* target, bool decode);
    void readOldSegment(ByteSource& archive, plain::PartFile* target, bool decode);
    void restoreInto(ByteSource& archive, Entry& entry);
    void finishEntry(Entry& entry);
    // Keeps the restored files that wait for it (plain::PartFile::commitAll).
    void keepRestored();
    // Names the damaged archive beside the file of its name; false when no such name is free.
    bool damagedBeside(RestoredFile& file);
    void followVolumeLink(Volume& volume, const std::string& name, Entry& current);
    void setError(int code, const std::string& detail = {});
    void cannotWrite(const std::string& target, const std::string& reason);
    bool askForDisk(std::uint16_t disk);
    bool fileExists(const std::string& path);
    void progress();

    PathMap& m_paths;
    SplitReaderEvents& m_events;
    std::atomic<bool> m_continue{false};
    std::atomic<bool> m_busy{false};
    int m_errorCode = 0;
    std::string m_errorDetail;
    std::int64_t m_totalSize = 0;
    std::int64_t m_bytesProcessed = 0;
    int m_volumeNumber = 1;
    std::string m_targetFile;
    std::vector<RestoredFile> m_restored;
    // Files restored whole, waiting to be kept under their names together.
    struct Restored;
    std::vector<Restored> m_keeping;
    std::size_t m_keepingLimit = 1;  // measured when the restore starts
    std::unordered_set<std::string> m_keepingNames;  // their names, case folded
};

} // namespace kvr::archive
