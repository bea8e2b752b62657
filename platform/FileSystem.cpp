/*
 * Windows-style file operations on Linux files. Each call turns its Windows-form path into a Linux
 * one through nativePath, runs POSIX calls on it, and reports failure as a bool with an optional
 * message, a Windows error code in FindResult, or a CopyStatus. Listings and file info build
 * FileEntry values: Unix modes and a leading dot become DOS attribute flags. The archive bit is a
 * size-and-write-time stamp kept in an extended attribute, or in a state file when the file system
 * refuses user attributes. Every create, remove and rename is reported through
 * noteCreated/noteRemoved, and copies pump events between chunks and honour the caller's cancel
 * callback.
 */
#include "platform/FileSystem.h"

#include "platform/AtomicWrite.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/ErrnoText.h"
#include "platform/EventPump.h"
#include "platform/MediumFile.h"
#include "platform/NameBytes.h"
#include "platform/XdgFolders.h"
#include "platform/plain/DosTime.h"
#include "platform/plain/PartFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

// Always returns false, so callers can write return fail(...). error may be null.
bool fail(QString* error, const QString& what)
{
    if (error)
        *error = what;
    return false;
}

bool failErrno(QString* error, const QString& what, const QString& path)
{
    // Reads errno, so it must follow the failing call with nothing in between. It gives "<what>
    // <path>: <system text>", with the caller's Windows-form path.
    return fail(error, QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

QByteArray enc(const QString& native) { return nameBytes(native); }

// stat follows links, so a link is judged by its target.
bool statNative(const QString& native, struct stat& st) { return ::stat(enc(native).constData(), &st) == 0; }

// In UTC: a local QDateTime made for every file listed would reread the zone file each time.
QDateTime mtimeOf(const struct stat& st)
{
    // Sub-millisecond parts of the write time are dropped.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

// --- archive bit -------------------------------------------------------------------------------

constexpr const char* kArchivedAttr = "user.kvr.archived";

// The stamp has the form "size:seconds.nanoseconds": 1200 bytes written at second 100 plus 5 ns
// give "1200:100.5". Any write that changes the size or write time makes a stored stamp differ, so
// the file reads as changed.
QByteArray archiveStamp(const struct stat& st)
{
    return QByteArray::number(static_cast<qlonglong>(st.st_size)) + ':'
           + QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.'
           + QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}

QString fallbackStoreFile() { return xdgStateHome() + QStringLiteral("/kelvaris/archive-bits"); }

// Fallback for file systems without user extended attributes: "<stamp>\t<path>" lines.
QHash<QString, QByteArray> readFallbackStore()
{
    QHash<QString, QByteArray> map;
    QFile f(fallbackStoreFile());
    if (!f.open(QIODevice::ReadOnly))
        return map;
    // The stamp is what precedes the first tab, and the path what follows it. Lines without a tab,
    // or starting with one, are skipped. A path listed twice keeps its last stamp.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            map.insert(QFile::decodeName(line.mid(tab + 1)), line.left(tab));
    }
    return map;
}

// The whole store is rewritten atomically on every change, in hash order. If mkpath fails, the
// failure shows up as a write error.
bool writeFallbackStore(const QHash<QString, QByteArray>& map, QString* error)
{
    QDir().mkpath(QFileInfo(fallbackStoreFile()).path());
    QByteArray content;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        content += it.value() + '\t' + QFile::encodeName(it.key()) + '\n';
    QString why;
    return writeFileAtomically(fallbackStoreFile(), content, &why)
        || fail(error, QStringLiteral("Cannot write %1: %2").arg(fallbackStoreFile(), why));
}

// Both errors send the bit to the fallback store instead of failing.
bool xattrUnsupported(int err) { return err == ENOTSUP || err == EPERM; }

bool archiveBitNative(const QString& native, const struct stat& st)
{
    // Folders never carry the bit.
    if (S_ISDIR(st.st_mode))
        return false;
    char buf[128];
    const ssize_t n = ::getxattr(enc(native).constData(), kArchivedAttr, buf, sizeof buf);
    // The bit is set when the stored stamp differs from the file's current one.
    if (n >= 0)
        return QByteArray(buf, n) != archiveStamp(st);
    if (xattrUnsupported(errno))
        return readFallbackStore().value(native) != archiveStamp(st);
    // No attribute at all (never cleared), or any other failure, also reads as set.
    return true;
}

quint32 attributesOf(const QString& name, const QString& native, const struct stat& st)
{
    quint32 a = 0;
    if (S_ISDIR(st.st_mode))
        a |= attr::Directory;
    // Hidden comes from the listed name, not from the Linux path.
    if (name.startsWith(u'.'))
        a |= attr::Hidden;
    // Only the owner's write bit decides ReadOnly.
    if (!(st.st_mode & S_IWUSR))
        a |= attr::ReadOnly;
    if (!S_ISDIR(st.st_mode) && archiveBitNative(native, st))
        a |= attr::Archive;
    return a;
}

// mkdir -p, noting each folder it makes.
bool makeFolders(const QString& native)
{
    struct stat st {};
    // Recursion stops at the first existing ancestor; an existing non-folder at any level makes
    // the whole call fail.
    if (statNative(native, st))
        return S_ISDIR(st.st_mode);
    const QString parent = QFileInfo(native).path();
    if (parent != native && !makeFolders(parent))
        return false;
    if (::mkdir(enc(native).constData(), 0777) != 0)
        return errno == EEXIST && statNative(native, st) && S_ISDIR(st.st_mode);
    noteCreated(native);
    return true;
}

FileEntry entryOf(const QString& name, const QString& native, const struct stat& st)
{
    FileEntry e;
    e.name = name;
    e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<qint64>(st.st_size);
    e.attributes = attributesOf(name, native, st);
    e.lastWrite = mtimeOf(st);
    e.dosDateTime = dosDateTimeOf(st.st_mtim.tv_sec);
    return e;
}

} // namespace

// Retries after signal interruptions and returns fewer than length bytes only at end of file. A
// read error returns -1 even after some bytes have arrived.
qint64 readFully(int fd, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::read(fd, data + done, size_t(length - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

quint32 dosDateTimeOf(qint64 secondsSinceEpoch) { return plain::dosDateTimeOf(secondsSinceEpoch); }

quint32 toDosDateTime(const QDateTime& time)
{
    if (!time.isValid())
        return dosDateTimeOf(0);  // before 1980: the earliest DOS date
    return dosDateTimeOf(time.toSecsSinceEpoch());
}

QDateTime fromDosDateTime(quint32 dos)
{
    // The high 16 bits hold the date: years since 1980 in bits 9–15, month in 5–8, day in 0–4. The
    // low 16 bits hold the time: hours in 11–15, minutes in 5–10, and two-second units in 0–4, so
    // a field of 17 means 34 seconds.
    const quint32 date = dos >> 16;
    const quint32 tm = dos & 0xFFFF;
    const QDate d(1980 + static_cast<int>(date >> 9), static_cast<int>((date >> 5) & 0x0F), static_cast<int>(date & 0x1F));
    const QTime t(static_cast<int>(tm >> 11), static_cast<int>((tm >> 5) & 0x3F), static_cast<int>((tm & 0x1F) * 2));
    // Month or day 0, hours above 23 and second fields of 30 or 31 give a null QDateTime. Valid
    // values are read as local time.
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

FindResult findFiles(const QString& dosPattern)
{
    FindResult r;
    const QString pattern = toBackslashes(dosPattern);
    const QChar letter = driveLetterOf(pattern);
    // Drive checks come first: an unknown letter gives PathNotFound, no medium NotReady, an
    // unformatted medium AccessDenied. A pattern without a letter skips them.
    if (!letter.isNull()) {
        const DriveTable& table = drives();
        if (!table.find(letter)) {
            r.error = winerr::PathNotFound;
            return r;
        }
        switch (table.mediumState(letter)) {
        case MediumState::NoDisk:
            r.error = winerr::NotReady;
            return r;
        case MediumState::Unformatted:
            r.error = winerr::AccessDenied;
            return r;
        case MediumState::Ready:
            break;
        }
    }
    QString folder = dosParent(pattern);
    QString mask = dosFileName(pattern);
    // For "C:*.txt" the parent is empty, so the folder becomes "C:". A pattern ending in a
    // backslash has an empty mask and lists with "*.*".
    if (folder.isEmpty() && !letter.isNull())
        folder = pattern.left(2);
    if (mask.isEmpty())
        mask = QStringLiteral("*.*");
    // A bare "C:" gets its backslash so that it names the drive root.
    const QString nativeFolder = nativePath(folder.size() == 2 && !letter.isNull() ? folder + u'\\' : folder);
    struct stat st {};
    if (nativeFolder.isEmpty() || !statNative(nativeFolder, st) || !S_ISDIR(st.st_mode)) {
        r.error = winerr::PathNotFound;
        return r;
    }
    QDir dir(nativeFolder);
    // Hidden entries are included, "." and ".." are not, and names are sorted case-insensitively.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name | QDir::IgnoreCase);
    // An empty listing of an unreadable folder is AccessDenied; a readable empty folder ends as
    // FileNotFound below.
    if (names.isEmpty() && ::access(enc(nativeFolder).constData(), R_OK | X_OK) != 0) {
        r.error = winerr::AccessDenied;
        return r;
    }
    for (const QString& name : names) {
        if (!dosNameMatches(mask, name))
            continue;
        const QString native = dir.filePath(name);
        struct stat est {};
        // A link is described by its target. Entries that vanish between the listing and the lstat
        // are skipped.
        if (::lstat(enc(native).constData(), &est) != 0)
            continue;
        if (S_ISLNK(est.st_mode) && !statNative(native, est))
            continue;  // a dangling link is nothing the listing can offer
        r.entries.append(entryOf(name, native, est));
    }
    // No match gives FileNotFound even when the folder holds other files.
    if (r.entries.isEmpty())
        r.error = winerr::FileNotFound;
    return r;
}

std::optional<FileEntry> fileInfo(const QString& path)
{
    const QString native = nativePath(path);
    struct stat st {};
    if (native.isEmpty() || !statNative(native, st))
        return std::nullopt;
    // The name is the one on disk, which may differ in case from the one asked for.
    return entryOf(QFileInfo(native).fileName(), native, st);
}

bool fileExists(const QString& path)
{
    struct stat st {};
    const QString native = nativePath(path);
    return !native.isEmpty() && statNative(native, st) && !S_ISDIR(st.st_mode);
}

bool directoryExists(const QString& path)
{
    struct stat st {};
    const QString native = nativePath(path);
    return !native.isEmpty() && statNative(native, st) && S_ISDIR(st.st_mode);
}

qint64 fileSize(const QString& path)
{
    const auto info = fileInfo(path);
    // Returns -1 for a folder as well as for a missing path.
    return info && !(info->attributes & attr::Directory) ? info->size : -1;
}

quint32 fileAttributes(const QString& path)
{
    const auto info = fileInfo(path);
    return info ? info->attributes : attr::Invalid;
}

bool setReadOnly(const QString& path, bool readOnly, QString* error)
{
    const QString native = nativePath(path);
    struct stat st {};
    if (native.isEmpty() || !statNative(native, st))
        return fail(error, QStringLiteral("Not found: %1").arg(path));
    // Setting clears all three write bits; clearing restores only the owner's. For example 0664
    // becomes 0444, then 0644. Special bits are kept by the 07777 mask.
    const mode_t mode = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
    if (::chmod(enc(native).constData(), mode & 07777) != 0)
        return failErrno(error, QStringLiteral("Cannot change"), path);
    return true;
}

bool archiveBit(const QString& path)
{
    const QString native = nativePath(path);
    struct stat st {};
    if (native.isEmpty() || !statNative(native, st))
        return false;
    return archiveBitNative(native, st);
}

bool setArchiveBit(const QString& path, bool set, QString* error)
{
    const QString native = nativePath(path);
    struct stat st {};
    if (native.isEmpty() || !statNative(native, st) || S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("Not a file: %1").arg(path));
    const QByteArray n = enc(native);
    // Setting the bit removes the stamp, so archiveBitNative then sees a change. A file without a
    // stamp already counts as done.
    if (set) {
        if (::removexattr(n.constData(), kArchivedAttr) == 0 || errno == ENODATA)
            return true;
        if (!xattrUnsupported(errno))
            return failErrno(error, QStringLiteral("Cannot mark"), path);
        auto map = readFallbackStore();
        map.remove(native);
        return writeFallbackStore(map, error);
    }
    // Clearing stores the current stamp; any later write to the file sets the bit again.
    const QByteArray stamp = archiveStamp(st);
    if (::setxattr(n.constData(), kArchivedAttr, stamp.constData(), static_cast<size_t>(stamp.size()), 0) == 0)
        return true;
    if (errno == EACCES && !(st.st_mode & S_IWUSR)) {
        // A read-only file still gets its bit cleared, as on Windows.
        ::chmod(n.constData(), (st.st_mode | S_IWUSR) & 07777);
        const bool ok = ::setxattr(n.constData(), kArchivedAttr, stamp.constData(), static_cast<size_t>(stamp.size()), 0) == 0;
        ::chmod(n.constData(), st.st_mode & 07777);
        if (ok)
            return true;
    }
    if (!xattrUnsupported(errno))
        return failErrno(error, QStringLiteral("Cannot mark"), path);
    // Without attribute support, the stamp goes into the state file under the Linux path.
    auto map = readFallbackStore();
    map.insert(native, stamp);
    return writeFallbackStore(map, error);
}

std::optional<quint32> fileDosDateTime(const QString& path)
{
    const auto info = fileInfo(path);
    if (!info)
        return std::nullopt;
    return info->dosDateTime;
}

bool setFileDosDateTime(const QString& path, quint32 dosDateTime, QString* error)
{
    const QString native = nativePath(path);
    // The value is rejected before any path work when plain cannot turn it into seconds.
    if (native.isEmpty() || !plain::secondsOfDosDateTime(dosDateTime))
        return fail(error, QStringLiteral("Invalid date or path: %1").arg(path));
    if (!plain::setFileDosDateTime(enc(native).toStdString(), dosDateTime))
        return failErrno(error, QStringLiteral("Cannot date"), path);
    return true;
}

bool createDirectory(const QString& path, QString* error)
{
    const QString native = nativePath(path);
    if (native.isEmpty())
        return fail(error, QStringLiteral("Unknown drive: %1").arg(path));
    // Not recursive: a missing parent fails here, whereas forceDirectories makes parents.
    if (::mkdir(enc(native).constData(), 0777) != 0)
        return failErrno(error, QStringLiteral("Cannot create"), path);
    noteCreated(native);
    return true;
}

bool forceDirectories(const QString& path, QString* error)
{
    const QString native = nativePath(path);
    if (native.isEmpty())
        return fail(error, QStringLiteral("Unknown drive: %1").arg(path));
    if (!makeFolders(native))
        return fail(error, QStringLiteral("Cannot create %1").arg(path));
    return true;
}

bool removeFile(const QString& path, QString* error)
{
    const QString native = nativePath(path);
    struct stat st {};
    // lstat, so a link itself is deleted rather than its target. A link is deleted whatever its
    // mode; a file without the owner's write bit is refused.
    if (native.isEmpty() || ::lstat(enc(native).constData(), &st) != 0)
        return fail(error, QStringLiteral("Not found: %1").arg(path));
    if (S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("Is a folder: %1").arg(path));
    if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
        return fail(error, QStringLiteral("Read-only: %1").arg(path));
    if (::unlink(enc(native).constData()) != 0)
        return failErrno(error, QStringLiteral("Cannot delete"), path);
    noteRemoved(native);
    return true;
}

bool removeDirectory(const QString& path, QString* error)
{
    const QString native = nativePath(path);
    // Drive roots are always refused. rmdir removes only empty folders.
    if (native.isEmpty() || isDriveRoot(path))
        return fail(error, QStringLiteral("Cannot remove %1").arg(path));
    if (::rmdir(enc(native).constData()) != 0)
        return failErrno(error, QStringLiteral("Cannot remove"), path);
    noteRemoved(native);
    return true;
}

bool renameFile(const QString& from, const QString& to, QString* error)
{
    const QString a = nativePath(from);
    const QString b = nativePath(to);
    struct stat st {};
    if (a.isEmpty() || b.isEmpty() || !statNative(a, st))
        return fail(error, QStringLiteral("Not found: %1").arg(from));
    // Renaming to the same name in another case is allowed, as on Windows.
    if (statNative(b, st) && QFileInfo(a).canonicalFilePath() != QFileInfo(b).canonicalFilePath())
        return fail(error, QStringLiteral("Already exists: %1").arg(to));
    if (::rename(enc(a).constData(), enc(b).constData()) != 0)
        return failErrno(error, QStringLiteral("Cannot rename"), from);
    noteRemoved(a);
    noteCreated(b);
    return true;
}

namespace {

CopyResult copyFailed(CopyStatus status, const QString& error) { return {status, error}; }

// The callback is optional; without one the copy never stops early.
bool stopped(const CopyOptions& options) { return options.cancelled && options.cancelled(); }

// Whole chunks in the kernel, without passing the bytes through this process; false when the
// file systems cannot, and the bytes go the ordinary way from where this stopped. A chunk is
// small enough for the event pump between two to keep a window answering.
bool kernelCopy(QFile& in, MediumFile& out, qint64 total, qint64& copied, const CopyOptions& options)
{
    while (copied < total && !stopped(options)) {
        // Chunks are at most 16 MiB.
        const qint64 n = out.copyFrom(in.handle(), std::min<qint64>(total - copied, 16 << 20));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        copied += n;
        if (options.progress)
            options.progress(copied, total);
        pumpEvents();
    }
    // Both files are positioned at copied so that the buffered loop resumes there. If everything
    // was copied, its first read returns 0; if the copy was cancelled, it sees stopped() and
    // reports Cancelled.
    return in.seek(copied) && out.seek(copied);
}

// Whether the open target holds the same bytes as the open source, read chunk by chunk with the
// event pump between two; nullopt when the copy was stopped meanwhile.
std::optional<bool> sameBytes(QFile& in, QFile& target, const CopyOptions& options)
{
    // Both files are read in 1 MiB chunks. Unequal counts or a read error give false; both
    // returning 0 together means equal. The caller has already checked that the sizes match.
    QByteArray a(1 << 20, Qt::Uninitialized);
    QByteArray b(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stopped(options))
            return std::nullopt;
        const qint64 n = in.read(a.data(), a.size());
        const qint64 m = target.read(b.data(), b.size());
        if (n != m || n < 0 || std::memcmp(a.constData(), b.constData(), size_t(n)) != 0)
            return false;
        if (n == 0)
            return true;
        pumpEvents();
    }
}

// Gives the copy the source's write time and permissions.
CopyResult keepAttributes(const QString& target, const struct stat& source, const QString& to)
{
    ::chmod(enc(target).constData(), source.st_mode & 07777);
    // The source's access and write times are both applied. The chmod result is ignored; only a
    // failed dating is reported.
    struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (::utimensat(AT_FDCWD, enc(target).constData(), times, 0) != 0)
        return copyFailed(CopyStatus::DateNotSet, QStringLiteral("Cannot date %1").arg(to));
    return {};
}

} // namespace

CopyResult copyFile(const QString& from, const QString& to, const CopyOptions& options)
{
    const QString a = nativePath(from);
    // targetAsNamed keeps the case of the target's name as written, instead of matching an
    // existing file in another case.
    const QString b = options.targetAsNamed ? nativePathAsNamed(to) : nativePath(to);
    struct stat st {};
    if (a.isEmpty() || !statNative(a, st) || S_ISDIR(st.st_mode))
        return copyFailed(CopyStatus::SourceMissing, QStringLiteral("Not found: %1").arg(from));
    if (b.isEmpty())
        return copyFailed(CopyStatus::TargetNotCreated, QStringLiteral("Unknown drive: %1").arg(to));
    struct stat tst {};
    if (statNative(b, tst)) {
        // An existing target is refused when failIfExists is set, and also when it lacks the
        // owner's write bit. When there is no target, tst stays zeroed, so the identical-target
        // check below is skipped.
        if (options.failIfExists)
            return copyFailed(CopyStatus::TargetExists, QStringLiteral("Already exists: %1").arg(to));
        if (!(tst.st_mode & S_IWUSR))
            return copyFailed(CopyStatus::TargetNotCreated, QStringLiteral("Read-only: %1").arg(to));
    }
    QFile in(a);
    if (!in.open(QIODevice::ReadOnly))
        return copyFailed(CopyStatus::SourceMissing, QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()));
    // A same-size regular target is compared byte by byte. If identical, nothing is written, and
    // only the attributes are applied when asked. If it differs, the source is rewound. A target
    // that will not open is simply overwritten.
    if (options.keepIdenticalTarget && S_ISREG(tst.st_mode) && tst.st_size == st.st_size) {
        QFile held(b);
        if (held.open(QIODevice::ReadOnly)) {
            const std::optional<bool> same = sameBytes(in, held, options);
            if (!same)
                return copyFailed(CopyStatus::Cancelled, QStringLiteral("The copy of %1 was stopped").arg(from));
            if (*same)
                return options.keepAttributes ? keepAttributes(b, st, to) : CopyResult{};
            if (!in.seek(0))
                return copyFailed(CopyStatus::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()));
        }
    }
    if (options.createFolders)
        makeFolders(QFileInfo(b).path());
    const qint64 total = static_cast<qint64>(st.st_size);
    // The rename fast path is taken only for a move that keeps attributes, onto a drive without
    // simulated capacity. On success the source is gone and progress is reported once, at total.
    if (options.moveSource && options.keepAttributes && drives().simulatedFreeBytes(b) < 0) {
        if (stopped(options))
            return copyFailed(CopyStatus::Cancelled, QStringLiteral("The copy of %1 was stopped").arg(from));
        plain::PartFile::Step step = plain::PartFile::Step::None;
        const int error = plain::moveIntoPlace(enc(a).toStdString(), enc(b).toStdString(), &step);
        // A failure only at the folder sync still means the file was moved, so both notes are
        // made.
        if (error == 0 || step == plain::PartFile::Step::SyncFolder) {
            noteRemoved(a);
            noteCreated(b);
        }
        if (error == 0) {
            if (options.progress)
                options.progress(total, total);
            return {};
        }
        if (step == plain::PartFile::Step::Create)
            return copyFailed(CopyStatus::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(from, errnoText(error)));
        // EXDEV falls through to copying the bytes. Any other error after the create step is a
        // write failure.
        if (error != EXDEV)
            return copyFailed(CopyStatus::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(to, errnoText(error)));
        // Another file system after all (a mount below the folder): the bytes are copied.
    }
    MediumFile out(b);
    if (!out.open(QIODevice::WriteOnly))
        return copyFailed(CopyStatus::TargetNotCreated, QStringLiteral("Cannot create %1: %2").arg(to, out.errorString()));

    qint64 copied = 0;
    const auto cancelled = [&] { return copyFailed(CopyStatus::Cancelled, QStringLiteral("The copy of %1 was stopped").arg(from)); };
    // A simulated medium counts every byte written, so its copies go the ordinary way.
    if (out.room() < 0 && !kernelCopy(in, out, total, copied, options))
        return copyFailed(CopyStatus::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (stopped(options))
            return cancelled();
        // The buffered loop uses a 1 MiB buffer.
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            return copyFailed(CopyStatus::ReadFailed, QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()));
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return copyFailed(CopyStatus::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
        copied += n;
        if (options.progress)
            options.progress(copied, total);
        pumpEvents();
    }
    // Compared with the source's size as it is now, so a source that grew or shrank during the
    // copy is reported.
    if (copied != QFileInfo(a).size())
        return copyFailed(CopyStatus::SizeDiffers, QStringLiteral("%1 changed while it was copied").arg(from));
    if (!out.commit())
        return copyFailed(CopyStatus::WriteFailed, QStringLiteral("Cannot write %1: %2").arg(to, out.errorString()));
    // Checked after commit, on the file actually in place.
    if (QFileInfo(b).size() != copied)
        return copyFailed(CopyStatus::SizeDiffers, QStringLiteral("%1 is not whole").arg(to));
    return options.keepAttributes ? keepAttributes(b, st, to) : CopyResult{};
}

bool moveToTrash(const QString& path, QString* error)
{
    const QString native = nativePath(path);
    if (native.isEmpty() || !QFileInfo::exists(native))
        return fail(error, QStringLiteral("Not found: %1").arg(path));
    // Uses the desktop trash through Qt; the removal is noted only on success.
    if (!QFile::moveToTrash(native))
        return fail(error, QStringLiteral("Cannot move %1 to the trash").arg(path));
    noteRemoved(native);
    return true;
}

QString tempFolder()
{
    QString t = dosPath(QDir::tempPath());
    // Ends in a backslash, so callers can append a name directly.
    if (!t.endsWith(u'\\'))
        t += u'\\';
    return t;
}

QString uniqueTempName(const QString& folder, const QString& prefix, QString* error)
{
    const QString nativeFolder = nativePath(folder);
    // The counter is seeded from the process id and shared by all calls in the process.
    static quint32 counter = static_cast<quint32>(::getpid());
    for (int attempt = 0; attempt < 65536; ++attempt) {
        // The name is the prefix, then the counter's low 16 bits as upper-case hex without
        // padding, then ".tmp". With the prefix "kv", 0x1A2F gives "kv1A2F.tmp" and 0x00FF gives
        // "kvFF.tmp".
        const QString name = prefix + QString::number((++counter) & 0xFFFF, 16).toUpper() + QStringLiteral(".tmp");
        // O_EXCL makes creation fail if the name exists, so two callers cannot both get it. The
        // empty file stays in place to hold the name.
        const int fd = ::open(enc(nativeFolder + u'/' + name).constData(), O_CREAT | O_EXCL | O_WRONLY, 0666);
        if (fd >= 0) {
            ::close(fd);
            noteCreated(nativeFolder + u'/' + name);
            return dosJoin(folder, name);
        }
        // Any error other than an existing name ends the search at once; 65536 tries cover every
        // 16-bit value.
        if (errno != EEXIST)
            break;
    }
    fail(error, QStringLiteral("No temporary name left in %1").arg(folder));
    return {};
}

} // namespace kvr::platform
