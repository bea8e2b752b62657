#include "platform/Drives.h"

#include "platform/DosPath.h"
#include "platform/IniFile.h"
#include "platform/NameBytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <optional>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

bool pathExists(const QString& native)
{
    struct stat st {};
    return ::lstat(nameBytes(native).constData(), &st) == 0;
}

// A Linux folder joined with Windows-style tails ("/home/u/Desktop\\Backup\\") by code that
// builds paths the Windows way.
QString linuxFormOf(const QString& path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    return p;
}

// A name in a Linux folder; the root already ends in its slash.
QString childOf(const QString& folder, const QString& name)
{
    return folder == QStringLiteral("/") ? QStringLiteral("/") + name : folder + u'/' + name;
}

bool isMediaDrive(DriveType t) { return t == DriveType::Removable || t == DriveType::CdRom; }

qint64 bytesUsedBelow(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Two names of one block device (a link and its node); by name when either is no device node.
bool sameDevice(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode))
        return sa.st_rdev == sb.st_rdev;
    return a == b;
}

bool deviceMountedAt(const QString& device, const QString& folder)
{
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
        if (m.mountPoint.startsWith(QStringLiteral("/media/")) || m.mountPoint.startsWith(QStringLiteral("/run/media/")))
            out << m;
    }
    return out;
}

