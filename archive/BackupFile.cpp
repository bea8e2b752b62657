/*
 * Writes file specs into a split archive and restores one through SplitReader. Backup expands the
 * specs with AddFileSpec into DOS names and Linux paths, refuses a volume that is one of the
 * sources, sizes each file and can put a file-ID list first. It then writes a header, and for each
 * file a name, a date and segments of blocks drawn from BlockPipeline by WriteSegment. When a
 * volume is full, RollOver closes it with a link record and opens the next numbered one. Restore
 * hands the properties, paths, stream and events to SplitReader and copies back its results and
 * error. m_continue is shared by all of these: Stop, SetError and the handlers clear it, and the
 * loops test it between blocks and files.
 */
#include "archive/BackupFile.h"

#include "archive/BlockCodec.h"
#include "archive/BlockPipeline.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/MediumFile.h"
#include "archive/StoredName.h"

#include <QFile>
#include <QHash>
#include <QPair>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace kvr::archive {

using namespace kvr::platform;

namespace {

// Archive name that means the caller's BackupStream or RestoreStream instead of a file.
const QString kStreamName = QStringLiteral(":STREAM");
// Stored name of the file-ID list entry, in place of its temporary file's own name.
const QByteArray kFileListName = QByteArrayLiteral("FILE:LIST");
// Ends a full volume, followed by the next volume's three digits, as "NEXT:DISK002".
const QByteArray kLinkPrefix = QByteArrayLiteral("NEXT:DISK");
// Four bytes, the NUL included, written before each data segment.
constexpr char kSegmentSignature[4] = {'E', 'C', '2', '\0'};
// The roll-over check leaves room for one block and its length field behind the limit.
constexpr qint64 kRollOverMargin = 100 + kBlockSize;
// Extensions hold three digits, so RollOver fails past volume 999.
constexpr int kLastVolume = 999;

// clDefault maps to zlib's default level -1; a value outside the enum falls back to level 1.
int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case clFastest: return 1;
    case clNone: return 0;
    case clDefault: return -1;
    case clMax: return 9;
    }
    return 1;
}

// Little-endian whatever the host; true only when all four bytes went out.
bool writeInt32(QIODevice& device, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    return device.write(reinterpret_cast<const char*>(&le), 4) == 4;
}

// Length-prefixed text: empty text writes only a zero count.
bool writeText(QIODevice& device, const QByteArray& text)
{
    return writeInt32(device, qint32(text.size())) && device.write(text) == text.size();
}

// A folder as the disk spells its names (so stored names keep their case), its drive letter in
// lower case as the original wrote it ("c:\Data").
QString onDiskForm(const QString& folder)
{
    const QChar letter = driveLetterOf(folder);
    // A bare "c:" gets a backslash so the drive root resolves; dosPath turns the native result
    // back into DOS form.
    const QString resolved = dosPath(nativePath(isDriveRoot(folder) ? folder.left(2) + u'\\' : folder));
    // The resolved form is used only when it keeps the drive letter; otherwise the folder stays as
    // given.
    QString out = !letter.isNull() && driveLetterOf(resolved) == letter ? resolved : folder;
    // "c:\Data\" becomes "c:\Data", while a root such as "c:\" keeps its backslash.
    if (out.endsWith(u'\\') && !isDriveRoot(out))
        out.chop(1);
    if (!letter.isNull())
        out[0] = out.at(0).toLower();
    return out;
}

QString diskQuestion(quint16 disk)
{
    return QStringLiteral("Please insert disk %1 and click OK to continue.").arg(disk);
}

// 2 gives "002"; 1000 would give four digits.
QString volumeDigits(int number) { return QString::number(number).rightJustified(3, u'0'); }

// 250 of 1000 gives 25; a zero total gives 0, and an overrun is clamped to 100.
TPercentage percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return TPercentage(std::clamp<qint64>(done * 100 / total, 0, 100));
}

