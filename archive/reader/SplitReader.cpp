/*
 * Restores the entries of a split archive. The archive holds a header, then for each entry a
 * length-prefixed name, a date and a data segment of "EC2" zlib blocks or "ECS" LZRW1-KH blocks;
 * "NEXT:DISK" names link to the next volume. restore drives the loop. Folders resolves and
 * prepares targets with one listing per folder. Each restored file is written to a PartFile and
 * waits in m_keeping until keepRestored commits a batch. The SplitReaderEvents callbacks choose
 * what is restored, ask for disks, and can stop the run; the reader stops by clearing m_continue.
 */
#include "archive/reader/SplitReader.h"

#include "archive/reader/BlockInflate.h"
#include "archive/reader/Lzrw1KH.h"
#include "archive/reader/RestoreName.h"
#include "platform/plain/DosName.h"
#include "platform/plain/DosTime.h"
#include "platform/plain/DriveMap.h"
#include "platform/plain/Folders.h"
#include "platform/plain/PartFile.h"
#include "platform/plain/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::archive {

namespace {

const std::string kStreamName = ":STREAM";
const std::string kFileListName = "FILE:LIST";
const std::string kLinkPrefix = "NEXT:DISK";
const char* const kReadError = "Stream read error";
const char* const kInvalidArchive = "Invalid archive type";

// A short read, or -1 from the source, throws; a zero or negative length reads nothing.
void readExact(ByteSource& source, char* data, std::int64_t length)
{
    if (length > 0 && source.read(data, length) != length)
        throw SplitReadError(kReadError);
}

std::int32_t readInt32(ByteSource& source)
{
    unsigned char b[4];
    readExact(source, reinterpret_cast<char*>(b), 4);
    // Little-endian: bytes 01 00 00 00 give 1.
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24);
}

std::string readBytes(ByteSource& source, std::int64_t length)
{
    const std::int64_t left = source.left();
    // The length is bounded by what the source has left, or by 1 MB when the source cannot tell,
    // so a corrupt length never sizes the buffer beyond those bounds.
    if (length < 0 || (left >= 0 && length > left) || (left < 0 && length > (1 << 20)))
        throw SplitReadError(kReadError);
    std::string bytes(std::size_t(length), '\0');
    readExact(source, bytes.data(), length);
    return bytes;
}

void skipBytes(ByteSource& source, std::int64_t length)
{
    if (!source.skip(length))
        throw SplitReadError(kReadError);
}

int percentOf(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 0;
    // Example: 250 of 1000 bytes gives 25; more than the total clamps at 100.
    return int(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}


// A volume file, read through a buffer of its own.
class FileSource final : public ByteSource {
public:
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool open(const std::string& native)
    {
        // A descriptor opened for a directory stays in m_fd and is closed by the destructor.
        m_fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode))
            return false;
        m_size = st.st_size;
        return true;
    }
    std::int64_t read(char* data, std::int64_t length) override
    {
        std::int64_t done = 0;
        while (done < length) {
            // Refills once the buffer is drained. At end of file it returns the count copied so
            // far; after a read error it returns -1, even when some bytes were copied.
            if (m_at == m_end && !fill())
                return m_failed ? -1 : done;
            const std::int64_t step = std::min<std::int64_t>(length - done, std::int64_t(m_end - m_at));
            std::memcpy(data + done, m_buffer.data() + m_at, std::size_t(step));
            m_at += std::size_t(step);
            m_pos += step;
            done += step;
        }
        return done;
    }
    // Based on the size taken at open, so growth of the file while it is read is not seen.
    std::int64_t left() const override { return std::max<std::int64_t>(0, m_size - m_pos); }
    bool skip(std::int64_t length) override
    {
        if (length < 0 || length > left())
            return false;
        const std::int64_t buffered = std::int64_t(m_end - m_at);
        // A skip within the buffer only moves the cursor; a longer one seeks the descriptor past
        // the unbuffered rest and empties the buffer.
        if (length <= buffered) {
            m_at += std::size_t(length);
        } else {
            if (::lseek(m_fd, length - buffered, SEEK_CUR) < 0)
                return false;
            m_at = m_end = 0;
        }
        m_pos += length;
        return true;
    }

