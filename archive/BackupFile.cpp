#include "archive/BackupFile.h"

#include "archive/BlockCodec.h"
#include "archive/BlockPipeline.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/MediumFile.h"
#include "archive/Lzrw1KH.h"
#include "archive/StoredName.h"

#include <QBuffer>
#include <QHash>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <optional>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace kvr::archive {

using namespace kvr::platform;

namespace {

const QString kStreamName = QStringLiteral(":STREAM");
const QByteArray kFileListName = QByteArrayLiteral("FILE:LIST");
const QByteArray kLinkPrefix = QByteArrayLiteral("NEXT:DISK");
constexpr char kSegmentSignature[4] = {'E', 'C', '2', '\0'};
// The roll-over check leaves room for one block and its length field behind the limit.
constexpr qint64 kRollOverMargin = 100 + kBlockSize;
constexpr int kLastVolume = 999;

QString readErrorText() { return QStringLiteral("Stream read error"); }
QString invalidArchiveText() { return QStringLiteral("Invalid archive type"); }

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

bool writeInt32(QIODevice& device, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    return device.write(reinterpret_cast<const char*>(&le), 4) == 4;
}

bool writeText(QIODevice& device, const QByteArray& text)
{
    return writeInt32(device, qint32(text.size())) && device.write(text) == text.size();
}

void readExact(QIODevice& device, char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        const qint64 got = device.read(data + done, length - done);
        if (got <= 0)
            throw EBackupFile(readErrorText());
        done += got;
    }
}

qint32 readInt32(QIODevice& device)
{
    qint32 value = 0;
    readExact(device, reinterpret_cast<char*>(&value), 4);
    return qFromLittleEndian(value);
}

// Bytes left in the current volume; -1 when the device cannot tell (a sequential stream).
qint64 bytesLeft(QIODevice& device)
{
    return device.isSequential() ? -1 : device.size() - device.pos();
}

QByteArray readBytes(QIODevice& device, qint64 length)
{
    const qint64 left = bytesLeft(device);
    if (length < 0 || (left >= 0 && length > left) || (left < 0 && length > (1 << 20)))
        throw EBackupFile(readErrorText());
    QByteArray bytes(length, Qt::Uninitialized);
    readExact(device, bytes.data(), length);
    return bytes;
}

void skipBytes(QIODevice& device, qint64 length)
{
    if (!device.isSequential()) {
        if (length > bytesLeft(device) || !device.seek(device.pos() + length))
            throw EBackupFile(readErrorText());
        return;
    }
    char buffer[4096];
    while (length > 0) {
        const qint64 step = std::min<qint64>(length, sizeof buffer);
        readExact(device, buffer, step);
        length -= step;
    }
}

// A folder as the disk spells its names (so stored names keep their case), its drive letter in
// lower case as the original wrote it ("c:\Data").
QString onDiskForm(const QString& folder)
{
    const QChar letter = driveLetterOf(folder);
    const QString resolved = dosPath(nativePath(isDriveRoot(folder) ? folder.left(2) + u'\\' : folder));
    QString out = !letter.isNull() && driveLetterOf(resolved) == letter ? resolved : folder;
    if (out.endsWith(u'\\') && !isDriveRoot(out))
        out.chop(1);
    if (!letter.isNull())
        out[0] = out.at(0).toLower();
    return out;
}

