/*
 * Maps drive letters to Linux folders. A plain::DriveMap (m_map) holds the table, and a
 * QList<Drive> (m_drives) mirrors it in Qt types; mirror() refreshes that list after every change
 * to the map. Each query about a letter starts with find(), and most then check mediumState(),
 * which stats the folder and, for a real medium, also checks the kernel mount table. Sizes, the
 * read-only flag and serials then come from statvfs/stat, the simulated capacity or the disk
 * service. ejectRefusal() first calls followMedia() on tables that follow media, and ejectMedium()
 * goes through ejectRefusal(). A process-wide table, built from the environment on first use,
 * backs the free path functions.
 */
#include "platform/Drives.h"

#include "platform/DosPath.h"
#include "platform/NameBytes.h"
#include "platform/plain/DosName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

// lstat does not follow links, so any entry (even a dangling link) counts as taken when
// ejectMedium looks for a free ".ejected" name.
bool pathExists(const QString& native)
{
    struct stat st {};
    return ::lstat(nameBytes(native).constData(), &st) == 0;
}

// A Linux folder joined with Windows-style tails ("/home/u/Desktop\\Backup\\") by code that
// builds paths the Windows way.
QString linuxFormOf(const QString& path)
{
    // Only the separators change: "/home/u/Desktop\\Backup\\" becomes "/home/u/Desktop/Backup/",
    // and the trailing slash is kept.
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

// A name in a Linux folder; the root already ends in its slash.
QString childOf(const QString& folder, const QString& name)
{
    // childOf("/", "a") gives "/a" rather than "//a"; childOf("/home", "a") gives "/home/a".
    return folder == QStringLiteral("/") ? QStringLiteral("/") + name : folder + u'/' + name;
}

// ejectRefusal refuses every drive type other than these two.
bool isMediaDrive(DriveType t) { return t == DriveType::Removable || t == DriveType::CdRom; }

// Two names of one block device (a link and its node); by name when either is no device node.
bool sameDevice(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    // stat follows links, so a link to a device node and the node itself compare equal through
    // st_rdev. If either stat fails, or either is not a block device, only identical strings
    // match.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode))
        return sa.st_rdev == sb.st_rdev;
    return a == b;
}

bool deviceMountedAt(const QString& device, const QString& folder)
{
    // The folder must match the mount point string exactly. A folder that is left behind after an
    // unmount, or that another device is mounted on, does not match.
    for (const MountEntry& m : mountTable())
        if (m.mountPoint == folder && sameDevice(m.device, device))
            return true;
    return false;
}

// Mount points of media as the desktop mounts them: /media/<user>/<label>, /run/media/<user>/<label>.
QList<MountEntry> mountedMedia()
{
    QList<MountEntry> out;
    for (const MountEntry& m : mountTable()) {
        // A prefix test only, so a mount anywhere else (for example under /mnt) is never seen by
        // followMedia.
        if (m.mountPoint.startsWith(QStringLiteral("/media/")) || m.mountPoint.startsWith(QStringLiteral("/run/media/")))
            out << m;
    }
    return out;
}

// Paths cross into plain:: as raw bytes through nameBytes, and come back through nameFromBytes.
std::string bytesOf(const QString& native) { return nameBytes(native).toStdString(); }
QString nameOf(const std::string& bytes) { return nameFromBytes(QByteArray::fromStdString(bytes)); }

Drive driveOf(const plain::DriveEntry& e)
{
    // realMount is derived from whether the entry has a device string.
    return {QChar::fromLatin1(e.letter), nameOf(e.folder), e.kind, e.capacity, QString::fromStdString(e.label),
            e.serial, !e.device.empty(), nameOf(e.device)};
}

plain::DriveEntry entryOf(const Drive& d)
{
    // The letter goes through plain::driveLetterOf on "X:". When that yields 0, add() drops the
    // drive. The device is kept only for a real mount, so driveOf reads a simulated drive back
    // with realMount false.
    const char letter = plain::driveLetterOf(QString(d.letter).toStdString() + ':');
    return {letter, bytesOf(d.folder), d.type, d.capacity, d.label.toStdString(), d.serial,
            d.realMount ? bytesOf(d.device) : std::string()};
}

} // namespace