private:
    bool fill()
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            // Interrupted reads are retried; a zero read is end of file and leaves m_failed false.
            if (n < 0 && errno == EINTR)
                continue;
            m_failed = n < 0;
            m_at = 0;
            m_end = n > 0 ? std::size_t(n) : 0;
            return n > 0;
        }
    }

    int m_fd = -1;
    std::int64_t m_size = 0;
    std::int64_t m_pos = 0;
    std::vector<char> m_buffer = std::vector<char>(1 << 16);
    std::size_t m_at = 0;
    std::size_t m_end = 0;
    bool m_failed = false;
};

std::string joinNative(const std::string& folder, const std::string& name)
{
    // Adds a slash only when the folder does not already end in one.
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
}

// The folder part of a target, with its backslash, so that a drive root and the folder restored
// into are whole paths.
std::string folderPart(const std::string& dosTarget) { return dosTarget.substr(0, dosTarget.rfind('\\') + 1); }

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    // The exact comparison runs first; the case-insensitive one runs only when it fails.
    return text.size() >= prefix.size()
        && (text.compare(0, prefix.size(), prefix) == 0 || plain::sameIgnoringCase(text.substr(0, prefix.size()), prefix));
}

// The entry of that name in a folder in any case; of names that differ only in case the first in
// code-point order, as the drive table resolves them.
std::optional<std::string> entryIgnoringCase(const std::string& folder, const std::string& name)
{
    // nullopt when the folder cannot be listed or holds no such name.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    const std::string key = plain::foldCase(name);
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        // Example: "Data" and "DATA" fold to the same key; "DATA" is kept because 'A' sorts before
        // 'a'.
        if (n != "." && n != ".." && plain::foldCase(n) == key && (!found || n < *found))
            found = n;
    }
    ::closedir(dir);
    return found;
}

} // namespace

bool ByteSource::skip(std::int64_t length)
{
    // The default skip reads and discards in 4 KB steps; FileSource overrides it with a cursor
    // move or a seek.
    char buffer[4096];
    while (length > 0) {
        const std::int64_t step = std::min<std::int64_t>(length, sizeof buffer);
        if (read(buffer, step) != step)
            return false;
        length -= step;
    }
    // A negative length never enters the loop and returns false.
    return length == 0;
}

void SplitReaderEvents::restoreFile(std::string&, std::int32_t, bool&) {}
void SplitReaderEvents::progress(const std::string&, int, bool&) {}
void SplitReaderEvents::pump() {}

std::string splitErrorText(int code)
{
    // Code 0, like any unknown code, gives an empty text.
    switch (code) {
    case 1: return "Cannot read file";
    case 2: return "Overwriting file failed";
    case 3: return "Cannot read archive";
    case 4: return "Cannot write to archive";
    case 5: return "Invalid archive type";
    case 6: return "Compression error";
    case 7: return "Cannot create temporary file to save the file IDs";
    case 8: return "Not restored: its path passes through a symbolic link";
    case 9: return "Cannot write file";
    default: return {};
    }
}

std::string replaceReadOnlyQuestion(const std::string& target)
{
    // The "\r" separates the lines of the question.
    return "[ " + target + " ] is read-only.\rDo you want to replace it ?";
}

std::string damagedZipText(const std::string& target, const std::vector<std::string>& damaged, const std::string& keptAs)
{
    // Builds the same message as the ZipCheck version, from a plain list of names.
    constexpr std::size_t kNamesShown = 10;
    std::string names;
    for (std::size_t i = 0; i < damaged.size() && i < kNamesShown; ++i)
        names += (i ? ", " : "") + damaged[i];
    if (damaged.size() > kNamesShown)
        names += " and " + std::to_string(damaged.size() - kNamesShown) + " more";
    const std::string text = "[ " + target + " ] The restored zip archive is damaged: " + names + ".\r";
    if (keptAs.empty())
        return text + "The file is kept: its other entries are good and can be extracted.";
    return text + "It is kept as " + keptAs + ": its other entries are good and can be extracted.\r" + target
        + " is the file that was there before, left as it was.";
}

// The folders of one restore, each resolved through the drive table, listed and checked for
// links once: done per file, a tree of many files paid for every step again for each of its files.
// A folder's listing is what it held when first met plus what this restore put into it.
class SplitReader::Folders {
public:
    // What resolve found: the native path to write and, for a file already there, whether it is a
    // link, whether it is read-only, and its date.
    struct Target {
        std::string native;
        bool exists = false;  // a file (not a folder) by that name, case-insensitively
        bool isLink = false;
        bool readOnly = false;
        std::uint32_t dosDateTime = 0;
    };