// Sets the flag for its lifetime and clears it on every exit from Backup, a throw included.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : m_busy(busy) { m_busy = true; }
    ~BusyScope() { m_busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
};

} // namespace

// The current volume: a file the component opened, or the caller's stream. A volume being written
// goes through a MediumFile: it appears under its name only once finished, and a full medium
// fails its writes.
class TBackupFile::Volume {
public:
    // The name is kept for failure() even when useStream replaces the file.
    explicit Volume(QString name) : m_name(std::move(name)) {}

    // The stream is not owned, and close() only forgets it.
    void useStream(QIODevice* stream) { m_device = stream; }
    bool create(const QString& name)
    {
        // Closing first drops any unfinished volume before the name changes.
        close();
        m_name = name;
        m_error.clear();
        const QString native = nativePath(m_name);
        // An empty native path means the drive letter maps to nothing.
        if (native.isEmpty()) {
            m_error = QStringLiteral("unknown drive");
            return false;
        }
        auto file = std::make_unique<MediumFile>(native);
        if (!file->open(QIODevice::WriteOnly)) {
            m_error = file->errorString();
            return false;
        }
        // m_writing marks a file in progress, so finish commits it rather than flushing.
        m_writing = file.get();
        m_file = std::move(file);
        m_device = m_file.get();
        return true;
    }
    // A volume being written that was not finished is dropped.
    void close()
    {
        m_writing = nullptr;
        m_file.reset();
        m_device = nullptr;
    }
    // Puts the volume written under its name, or flushes the caller's stream; false when its
    // bytes could not all be written.
    bool finish()
    {
        // With neither a MediumFile in progress nor a file held, as with the caller's stream, ok
        // is true.
        const bool ok = m_writing ? m_writing->commit() : (!m_file || m_file->flush());
        // The cause is read before close() drops the device it comes from.
        if (!ok && m_device)
            m_error = m_device->errorString();
        close();
        return ok;
    }
    QIODevice* device() const { return m_device; }
    const QString& name() const { return m_name; }
    // Why the volume could not be created, written or finished: "<volume>: <cause>".
    QString failure() const
    {
        // A stored error wins over the device's own; with neither, only the name is given.
        const QString cause = !m_error.isEmpty() ? m_error : m_device ? m_device->errorString() : QString();
        return cause.isEmpty() ? m_name : m_name + QStringLiteral(": ") + cause;
    }
    // Set by RollOver so WriteSegment puts at least one block into the new volume.
    bool awaitingFirstBlock = false;

private:
    QString m_name;
    QString m_error;
    std::unique_ptr<MediumFile> m_file;
    MediumFile* m_writing = nullptr;
    QIODevice* m_device = nullptr;
};


std::optional<TBackupFile::VolumeClash> TBackupFile::VolumeOverFile(const QString& ArchiveName, const QStringList& natives)
{
    // Keys are (device, inode), so hard links and other spellings of one file match; sources that
    // cannot be stat'ed are left out.
    struct stat st {};
    QHash<QPair<quint64, quint64>, qsizetype> ids;
    for (qsizetype i = 0; i < natives.size(); ++i) {
        if (::stat(QFile::encodeName(natives.at(i)).constData(), &st) == 0)
            ids.insert({quint64(st.st_dev), quint64(st.st_ino)}, i);
    }
    // When no source exists, no volume can clash, and the 999 stats are skipped.
    if (ids.isEmpty())
        return std::nullopt;
    // Volumes are tried in writing order, so the first clash returned is the earliest volume.
    for (int number = 1; number <= kLastVolume; ++number) {
        const QString volume =
            number == 1 ? ArchiveName : dosChangeExtension(ArchiveName, QLatin1Char('.') + volumeDigits(number));
        const QString native = nativePath(volume);
        if (native.isEmpty() || ::stat(QFile::encodeName(native).constData(), &st) != 0)
            continue;
        const auto found = ids.constFind({quint64(st.st_dev), quint64(st.st_ino)});
        if (found != ids.cend())
            return VolumeClash{volume, found.value()};
    }
    return std::nullopt;
}

