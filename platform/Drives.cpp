#include "platform/Drives.h"

#include "platform/DosPath.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kvr::platform {

namespace {

const std::pair<const char*, DriveType> kTypeNames[] = {
    {"fixed", DriveType::Fixed},   {"removable", DriveType::Removable}, {"cdrom", DriveType::CdRom},
    {"remote", DriveType::Remote}, {"ramdisk", DriveType::RamDisk},
};

bool pathExists(const QString& native)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(native).constData(), &st) == 0;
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

} // namespace

QList<MountEntry> mountTable()
{
    QList<MountEntry> out;
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 3)
            continue;
        // The table escapes blanks as \040.
        QString point = QString::fromUtf8(f.at(1));
        point.replace(QStringLiteral("\\040"), QStringLiteral(" "));
        out.append({QString::fromUtf8(f.at(0)), point, QString::fromUtf8(f.at(2))});
    }
    return out;
}

QString driveTypeName(DriveType type)
{
    for (const auto& [name, t] : kTypeNames)
        if (t == type)
            return QString::fromLatin1(name);
    return QStringLiteral("unknown");
}

std::optional<DriveType> driveTypeFromName(const QString& name)
{
    for (const auto& [n, t] : kTypeNames)
        if (name.trimmed().compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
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
    table.add({QChar(u'C'), QDir::homePath(), DriveType::Fixed, -1, {}, {}, false});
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
                   QFileInfo(medium.mountPoint).fileName(), {}, true});
    }
    return table;
}

DriveTable DriveTable::fromEnvironment()
{
    const QString env = qEnvironmentVariable("KVR_DRIVES");
    if (!env.isEmpty())
        return fromFile(env);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/kelvaris/drives.ini");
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
    return d->label;
}

bool DriveTable::setVolumeLabel(QChar letter, const QString& label)
{
    const Drive* d = find(letter);
    if (!d || d->realMount || mediumState(letter) != MediumState::Ready)
        return false;
    Drive changed = *d;
    changed.label = label;
    add(changed);
    return m_file.isEmpty() || writeKey(letter, QStringLiteral("label"), label);
}

std::optional<quint32> DriveTable::serialNumber(QChar letter) const
{
    const Drive* d = find(letter);
    if (!d || mediumState(letter) != MediumState::Ready)
        return std::nullopt;
    if (d->serial)
        return d->serial;
    struct stat st {};
    if (::stat(QFile::encodeName(d->folder).constData(), &st) != 0)
        return std::nullopt;
    // Stable for the life of the medium, like a volume serial.
    return static_cast<quint32>(st.st_dev * 2654435761u) ^ static_cast<quint32>(st.st_ino);
}

bool DriveTable::ejectMedium(QChar letter)
{
    const Drive* d = find(letter);
    if (!d || !isMediaDrive(d->type) || mediumState(letter) == MediumState::NoDisk)
        return false;
    if (d->realMount)
        return QProcess::execute(QStringLiteral("eject"), {d->folder}) == 0;
    QString aside = d->folder + QStringLiteral(".ejected");
    for (int n = 2; pathExists(aside); ++n)
        aside = d->folder + QStringLiteral(".ejected") + QString::number(n);
    return QDir().rename(d->folder, aside);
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
    QString cur = d->folder;
    const QString root = cur;
    bool resolving = true;
    for (const QString& comp : dosComponents(p)) {
        if (comp == QStringLiteral("."))
            continue;
        if (comp == QStringLiteral("..")) {
            if (cur != root)
                cur = QFileInfo(cur).path();
            continue;
        }
        const QString direct = childOf(cur, comp);
        if (!resolving || pathExists(direct)) {
            cur = direct;
            continue;
        }
        QString found;
        QDir dir(cur);
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries)
            if (e.compare(comp, Qt::CaseInsensitive) == 0) {
                found = e;
                break;
            }
        if (found.isEmpty()) {
            resolving = false;  // the rest does not exist yet: keep it as written
            cur = direct;
        } else {
            cur = childOf(cur, found);
        }
    }
    return cur;
}

QString DriveTable::toDos(const QString& nativePath) const
{
    const QString clean = QDir::cleanPath(QFileInfo(nativePath).isAbsolute() ? nativePath
                                                                            : QDir::current().absoluteFilePath(nativePath));
    const Drive* best = nullptr;
    for (const Drive& d : m_drives) {
        const bool holds = d.folder == QStringLiteral("/") || clean == d.folder || clean.startsWith(d.folder + u'/');
        if (holds && (!best || d.folder.size() > best->folder.size()))
            best = &d;
    }
    if (!best)
        return {};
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

QString nativePath(const QString& dosPath)
{
    // Linux paths need no table; this also lets the table's own file be read while it loads.
    if (dosPath.startsWith(u'/'))
        return linuxFormOf(dosPath);
    return drives().toNative(dosPath);
}

QString dosPath(const QString& nativePath) { return drives().toDos(nativePath); }

} // namespace kvr::platform