    explicit Folders(PathMap& paths) : m_paths(paths) {}

    // The folder's cached listing is consulted first, so a name absent from it is answered without
    // a system call; only a listed name is looked at on disk.
    Target resolve(const std::string& dosTarget)
    {
        Folder& folder = folderOf(dosTarget);
        const std::string name = plain::dosFileName(dosTarget);
        Target target;
        target.native = joinNative(folder.native, name);
        const auto onDisk = folder.names.find(plain::foldCase(name));
        if (onDisk == folder.names.end())
            return target;
        // The name as written wins over another case of it, as in the drive table.
        struct stat st {};
        // When the name as written is not on disk, the listed spelling is tried. If the two are
        // the same, the entry vanished since the listing, and the target counts as absent.
        if (::lstat(target.native.c_str(), &st) != 0) {
            target.native = joinNative(folder.native, onDisk->second);
            if (onDisk->second == name || ::lstat(target.native.c_str(), &st) != 0)
                return target;
        }
        target.isLink = S_ISLNK(st.st_mode);
        // A link is followed to see what it points at; when it dangles, isLink stays true and
        // exists stays false.
        if (target.isLink && ::stat(target.native.c_str(), &st) != 0)
            return target;
        // A folder of that name is not an existing file, so the overwrite modes treat the target
        // as absent.
        target.exists = !S_ISDIR(st.st_mode);
        // Read-only means the owner's write bit is clear.
        target.readOnly = target.exists && !(st.st_mode & S_IWUSR);
        target.dosDateTime = plain::dosDateTimeOf(st.st_mtim.tv_sec);
        return target;
    }

    // Makes the target's folder unless it is there. False when reaching it passes through a
    // symbolic link below base (throughLink), or when it could not be made (why says why).
    bool prepare(const std::string& dosTarget, const std::string& base, Target& target, bool& throughLink,
                 std::string& why)
    {
        Folder& folder = folderOf(dosTarget);
        const std::string dosFolder = folderPart(dosTarget);
        // The link walk runs once per folder, and its answer is cached for every later file in it.
        if (!folder.linksChecked) {
            folder.throughLink = passesThroughLink(dosFolder, base);
            folder.linksChecked = true;
        }
        throughLink = folder.throughLink;
        if (throughLink)
            return false;
        // target.native is rebuilt from the folder just made, because resolve ran before the
        // folder existed.
        if (!folder.exists) {
            const std::string native = nativeFolder(dosFolder);
            if (native.empty()) {
                why = plain::notOnAnyDrive(dosFolder);
                return false;
            }
            if (!makeFolders(native, why))
                return false;
            folder.exists = true;
            folder.native = native;
            target.native = joinNative(folder.native, plain::dosFileName(dosTarget));
            // Registers the new folders in the listings of their parents, so later resolves find
            // them.
            noteMade(dosFolder);
        }
        return true;
    }

    // A file is being restored under this name.
    void noteRestoring(const std::string& dosTarget, const std::string& native)
    {
        // The name joins the folder's listing, so a later entry of the same name is resolved as an
        // existing file.
        insertName(folderOf(dosTarget).names, native.substr(native.rfind('/') + 1));
    }

private:
    struct Folder {
        std::string native;
        bool exists = false;
        bool linksChecked = false;
        bool throughLink = false;
        std::unordered_map<std::string, std::string> names;  // case-folded -> as on disk
    };

    // A trailing slash is dropped, except on "/" itself. prepare takes an empty result to mean no
    // drive maps the folder.
    std::string nativeFolder(const std::string& dosFolder)
    {
        std::string native = m_paths.toNative(dosFolder);
        if (native.size() > 1 && native.back() == '/')
            native.pop_back();
        return native;
    }

    // Every missing folder of the path, parents first.
    static bool makeFolders(const std::string& native, std::string& why)
    {
        // plain::makeFolders signals failure through errno, which is turned into the reason text.
        if (plain::makeFolders(native))
            return true;
        why = plain::errnoText(errno);
        return false;
    }