void TBackupFile::setBackupMode(TBackupMode mode)
{
    // Entering incremental mode turns SetArchiveFlag on, and leaving it keeps the flag as it is.
    if (mode == bmIncremental && m_backupMode != bmIncremental)
        m_setArchiveFlag = true;
    m_backupMode = mode;
}

QString TBackupFile::ErrorText(int code) { return QString::fromStdString(splitErrorText(code)); }

// During a restore, m_busy stays false and the reader tells.
bool TBackupFile::Busy() const { return m_busy || (m_reader && m_reader->busy()); }

void TBackupFile::Stop()
{
    // Reaches a running restore too; a backup sees the flag at its next block or file.
    m_continue = false;
    if (m_reader)
        m_reader->stop();
}

void TBackupFile::SetError(int code, const QString& detail)
{
    m_errorCode = code;
    m_errorDetail = detail;
    // Every error also stops the run.
    m_continue = false;
}

void TBackupFile::CannotWrite(const Volume& volume) { SetError(4, volume.failure()); }

QString TBackupFile::ErrorMessage() const
{
    const QString text = ErrorText(m_errorCode);
    return m_errorDetail.isEmpty() ? text : text + u' ' + m_errorDetail;
}

void TBackupFile::ReportError(const QString& message)
{
    // An empty message takes the last error's text with its cause.
    const QString text = message.isEmpty() ? ErrorMessage() : message;
    // A bound handler replaces the message box.
    if (OnError)
        OnError(this, m_errorCode, text);
    else
        questionsOr(questions).messageBox(text, QString(), MsgType::Error, MsgButtons::Ok);
}

void TBackupFile::Progress(const QString& fileName, TPercentage percent)
{
    if (!OnProgress)
        return;
    // The handler starts from the current state; its true answer never restarts a stopped run.
    bool carryOn = m_continue;
    OnProgress(this, fileName, percent, carryOn);
    // The handler may also have called Stop(): neither way is undone here.
    if (!carryOn)
        m_continue = false;
}

TPercentage TBackupFile::Percentage() const { return percentOf(m_bytesProcessed, m_totalSize); }

bool TBackupFile::AskForDisk(quint16 disk)
{
    // The handler, or the prompt when none is bound, can only stop the run.
    bool carryOn = m_continue;
    if (OnNeedDisk)
        OnNeedDisk(this, disk, carryOn);
    else
        carryOn = questionsOr(questions).messageBox(diskQuestion(disk), QString(), MsgType::Information,
                                                    MsgButtons::OkCancel)
            == MsgResult::Ok;
    if (!carryOn)
        m_continue = false;
    // Returns the flag, not the answer, so a Stop during the prompt counts as well.
    return m_continue;
}

// ---------------------------------------------------------------------------------------------
// Writing

