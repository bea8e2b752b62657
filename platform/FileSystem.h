#pragma once
// Files and folders by their Windows-form paths, resolved through the drive table.
//
// Errors: the calls that change something return bool and, when `error` is given, fill it with
// a message naming the path and the reason ("Cannot delete C:\x.txt: Permission denied"). The
// copy returns a CopyResult instead: its status tells apart the failures the copy codes of the
// callers distinguish, its error is the message.
//
// Attributes map to Linux as follows:
//   Directory  - a folder;  Hidden - the name begins with '.';  ReadOnly - no write permission
//   for the owner;  System - never set;
//   Archive    - "changed since last backed up". Clearing the bit records the file's size and
//   write time in the extended attribute user.kvr.archived; the bit reads as set again as soon
//   as either differs (or the record is missing). Where the file system has no user extended
//   attributes the records live in $XDG_STATE_HOME/kelvaris/archive-bits.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kvr::platform {

namespace attr {
constexpr quint32 ReadOnly = 0x01;
constexpr quint32 Hidden = 0x02;
constexpr quint32 System = 0x04;
constexpr quint32 VolumeId = 0x08;
constexpr quint32 Directory = 0x10;
constexpr quint32 Archive = 0x20;
constexpr quint32 Invalid = 0xFFFFFFFFu;
} // namespace attr

// Windows error codes the listing reports; CheckForDisk and friends map them.
namespace winerr {
constexpr int None = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int NotReady = 21;
constexpr int NoMoreFiles = 18;
} // namespace winerr

struct FileEntry {
    QString name;           // as the listing reports it
    qint64 size = 0;
    quint32 attributes = 0;
    quint32 dosDateTime = 0;  // last write, local time
    QDateTime lastWrite;
};

struct FindResult {
    int error = winerr::None;  // FileNotFound when the folder exists but nothing matches
    QList<FileEntry> entries;  // never "." or ".."; sorted by name, case-insensitively
};

// Lists the entries of a folder that match the DOS mask of the pattern ("C:\Data\*.txt").
// Every attribute is included. A pattern without a mask ("C:\Data\x.txt") finds that one entry.
FindResult findFiles(const QString& dosPattern);

std::optional<FileEntry> fileInfo(const QString& path);
bool fileExists(const QString& path);       // a file (not a folder)
bool directoryExists(const QString& path);  // a folder
qint64 fileSize(const QString& path);       // -1 when missing
quint32 fileAttributes(const QString& path);  // attr::Invalid when missing

bool setReadOnly(const QString& path, bool readOnly, QString* error = nullptr);
bool archiveBit(const QString& path);
bool setArchiveBit(const QString& path, bool set, QString* error = nullptr);

std::optional<quint32> fileDosDateTime(const QString& path);
bool setFileDosDateTime(const QString& path, quint32 dosDateTime, QString* error = nullptr);

// DOS date-time: high 16 bits the date (years since 1980, month, day), low 16 bits the time
// (hours, minutes, seconds / 2), local time.
quint32 toDosDateTime(const QDateTime& time);
quint32 dosDateTimeOf(qint64 secondsSinceEpoch);
QDateTime fromDosDateTime(quint32 dosDateTime);

bool createDirectory(const QString& path, QString* error = nullptr);
bool forceDirectories(const QString& path, QString* error = nullptr);  // creates every missing parent too
bool removeFile(const QString& path, QString* error = nullptr);  // read-only files are not removed, as on Windows
bool removeDirectory(const QString& path, QString* error = nullptr);  // only an empty folder
bool renameFile(const QString& from, const QString& to, QString* error = nullptr);  // fails when the target exists
// The system's one file copy. It streams (the file is never whole in memory) through a
// MediumFile, which keeps it the one way a file is kept (plain/PartFile.h: every step checked
// and flushed, renamed over the target once whole), within a simulated medium's capacity. An
// existing read-only target is not replaced, as on Windows.
enum class CopyStatus {
    Copied,
    SourceMissing,     // missing, a folder, or not opened
    TargetExists,      // with failIfExists
    TargetNotCreated,  // unknown drive, missing folder, read-only target, no temporary file
    ReadFailed,
    WriteFailed,       // a full medium included
    SizeDiffers,       // the copy does not hold what the source held
    DateNotSet,        // the copy is kept
    Cancelled,         // stopped on request; the target is left as it was
};
struct CopyResult {
    CopyStatus status = CopyStatus::Copied;
    QString error;  // what went wrong, for messages
    bool ok() const { return status == CopyStatus::Copied; }
};
struct CopyOptions {
    bool failIfExists = false;
    bool createFolders = false;  // create the target's missing folders
    bool keepAttributes = true;  // the source's write time and permissions
    // Called after every chunk with the bytes copied so far and the source's size.
    std::function<void(qint64 copied, qint64 total)> progress;
    // Asked after every chunk: true stops the copy.
    std::function<bool()> cancelled;
    // A target that already holds exactly the source's bytes is read, not written again (an
    // update that changed nothing copies the same archive every run); it then takes the date and
    // permissions a copy would have.
    bool keepIdenticalTarget = false;
    // The target is written under exactly its name (nativePathAsNamed), its folders found
    // whatever their case: a file whose name differs only in case is another file.
    bool targetAsNamed = false;
    // The source is not needed after the copy (it would be removed anyway): on the target's file
    // system, and not onto a simulated medium, it is moved into place instead of written again,
    // with the same steps of keeping it (plain::moveIntoPlace) and its write time and
    // permissions, which are the source's. Progress is told once, whole.
    bool moveSource = false;
};
CopyResult copyFile(const QString& from, const QString& to, const CopyOptions& options = {});
bool moveToTrash(const QString& path, QString* error = nullptr);  // the freedesktop trash

// The temporary folder in Windows form, with a trailing backslash.
QString tempFolder();
// A new, unused file name in the folder ("<prefix>XXXX.tmp"); the file is created empty.
QString uniqueTempName(const QString& folder, const QString& prefix, QString* error = nullptr);

// Reads `length` bytes from an open descriptor, fewer only at the end of the file (interrupted
// reads are resumed); -1 on a read error. For the hot paths that read many small files, where a
// QFile would double the system calls.
qint64 readFully(int fd, char* data, qint64 length);

} // namespace kvr::platform