    // Whether writing `target` would go through a symbolic link below `base` (the folder restored
    // into, or the drive root when entries go back to their stored paths), the target itself
    // included. Each part is looked for as the drive table finds it, in any case.
    bool passesThroughLink(const std::string& target, const std::string& base)
    {
        // The walk starts at base when the target lies under it, else at the three-character drive
        // root "X:\". Links above the restore folder are therefore not inspected.
        const std::string root = !base.empty() && startsWithIgnoringCase(target, base) ? base : target.substr(0, 3);
        std::string native = m_paths.toNative(root);
        std::size_t start = root.size();
        while (start < target.size()) {
            std::size_t slash = target.find('\\', start);
            if (slash == std::string::npos)
                slash = target.size();
            const std::string part = target.substr(start, slash - start);
            start = slash + 1;
            if (part.empty())
                continue;
            std::string next = joinNative(native, part);
            struct stat st {};
            // A part not found as spelled is looked for in any case. A part not there at all will
            // be made, so no link can lie beyond it.
            if (::lstat(next.c_str(), &st) != 0) {
                const std::optional<std::string> other = entryIgnoringCase(native, part);
                if (!other)
                    return false;  // the rest is still to be made
                next = joinNative(native, *other);
                if (::lstat(next.c_str(), &st) != 0)
                    return false;
            }
            // Any link on the way, the last part included, answers true.
            if (S_ISLNK(st.st_mode))
                return true;
            native = next;
        }
        return false;
    }

    // Of names that differ only in case the first in code-point order is the one found, as the
    // drive table resolves them.
    static void insertName(std::unordered_map<std::string, std::string>& names, const std::string& name)
    {
        const std::string key = plain::foldCase(name);
        auto it = names.find(key);
        if (it == names.end())
            names.emplace(key, name);
        else if (name < it->second)
            it->second = name;
    }

    Folder& folderOf(const std::string& dosTarget)
    {
        // Keys are case-folded, so "C:\A\" and "c:\a\" share one record.
        const std::string dosFolder = folderPart(dosTarget);
        const std::string key = plain::foldCase(dosFolder);
        auto it = m_folders.find(key);
        if (it != m_folders.end())
            return it->second;
        Folder folder;
        folder.native = nativeFolder(dosFolder);
        // A folder that is missing, or that no drive maps, starts with an empty listing; prepare
        // makes it later.
        folder.exists = !folder.native.empty() && plain::isFolder(folder.native);
        if (folder.exists) {
            if (DIR* dir = ::opendir(folder.native.c_str())) {
                while (const dirent* e = ::readdir(dir)) {
                    const char* n = e->d_name;
                    // "." and ".." are left out of the listing.
                    if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
                        insertName(folder.names, n);
                }
                ::closedir(dir);
            }
        }
        // References into an unordered_map survive later insertions, so callers may hold the
        // returned Folder while other folders are added.
        return m_folders.emplace(key, std::move(folder)).first->second;
    }

    // Folders just made, spelled as written, go into the listings of their parents met so far;
    // folders that were there are in them already.
    void noteMade(std::string dosFolder)
    {
        // Climbs toward the drive root and stops at "X:\". Example: "C:\a\b\" adds "b" to the
        // listing of "C:\a\" and "a" to that of "C:\", each only when that folder was met already.
        while (dosFolder.size() > 1 && dosFolder.back() == '\\' && !(dosFolder.size() == 3 && dosFolder[1] == ':')) {
            dosFolder.pop_back();
            const std::string parent = folderPart(dosFolder);
            const auto it = m_folders.find(plain::foldCase(parent));
            const std::string name = plain::dosFileName(dosFolder);
            // A name already listed keeps its spelling.
            if (it != m_folders.end() && !it->second.names.count(plain::foldCase(name)))
                it->second.names.emplace(plain::foldCase(name), name);
            dosFolder = parent;
        }
    }

    PathMap& m_paths;
    std::unordered_map<std::string, Folder> m_folders;  // case-folded folder, ending in a backslash
};

// The current volume: a file the reader opened, or the caller's stream.
struct SplitReader::Volume {
    std::string name;
    std::unique_ptr<FileSource> file;
    ByteSource* source = nullptr;

    // The previous volume is closed first. The name is set even when opening fails, and
    // followVolumeLink derives the next volume's name from it.
    bool open(PathMap& paths, const std::string& volumeName)
    {
        close();
        name = volumeName;
        const std::string native = paths.toNative(name);
        auto f = std::make_unique<FileSource>();
        if (native.empty() || !f->open(native))
            return false;
        file = std::move(f);
        source = file.get();
        return true;
    }
    void close()
    {
        // A caller's stream is only forgotten here, never closed.
        file.reset();
        source = nullptr;
    }
};

// A restored file waiting to be kept: its name, the record of it, its date.
struct SplitReader::Restored {
    std::unique_ptr<plain::PartFile> file;
    RestoredFile restored;
    std::string shownName;
    std::int32_t dateTime = 0;
};