QList<MountEntry> mountTable()
{
    QList<MountEntry> out;
    for (const plain::MountLine& m : plain::mountTable())
        out.append({nameOf(m.device), nameOf(m.mountPoint), QString::fromStdString(m.fileSystem)});
    return out;
}

QString driveTypeName(DriveType type) { return QString::fromLatin1(plain::driveKindName(type)); }

std::optional<DriveType> driveTypeFromName(const QString& name)
{
    // Qt's blanks and case folding, which the plain reader's leave as they are.
    return plain::driveKindFromName(name.trimmed().toCaseFolded().toStdString());
}

// Mirrors at once, so m_drives matches m_map from construction on.
DriveTable::DriveTable(plain::DriveMap map) : m_map(std::move(map)) { mirror(); }

DriveTable DriveTable::fromFile(const QString& iniFile)
{
    // Made absolute, so a later change of working directory does not redirect writes to m_file.
    const QString file = QFileInfo(iniFile).absoluteFilePath();
    DriveTable table(plain::DriveMap::fromFile(bytesOf(file)));
    table.m_file = file;
    return table;
}

DriveTable DriveTable::defaults()
{
    DriveTable table(plain::DriveMap::defaults());
    // Only defaults() and fromUserFile() turn media following on. fromFile() leaves it off, and
    // its real entries then keep their folders.
    table.m_followsMedia = true;
    return table;
}

DriveTable DriveTable::fromEnvironment()
{
    // An empty KVR_DRIVES counts as unset.
    const QString env = qEnvironmentVariable("KVR_DRIVES");
    if (!env.isEmpty())
        return fromFile(env);
    const QString user = QFile::decodeName(QByteArray::fromStdString(plain::userDriveTableFile()));
    if (QFileInfo::exists(user))
        return fromUserFile(user);
    return defaults();
}

DriveTable DriveTable::fromUserFile(const QString& iniFile)
{
    const QString file = QFileInfo(iniFile).absoluteFilePath();
    DriveTable table(plain::DriveMap::fromUserFile(bytesOf(file)));
    table.m_file = file;
    // The media of the defaults come and go as they do without a file.
    table.m_followsMedia = true;
    return table;
}

void DriveTable::mirror()
{
    const std::vector<plain::DriveEntry>& entries = m_map.drives();
    // In place while the letters stay: callers may hold pointers into the table.
    m_drives.resize(qsizetype(entries.size()));
    // Each slot is assigned from the entry at the same index, so a held Drive* sees whatever entry
    // m_map now keeps at that position.
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_drives[qsizetype(i)] = driveOf(entries[i]);
}

const Drive* DriveTable::find(QChar letter) const
{
    // find('c') finds C:. The first drive with that letter wins.
    const QChar up = letter.toUpper();
    for (const Drive& d : m_drives)
        if (d.letter == up)
            return &d;
    return nullptr;
}

void DriveTable::add(const Drive& drive)
{
    plain::DriveEntry entry = entryOf(drive);
    // A drive whose letter plain rejects is ignored without a report. Otherwise the map replaces
    // the entry for that letter, and mirror() refreshes m_drives.
    if (!entry.letter)
        return;
    m_map.add(std::move(entry));
    mirror();
}

quint32 DriveTable::logicalDriveMask() const
{
    quint32 mask = 0;
    // Each letter sets bit (letter − 'A'). For example, C: and Z: give bits 2 and 25, so the mask
    // is 0x02000004.
    for (const Drive& d : m_drives)
        mask |= 1u << (d.letter.unicode() - u'A');
    return mask;
}

DriveType DriveTable::type(QChar letter) const
{
    const Drive* d = find(letter);
    return d ? d->type : DriveType::NoRootDir;
}