// Whether writing `target` would go through a symbolic link below `base` (the folder restored
// into, or the drive root when entries go back to their stored paths), the target itself included.
bool passesThroughLink(const QString& target, const QString& base)
{
    const QString root = !base.isEmpty() && target.startsWith(base, Qt::CaseInsensitive) ? base : target.left(3);
    QString native = nativePath(root);
    const QStringList parts = target.mid(root.size()).split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        native += u'/' + part;
        struct stat st {};
        if (::lstat(QFile::encodeName(native).constData(), &st) != 0)
            return false;  // the rest is still to be made
        if (S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

// The folders of one restore, each resolved through the drive table, listed and checked for
// links once: done per file, a tree of many files paid for every step again for each of its files.
// A folder's listing is what it held when first met plus what this restore put into it.
class RestoreFolders {
public:
    struct Target {
        QString native;
        bool exists = false;  // a file (not a folder) by that name, case-insensitively
        bool isLink = false;
        quint32 dosDateTime = 0;
    };

    Target resolve(const QString& dosTarget)
    {
        Folder& folder = folderOf(dosTarget);
        const QString name = dosFileName(dosTarget);
        Target target;
        const auto onDisk = folder.names.constFind(name.toCaseFolded());
        target.native = join(folder.native, name);
        if (onDisk == folder.names.cend())
            return target;
        // The name as written wins over another case of it, as in the drive table.
        QByteArray encoded = QFile::encodeName(target.native);
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0) {
            target.native = join(folder.native, *onDisk);
            encoded = QFile::encodeName(target.native);
            if (*onDisk == name || ::lstat(encoded.constData(), &st) != 0)
                return target;
        }
        target.isLink = S_ISLNK(st.st_mode);
        if (target.isLink && ::stat(encoded.constData(), &st) != 0)
            return target;
        target.exists = !S_ISDIR(st.st_mode);
        target.dosDateTime = dosDateTimeOf(st.st_mtim.tv_sec);
        return target;
    }

    // Makes the target's folder unless it is there; false when it could not be made, or when
    // reaching it passes through a symbolic link below base (passesThroughLink).
    bool prepare(const QString& dosTarget, const QString& base, Target& target, bool& throughLink)
    {
        Folder& folder = folderOf(dosTarget);
        const QString dosFolder = folderPart(dosTarget);
        if (!folder.linksChecked) {
            folder.throughLink = passesThroughLink(dosFolder, base);
            folder.linksChecked = true;
        }
        throughLink = folder.throughLink;
        if (throughLink)
            return false;
        if (!folder.exists) {
            forceDirectories(dosFolder);
            folder.exists = directoryExists(dosFolder);
            if (!folder.exists)
                return false;
            folder.native = nativeFolder(dosFolder);
            target.native = join(folder.native, dosFileName(dosTarget));
            noteMade(dosFolder);
        }
        return true;
    }

    // A file is being restored under this name.
    void noteRestoring(const QString& dosTarget, const QString& native)
    {
        insertName(folderOf(dosTarget).names, native.mid(native.lastIndexOf(u'/') + 1));
    }

private:
    struct Folder {
        QString native;
        bool exists = false;
        bool linksChecked = false;
        bool throughLink = false;
        QHash<QString, QString> names;  // case-folded -> as on disk
    };

    // With its backslash, so that a drive root and the folder restored into are whole paths.
    static QString folderPart(const QString& dosTarget) { return dosTarget.left(dosTarget.lastIndexOf(u'\\') + 1); }
    static QString nativeFolder(const QString& dosFolder)
    {
        QString native = nativePath(dosFolder);
        if (native.size() > 1 && native.endsWith(u'/'))
            native.chop(1);
        return native;
    }
    static QString join(const QString& folder, const QString& name)
    {
        return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    }

    // Of names that differ only in case the first in code-point order is the one found, as the
    // drive table resolves them.
    static void insertName(QHash<QString, QString>& names, const QString& name)
    {
        const QString key = name.toCaseFolded();
        auto it = names.find(key);
        if (it == names.end())
            names.insert(key, name);
        else if (name < *it)
            *it = name;
    }

    Folder& folderOf(const QString& dosTarget)
    {
        const QString dosFolder = folderPart(dosTarget);
        const QString key = dosFolder.toCaseFolded();
        auto it = m_folders.find(key);
        if (it != m_folders.end())
            return *it;
        Folder folder;
        folder.native = nativeFolder(dosFolder);
        struct stat st {};
        const QByteArray encoded = QFile::encodeName(folder.native);
        folder.exists = ::stat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode);
        if (folder.exists) {
            if (DIR* dir = ::opendir(encoded.constData())) {
                while (const dirent* e = ::readdir(dir)) {
                    const char* n = e->d_name;
                    if (!(n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))))
                        insertName(folder.names, QFile::decodeName(n));
                }
                ::closedir(dir);
            }
        }
        return *m_folders.insert(key, std::move(folder));
    }

    // Folders just made, spelled as written, go into the listings of their parents met so far;
    // folders that were there are in them already.
    void noteMade(QString dosFolder)
    {
        while (dosFolder.endsWith(u'\\') && !isDriveRoot(dosFolder)) {
            dosFolder.chop(1);
            const QString parent = folderPart(dosFolder);
            const auto it = m_folders.find(parent.toCaseFolded());
            const QString name = dosFileName(dosFolder);
            if (it != m_folders.end() && !it->names.contains(name.toCaseFolded()))
                it->names.insert(name.toCaseFolded(), name);
            dosFolder = parent;
        }
    }

    QHash<QString, Folder> m_folders;  // case-folded folder, ending in a backslash
};