// The entry being read. restoring false means its data are only skipped, and file is set only
// while a restore of it is under way.
struct SplitReader::Entry {
    std::string name;
    std::string native;
    std::int32_t dateTime = 0;
    bool restoring = false;
    std::unique_ptr<plain::PartFile> file;
};

SplitReader::SplitReader(PathMap& paths, SplitReaderEvents& events) : m_paths(paths), m_events(events) {}

SplitReader::~SplitReader() = default;

std::string SplitReader::errorMessage() const
{
    const std::string text = splitErrorText(m_errorCode);
    return m_errorDetail.empty() ? text : text + ' ' + m_errorDetail;
}

// Any error also stops the run by clearing m_continue; a later error replaces the earlier code and
// detail.
void SplitReader::setError(int code, const std::string& detail)
{
    m_errorCode = code;
    m_errorDetail = detail;
    m_continue = false;
}

void SplitReader::cannotWrite(const std::string& target, const std::string& reason)
{
    // Example: target "C:\a.txt" with reason "disk full" gives the detail "\"C:\a.txt\": disk
    // full".
    setError(splitError::CannotWriteFile, "\"" + target + "\"" + (reason.empty() ? std::string() : ": " + reason));
}

void SplitReader::progress()
{
    bool carryOn = m_continue;
    m_events.progress(m_targetFile, percentOf(m_bytesProcessed, m_totalSize), carryOn);
    // The handler may also have called stop(): neither way is undone here.
    if (!carryOn)
        m_continue = false;
}

bool SplitReader::askForDisk(std::uint16_t disk)
{
    // The handler starts from the current state; answering no stops the run, and the return value
    // tells whether it goes on.
    bool carryOn = m_continue;
    m_events.needDisk(disk, carryOn);
    if (!carryOn)
        m_continue = false;
    return m_continue;
}

