#pragma once
// TBackupFile: writes and reads split archives - files cut into independent zlib blocks of at most
// 16384 bytes, spread over numbered volumes (name.001, name.002, ...) of a bounded size. Reading
// is the plain reader of archive/reader/SplitReader.h, which `setup` runs without Qt; this class
// gives it the component's properties and events.
//
// The component has no widgets. It reports through its events, keeps its owner's window alive
// through the platform's event pump (after every block), and asks its two questions (the disk
// prompt and the error box, used only when OnNeedDisk or OnError is not bound) through the
// question interface its owner gives it.

#include "archive/reader/SplitReader.h"
#include "platform/Questions.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

class QIODevice;

namespace kvr::archive {

class BlockPipeline;

enum TBackupMode : quint8 { bmAll, bmIncremental };
enum TCompressionLevel : quint8 { clFastest, clNone, clDefault, clMax };

using TPercentage = int;  // 0 to 100

class TBackupFile;

using TProgressEvent =
    std::function<void(TBackupFile* Sender, const QString& Filename, TPercentage Percent, bool& Continue)>;
using TNeedDiskEvent = std::function<void(TBackupFile* Sender, quint16 DiskID, bool& Continue)>;
using TRestoreFileEvent = std::function<void(TBackupFile* Sender, QString& Filename, qint32 FA, bool& DoRestore)>;
using TBackupErrorEvent = std::function<void(TBackupFile* Sender, int Error, const QString& ErrString)>;

// Thrown out of Backup and Restore where the run cannot go on and no error code applies:
// "Cannot read archive", "Invalid archive type", "Stream read error", a source that cannot be opened.
class EBackupFile : public std::runtime_error {
public:
    explicit EBackupFile(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

class TBackupFile {
public:
    // Published properties.
    QString Version() const { return QStringLiteral("3.00"); }
    void setVersion(const QString&) {}
    QString BackupTitle() const { return m_backupTitle; }
    void setBackupTitle(const QString& title) { m_backupTitle = title; }
    TBackupMode BackupMode() const { return m_backupMode; }
    void setBackupMode(TBackupMode mode);
    TCompressionLevel CompressionLevel() const { return m_compressionLevel; }
    void setCompressionLevel(TCompressionLevel level) { m_compressionLevel = level; }
    TRestoreMode RestoreMode() const { return m_restoreMode; }
    void setRestoreMode(TRestoreMode mode) { m_restoreMode = mode; }
    qint64 MaxSize() const { return m_maxSize; }
    void setMaxSize(qint64 size) { m_maxSize = size; }
    bool SetArchiveFlag() const { return m_setArchiveFlag; }
    void setSetArchiveFlag(bool set) { m_setArchiveFlag = set; }
    bool RestoreFullPath() const { return m_restoreFullPath; }
    void setRestoreFullPath(bool full) { m_restoreFullPath = full; }
    bool SaveFileID() const { return m_saveFileID; }
    void setSaveFileID(bool save) { m_saveFileID = save; }

    TProgressEvent OnProgress;
    TNeedDiskEvent OnNeedDisk;
    TRestoreFileEvent OnRestoreFile;
    TBackupErrorEvent OnError;

    // Where the disk prompt (information, OK and Cancel), the question before a read-only file is
    // replaced (warning, Yes and No) and the error box (error, OK) are asked; nullptr:
    // platform::defaultQuestions().
    platform::Questions* questions = nullptr;

    // The caller's streams for the archive name ":STREAM"; not owned.
    QIODevice* RestoreStream = nullptr;
    QIODevice* BackupStream = nullptr;

    // Threads that compress blocks ahead of the writer; 0 takes one per core. The archive is the
    // same byte for byte whatever the number.
    int CompressionThreads = 0;

    // File specs ("C:\Data\*.txt", optionally followed by " /s"); true when the end marker was written.
    // A run that would write one of its volumes over one of the files it reads writes nothing.
    bool Backup(const QStringList& FileList, const QString& ArchiveName);
    // DestDir empty: every entry goes back to its stored path.
    bool Restore(const QString& ArchiveName, const QString& DestDir);
    // The first volume a backup to ArchiveName could write (the name itself, then the name with
    // .002 to .999) that is one of the files (Linux paths) - the same device and inode, whatever
    // the name or link it is reached by -, with the index of that file; nullopt when none is.
    struct VolumeClash {
        QString volume;
        qsizetype file = -1;
    };
    static std::optional<VolumeClash> VolumeOverFile(const QString& ArchiveName, const QStringList& natives);
    bool Busy() const;
    void Stop();

    int ErrorCode() const { return m_errorCode; }
    static QString ErrorText(int code);
    // The text of the last error with its cause where one is known ("Cannot write to archive
    // A:\x.002: No space left on device"); empty without an error.
    QString ErrorMessage() const;
    // The files the last restore wrote whole, as it named them.
    QStringList RestoredFiles() const { return m_restoredFiles; }
    // When set, tests each restored file before it takes its name (SplitReader::testRestored): a
    // damaged one is kept, beside a file of its name when there is one, and said in DamagedZips().
    RestoredFileTest TestRestored;
    // What the last restore says of each zip archive it found damaged (empty when none was).
    QStringList DamagedZips() const { return m_damagedZips; }

private:
    class Volume;
    class ReaderEvents;

    // Adds the files a spec finds to list, and each one's Linux path to natives.
    void AddFileSpec(const QString& spec, QStringList& list, QStringList& natives, QSet<QString>& listed,
                     const QString& archiveNative);
    bool WriteSegment(Volume& volume, qint64& remaining, const QString& fileName, BlockPipeline& blocks);
    bool RollOver(Volume& volume);
    void ReportError(const QString& message);
    void SetError(int code, const QString& detail = {});
    // Error 4 with the volume and the cause of its failure.
    void CannotWrite(const Volume& volume);
    bool AskForDisk(quint16 disk);
    void Progress(const QString& fileName, TPercentage percent);
    TPercentage Percentage() const;

    QString m_backupTitle;
    TBackupMode m_backupMode = bmAll;
    TCompressionLevel m_compressionLevel = clFastest;
    TRestoreMode m_restoreMode = rmAll;
    qint64 m_maxSize = 0;
    bool m_setArchiveFlag = false;
    bool m_restoreFullPath = false;
    bool m_saveFileID = false;

    qint64 m_totalSize = 0;
    qint64 m_bytesProcessed = 0;
    bool m_busy = false;
    std::atomic<bool> m_continue{false};
    int m_errorCode = 0;
    QString m_errorDetail;
    int m_volumeNumber = 1;
    SplitReader* m_reader = nullptr;  // while a restore runs
    QStringList m_restoredFiles;
    QStringList m_damagedZips;
};

} // namespace kvr::archive