QString volumeDigits(int number) { return QString::number(number).rightJustified(3, u'0'); }

TPercentage percentOf(qint64 done, qint64 total)
{
    if (total <= 0)
        return 0;
    return TPercentage(std::clamp<qint64>(done * 100 / total, 0, 100));
}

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
    explicit Volume(QString name) : m_name(std::move(name)) {}

    void useStream(QIODevice* stream) { m_device = stream; }
    bool create(const QString& name)
    {
        close();
        m_name = name;
        const QString native = nativePath(m_name);
        if (native.isEmpty())
            return false;
        auto file = std::make_unique<MediumFile>(native);
        if (!file->open(QIODevice::WriteOnly))
            return false;
        m_writing = file.get();
        m_file = std::move(file);
        m_device = m_file.get();
        return true;
    }
    bool openForReading(const QString& name)
    {
        close();
        m_name = name;
        const QString native = nativePath(m_name);
        if (native.isEmpty())
            return false;
        m_file = std::make_unique<QFile>(native);
        if (!m_file->open(QIODevice::ReadOnly)) {
            m_file.reset();
            return false;
        }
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
        const bool ok = m_writing ? m_writing->commit() : (!m_file || m_file->flush());
        close();
        return ok;
    }
    QIODevice* device() const { return m_device; }
    const QString& name() const { return m_name; }
    bool awaitingFirstBlock = false;

private:
    QString m_name;
    std::unique_ptr<QFile> m_file;
    MediumFile* m_writing = nullptr;
    QIODevice* m_device = nullptr;
};

struct TBackupFile::RestoreTarget {
    QString name;
    QString native;
    qint32 dateTime = 0;
    bool restoring = false;
    // Written under a temporary name beside the target; it takes the target's name only once all
    // of its data were read, so a failed or cancelled restore leaves no partial file behind, and a
    // full medium stops it like any other writer's.
    std::unique_ptr<MediumFile> file;
};

void TBackupFile::setBackupMode(TBackupMode mode)
{
    if (mode == bmIncremental && m_backupMode != bmIncremental)
        m_setArchiveFlag = true;
    m_backupMode = mode;
}

QString TBackupFile::ErrorText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Cannot read file");
    case 2: return QStringLiteral("Overwriting file failed");
    case 3: return QStringLiteral("Cannot read archive");
    case 4: return QStringLiteral("Cannot write to archive");
    case 5: return QStringLiteral("Invalid archive type");
    case 6: return QStringLiteral("Compression error");
    case 7: return QStringLiteral("Cannot create temporary file to save the file IDs");
    case 8: return QStringLiteral("Not restored: its path passes through a symbolic link");
    default: return {};
    }
}

void TBackupFile::SetError(int code)
{
    m_errorCode = code;
    m_continue = false;
}

void TBackupFile::ReportError()
{
    const QString text = ErrorText(m_errorCode);
    if (OnError)
        OnError(this, m_errorCode, text);
    else
        questionsOr(questions).messageBox(text, QString(), MsgType::Error, MsgButtons::Ok);
}

void TBackupFile::Progress(const QString& fileName, TPercentage percent)
{
    if (!OnProgress)
        return;
    bool carryOn = m_continue;
    OnProgress(this, fileName, percent, carryOn);
    // The handler may also have called Stop(): neither way is undone here.
    if (!carryOn)
        m_continue = false;
}