void TBackupFile::AddFileSpec(const QString& fileSpec, QStringList& list, QStringList& natives, QSet<QString>& listed,
                              const QString& archiveNative)
{
    QString spec = fileSpec;
    bool recurse = false;
    // "C:\Data\*.txt /s" gives the spec "C:\Data\*.txt" with recursion; anything after "/s" is
    // dropped.
    const qsizetype switchAt = spec.indexOf(QLatin1String("/s"), 0, Qt::CaseInsensitive);
    if (switchAt >= 0) {
        recurse = true;
        spec = spec.left(switchAt).trimmed();
    }
    // Stored names are built on the disk's spelling of the folder with a lower-case drive letter.
    const QString folder = onDiskForm(dosParent(spec));
    const QString mask = dosFileName(spec);
    const FindResult found = findFiles(spec);
    // A name without wildcards takes the file of exactly that name when there is one: of
    // Report.doc and report.doc only the one named.
    const bool exactName = !hasWildcards(mask)
        && std::any_of(found.entries.cbegin(), found.entries.cend(), [&](const FileEntry& e) { return e.name == mask; });
    // The listing spells its names as the disk does, so its folder is resolved once for all of them.
    QString nativeFolder;
    for (const FileEntry& entry : found.entries) {
        if (exactName && entry.name != mask)
            continue;
        // With recursion, a matching sub-folder Sub is entered as "c:\Data\Sub\*.txt /s".
        if (entry.attributes & attr::Directory) {
            // Sub-folders are entered only when they match the mask too.
            if (recurse)
                AddFileSpec(dosJoin(dosJoin(folder, entry.name), mask) + QStringLiteral(" /s"), list, natives, listed,
                            archiveNative);
            continue;
        }
        const QString path = dosJoin(folder, entry.name);
        // Resolved once per call, and only for folders with a drive letter; other files resolve
        // one by one.
        if (nativeFolder.isEmpty() && !driveLetterOf(folder).isNull())
            nativeFolder = nativePath(isDriveRoot(folder) ? folder : folder + u'\\');
        // A root's native path may end in '/', which avoids a double slash.
        const QString native = nativeFolder.isEmpty() ? nativePath(path)
            : nativeFolder.endsWith(u'/')             ? nativeFolder + entry.name
                                                      : nativeFolder + u'/' + entry.name;
        // A file named by several specs is listed once, and the archive never saves itself.
        if (listed.contains(native) || native == archiveNative)
            continue;
        // Incremental mode keeps only files whose archive attribute is set.
        if (m_backupMode == bmIncremental && !(entry.attributes & attr::Archive))
            continue;
        list.append(path);
        natives.append(native);
        listed.insert(native);
    }
}

bool TBackupFile::RollOver(Volume& volume)
{
    // From x.bak, a full first volume writes "NEXT:DISK002", commits x.bak, asks for disk 2 and
    // creates x.002.
    ++m_volumeNumber;
    if (m_volumeNumber > kLastVolume) {
        // Past volume 999, error 4 without a cause.
        SetError(4);
        return false;
    }
    const QString digits = volumeDigits(m_volumeNumber);
    QIODevice& device = *volume.device();
    if (!writeText(device, kLinkPrefix + digits.toLatin1()) || !volume.finish()) {
        CannotWrite(volume);
        return false;
    }
    // The disk is asked for only after the old volume is committed, so the medium can be changed.
    if (!AskForDisk(quint16(m_volumeNumber)))
        return false;
    if (!volume.create(dosChangeExtension(volume.name(), QLatin1Char('.') + digits))) {
        CannotWrite(volume);
        return false;
    }
    volume.awaitingFirstBlock = true;
    return true;
}

bool TBackupFile::WriteSegment(Volume& volume, qint64& remaining, const QString& fileName, BlockPipeline& blocks)
{
    QIODevice& out = *volume.device();
    if (out.write(kSegmentSignature, 4) != 4) {
        CannotWrite(volume);
        return false;
    }
    // With a MaxSize of 100000, the margin of 16484 rolls over once the position reaches 83516.
    const qint64 rollOverAt = m_maxSize - kRollOverMargin;
    while (remaining > 0 && m_continue) {
        // A volume opened for this segment takes at least one block, so that a limit below one
        // block still moves the data forward instead of opening empty volumes without end.
        if (m_maxSize != 0 && out.pos() >= rollOverAt && !volume.awaitingFirstBlock)
            break;
        const std::shared_ptr<CompressedBlock> block = blocks.next();
        // A source that fails mid-read is error 4.
        if (block->readFailed) {
            SetError(4);
            break;
        }
        const qint64 count = block->chunk.size();
        if (count == 0) {
            remaining = 0;  // the file shrank: its data end here
            break;
        }
        remaining -= count;
        m_bytesProcessed += count;
        bool written = true;
        // A 16384-byte chunk compressed to 5000 bytes writes 5000 and then those bytes; a raw
        // chunk writes -16384 and then the chunk.
        if (block->result > 0)
            written = writeInt32(out, block->result) && out.write(block->output.constData(), block->result) == block->result;
        else if (block->result < 0)
            written = writeInt32(out, block->result) && out.write(block->chunk) == count;
        else
            SetError(6);
        if (!written)
            CannotWrite(volume);
        // The first block has now gone into this volume, so the size limit applies again.
        volume.awaitingFirstBlock = false;
        // Keeps the owner's window alive after every block.
        pumpEvents();
        Progress(fileName, Percentage());
    }
    // The terminator is written even after a stop or at the limit, so the segment is always
    // closed.
    if (!writeInt32(out, 0)) {
        CannotWrite(volume);
        return false;
    }
    // Data left when not stopped means the volume is full; the caller then writes another segment
    // into the next volume.
    if (remaining > 0 && m_continue)
        return RollOver(volume);
    return m_continue;
}