MediumState DriveTable::mediumState(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d)
        return MediumState::NoDisk;
    // A real medium's folder can outlive its mount for a moment, or be mounted over by another.
    if (d->realMount && !deviceMountedAt(d->device, d->folder))
        return MediumState::NoDisk;
    const QByteArray folder = QFile::encodeName(d->folder);
    struct stat st {};
    // A missing folder reads as NoDisk; an ejected simulated medium is in this state, because its
    // folder was renamed aside.
    if (::stat(folder.constData(), &st) != 0)
        return MediumState::NoDisk;
    // A plain file in place of the folder is a medium without a file system (a raw image).
    if (!S_ISDIR(st.st_mode) || ::access(folder.constData(), R_OK | X_OK) != 0)
        return MediumState::Unformatted;
    return MediumState::Ready;
}

qint64 DriveTable::freeBytes(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return -1;
    // A capacity of 0 or more marks a simulated medium, and the map computes its free space.
    // Otherwise it is blocks free to unprivileged users times the fragment size: 1000 × 4096 =
    // 4096000.
    if (d->capacity >= 0)
        return m_map.simulatedFreeBytes(bytesOf(d->folder));
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(d->folder).constData(), &vfs) != 0)
        return -1;
    return static_cast<qint64>(vfs.f_bavail) * static_cast<qint64>(vfs.f_frsize);
}

qint64 DriveTable::totalBytes(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return -1;
    if (d->capacity >= 0)
        return d->capacity;
    struct statvfs vfs {};
    if (::statvfs(QFile::encodeName(d->folder).constData(), &vfs) != 0)
        return -1;
    return static_cast<qint64>(vfs.f_blocks) * static_cast<qint64>(vfs.f_frsize);
}

std::optional<QString> DriveTable::volumeLabel(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return std::nullopt;
    if (d->realMount) {
        // Without the service, the name the medium was mounted under, which is its label when mounted.
        if (const std::optional<RealMedium> m = removableMedia().medium(d->device))
            return m->label;
    }
    // Used for a simulated medium, or when the service knows nothing of the device; it may be
    // empty.
    return d->label;
}

std::optional<quint32> DriveTable::serialNumber(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return std::nullopt;
    // A serial set in the table wins over any derived one.
    if (d->serial)
        return d->serial;
    if (d->realMount) {
        // The file system's own serial: a FAT volume serial is its UUID (1A2B-3C4D); of a longer
        // UUID its first eight digits.
        if (const std::optional<RealMedium> m = removableMedia().medium(d->device)) {
            bool ok = false;
            // "1A2B-3C4D" becomes "1A2B3C4D" and parses as 0x1A2B3C4D. An empty or non-hex UUID
            // sets ok to false and falls through to the stat-based number.
            const quint32 serial = QString(m->uuid).remove(u'-').left(8).toUInt(&ok, 16);
            if (ok)
                return serial;
        }
    }
    struct stat st {};
    if (::stat(QFile::encodeName(d->folder).constData(), &st) != 0)
        return std::nullopt;
    // Stable for the life of the medium, like a volume serial.
    return static_cast<quint32>(st.st_dev * 2654435761u) ^ static_cast<quint32>(st.st_ino);
}