TPercentage TBackupFile::Percentage() const { return percentOf(m_bytesProcessed, m_totalSize); }

bool TBackupFile::AskForDisk(quint16 disk)
{
    bool carryOn = m_continue;
    if (OnNeedDisk)
        OnNeedDisk(this, disk, carryOn);
    else
        carryOn = questionsOr(questions).messageBox(QStringLiteral("Please insert disk %1 and click OK to continue.").arg(disk),
                                                    QString(), MsgType::Information, MsgButtons::OkCancel)
            == MsgResult::Ok;
    if (!carryOn)
        m_continue = false;
    return m_continue;
}

// ---------------------------------------------------------------------------------------------
// Writing

void TBackupFile::AddFileSpec(const QString& fileSpec, QStringList& list, QStringList& natives, QSet<QString>& listed,
                              const QString& archiveNative)
{
    QString spec = fileSpec;
    bool recurse = false;
    const qsizetype switchAt = spec.indexOf(QLatin1String("/s"), 0, Qt::CaseInsensitive);
    if (switchAt >= 0) {
        recurse = true;
        spec = spec.left(switchAt).trimmed();
    }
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
        if (entry.attributes & attr::Directory) {
            // Sub-folders are entered only when they match the mask too.
            if (recurse)
                AddFileSpec(dosJoin(dosJoin(folder, entry.name), mask) + QStringLiteral(" /s"), list, natives, listed,
                            archiveNative);
            continue;
        }
        const QString path = dosJoin(folder, entry.name);
        if (nativeFolder.isEmpty() && !driveLetterOf(folder).isNull())
            nativeFolder = nativePath(isDriveRoot(folder) ? folder : folder + u'\\');
        const QString native = nativeFolder.isEmpty() ? nativePath(path)
            : nativeFolder.endsWith(u'/')             ? nativeFolder + entry.name
                                                      : nativeFolder + u'/' + entry.name;
        if (listed.contains(native) || native == archiveNative)
            continue;
        if (m_backupMode == bmIncremental && !(entry.attributes & attr::Archive))
            continue;
        list.append(path);
        natives.append(native);
        listed.insert(native);
    }
}

bool TBackupFile::RollOver(Volume& volume)
{
    ++m_volumeNumber;
    if (m_volumeNumber > kLastVolume) {
        SetError(4);
        return false;
    }
    const QString digits = volumeDigits(m_volumeNumber);
    QIODevice& device = *volume.device();
    if (!writeText(device, kLinkPrefix + digits.toLatin1()) || !volume.finish()) {
        SetError(4);
        return false;
    }
    if (!AskForDisk(quint16(m_volumeNumber)))
        return false;
    if (!volume.create(dosChangeExtension(volume.name(), QLatin1Char('.') + digits))) {
        SetError(4);
        return false;
    }
    volume.awaitingFirstBlock = true;
    return true;
}

bool TBackupFile::WriteSegment(Volume& volume, qint64& remaining, const QString& fileName, BlockPipeline& blocks)
{
    QIODevice& out = *volume.device();
    if (out.write(kSegmentSignature, 4) != 4) {
        SetError(4);
        return false;
    }
    const qint64 rollOverAt = qint64(m_maxSize) - kRollOverMargin;
    while (remaining > 0 && m_continue) {
        // A volume opened for this segment takes at least one block, so that a limit below one
        // block still moves the data forward instead of opening empty volumes without end.
        if (m_maxSize != 0 && out.pos() >= rollOverAt && !volume.awaitingFirstBlock)
            break;
        const std::shared_ptr<CompressedBlock> block = blocks.next();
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
        if (block->result > 0)
            written = writeInt32(out, block->result) && out.write(block->output.constData(), block->result) == block->result;
        else if (block->result < 0)
            written = writeInt32(out, block->result) && out.write(block->chunk) == count;
        else
            SetError(6);
        if (!written)
            SetError(4);
        volume.awaitingFirstBlock = false;
        pumpEvents();
        Progress(fileName, Percentage());
    }
    if (!writeInt32(out, 0)) {
        SetError(4);
        return false;
    }
    if (remaining > 0 && m_continue)
        return RollOver(volume);
    return m_continue;
}