// Case-insensitive resolution lists a folder to find a name in another case. The listings, and
// the folders already resolved, are kept per thread so that the many names of one folder cost
// one listing instead of one each. A listing is used again only while the folder's stamp is
// unchanged, and only when it was read later than the folder's last change by more than a file
// system's time granularity (a change in the same clock tick as the reading would leave the
// stamp as it was); changes the thread makes itself are noted into the listing (noteCreated).
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FolderStamp& o) const
    {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec
               && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FolderStamp> stampOf(const QString& folder)
{
    struct stat st {};
    if (::stat(nameBytes(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

class NameCache {
public:
    // The name as the folder spells it, found case-insensitively; nullopt when it holds none.
    std::optional<QString> findInFolder(const QString& folder, const QString& name)
    {
        const std::optional<FolderStamp> stamp = stampOf(folder);
        if (!stamp)
            return std::nullopt;
        auto it = m_listings.find(folder);
        if (it == m_listings.end() || !it->trusted || !(it->stamp == *stamp))
            it = read(folder, *stamp);
        const auto found = it->names.constFind(caseFolded(name));
        if (found == it->names.cend())
            return std::nullopt;
        return *found;
    }

    // A name this process made or removed in a folder whose listing is kept.
    void noteChange(const QString& native, bool created)
    {
        const qsizetype slash = native.lastIndexOf(u'/');
        if (slash < 0)
            return;
        const QString folder = slash == 0 ? QStringLiteral("/") : native.left(slash);
        const QString name = native.mid(slash + 1);
        auto it = m_listings.find(folder);
        if (it == m_listings.end() || name.isEmpty())
            return;
        const std::optional<FolderStamp> stamp = stampOf(folder);
        if (!stamp) {
            m_listings.erase(it);
            return;
        }
        const QString key = caseFolded(name);
        if (created)
            insertName(*it, key, name);
        else if (it->names.value(key) == name)
            it->names.remove(key);
        it->stamp = *stamp;
        // The listing now holds what the folder holds, bar a change by another process in the
        // same instant as this one's.
        it->trusted = true;
    }

    std::optional<QString> resolvedFolder(const QString& key) const
    {
        const auto it = m_folders.constFind(key);
        return it == m_folders.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    void rememberFolder(const QString& key, const QString& native)
    {
        if (m_folders.size() >= kMaxFolders)
            m_folders.clear();
        m_folders.insert(key, native);
    }
    void forgetFolder(const QString& key) { m_folders.remove(key); }

private:
    static constexpr qsizetype kMaxFolders = 100000;
    static constexpr qsizetype kMaxNames = 2000000;
    // Time granularity of the coarsest file systems in use with case-sensitive names.
    static constexpr time_t kGranularity = 1;

    struct Listing {
        FolderStamp stamp;
        bool trusted = false;
        QHash<QString, QString> names;  // case-folded -> as on disk
    };

    // Of names that differ only in case the first in code-point order is found, whatever the
    // order of the folder.
    static void insertName(Listing& listing, const QString& key, const QString& name)
    {
        auto it = listing.names.find(key);
        if (it == listing.names.end())
            listing.names.insert(key, name);
        else if (name < *it)
            *it = name;
    }

    QHash<QString, Listing>::iterator read(const QString& folder, const FolderStamp& stamp)
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        Listing listing;
        listing.stamp = stamp;
        listing.trusted = stamp.mtime.tv_sec + kGranularity < now.tv_sec && stamp.ctime.tv_sec + kGranularity < now.tv_sec;
        if (DIR* dir = ::opendir(nameBytes(folder).constData())) {
            while (const dirent* e = ::readdir(dir)) {
                const char* n = e->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                    continue;
                const QString name = nameFromBytes(QByteArray(n));
                insertName(listing, caseFolded(name), name);
            }
            ::closedir(dir);
        }
        if (const auto old = m_listings.constFind(folder); old != m_listings.cend())
            m_names -= old->names.size();
        if (m_names + listing.names.size() > kMaxNames) {
            m_listings.clear();
            m_names = 0;
        }
        m_names += listing.names.size();
        return m_listings.insert(folder, std::move(listing));
    }

    QHash<QString, Listing> m_listings;  // native folder -> its names
    qsizetype m_names = 0;
    QHash<QString, QString> m_folders;  // drive folder + '\n' + components as written -> native folder
};

NameCache& nameCache()
{
    thread_local NameCache cache;
    return cache;
}

struct ResolvedFolder {
    QString native;
    bool exists = false;  // false: from the first missing part on, the parts as written
};

// The native folder of the first parts of a path below a drive's folder.
ResolvedFolder resolveFolder(const QString& driveFolder, const QStringList& parts)
{
    if (parts.isEmpty())
        return {driveFolder, true};
    NameCache& cache = nameCache();
    const QString key = driveFolder + u'\n' + parts.join(u'\\');
    if (const std::optional<QString> known = cache.resolvedFolder(key)) {
        if (stampOf(*known))
            return {*known, true};
        cache.forgetFolder(key);
    }
    const ResolvedFolder parent = resolveFolder(driveFolder, parts.first(parts.size() - 1));
    const QString& name = parts.last();
    const QString asWritten = childOf(parent.native, name);
    if (!parent.exists)
        return {asWritten, false};
    QString native = asWritten;
    if (!pathExists(asWritten)) {
        const std::optional<QString> onDisk = cache.findInFolder(parent.native, name);
        if (!onDisk)
            return {asWritten, false};
        native = childOf(parent.native, *onDisk);
    }
    // A plain file in the middle of a path: what follows cannot exist below it.
    if (!stampOf(native))
        return {native, false};
    cache.rememberFolder(key, native);
    return {native, true};
}

} // namespace

QList<MountEntry> mountTable()
{
    QList<MountEntry> out;
    for (const plain::MountLine& m : plain::mountTable())
        out.append({QString::fromStdString(m.device), QString::fromStdString(m.mountPoint), QString::fromStdString(m.fileSystem)});
    return out;
}

QString driveTypeName(DriveType type) { return QString::fromLatin1(plain::driveKindName(type)); }

std::optional<DriveType> driveTypeFromName(const QString& name)
{
    // Qt's blanks and case folding, which the plain reader's leave as they are.
    return plain::driveKindFromName(name.trimmed().toCaseFolded().toStdString());
}

DriveTable DriveTable::fromFile(const QString& iniFile)
{
    DriveTable table;
    table.m_file = QFileInfo(iniFile).absoluteFilePath();
    TIniFile ini(table.m_file);
    for (const QString& section : ini.ReadSections()) {
        if (section.size() != 1 || !section.at(0).isLetter())
            continue;
        Drive d;
        d.letter = section.at(0).toUpper();
        d.folder = QDir::cleanPath(ini.ReadString(section, QStringLiteral("path"), QString()));
        if (d.folder.isEmpty())
            continue;
        d.type = driveTypeFromName(ini.ReadString(section, QStringLiteral("type"), QStringLiteral("fixed")))
                     .value_or(DriveType::Fixed);
        bool ok = false;
        const qint64 cap = ini.ReadString(section, QStringLiteral("capacity"), QString()).toLongLong(&ok);
        d.capacity = ok && cap >= 0 ? cap : -1;
        d.label = ini.ReadString(section, QStringLiteral("label"), QString());
        const uint serial = ini.ReadString(section, QStringLiteral("serial"), QString()).toUInt(&ok, 16);
        if (ok)
            d.serial = serial;
        table.add(d);
    }
    return table;
}

DriveTable DriveTable::defaults()
{
    DriveTable table;
    table.add({QChar(u'C'), QFile::decodeName(QByteArray::fromStdString(plain::homeFolder())), DriveType::Fixed, -1, {},
               {}, false});
    table.add({QChar(u'Z'), QStringLiteral("/"), DriveType::Fixed, -1, {}, {}, false});
    char next = 'D';
    for (const MountEntry& medium : mountedMedia()) {
        while (next < 'Z' && table.find(QChar::fromLatin1(next)))
            ++next;
        if (next >= 'Z')
            break;
        const bool optical
            = medium.fileSystem == QStringLiteral("iso9660") || medium.fileSystem == QStringLiteral("udf");
        table.add({QChar::fromLatin1(next), medium.mountPoint, optical ? DriveType::CdRom : DriveType::Removable, -1,
                   QFileInfo(medium.mountPoint).fileName(), {}, true, medium.device});
    }
    table.m_followsMedia = true;
    return table;
}

DriveTable DriveTable::fromEnvironment()
{
    const QString env = qEnvironmentVariable("KVR_DRIVES");
    if (!env.isEmpty())
        return fromFile(env);
    const QString user = QFile::decodeName(QByteArray::fromStdString(plain::userDriveTableFile()));
    if (QFileInfo::exists(user))
        return fromFile(user);
    return defaults();
}

const Drive* DriveTable::find(QChar letter) const
{
    const QChar up = letter.toUpper();
    for (const Drive& d : m_drives)
        if (d.letter == up)
            return &d;
    return nullptr;
}

void DriveTable::add(const Drive& drive)
{
    Drive d = drive;
    d.letter = d.letter.toUpper();
    for (Drive& existing : m_drives)
        if (existing.letter == d.letter) {
            existing = d;
            return;
        }
    m_drives.append(d);
    std::sort(m_drives.begin(), m_drives.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
}

quint32 DriveTable::logicalDriveMask() const
{
    quint32 mask = 0;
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
    if (d->capacity >= 0)
        return std::max<qint64>(0, d->capacity - bytesUsedBelow(d->folder));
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
    return d->label;
}

MediaStatus DriveTable::setVolumeLabel(QChar letter, const QString& label)
{
    using Kind = MediaStatus::Kind;
    if (m_followsMedia)
        followMedia();
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return MediaStatus::failure(Kind::Refused, QStringLiteral("no medium in ") + letter + u':');
    if (d->realMount) {
        const MediaStatus status = removableMedia().setLabel(d->device, label);
        if (status.ok()) {
            Drive changed = *d;
            changed.label = label;
            add(changed);
        }
        return status;
    }
    Drive changed = *d;
    changed.label = label;
    add(changed);
    if (!m_file.isEmpty() && !writeKey(letter, QStringLiteral("label"), label))
        return MediaStatus::failure(Kind::Failed, QStringLiteral("the drive table cannot be written: ") + m_file);
    return MediaStatus::done();
}

std::optional<quint32> DriveTable::serialNumber(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return std::nullopt;
    if (d->serial)
        return d->serial;
    if (d->realMount) {
        // The file system's own serial: a FAT volume serial is its UUID (1A2B-3C4D); of a longer
        // UUID its first eight digits.
        if (const std::optional<RealMedium> m = removableMedia().medium(d->device)) {
            bool ok = false;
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
    return ::statvfs(QFile::encodeName(d->folder).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

MediaStatus DriveTable::ejectMedium(QChar letter)
{
    using Kind = MediaStatus::Kind;
    if (m_followsMedia)
        followMedia();
    const Drive* d = find(letter);
    if (!d || !isMediaDrive(d->type))
        return MediaStatus::failure(Kind::Refused, QString(letter) + QStringLiteral(": is not a removable drive"));
    if (mediumState(letter) == MediumState::NoDisk)
        return MediaStatus::failure(Kind::Refused, QStringLiteral("no medium in ") + letter + u':');
    if (d->realMount)
        return removableMedia().eject(d->device);
    QString aside = d->folder + QStringLiteral(".ejected");
    for (int n = 2; pathExists(aside); ++n)
        aside = d->folder + QStringLiteral(".ejected") + QString::number(n);
    if (!QDir().rename(d->folder, aside))
        return MediaStatus::failure(Kind::Failed, QStringLiteral("cannot move ") + d->folder + QStringLiteral(" aside"));
    return MediaStatus::done();
}

void DriveTable::followMedia()
{
    if (!m_followsMedia)
        return;
    const QList<MountEntry> mounted = mountedMedia();
    QList<bool> held(mounted.size(), false);
    QList<Drive*> gone;
    // Drives are changed in place: callers may hold pointers into the table.
    for (Drive& d : m_drives) {
        if (!d.realMount)
            continue;
        qsizetype at = -1;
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
            d.label = QFileInfo(d.folder).fileName();
        }
    }
    // A medium put in place of one that went away takes its letter, as a stick in the same port.
    for (Drive* d : gone) {
        for (qsizetype i = 0; i < mounted.size(); ++i) {
            if (held.at(i))
                continue;
            for (qsizetype j = i; j < mounted.size(); ++j)
                held[j] = held.at(j) || sameDevice(mounted.at(j).device, mounted.at(i).device);
            d->device = mounted.at(i).device;
            d->folder = mounted.at(i).mountPoint;
            d->label = QFileInfo(d->folder).fileName();
            break;
        }
    }
}

bool DriveTable::writeKey(QChar letter, const QString& key, const QString& value)
{
    try {
        TIniFile ini(m_file);
        ini.WriteString(QString(letter), key, value);
        return true;
    } catch (const IniWriteError&) {
        return false;
    }
}

QString DriveTable::toNative(const QString& path) const
{
    if (path.isEmpty())
        return {};
    if (path.startsWith(u'/'))
        return linuxFormOf(path);
    const QString p = toBackslashes(path);
    const QChar letter = driveLetterOf(p);
    if (letter.isNull())
        return linuxFormOf(p);
    const Drive* d = find(letter);
    if (!d)
        return {};
    QStringList parts;
    for (const QString& comp : dosComponents(p)) {
        if (comp == QStringLiteral("."))
            continue;
        if (comp == QStringLiteral("..")) {
            if (!parts.isEmpty())  // never above the drive's root
                parts.removeLast();
            continue;
        }
        parts.append(comp);
    }
    if (parts.isEmpty())
        return d->folder;
    // Names written as the disk spells them are the common case: one look settles it.
    const QString direct = childOf(d->folder, parts.join(u'/'));
    if (pathExists(direct))
        return direct;
    const QString name = parts.takeLast();
    const ResolvedFolder folder = resolveFolder(d->folder, parts);
    const QString asWritten = childOf(folder.native, name);
    if (!folder.exists)
        return asWritten;  // the rest does not exist yet: kept as written
    if (asWritten != direct && pathExists(asWritten))
        return asWritten;
    const std::optional<QString> onDisk = nameCache().findInFolder(folder.native, name);
    return onDisk ? childOf(folder.native, *onDisk) : asWritten;
}

namespace {
QString cleanAbsolute(const QString& nativePath)
{
    return QDir::cleanPath(QFileInfo(nativePath).isAbsolute() ? nativePath : QDir::current().absoluteFilePath(nativePath));
}
} // namespace

const Drive* DriveTable::driveHolding(const QString& nativePath) const
{
    const QString clean = cleanAbsolute(nativePath);
    const Drive* best = nullptr;
    for (const Drive& d : m_drives) {
        const bool holds = d.folder == QStringLiteral("/") || clean == d.folder || clean.startsWith(d.folder + u'/');
        if (holds && (!best || d.folder.size() > best->folder.size()))
            best = &d;
    }
    return best;
}

qint64 DriveTable::simulatedFreeBytes(const QString& nativePath) const
{
    const Drive* d = driveHolding(nativePath);
    if (!d || d->capacity < 0)
        return -1;
    return std::max<qint64>(0, freeBytes(d->letter));
}

QString DriveTable::toDos(const QString& nativePath) const
{
    const Drive* best = driveHolding(nativePath);
    if (!best)
        return {};
    const QString clean = cleanAbsolute(nativePath);
    QString rest = best->folder == QStringLiteral("/") ? clean.mid(1) : clean.mid(best->folder.size() + 1);
    rest.replace(u'/', u'\\');
    return QString(best->letter) + QStringLiteral(":\\") + rest;
}

namespace {
std::optional<DriveTable>& processTable()
{
    static std::optional<DriveTable> table;
    return table;
}
} // namespace

DriveTable& drives()
{
    auto& t = processTable();
    if (!t)
        t = DriveTable::fromEnvironment();
    return *t;
}

void setDrives(DriveTable table) { processTable() = std::move(table); }

void reloadDrivesFromEnvironment() { processTable() = DriveTable::fromEnvironment(); }

void followMedia() { drives().followMedia(); }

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
    const QString name = dosFileName(dosPath);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return nativePath(dosPath);
    const QString parent = dosParent(dosPath);
    if (parent.isEmpty())
        return nativePath(dosPath);
    const QString folder = nativePath(parent.size() == 2 && !driveLetterOf(parent).isNull() ? parent + u'\\' : parent);
    return folder.isEmpty() ? QString() : childOf(folder, name);
}

void noteCreated(const QString& nativePath) { nameCache().noteChange(nativePath, true); }

void noteRemoved(const QString& nativePath) { nameCache().noteChange(nativePath, false); }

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
    for (char16_t letter = u'Z'; letter >= u'C'; --letter) {
        if (drives().find(QChar(letter)))
            continue;
        drives().add({QChar(letter), QDir::cleanPath(QFileInfo(nativeFolder).absoluteFilePath()), DriveType::Fixed, -1, {}, {}, false});
        return dosPath(nativeFolder);
    }
    return {};
}

} // namespace kvr::platform