bool DriveTable::isReadOnly(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return false;
    struct statvfs vfs {};
    // A failing statvfs reads as writable.
    return ::statvfs(QFile::encodeName(d->folder).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

MediaStatus DriveTable::ejectRefusal(QChar letter)
{
    using Kind = MediaStatus::Kind;
    // Refreshes first, so a real medium remounted elsewhere is judged at its current folder.
    if (m_followsMedia)
        followMedia();
    const Drive* d = find(letter);
    if (!d || !isMediaDrive(d->type))
        return MediaStatus::failure(Kind::Refused, QString(letter) + QStringLiteral(": is not a removable drive"));
    // Only a missing medium is refused: an unformatted one passes, and ejectMedium tries it.
    if (mediumState(letter) == MediumState::NoDisk)
        return MediaStatus::failure(Kind::Refused, QStringLiteral("no medium in ") + letter + u':');
    return MediaStatus::done();
}

MediaStatus DriveTable::ejectMedium(QChar letter)
{
    using Kind = MediaStatus::Kind;
    // Besides refreshing media, this guarantees that find() below returns a drive.
    if (const MediaStatus refused = ejectRefusal(letter); !refused.ok())
        return refused;
    const Drive* d = find(letter);
    if (d->realMount)
        return removableMedia().eject(d->device);
    // Tries "<folder>.ejected", then ".ejected2", ".ejected3" and so on, up to the first name
    // lstat does not find. After the rename, mediumState reports NoDisk.
    QString aside = d->folder + QStringLiteral(".ejected");
    for (int n = 2; pathExists(aside); ++n)
        aside = d->folder + QStringLiteral(".ejected") + QString::number(n);
    if (!QDir().rename(d->folder, aside))
        return MediaStatus::failure(Kind::Failed, QStringLiteral("cannot move ") + d->folder + QStringLiteral(" aside"));
    return MediaStatus::done();
}

void DriveTable::followMedia()
{
    // Needed because the free followMedia() calls this on any table.
    if (!m_followsMedia)
        return;
    const QList<MountEntry> mounted = mountedMedia();
    QList<bool> held(mounted.size(), false);
    // held marks mount entries a drive has claimed; gone collects real drives whose device is no
    // longer mounted.
    QList<Drive*> gone;
    // Drives are changed in place: callers may hold pointers into the table.
    for (Drive& d : m_drives) {
        if (!d.realMount)
            continue;
        qsizetype at = -1;
        // Prefers the entry at the drive's current folder, otherwise the last one for the device.
        // For a device mounted at /media/u/A and /media/u/B, with the folder /media/u/B, that is
        // B.
        for (qsizetype i = 0; i < mounted.size(); ++i)
            if (sameDevice(mounted.at(i).device, d.device) && (at < 0 || mounted.at(i).mountPoint == d.folder))
                at = i;
        if (at < 0) {
            gone << &d;
            continue;
        }
        for (qsizetype i = 0; i < mounted.size(); ++i)
            held[i] = held.at(i) || sameDevice(mounted.at(i).device, d.device);
        if (mounted.at(at).mountPoint != d.folder) {
            d.folder = mounted.at(at).mountPoint;
            // The label becomes the new mount point's last part: /media/u/BACKUP gives "BACKUP".
            d.label = QFileInfo(d.folder).fileName();
        }
    }
    // A medium put in place of one that went away takes its letter, as a stick in the same port.
    for (Drive* d : gone) {
        // Each gone drive takes the first unclaimed entry in mount-table order. A gone drive that
        // finds none keeps its old device and folder, and so reads NoDisk.
        for (qsizetype i = 0; i < mounted.size(); ++i) {
            if (held.at(i))
                continue;
            // Entries before i are already marked, so starting at i covers every entry of that
            // device.
            for (qsizetype j = i; j < mounted.size(); ++j)
                held[j] = held.at(j) || sameDevice(mounted.at(j).device, mounted.at(i).device);
            d->device = mounted.at(i).device;
            d->folder = mounted.at(i).mountPoint;
            d->label = QFileInfo(d->folder).fileName();
            break;
        }
    }
    // Writes every real drive back by letter without calling mirror(), since m_drives already
    // holds the changes. A mounted medium that no drive held before gets no letter here.
    for (const Drive& d : std::as_const(m_drives))
        if (d.realMount)
            m_map.add(entryOf(d));
}

QString DriveTable::toNative(const QString& path) const
{
    if (path.startsWith(u'/'))
        return linuxFormOf(path);
    return nameOf(m_map.toNative(bytesOf(path)));
}

const Drive* DriveTable::driveHolding(const QString& nativePath) const
{
    // Looked up again by letter, so the pointer returned points into m_drives.
    const plain::DriveEntry* holding = m_map.holding(bytesOf(nativePath));
    return holding ? find(QChar::fromLatin1(holding->letter)) : nullptr;
}

qint64 DriveTable::simulatedFreeBytes(const QString& nativePath) const
{
    return m_map.simulatedFreeBytes(bytesOf(nativePath));
}

QString DriveTable::toDos(const QString& nativePath) const { return nameOf(m_map.toDos(bytesOf(nativePath))); }

namespace {
std::optional<DriveTable>& processTable()
{
    // A function-local static, so it is built on its first call whatever the order of static
    // initialisation.
    static std::optional<DriveTable> table;
    return table;
}
} // namespace

DriveTable& drives()
{
    auto& t = processTable();
    // Loaded once; later environment changes take effect only through
    // reloadDrivesFromEnvironment() or setDrives().
    if (!t)
        t = DriveTable::fromEnvironment();
    return *t;
}

void setDrives(DriveTable table) { processTable() = std::move(table); }

void reloadDrivesFromEnvironment() { processTable() = DriveTable::fromEnvironment(); }

void followMedia() { drives().followMedia(); }

QString notOnAnyDrive(const QString& dosPath)
{
    const std::string path = dosPath.toStdString();
    const char letter = plain::driveLetterOf(path);
    // The plain layer is asked for a reason only when the path has a letter that is not in the
    // table.
    if (!letter || drives().find(QChar::fromLatin1(letter)))
        return {};
    return QString::fromStdString(plain::notOnAnyDrive(path));
}

QString nativePath(const QString& dosPath)
{
    // Linux paths need no table; this also lets the table's own file be read while it loads.
    if (dosPath.startsWith(u'/'))
        return linuxFormOf(dosPath);
    return drives().toNative(dosPath);
}

QString dosPath(const QString& nativePath) { return drives().toDos(nativePath); }

QString nativePathAsNamed(const QString& dosPath)
{
    if (dosPath.startsWith(u'/'))
        return linuxFormOf(dosPath);
    // For "C:\Data\Report.TXT", the parent "C:\Data" is resolved case-insensitively (say to
    // ~/data), and "Report.TXT" is appended as written, giving ~/data/Report.TXT. Empty names,
    // ".", "..", and paths without a parent are resolved whole instead.
    const QString name = dosFileName(dosPath);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return nativePath(dosPath);
    const QString parent = dosParent(dosPath);
    if (parent.isEmpty())
        return nativePath(dosPath);
    // A bare "C:" gets its backslash so that it names the drive root. An empty folder (unknown
    // drive) gives an empty result.
    const QString folder = nativePath(parent.size() == 2 && !driveLetterOf(parent).isNull() ? parent + u'\\' : parent);
    return folder.isEmpty() ? QString() : childOf(folder, name);
}

void noteCreated(const QString& nativePath) { plain::noteCreated(bytesOf(nativePath)); }

void noteRemoved(const QString& nativePath) { plain::noteRemoved(bytesOf(nativePath)); }

QString dosPathOrNative(const QString& nativePath)
{
    const QString dos = dosPath(nativePath);
    return dos.isEmpty() ? nativePath : dos;
}

QString reachableDosPath(const QString& nativeFolder)
{
    const QString dos = dosPath(nativeFolder);
    if (!dos.isEmpty())
        return dos;
    // Searches Z: down to C: and takes the first free letter; A: and B: are never used. The new
    // drive is Fixed, uses real file-system figures (capacity -1) and is not a real mount. It
    // exists only in memory, after which dosPath finds the folder. Empty only when C: to Z: are
    // all taken.
    for (char16_t letter = u'Z'; letter >= u'C'; --letter) {
        if (drives().find(QChar(letter)))
            continue;
        drives().add({QChar(letter), QDir::cleanPath(QFileInfo(nativeFolder).absoluteFilePath()), DriveType::Fixed, -1, {}, {}, false});
        return dosPath(nativeFolder);
    }
    return {};
}

} // namespace kvr::platform