bool TBackupFile::Backup(const QStringList& FileList, const QString& ArchiveName)
{
    const bool toStream = ArchiveName == kStreamName;
    m_errorCode = 0;
    BusyScope busy(m_busy);

    QStringList files;
    QStringList natives;
    QSet<QString> listed;
    const QString archiveNative = toStream ? QString() : nativePath(ArchiveName);
    for (const QString& spec : FileList)
        AddFileSpec(spec, files, natives, listed, archiveNative);

    m_continue = true;
    Progress(QString(), 0);

    m_totalSize = 0;
    m_bytesProcessed = 0;
    QByteArray fileIds;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // Each file is opened once here, so that one that cannot be read stops the run before it starts.
        const int fd = ::open(QFile::encodeName(natives.at(i)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP))
            continue;
        if (fd < 0) {
            throw EBackupFile(QStringLiteral("Cannot open file \"%1\". %2")
                                  .arg(files.at(i), QString::fromLocal8Bit(std::strerror(errno))));
        }
        struct stat st {};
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

    const qint32 fileCount = qint32(files.size());
    QString fileIdsName;
    if (m_saveFileID) {
        fileIdsName = uniqueTempName(tempFolder(), QStringLiteral("FID"));
        QFile idFile(nativePath(fileIdsName));
        if (fileIdsName.isEmpty() || !idFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || idFile.write(fileIds) != fileIds.size() || !idFile.flush()) {
            SetError(7);
        } else {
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
    if (!header || !writeText(*header, storedNameBytes(m_backupTitle)) || !writeInt32(*header, qint32(m_totalSize))
        || !writeInt32(*header, fileCount))
        SetError(4);

    std::unique_ptr<QThreadPool> pool;
    const int threads = CompressionThreads > 0 ? CompressionThreads : QThread::idealThreadCount();
    if (threads > 1) {
        pool = std::make_unique<QThreadPool>();
        pool->setMaxThreadCount(threads);
    }
    const int level = zlibLevel(m_compressionLevel);

    // Level 0 stores full chunks as they are: nothing to hand to the workers.
    BlockPipeline blocks(natives, level, level == 0 ? nullptr : pool.get(), threads * 2);
    for (qsizetype i = 0; i < files.size() && m_continue; ++i) {
        const QString path = files.at(i).trimmed();
        const bool isFileList = m_saveFileID && i == 0 && path == fileIdsName;
        const PipelineFile source = blocks.nextFile();
        if (source.state == PipelineFile::Missing)
            continue;
        const QByteArray storedName = isFileList ? kFileListName : storedNameBytes(path);
        if (source.state != PipelineFile::Opened || !writeText(*volume.device(), storedName)
            || !writeInt32(*volume.device(), qint32(source.dosDateTime))) {
            SetError(1);
            break;
        }
        qint64 remaining = source.size;
        bool complete = true;
        do {
            complete = WriteSegment(volume, remaining, path, blocks);
        } while (complete && remaining > 0 && m_continue);
        complete = complete && remaining == 0;
        // A file cut short stays marked, so the next incremental run takes it again.
        if (m_setArchiveFlag && complete)
            setArchiveBit(natives.at(i), false);
    }

    if (m_continue) {
        if (writeInt32(*volume.device(), 0))
            result = true;
        else
            SetError(4);
    }
    if (!toStream && volume.device() && !volume.finish()) {
        SetError(4);
        result = false;
    }
    volume.close();
    if (!fileIdsName.isEmpty())
        removeFile(fileIdsName);

    Progress(QString(), 100);
    m_busy = false;
    if (m_errorCode != 0)
        ReportError();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Reading

void TBackupFile::ReadSegment(QIODevice& archive, QIODevice* target)
{
    char signature[4];
    readExact(archive, signature, 4);
    const QByteArray kind(signature, qsizetype(strnlen(signature, 4)));
    if (kind == "ECS") {
        ReadOldSegment(archive, target);
        return;
    }
    if (kind != "EC2")
        throw EBackupFile(invalidArchiveText());

    QByteArray input(kBlockSize, Qt::Uninitialized);
    QByteArray decoded(kBlockSize, Qt::Uninitialized);
    do {
        const qint32 n = readInt32(archive);
        if (n == 0)
            break;
        const qint64 length = n < 0 ? -qint64(n) : qint64(n);
        if (length > kBlockSize)
            throw EBackupFile(invalidArchiveText());
        if (!target) {
            skipBytes(archive, length);
            pumpEvents();
            continue;
        }
        readExact(archive, input.data(), length);
        qint64 produced = length;
        const char* bytes = input.constData();
        if (n > 0) {
            produced = inflateBlock(input.constData(), int(length), decoded.data());
            bytes = decoded.constData();
        }
        if (produced < 0)
            SetError(6);
        else if (target->write(bytes, produced) != produced)
            SetError(1);
        else
            m_bytesProcessed += produced;
        pumpEvents();
        Progress(m_targetFile, Percentage());
    } while (m_continue);
}

void TBackupFile::ReadOldSegment(QIODevice& archive, QIODevice* target)
{
    qint32 byteCount = readInt32(archive);
    QByteArray block;
    QByteArray decoded;
    if (target) {
        block.resize(kLzrw1KHBlockSize);
        decoded.resize(kLzrw1KHBlockSize);
    }
    while (byteCount > 0 && m_continue) {
        const qint32 length = readInt32(archive);
        if (length < 0 || length > kLzrw1KHBlockSize)
            throw EBackupFile(invalidArchiveText());
        if (target) {
            readExact(archive, block.data(), length);
            const int produced = Lzrw1KHDecompress(reinterpret_cast<const quint8*>(block.constData()),
                                                   reinterpret_cast<quint8*>(decoded.data()), quint16(length));
            if (produced < 0)
                SetError(6);
            else if (target->write(decoded.constData(), produced) != produced)
                SetError(1);
            else
                m_bytesProcessed += produced;
        } else {
            skipBytes(archive, length);
        }
        byteCount -= length + 4;
        pumpEvents();
        Progress(m_targetFile, Percentage());
    }
}

void TBackupFile::RestoreInto(QIODevice& archive, RestoreTarget& entry)
{
    if (!entry.file) {
        SetError(1);
        return;
    }
    try {
        ReadSegment(archive, entry.file.get());
    } catch (const EBackupFile&) {
        SetError(1);
    }
}

void TBackupFile::FinishEntry(RestoreTarget& entry)
{
    const std::unique_ptr<MediumFile> file = std::move(entry.file);
    if (!file)
        return;
    if (m_errorCode != 0 || !m_continue) {
        file->cancel();
        return;
    }
    if (!file->commit()) {
        SetError(1);
        return;
    }
    setFileDosDateTime(entry.native, quint32(entry.dateTime));
}

void TBackupFile::FollowVolumeLink(Volume& volume, const QByteArray& name, RestoreTarget& current)
{
    const QByteArray digits = name.mid(kLinkPrefix.size());
    bool isNumber = digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Volumes follow each other one by one; anything else would loop or jump over data.
    if (!isNumber || digits.toInt() != m_volumeNumber + 1)
        throw EBackupFile(invalidArchiveText());
    m_volumeNumber = digits.toInt();
    volume.close();

    const QString next = dosChangeExtension(volume.name(), QLatin1Char('.') + QString::fromLatin1(digits));
    do {
        AskForDisk(quint16(m_volumeNumber));
    } while (m_continue && !fileExists(next));
    if (!m_continue)
        return;
    if (!volume.openForReading(next))
        throw EBackupFile(readErrorText());
    if (current.restoring)
        RestoreInto(*volume.device(), current);
    else
        ReadSegment(*volume.device(), nullptr);
}

bool TBackupFile::Restore(const QString& ArchiveName, const QString& DestDir)
{
    QString destDir = DestDir;
    if (!destDir.isEmpty() && !destDir.endsWith(u'\\'))
        destDir += u'\\';
    m_errorCode = 0;
    m_continue = true;

    Volume volume(ArchiveName);
    if (ArchiveName == kStreamName) {
        if (!RestoreStream)
            return false;
        volume.useStream(RestoreStream);
    } else if (!fileExists(ArchiveName)) {
        return false;
    }

    BusyScope busy(m_busy);
    struct CloseOnExit {
        Volume& v;
        ~CloseOnExit() { v.close(); }
    } closeOnExit{volume};
    m_volumeNumber = 1;
    try {
        if (!volume.device() && !volume.openForReading(ArchiveName))
            throw EBackupFile(readErrorText());
        QIODevice& header = *volume.device();
        readBytes(header, readInt32(header));  // the title is not used
        m_totalSize = quint32(readInt32(header));
        readInt32(header);  // nor the file count
    } catch (const EBackupFile&) {
        throw EBackupFile(QStringLiteral("Cannot read archive"));
    }
    m_bytesProcessed = 0;

    // The header's total size is checked at the end when every entry's data were decoded.
    bool everyEntryDecoded = true;
    RestoreFolders folders;
    RestoreTarget current;
    while (m_continue) {
        QIODevice& archive = *volume.device();
        const qint32 nameLength = readInt32(archive);
        if (nameLength == 0) {
            // A total of 0 is taken as not recorded; writers always record the sum.
            if (everyEntryDecoded && m_totalSize != 0 && quint32(m_bytesProcessed) != quint32(m_totalSize))
                SetError(3);  // data missing or left over: a volume of another archive, or cut short
            break;
        }
        if (nameLength < 0)
            continue;
        const QByteArray name = readBytes(archive, nameLength);
        if (name.startsWith(kLinkPrefix)) {
            FollowVolumeLink(volume, name, current);
            continue;
        }
        FinishEntry(current);
        if (!m_continue)
            break;
        const qint32 dateTime = readInt32(archive);
        current = RestoreTarget{};
        current.dateTime = dateTime;
        if (name == kFileListName) {
            QBuffer list;
            list.open(QIODevice::WriteOnly);
            ReadSegment(archive, &list);
            continue;
        }

        const std::optional<QString> target =
            restoreTargetName(storedNameText(name), destDir, m_restoreFullPath);
        bool doRestore = false;
        QString targetName;
        RestoreFolders::Target resolved;
        if (target) {
            targetName = *target;
            resolved = folders.resolve(targetName);
            const bool exists = resolved.exists;
            const bool newer = exists && qint32(resolved.dosDateTime) < dateTime;
            switch (m_restoreMode) {
            case rmAll: doRestore = true; break;
            case rmNoOverwrite: doRestore = !exists; break;
            case rmNewer: doRestore = !exists || newer; break;
            case rmExisting: doRestore = exists; break;
            case rmExistingNewer: doRestore = newer; break;
            }
            if (OnRestoreFile) {
                const QString asked = targetName;
                OnRestoreFile(this, targetName, dateTime, doRestore);
                if (doRestore && targetName != asked)
                    resolved = folders.resolve(targetName);
            }
            if (doRestore) {
                bool throughLink = false;
                doRestore = folders.prepare(targetName, destDir, resolved, throughLink);
                if (throughLink || resolved.isLink) {
                    SetError(8);
                    break;
                }
            }
        }
        current.name = targetName;
        current.native = resolved.native;
        current.restoring = doRestore;
        m_targetFile = targetName;
        if (doRestore) {
            current.file = std::make_unique<MediumFile>(resolved.native);
            if (current.file->open(QIODevice::WriteOnly))
                folders.noteRestoring(targetName, resolved.native);
            else
                current.file.reset();
            RestoreInto(archive, current);
        } else {
            everyEntryDecoded = false;
            ReadSegment(archive, nullptr);
        }
    }
    FinishEntry(current);
    volume.close();

    const bool result = m_errorCode == 0 && m_continue;
    Progress(QString(), 100);
    m_busy = false;
    if (m_errorCode != 0)
        ReportError();
    return result;
}

} // namespace kvr::archive