bool TBackupFile::Backup(const QStringList& FileList, const QString& ArchiveName)
{
    const bool toStream = ArchiveName == kStreamName;
    m_errorCode = 0;
    m_errorDetail.clear();
    BusyScope busy(m_busy);

    QStringList files;
    QStringList natives;
    QSet<QString> listed;
    // Lets AddFileSpec leave the archive out of its own contents.
    const QString archiveNative = toStream ? QString() : nativePath(ArchiveName);
    for (const QString& spec : FileList)
        AddFileSpec(spec, files, natives, listed, archiveNative);
    // The file would be gone before it is read whole, and its volume would hold nothing of it.
    if (const auto clash = toStream ? std::nullopt : VolumeOverFile(ArchiveName, natives)) {
        SetError(4, QStringLiteral("%1: it is %2, one of the files saved").arg(clash->volume, files.at(clash->file)));
        ReportError(QString());
        return false;
    }

    m_continue = true;
    // The run starts only after the clash check, which returns before this point.
    Progress(QString(), 0);

    m_totalSize = 0;
    m_bytesProcessed = 0;
    QByteArray fileIds;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Each file is opened once here, so that one that cannot be read stops the run before it starts.
        const int fd = ::open(QFile::encodeName(natives.at(i)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        // A file gone since it was listed is skipped; any other open failure throws. O_NONBLOCK
        // keeps a FIFO from blocking the open.
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
            continue;
        if (fd < 0) {
            throw EBackupFile(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(files.at(i), QString::fromLocal8Bit(std::strerror(errno))));
        }
        struct stat st {};
        // Folders are skipped; other non-regular files count with size 0.
        const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
        ::close(fd);
        if (!isFile)
            continue;
        const qint64 size = S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
        m_totalSize += size;
        if (m_saveFileID)
            fileIds += storedNameBytes(files.at(i)) + '\t' + QByteArray::number(qint32(dosDateTimeOf(st.st_mtim.tv_sec)))
                + '=' + QByteArray::number(size) + "\r\n";
    }

    // Counted before the file-ID list is added, so the list is not part of the count.
    const qint32 fileCount = qint32(files.size());
    QString fileIdsName;
    if (m_saveFileID) {
        fileIdsName = uniqueTempName(tempFolder(), QStringLiteral("FID"));
        QFile idFile(nativePath(fileIdsName));
        if (fileIdsName.isEmpty() || !idFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || idFile.write(fileIds) != fileIds.size() || !idFile.flush()) {
            // Error 7 stops the run: the header is still written, but no entries follow.
            SetError(7);
        } else {
            // Put first, so it is the first entry; its bytes join the total.
            files.insert(0, fileIdsName);
            natives.insert(0, nativePath(fileIdsName));
            m_totalSize += fileIds.size();
        }
    }

    Volume volume(ArchiveName);
    m_volumeNumber = 1;
    bool result = false;
    if (toStream)
        volume.useStream(BackupStream);
    else
        volume.create(ArchiveName);
    QIODevice* header = volume.device();
    // Header: title, total size and file count.
    if (!header || !writeText(*header, storedNameBytes(m_backupTitle)) || !writeInt32(*header, qint32(m_totalSize))
        || !writeInt32(*header, fileCount))
        CannotWrite(volume);

    std::unique_ptr<QThreadPool> pool;
    const int threads = CompressionThreads > 0 ? CompressionThreads : QThread::idealThreadCount();
    // A pool is made only for more than one thread.
    if (threads > 1) {
        pool = std::make_unique<QThreadPool>();
        pool->setMaxThreadCount(threads);
    }
    const int level = zlibLevel(m_compressionLevel);

    // Level 0 stores full chunks as they are: nothing to hand to the workers.
    BlockPipeline blocks(natives, level, level == 0 ? nullptr : pool.get(), threads * 2);
    for (qsizetype i = 0; i < files.size() && m_continue; ++i) {
        const QString path = files.at(i).trimmed();
        // The ID list is known by its index 0 and its name.
        const bool isFileList = m_saveFileID && i == 0 && path == fileIdsName;
        // Called once for each index so the pipeline stays in step with files, missing ones
        // included.
        const PipelineFile source = blocks.nextFile();
        if (source.state == PipelineFile::Missing)
            continue;
        const QByteArray storedName = isFileList ? kFileListName : storedNameBytes(path);
        // Any state other than Opened or Missing is error 1.
        if (source.state != PipelineFile::Opened) {
            SetError(1);
            break;
        }
        // Entry header: stored name, then DOS date-time.
        if (!writeText(*volume.device(), storedName) || !writeInt32(*volume.device(), qint32(source.dosDateTime))) {
            CannotWrite(volume);
            break;
        }
        qint64 remaining = source.size;
        bool complete = true;
        // A roll-over returns true with bytes left, so another segment follows in the next volume.
        do {
            complete = WriteSegment(volume, remaining, path, blocks);
        } while (complete && remaining > 0 && m_continue);
        // Complete only when every byte of the file was written.
        complete = complete && remaining == 0;
        // A file cut short stays marked, so the next incremental run takes it again.
        if (m_setArchiveFlag && complete)
            setArchiveBit(natives.at(i), false);
    }

    if (m_continue) {
        // A zero entry marks the end; only a run not stopped writes it and succeeds.
        if (writeInt32(*volume.device(), 0))
            result = true;
        else
            CannotWrite(volume);
    }
    // Read before finish, so an earlier error keeps its own message.
    const bool failedBefore = m_errorCode != 0;
    // The caller's stream is never finished here.
    if (!toStream && volume.device() && !volume.finish()) {
        // A write that failed before has said why already; the volume it leaves is dropped.
        if (!failedBefore)
            CannotWrite(volume);
        result = false;
    }
    volume.close();
    // The temporary list is removed even after a failure.
    if (!fileIdsName.isEmpty())
        removeFile(fileIdsName);

    // The final 100 is sent even after a stop or error.
    Progress(QString(), 100);
    // Cleared before ReportError so its handler sees the component idle.
    m_busy = false;
    if (m_errorCode != 0)
        ReportError(QString());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Reading

// The reader's events are the component's: its handlers, or its own questions where none is bound.
class TBackupFile::ReaderEvents final : public SplitReaderEvents {
public:
    explicit ReaderEvents(TBackupFile& owner) : m_owner(owner) {}

    // A name changed by the handler is written back; otherwise the target is left untouched.
    void restoreFile(std::string& target, std::int32_t dateTime, bool& doRestore) override
    {
        if (!m_owner.OnRestoreFile)
            return;
        QString name = QString::fromStdString(target);
        const QString asked = name;
        m_owner.OnRestoreFile(&m_owner, name, dateTime, doRestore);
        if (name != asked)
            target = name.toStdString();
    }
    void progress(const std::string& file, int percent, bool& carryOn) override
    {
        if (m_owner.OnProgress)
            m_owner.OnProgress(&m_owner, QString::fromStdString(file), percent, carryOn);
    }
    void needDisk(std::uint16_t disk, bool& carryOn) override
    {
        if (m_owner.OnNeedDisk)
            m_owner.OnNeedDisk(&m_owner, disk, carryOn);
        else
            carryOn = questionsOr(m_owner.questions).messageBox(diskQuestion(disk), QString(), MsgType::Information,
                                                                MsgButtons::OkCancel)
                == MsgResult::Ok;
    }
    // No event exists for this; the question is always asked.
    bool replaceReadOnly(const std::string& target) override
    {
        return questionsOr(m_owner.questions)
                   .messageBox(QString::fromStdString(replaceReadOnlyQuestion(target)), QString(), MsgType::Warning,
                               MsgButtons::YesNo)
            == MsgResult::Yes;
    }
    void pump() override { pumpEvents(); }

private:
    TBackupFile& m_owner;
};

namespace {

// The caller's stream (":STREAM") as the reader takes it.
class DeviceSource final : public ByteSource {
public:
    explicit DeviceSource(QIODevice& device) : m_device(device) {}
    // Reads until length or end, because a device may return less; -1 on error, a short count at
    // the end.
    std::int64_t read(char* data, std::int64_t length) override
    {
        std::int64_t done = 0;
        while (done < length) {
            const qint64 got = m_device.read(data + done, length - done);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }
    // A sequential device's remaining length is unknown: -1.
    std::int64_t left() const override { return m_device.isSequential() ? -1 : m_device.size() - m_device.pos(); }
    bool skip(std::int64_t length) override
    {
        // A random-access device seeks, and only within its remaining bytes.
        if (m_device.isSequential())
            return ByteSource::skip(length);
        return length >= 0 && length <= left() && m_device.seek(m_device.pos() + length);
    }

private:
    QIODevice& m_device;
};

// Paths through the drive table of this process.
class DriveTablePaths final : public PathMap {
public:
    std::string toNative(const std::string& path) override
    {
        return QFile::encodeName(nativePath(QString::fromStdString(path))).toStdString();
    }
    std::int64_t simulatedFreeBytes(const std::string& native) override
    {
        return drives().simulatedFreeBytes(QFile::decodeName(QByteArray::fromStdString(native)));
    }
};

} // namespace

bool TBackupFile::Restore(const QString& ArchiveName, const QString& DestDir)
{
    m_errorCode = 0;
    m_continue = true;
    m_restoredFiles.clear();
    m_damagedZips.clear();
    // Only for ":STREAM"; with no RestoreStream, false is returned without an error report.
    std::unique_ptr<DeviceSource> stream;
    if (ArchiveName == kStreamName) {
        if (!RestoreStream)
            return false;
        stream = std::make_unique<DeviceSource>(*RestoreStream);
    }
    DriveTablePaths paths;
    ReaderEvents events(*this);
    SplitReader reader(paths, events);
    reader.mode = m_restoreMode;
    reader.fullPath = m_restoreFullPath;
    reader.testRestored = TestRestored;
    // Clears m_reader on every exit, a throw included, so Busy and Stop never reach a reader that
    // is gone.
    struct Running {
        SplitReader*& current;
        ~Running() { current = nullptr; }
    } running{m_reader = &reader};
    bool result = false;
    try {
        result = reader.restore(ArchiveName.toStdString(), DestDir.toStdString(), stream.get());
    } catch (const SplitReadError& e) {
        // The reader's errors leave as this component's exception.
        throw EBackupFile(QString::fromStdString(e.what()));
    }
    for (const RestoredFile& file : reader.restored()) {
        // keptAs is set when a damaged file was kept under another name.
        m_restoredFiles << QString::fromStdString(file.keptAs.empty() ? file.name : file.keptAs);
        if (!file.damaged.empty())
            m_damagedZips << QString::fromStdString(damagedZipText(file.name, file.damaged, file.keptAs));
    }
    // The reader's error becomes the component's, for ErrorCode and ErrorMessage.
    m_errorCode = reader.errorCode();
    m_errorDetail = QString::fromStdString(reader.errorDetail());
    if (m_errorCode != 0)
        ReportError(ErrorMessage());
    return result;
}

} // namespace kvr::archive