bool SplitReader::fileExists(const std::string& path)
{
    // A path no drive maps, or one naming a folder, does not count as an existing file.
    const std::string native = m_paths.toNative(path);
    struct stat st {};
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// For "EC2", a signed int32 precedes each block and 0 ends the segment: a positive length is a
// zlib block, a negative one that many stored bytes. With decode false, blocks are skipped without
// being read into memory.
void SplitReader::readSegment(ByteSource& archive, plain::PartFile* target, bool decode)
{
    char signature[4];
    readExact(archive, signature, 4);
    // strnlen stops at the first zero byte, so "EC2" padded with a zero compares equal to "EC2".
    const std::string kind(signature, strnlen(signature, 4));
    if (kind == "ECS") {
        readOldSegment(archive, target, decode);
        return;
    }
    if (kind != "EC2")
        throw SplitReadError(kInvalidArchive);

    std::vector<char> input(kBlockSize);
    std::vector<char> decoded(kBlockSize);
    do {
        const std::int32_t n = readInt32(archive);
        if (n == 0)
            break;
        // Negated in 64 bits, so even the lowest int32 gives a positive length, which the size
        // check then refuses.
        const std::int64_t length = n < 0 ? -std::int64_t(n) : std::int64_t(n);
        if (length > kBlockSize)
            throw SplitReadError(kInvalidArchive);
        if (!decode) {
            skipBytes(archive, length);
            // Skipped blocks still let the caller pump events, but they add no progress.
            m_events.pump();
            continue;
        }
        readExact(archive, input.data(), length);
        std::int64_t produced = length;
        const char* bytes = input.data();
        if (n > 0) {
            produced = inflateBlock(input.data(), int(length), decoded.data());
            bytes = decoded.data();
        }
        // A decode or write failure sets the error, which clears m_continue and ends the loop
        // after this block; otherwise the bytes count toward the header's total.
        if (produced < 0)
            setError(splitError::Compression);
        else if (target && !target->write(bytes, std::size_t(produced)))
            cannotWrite(m_targetFile, target->error());
        else
            m_bytesProcessed += produced;
        m_events.pump();
        progress();
    } while (m_continue);
}

void SplitReader::readOldSegment(ByteSource& archive, plain::PartFile* target, bool decode)
{
    // "ECS" segments give their byte count up front, and each block uses its length plus four
    // bytes of it. Example: a count of 104 with one 100-byte block ends after that block.
    std::int32_t byteCount = readInt32(archive);
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> decoded;
    if (decode) {
        block.resize(kLzrw1KHBlockSize);
        decoded.resize(kLzrw1KHBlockSize);
    }
    while (byteCount > 0 && m_continue) {
        const std::int32_t length = readInt32(archive);
        if (length < 0 || length > kLzrw1KHBlockSize)
            throw SplitReadError(kInvalidArchive);
        if (decode) {
            readExact(archive, reinterpret_cast<char*>(block.data()), length);
            // Lengths up to 32768 fit the 16-bit parameter, as checked above.
            const int produced = Lzrw1KHDecompress(block.data(), decoded.data(), std::uint16_t(length));
            if (produced < 0)
                setError(splitError::Compression);
            else if (target && !target->write(reinterpret_cast<const char*>(decoded.data()), std::size_t(produced)))
                cannotWrite(m_targetFile, target->error());
            else
                m_bytesProcessed += produced;
        } else {
            skipBytes(archive, length);
        }
        byteCount -= length + 4;
        m_events.pump();
        progress();
    }
}

void SplitReader::restoreInto(ByteSource& archive, Entry& entry)
{
    // A restoring entry without an open file fails at once instead of reading its data.
    if (!entry.file) {
        setError(splitError::CannotReadFile);
        return;
    }
    try {
        // A read error inside the segment becomes CannotReadFile here instead of leaving the
        // restore loop as an exception.
        readSegment(archive, entry.file.get(), true);
    } catch (const SplitReadError&) {
        setError(splitError::CannotReadFile);
    }
}

void SplitReader::finishEntry(Entry& entry)
{
    // The file is moved out first, so a second call for the same entry does nothing.
    std::unique_ptr<plain::PartFile> file = std::move(entry.file);
    if (!file)
        return;
    // After any error or stop, the partly written file is cancelled and nothing is kept.
    if (m_errorCode != 0 || !m_continue) {
        file->cancel();
        return;
    }
    RestoredFile restored{entry.name, entry.native, {}, {}};
    if (testRestored) {
        restored.damaged = testRestored(file->temporary());
        struct stat st {};
        // When the test finds damage and a file already sits at the target, the restored copy goes
        // beside it under a " (damaged)" name, leaving the old file as it was.
        if (!restored.damaged.empty() && ::stat(entry.native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (!damagedBeside(restored)) {
                file->cancel();
                cannotWrite(entry.name, "no free name beside it for the damaged archive");
                return;
            }
            file->setTarget(restored.native);
        }
    }
    // Kept with others, so that the disk is flushed once for many small files.
    m_keepingNames.insert(plain::foldCase(entry.name));
    std::string shownName = restored.keptAs.empty() ? entry.name : restored.keptAs;
    m_keeping.push_back({std::move(file), std::move(restored), std::move(shownName), entry.dateTime});
    // The batch is committed once it reaches the number of files the process may hold open.
    if (m_keeping.size() >= m_keepingLimit)
        keepRestored();
}

void SplitReader::keepRestored()
{
    std::vector<plain::PartFile*> files;
    for (const Restored& r : m_keeping)
        files.push_back(r.file.get());
    // Every waiting file is committed in one call; each is then checked on its own.
    plain::PartFile::commitAll(files);
    for (Restored& r : m_keeping) {
        if (!r.file->committed()) {
            // Only the first failure sets the error; the message names the kept-as name when there
            // is one.
            if (m_errorCode == 0)
                cannotWrite(r.shownName, r.file->error());
            continue;
        }
        // The stored DOS date becomes the file's modification time once it is in place.
        plain::setFileDosDateTime(r.restored.native, std::uint32_t(r.dateTime));
        m_restored.push_back(std::move(r.restored));
    }
    m_keeping.clear();
    // The names are cleared together with the batch, so the duplicate check in restore only sees
    // files still waiting.
    m_keepingNames.clear();
}

bool SplitReader::damagedBeside(RestoredFile& file)
{
    // The name as the restore wrote it, with " (damaged)" before its extension.
    const auto marked = [](const std::string& name, const std::string& mark) {
        // Example: "C:\d\a.zip" with " (damaged)" gives "C:\d\a (damaged).zip"; a name with no
        // dot, or a dot only in a folder or at its start, gets the mark at its end.
        const std::size_t start = name.rfind('\\') + 1;
        const std::size_t dot = name.rfind('.');
        const std::size_t at = dot != std::string::npos && dot > start ? dot : name.size();
        return name.substr(0, at) + mark + name.substr(at);
    };
    const std::string folder = file.native.substr(0, file.native.rfind('/') + 1);
    // Tries " (damaged)", then " (damaged 2)" and so on up to 999; any existing entry of that
    // name, link or folder included, moves on to the next number.
    for (int n = 1; n < 1000; ++n) {
        const std::string mark = n == 1 ? std::string(" (damaged)") : " (damaged " + std::to_string(n) + ")";
        const std::string native = folder + marked(plain::dosFileName(file.name), mark);
        struct stat st {};
        if (::lstat(native.c_str(), &st) == 0)
            continue;
        file.keptAs = marked(file.name, mark);
        file.native = native;
        return true;
    }
    return false;
}

void SplitReader::followVolumeLink(Volume& volume, const std::string& name, Entry& current)
{
    // Example: "NEXT:DISK002" read in volume 1 is accepted; "NEXT:DISK2", "NEXT:DISK0x2" or
    // "NEXT:DISK003" throws.
    const std::string digits = name.substr(kLinkPrefix.size());
    const bool isNumber = digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Volumes follow each other one by one; anything else would loop or jump over data.
    if (!isNumber || std::stoi(digits) != m_volumeNumber + 1)
        throw SplitReadError(kInvalidArchive);
    m_volumeNumber = std::stoi(digits);
    volume.close();

    // The next volume's name is the current one with "." and the three digits as its extension.
    const std::string next = plain::dosChangeExtension(volume.name, "." + digits);
    do {
        // Asks for the disk until its file is there or the handler stops the run.
        askForDisk(std::uint16_t(m_volumeNumber));
    } while (m_continue && !fileExists(next));
    if (!m_continue)
        return;
    if (!volume.open(m_paths, next))
        throw SplitReadError(kReadError);
    // The entry cut by the volume boundary continues with the new volume's segment, into the same
    // file when it is being restored.
    if (current.restoring)
        restoreInto(*volume.source, current);
    else
        readSegment(*volume.source, nullptr, false);
}

// Returns true only when the run ends with no error and no stop. A missing archive file returns
// false at once, and a header that cannot be read throws "Cannot read archive". Read errors in the
// entry loop outside a restored file's data propagate as SplitReadError, after BusyScope has kept
// the files already finished.
bool SplitReader::restore(const std::string& archive, const std::string& destDirGiven, ByteSource* stream)
{
    std::string destDir = destDirGiven;
    // restoreTargetName expects destDir to end in a backslash.
    if (!destDir.empty() && destDir.back() != '\\')
        destDir += '\\';
    m_errorCode = 0;
    m_errorDetail.clear();
    m_restored.clear();
    m_continue = true;
    // The files waiting to be kept are held open: never more than the process can open.
    m_keepingLimit = plain::PartFile::batchLimit();

    Volume volume;
    volume.name = archive;
    // A caller's stream is used as the first volume without checking for an archive file by that
    // name.
    if (stream) {
        volume.source = stream;
    } else if (!fileExists(archive)) {
        return false;
    }

    // The files restored whole are kept however the restore ends, as they would have been one
    // by one.
    struct BusyScope {
        SplitReader& reader;
        Volume& volume;
        // The destructor keeps the finished files and closes the volume on every way out,
        // exceptions included.
        explicit BusyScope(SplitReader& r, Volume& v) : reader(r), volume(v) { reader.m_busy = true; }
        ~BusyScope()
        {
            reader.keepRestored();
            volume.close();
            reader.m_busy = false;
        }
    } busy(*this, volume);
    m_volumeNumber = 1;
    try {
        if (!volume.source && !volume.open(m_paths, archive))
            throw SplitReadError(kReadError);
        ByteSource& header = *volume.source;
        // The title is read to move past it; its length is bounded by readBytes.
        readBytes(header, readInt32(header));  // the title is not used
        // The total is held in 32 bits, and the final comparison is made in 32 bits too.
        m_totalSize = std::uint32_t(readInt32(header));
        readInt32(header);  // nor the file count
    } catch (const SplitReadError&) {
        throw SplitReadError("Cannot read archive");
    }
    m_bytesProcessed = 0;

    // The header's total size is checked at the end when every entry's data were decoded.
    bool everyEntryDecoded = true;
    Folders folders(m_paths);
    Entry current;
    while (m_continue) {
        ByteSource& source = *volume.source;
        const std::int32_t nameLength = readInt32(source);
        if (nameLength == 0) {
            // A total of 0 is taken as not recorded; writers always record the sum.
            if (everyEntryDecoded && m_totalSize != 0 && std::uint32_t(m_bytesProcessed) != std::uint32_t(m_totalSize))
                setError(splitError::CannotReadArchive);  // data missing or left over: a volume of another archive, or cut short
            break;
        }
        // A negative name length is ignored, and the next int32 is read as a new name length.
        if (nameLength < 0)
            continue;
        const std::string name = readBytes(source, nameLength);
        // A link is followed before the current entry is finished, so an entry cut by a volume
        // boundary stays open.
        if (name.rfind(kLinkPrefix, 0) == 0) {
            followVolumeLink(volume, name, current);
            continue;
        }
        // Finishing the previous entry can stop the run, for example when no free name is found
        // for a damaged archive.
        finishEntry(current);
        if (!m_continue)
            break;
        const std::int32_t dateTime = readInt32(source);
        current = Entry{};
        current.dateTime = dateTime;
        // The file list is decoded but written nowhere, so its bytes still count toward the total.
        if (name == kFileListName) {
            readSegment(source, nullptr, true);
            continue;
        }

        // A name refused by restoreTargetName leaves the target empty and doRestore false, so its
        // data are skipped and the run goes on.
        const std::optional<std::string> target = restoreTargetName(storedNameText(name), destDir, fullPath);
        bool doRestore = false;
        std::string targetName;
        Folders::Target resolved;
        if (target) {
            targetName = *target;
            resolved = folders.resolve(targetName);
            const bool exists = resolved.exists;
            // The stored date and the file's date are compared as signed int32 values.
            const bool newer = exists && std::int32_t(resolved.dosDateTime) < dateTime;
            switch (mode) {
            case rmAll: doRestore = true; break;
            case rmNoOverwrite: doRestore = !exists; break;
            case rmNewer: doRestore = !exists || newer; break;
            case rmExisting: doRestore = exists; break;
            case rmExistingNewer: doRestore = newer; break;
            }
            const std::string asked = targetName;
            m_events.restoreFile(targetName, dateTime, doRestore);
            // A name changed by the handler is resolved again.
            if (doRestore && targetName != asked)
                resolved = folders.resolve(targetName);
            // A file of that name restored earlier in this run is kept first: it is what the
            // file's new copy replaces.
            if (doRestore && m_keepingNames.count(plain::foldCase(targetName))) {
                keepRestored();
                resolved = folders.resolve(targetName);
            }
            // A read-only file is not replaced unless the user says so.
            if (doRestore && resolved.exists && resolved.readOnly && !resolved.isLink)
                doRestore = m_events.replaceReadOnly(targetName);
            if (doRestore) {
                bool throughLink = false;
                std::string why;
                const bool ready = folders.prepare(targetName, destDir, resolved, throughLink, why);
                // A link at the target or on its way ends the whole run, not only this entry.
                if (throughLink || resolved.isLink) {
                    setError(splitError::ThroughLink);
                    break;
                }
                if (!ready) {
                    cannotWrite(targetName, why);
                    break;
                }
            }
        }
        current.name = targetName;
        current.native = resolved.native;
        current.restoring = doRestore;
        m_targetFile = targetName;
        if (doRestore) {
            // The PartFile is given the free space m_paths reports for that path.
            current.file = std::make_unique<plain::PartFile>(resolved.native, m_paths.simulatedFreeBytes(resolved.native));
            if (current.file->open()) {
                // Once opened, the name joins its folder's listing, so later entries of the same
                // name see it as existing.
                folders.noteRestoring(targetName, resolved.native);
            } else {
                cannotWrite(targetName, current.file->error());
                current.file.reset();
                break;
            }
            restoreInto(source, current);
        } else {
            // A skipped entry's bytes are not counted, so the header's total can no longer be
            // checked.
            everyEntryDecoded = false;
            readSegment(source, nullptr, false);
        }
    }
    // The last entry is finished, then the waiting files are kept; BusyScope's own keep on exit
    // then finds nothing left.
    finishEntry(current);
    keepRestored();
    volume.close();

    // The result is taken before the final progress call, so stopping there does not change it.
    const bool result = m_errorCode == 0 && m_continue;
    bool carryOn = m_continue;
    m_events.progress(std::string(), 100, carryOn);
    if (!carryOn)
        m_continue = false;
    return result;
}

} // namespace kvr::archive
