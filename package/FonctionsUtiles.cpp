/*
 * Implements the shared helpers over the platform layer, which turns Windows-form paths into
 * listings, file operations and drive queries. The recursive walks (size, count, delete, copy)
 * call pumpEvents after each entry, so events are handled during long walks. Sizes and times
 * become short texts. The system texts are built by the pure functions in detail from /proc
 * contents that GetMemoryDetails and GetSysPhysDetails read and pass in. Program and shell folders
 * come back with a trailing separator suited to their form, the system folders without one.
 */
#include "package/FonctionsUtiles.h"

#include "package/Clock.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "package/FonctionsChaine.h"
#include "platform/MachineActions.h"
#include "platform/OwnFolder.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace kvr {

using namespace kvr::platform;

namespace {

// Joins folder and mask with one backslash between them; an empty folder yields the bare mask.
QString maskPattern(const QString& folder, const QString& mask) { return AppendSlash(folder) + mask; }

bool isFolder(const FileEntry& entry) { return (entry.attributes & attr::Directory) != 0; }

// Three significant digits, trailing zeros dropped, the user's decimal separator, and the
// exponent form ("1.02E03") once more than three digits would stand before the separator.
QString generalFormat3(double value)
{
    // Example: 1536 / 1024 = 1.5 gives "1.5"; 1023.9 rounds to three digits as "1.02E+03", which
    // the steps below rewrite.
    QString text = QString::number(value, 'G', 3);  // C form whatever the process locale
    const qsizetype e = text.indexOf(u'E');
    if (e >= 0) {
        const QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        const bool negative = exponent.startsWith(u'-');
        if (exponent.startsWith(u'+') || negative)
            exponent.remove(0, 1);
        // Leading zeros are dropped only while more than two digits remain, so the exponent keeps
        // at least two.
        while (exponent.size() > 2 && exponent.startsWith(u'0'))
            exponent.remove(0, 1);
        text = mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    // Example: "1.5" becomes "1,5" where the user's locale uses a comma.
    return text.replace(u'.', QLocale().decimalPoint());
}

} // namespace

// ---- text tests and path texts ----

QString Extraire_des_Separateurs(const QString& sep, const QString& text, int n) { return GaucheNDroite(sep, text, n); }

// Compares UTF-16 code units with '0'..'9', so signs, blanks and digits of other scripts fail.
bool IsStringNumber(const QString& text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool IsStringAlpha(const QString& text)
{
    for (QChar c : text)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

bool IsStringGoodForDirectory(const QString& text)
{
    // The nine characters Windows refuses in file names; control characters are not checked.
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    for (QChar c : text)
        if (forbidden.contains(c))
            return false;
    return true;
}

QString FileNameAlone(const QString& path)
{
    // The first dot is used, so "a.b.txt" gives "a", not "a.b".
    const QString name = dosFileName(path);
    const qsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString AppendSlash(const QString& path)
{
    // An empty path stays empty, so a name joined to it stays relative instead of going under a
    // root.
    if (path.isEmpty() || path.endsWith(u'\\'))
        return path;
    return path + u'\\';
}

// A drive root "C:\" becomes "C:"; only one trailing backslash is removed.
QString RemoveSlash(const QString& path) { return path.endsWith(u'\\') ? path.chopped(1) : path; }

// ---- files, folders and drives ----

qint64 TailleFichier(const QString& fileName)
{
    // A missing path and a folder both give 0 bytes.
    const auto info = fileInfo(fileName);
    if (!info || isFolder(*info))
        return 0;
    return info->size;
}

QString sTailleFichier(const QString& fileName)
{
    const auto info = fileInfo(fileName);
    // An unreadable path gives " ? ", where TailleFichier gives 0.
    if (!info)
        return QStringLiteral(" ? ");
    const qint64 size = isFolder(*info) ? 0 : info->size;
    // Example: 2047 gives "2047 Octets"; 5000 gives 5000 / 1024 = "4 Ko", rounded down.
    if (size < 2048)
        return QString::number(size) + QStringLiteral(" Octets");
    return QString::number(size / 1024) + QStringLiteral(" Ko");
}

QString getkb(qint64 bytes)
{
    if (bytes < 0)
        return {};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" b");
    // Example: 1536 bytes give 1.5, shown "1.5 Ko"; 1048576 and above move to megabytes.
    if (bytes < 1048576)
        return generalFormat3(double(bytes) / 1024.0) + QStringLiteral(" Ko");
    if (bytes < 1073741824)
        return generalFormat3(double(bytes) / 1048576.0) + QStringLiteral(" Mo");
    return {};
}

QString getsize(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral(" ( 0 Ko )");
    if (bytes >= 1 && bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" o");
    if (bytes > 1024)
        return QString::number(bytes / 1024) + QStringLiteral(" Kb");
    return {};
}

QString PlaceLibreDisk(QChar drive)
{
    // Example: 3000000 free bytes give "(2 Mo)" (rounded down), 1500000 give "(1464 Ko)".
    const qint64 free = drives().freeBytes(drive.toUpper());
    if (free > 2000000)
        return u'(' + QString::number(free / 1048576) + QStringLiteral(" Mo") + u')';
    return u'(' + QString::number(free / 1024) + QStringLiteral(" Ko") + u')';
}

// Rebuilds the path from the drive down: the parent is resolved recursively, and the last
// component is replaced by the name the listing returns for it, or kept when nothing is listed.
QString GetLongPathName(const QString& path)
{
    // Short paths such as "C:\" or "C:" lose their trailing backslash and are not looked up.
    if (path.size() < 4)
        return RemoveSlash(path);
    QString p = RemoveSlash(path);
    const QChar drive = driveLetterOf(p);
    const QString rest = drive.isNull() ? p : p.mid(2);
    // A bare drive or a lone backslash ends the recursion.
    if (rest.isEmpty() || rest == QStringLiteral("\\"))
        return RemoveSlash(p);
    const qsizetype lastSlash = p.lastIndexOf(u'\\');
    if (lastSlash < 0)
        return p;
    // Example: "C:\a\b" resolves "C:\a\" (whose call strips the backslash) to "C:\a", then appends
    // "\" and b's listed name.
    const QString parent = GetLongPathName(p.left(lastSlash + 1));
    const QString own = p.mid(lastSlash + 1);
    // The full path is listed as a pattern; its first entry gives the spelling the listing
    // reports.
    const FindResult found = findFiles(p);
    const QString name = found.entries.isEmpty() ? own : found.entries.first().name;
    return parent + u'\\' + name;
}

qint64 TailleRepertoire(const QString& folder, const QString& mask)
{
    // A missing folder counts as 0 bytes.
    if (!directoryExists(folder))
        return 0;
    qint64 total = 0;
    const FindResult found = findFiles(maskPattern(folder, mask));
    for (const FileEntry& entry : found.entries) {
        // Sub-folders come from the same masked listing, so only those whose names match the mask
        // are entered and summed.
        if (isFolder(entry))
            total += TailleRepertoire(AppendSlash(folder) + entry.name, mask);
        else
            total += entry.size;
        platform::pumpEvents();
    }
    return total;
}

qint64 GetDirectorySize(const QString& folder) { return TailleRepertoire(folder, QStringLiteral("*.*")); }

// Names starting with a dot are excluded, which drops "." and ".." and also any folder named with
// a leading dot.
bool IsChildDir(const FileEntry& entry) { return isFolder(entry) && !entry.name.startsWith(u'.'); }

// Example: a folder holding a, which holds b, counts 1 without recurse and 2 with it.
int Dir_CountDir(const QString& folder, bool recurse)
{
    int count = 0;
    const FindResult found = findFiles(maskPattern(folder, QStringLiteral("*.*")));
    for (const FileEntry& entry : found.entries) {
        if (!IsChildDir(entry))
            continue;
        ++count;
        if (recurse)
            count += Dir_CountDir(AppendSlash(folder) + entry.name, true);
    }
    return count;
}

bool CeRepertoireEtSousRepEstVide(const QString& folder)
{
    // True only when no file in the tree has any bytes and no sub-folder exists; a folder of
    // zero-byte files counts as empty.
    return TailleRepertoire(folder, QStringLiteral("*.*")) == 0 && Dir_CountDir(folder, true) == 0;
}

bool IsDirectoryEmpty(const QString& folder)
{
    if (!directoryExists(folder))
        throw EDirectoryNotFound(QStringLiteral("Le répertoire \"%1\" n'existe pas").arg(folder));
    // Any listed entry, file or folder, makes the folder non-empty.
    return findFiles(maskPattern(folder, QStringLiteral("*.*"))).entries.isEmpty();
}

bool IsDirectoryLocked(const QString& folder)
{
    // A Linux folder can always be renamed onto its own name; only a missing one counts.
    return !directoryExists(folder);
}

bool IsDirectoryInUse(const QString& folder)
{
    // Walks the tree depth first and stops at the first file that cannot be opened for reading.
    const FindResult found = findFiles(maskPattern(folder, QStringLiteral("*.*")));
    for (const FileEntry& entry : found.entries) {
        const QString path = AppendSlash(folder) + entry.name;
        if (isFolder(entry)) {
            if (IsDirectoryInUse(path))
                return true;
            continue;
        }
        QFile file(nativePath(path));
        // A file without read permission counts as in use too; the QFile closes again when it
        // leaves scope.
        if (!file.open(QIODevice::ReadOnly))
            return true;
    }
    return false;
}

void DelAllFile(const QString& folder, const QString& mask)
{
    // A missing folder is left alone.
    if (!directoryExists(folder))
        return;
    const FindResult found = findFiles(maskPattern(folder, mask));
    for (const FileEntry& entry : found.entries) {
        const QString path = AppendSlash(folder) + entry.name;
        // Only the user's own real folders are entered: a link (the listing follows it) goes
        // as a link, and a folder of someone else's stays (platform/OwnFolder.h).
        if (isFolder(entry) && platform::isOwnFolder(path))
            DelAllFile(path, mask);
        else
            removeFile(path);
        platform::pumpEvents();
    }
    // The folder itself goes after its contents; a drive root is kept.
    if (!isDriveRoot(folder))
        removeDirectory(RemoveSlash(folder));
}

bool EmptyWorkFolder(const QString& folder)
{
    QString native = nativePath(folder);
    // A trailing slash would have the link it names followed.
    while (native.size() > 1 && native.endsWith(u'/'))
        native.chop(1);
    // A path that becomes empty has nothing to open and reports false.
    if (native.isEmpty())
        return false;
    const QByteArray bytes = QFile::encodeName(native);
    const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that does not exist counts as emptied; any other failure, such as a link in its
    // place refused by O_NOFOLLOW or a file refused by O_DIRECTORY, reports false.
    if (fd < 0)
        return errno == ENOENT;
    // Names ending in ".lock" are the ones kept; the keep test, a flag and a callback that records
    // each removed path through noteRemoved go to platform::emptyFolder, which works from the
    // descriptor fd.
    const auto isLock = [](const char* name) { return std::string_view(name).ends_with(".lock"); };
    const bool emptied = platform::emptyFolder(
        fd, {isLock, true, [&](const char* name) { noteRemoved(native + u'/' + QFile::decodeName(name)); }});
    // Left with lock files only, the folder stays, unlike an empty one.
    if (emptied && !isDriveRoot(folder) && ::rmdir(bytes.constData()) == 0)
        noteRemoved(native);
    // The result reflects the emptying only; a failed rmdir or a kept drive root does not change
    // it.
    return emptied;
}

namespace {
// Creates the target folder first, then copies each listed entry, recursing into sub-folders.
void copyTree(const QString& from, const QString& to)
{
    forceDirectories(to);
    const FindResult found = findFiles(maskPattern(from, QStringLiteral("*.*")));
    for (const FileEntry& entry : found.entries) {
        const QString source = AppendSlash(from) + entry.name;
        const QString target = AppendSlash(to) + entry.name;
        if (isFolder(entry))
            copyTree(source, target);
        else
            copyFile(source, target, {.createFolders = true});
        platform::pumpEvents();
    }
}
} // namespace

void CopyFiles32(const QString& source, const QString& target)
{
    // As the shell copies: into an existing folder (or one named with a trailing backslash)
    // under the source's own name, else to the target name itself.
    const bool intoFolder = target.endsWith(u'\\') || directoryExists(target);
    // A wildcard in the last component copies each match from the source's folder; the appended
    // backslash makes each recursive call copy into the target as a folder.
    if (hasWildcards(dosFileName(source))) {
        const FindResult found = findFiles(source);
        const QString from = dosParent(source);
        for (const FileEntry& entry : found.entries)
            CopyFiles32(AppendSlash(from) + entry.name, AppendSlash(target));
        return;
    }
    // Example: source "C:\a\b" with existing folder "D:\x" gives "D:\x\b"; RemoveSlash lets
    // "C:\a\b\" keep the name b.
    const QString destination = intoFolder ? AppendSlash(target) + dosFileName(RemoveSlash(source)) : target;
    // A source that is neither folder nor file is skipped without error.
    if (directoryExists(source))
        copyTree(source, destination);
    else if (fileExists(source))
        copyFile(source, destination, {.createFolders = true});
}

void CopyFile(const QString& source, const QString& target) { copyFile(source, target, {.keepAttributes = false}); }

bool RecycleFile(const QString& fileName)
{
    // A missing file gives false without touching the trash.
    if (!fileExists(fileName))
        return false;
    return moveToTrash(fileName);
}

void ToRecycle(const QString& fileName, QWidget* /*owner*/) { moveToTrash(fileName); }

bool TestZipFileHeader(const QString& fileName)
{
    QFile file(nativePath(fileName));
    // Files under 2048 bytes are rejected, even a valid archive that small.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 2048)
        return false;
    if (!file.seek(file.size() - 2048))
        return false;
    // The searched prefix is 2027 + 3 = 2030 bytes, so the 4-byte signature must begin at offset
    // 2026 of the tail or earlier, at least 22 bytes before the end of the file.
    const QByteArray tail = file.read(2048);
    // The signature must start within the first 2027 positions of the tail.
    return tail.left(2027 + 3).indexOf(QByteArray("PK\x05\x06", 4)) >= 0;
}

TDriveState CheckForDisk(QChar drive)
{
    // A real medium mounted again elsewhere, or put in place of another, is found under its letter.
    followMedia();
    const FindResult found = findFiles(QString(drive.toUpper()) + QStringLiteral(":\\*.*"));
    // Any listed entry means a disk with files, whatever error is also reported.
    if (!found.entries.isEmpty())
        return DS_WITH_FILES;
    // With nothing listed, the error decides: not found or none is an empty disk, a missing path
    // or not-ready device is no disk, and any other error is an unformatted one.
    switch (found.error) {
    case winerr::FileNotFound:
    case winerr::None:
        return DS_EMPTY;
    case winerr::PathNotFound:
    case winerr::NotReady:
        return DS_NO_DISK;
    default:
        return DS_UNFORMATTED;
    }
}

QString GetVolInfo(const QString& root)
{
    followMedia();
    // The label is cut to 100 characters; an unreadable volume gives one blank, not an empty text.
    const auto label = drives().volumeLabel(driveLetterOf(root).toUpper());
    if (!label)
        return QStringLiteral(" ");
    return label->left(100);
}

// ---- names and dates ----

QString Jour(bool dayFirst, bool withDate) { return Jour(dayFirst, withDate, Today()); }

// Example: 7 March gives "0703" with dayFirst and "0307" without.
QString Jour(bool dayFirst, bool withDate, const QDate& today)
{
    if (!withDate)
        return {};
    const QString day = QStringLiteral("%1").arg(today.day(), 2, 10, QLatin1Char('0'));
    const QString month = QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0'));
    return dayFirst ? day + month : month + day;
}

QString MakeArchName(const QString& name, bool selfExtracting, bool withExtension)
{
    QString n = name;
    if (n.isEmpty())
        n = IsFrench() ? QStringLiteral("SansNom") : QStringLiteral("NoName");
    // A short drive text such as "C:" or "c:\" becomes "Dsk_C", so "C:" ends as "Dsk_C.zip".
    if (n.contains(u':') && n.size() <= 3)
        n = QStringLiteral("Dsk_") + n.left(1).toUpper();
    // An existing folder is spelled as the listing reports it before its last component is taken.
    if (directoryExists(n))
        n = GetLongPathName(n);
    const QString filePart = dosFileName(n);
    // For a name holding ".KVR" in any case, only its file part is kept, cut before the extension
    // dosExtension reports, with a leading "!" dropped.
    if (filePart.toUpper().contains(QStringLiteral(".KVR"))) {
        const QString ext = dosExtension(filePart);
        n = filePart.left(filePart.size() - ext.size());
        if (n.startsWith(u'!'))
            n.remove(0, 1);
    }
    n = RemoveSlash(n);
    const qsizetype lastSlash = n.lastIndexOf(u'\\');
    if (lastSlash >= 0)
        n = n.mid(lastSlash + 1);
    if (!withExtension)
        return n;
    // ".EXE" or ".ZIP" anywhere in the name counts, so "a.zip.bak" gets no extension added.
    const QString upper = n.toUpper();
    if (selfExtracting) {
        if (!upper.contains(QStringLiteral(".EXE")))
            n += QStringLiteral(".exe");
    } else if (!upper.contains(QStringLiteral(".ZIP"))) {
        n += QStringLiteral(".zip");
    }
    return n;
}

// Tokens are tried as (app), (.), (win), (sys); the text after the last occurrence of the first
// one found is appended. Example: base "C:\P" and entry "X=(.)\Data" give "C:" plus "\Data".
QString WorkOnDirString(const QString& base, const QString& entry)
{
    const auto after = [&](const QString& token) { return DroiteDroite(token, entry); };
    if (entry.contains(QStringLiteral("(app)")))
        return base + after(QStringLiteral("(app)"));
    if (entry.contains(QStringLiteral("(.)")))
        return RepParent(base) + after(QStringLiteral("(.)"));
    if (entry.contains(QStringLiteral("(win)")))
        return DossierWindows() + after(QStringLiteral("(win)"));
    if (entry.contains(QStringLiteral("(sys)")))
        return DossierSystem() + after(QStringLiteral("(sys)"));
    // Without a token, the text after the last "=" is joined to base with no separator added; an
    // entry without "=" gives base alone.
    return base + after(QStringLiteral("="));
}

bool IsFrench() { return QLocale().language() == QLocale::French; }

void DefNameSubPath() {}

// ---- folders of the system ----

namespace {
// The Windows form of a Linux path, or the path itself when no drive holds it.
QString systemFolder(const QString& native) { return RemoveSlash(dosPathOrNative(native)); }
} // namespace

QString DossierWindows() { return systemFolder(QStringLiteral("/etc")); }
QString DossierSystem() { return systemFolder(QStringLiteral("/usr/lib")); }
QString GetTempDirectory()
{
    const QString folder = tempFolder();
    return folder == QStringLiteral("\\") ? QString() : folder;  // no drive holds it
}

// ---- time texts ----

qint64 GetTickCount()
{
    // The timer starts on the first call, so that call returns 0; QElapsedTimer counts on a
    // monotonic clock, so wall-clock changes do not affect it.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Example: 125300 ms give 2 minutes and 125 % 60 = 5 seconds, "02:05 Sec."; minutes are not
// wrapped at 60, so 3725000 ms give "62:05 Sec.".
QString ShowLTime(qint64 startMs, qint64 stopMs)
{
    const qint64 elapsed = stopMs - startMs;
    const qint64 minutes = elapsed / 60000;
    const qint64 seconds = (elapsed / 1000) % 60;
    return QStringLiteral("%1:%2 Sec.")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QString getmod(const QDateTime& fileTime)
{
    // The time is converted to the local zone before the locale's short date and time forms are
    // applied.
    const QDateTime local = fileTime.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral("  ")
           + locale.toString(local.time(), QLocale::ShortFormat);
}

// ---- system texts for the log ----

namespace {

QByteArray readProc(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // /proc files report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Key:   value [kB]" field of meminfo or status, in bytes when given in kB.
quint64 procField(const QByteArray& text, const QByteArray& key)
{
    // Example: "MemTotal:  16318480 kB" gives 16318480 * 1024; a value without "kB" is returned as
    // it stands, and a missing key gives 0.
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(key + ':'))
            continue;
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        const quint64 value = parts.value(0).toULongLong();
        return parts.value(1) == "kB" ? value * 1024 : value;
    }
    return 0;
}

// A "key : value" field of the first processor of cpuinfo.
QByteArray cpuField(const QByteArray& cpuinfo, const QByteArray& key)
{
    // The first matching line is used, which in cpuinfo belongs to the first processor; keys are
    // compared trimmed, so "model" does not match "model name".
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == key)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

namespace detail {

QString memoryDetailsText(const QByteArray& meminfo, const QByteArray& maps, const QByteArray& status,
                          const QByteArray& mmapMinAddr)
{
    const quint64 total = procField(meminfo, "MemTotal");
    quint64 available = procField(meminfo, "MemAvailable");
    // Kernels without MemAvailable fall back to MemFree.
    if (available == 0)
        available = procField(meminfo, "MemFree");
    // Example: total 8000 and available 2000 give (8000 - 2000) * 100 / 8000 = 75; qMin keeps the
    // unsigned subtraction from wrapping, and a zero total gives 0.
    const quint64 load = total ? (total - qMin(available, total)) * 100 / total : 0;

    // The process's address space: the lowest address it may map and the top of its highest
    // mapping; what it has mapped is taken from it.
    const quint64 minAddress = mmapMinAddr.trimmed().toULongLong();
    quint64 maxAddress = 0;
    for (const QByteArray& line : maps.split('\n')) {
        // The vsyscall page lies at the top of the address space and would otherwise set the
        // maximum.
        if (line.contains("[vsyscall]"))
            continue;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash <= 0 || space <= dash)
            continue;
        bool ok = false;
        // The end of "start-end perms ..." is hexadecimal and exclusive, hence end - 1 as the last
        // mapped address.
        const quint64 end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
        if (ok && end > 0)
            maxAddress = qMax(maxAddress, end - 1);
    }
    // Example: min 4096 and max 8191 give 8191 - 4096 + 1 = 4096 bytes; a VmSize above that gives
    // 0 available rather than a wrapped value.
    const quint64 totalVirtual = maxAddress > minAddress ? maxAddress - minAddress + 1 : 0;
    const quint64 used = procField(status, "VmSize");
    const quint64 availVirtual = totalVirtual > used ? totalVirtual - used : 0;
    return QStringLiteral("Ram used = %1% %2 / %3. Virtual = %4 / %5. Adresses min/max = %6 / %7.")
        .arg(load)
        .arg(available)
        .arg(total)
        .arg(availVirtual)
        .arg(totalVirtual)
        .arg(minAddress)
        .arg(maxAddress);
}

QString sysPhysDetailsText(const QByteArray& cpuinfo, const QByteArray& meminfo, const QByteArray& osrelease,
                           const QString& architecture)
{
    // One "processor" line with a colon is counted per logical processor listed.
    int processors = 0;
    for (const QByteArray& line : cpuinfo.split('\n'))
        if (line.startsWith("processor") && line.contains(':'))
            ++processors;
    // Processor types as Windows numbers them.
    int type = 0;
    // x86_64 gives 8664; i*86 names give 586 from family 5 on, else 486; any other architecture
    // keeps 0.
    if (architecture == QLatin1String("x86_64"))
        type = 8664;
    else if (architecture.startsWith(u'i') && architecture.endsWith(QLatin1String("86")))
        type = cpuField(cpuinfo, "cpu family").toInt() >= 5 ? 586 : 486;
    // The revision as Windows gives it for x86: model in the high byte, stepping in the low one.
    const int revision = (cpuField(cpuinfo, "model").toInt() & 0xFF) << 8 | (cpuField(cpuinfo, "stepping").toInt() & 0xFF);
    // Example: model 158 and stepping 10 give 0x9E0A, shown "9E0A" and split into "9E" and "0A"; a
    // revision below 0x1000 is padded with a blank, which then opens its first pair.
    const QString hex = QStringLiteral("%1").arg(revision, 4, 16, QLatin1Char(' ')).toUpper();

    const QString release = QString::fromLatin1(osrelease.trimmed());
    // Example: "6.1.0-13-amd64" gives 6, 1, build 0 and extra "-13-amd64"; a release that does not
    // fit keeps 0.0.0 with the whole text as extra, and the build is masked to 16 bits.
    static const QRegularExpression versionForm(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?(.*)$"));
    const QRegularExpressionMatch m = versionForm.match(release);
    const QString major = m.hasMatch() ? m.captured(1) : QStringLiteral("0");
    const QString minor = m.hasMatch() ? m.captured(2) : QStringLiteral("0");
    const uint build = m.hasMatch() ? m.captured(3).toUInt() & 0xFFFF : 0;
    const QString extra = m.hasMatch() ? m.captured(4) : release;

    return QStringLiteral("%1 CPU(s) %2, %3 step %4.").arg(processors).arg(type).arg(hex.left(2), hex.right(2))
           + QStringLiteral("\r\n") + QStringLiteral("TOTAL RAM  = %1 bytes").arg(procField(meminfo, "MemTotal"))
           + QStringLiteral("\r\n")
           + QStringLiteral("Version de OS : %1.%2.%3%4").arg(major, minor).arg(build).arg(extra);
}

} // namespace detail

QString GetMemoryDetails()
{
    // An unreadable /proc file reads as empty, so its fields come out 0.
    return detail::memoryDetailsText(readProc("/proc/meminfo"), readProc("/proc/self/maps"),
                                     readProc("/proc/self/status"), readProc("/proc/sys/vm/mmap_min_addr"));
}

QString GetSysPhysDetails()
{
    return detail::sysPhysDetailsText(readProc("/proc/cpuinfo"), readProc("/proc/meminfo"),
                                      readProc("/proc/sys/kernel/osrelease"), QSysInfo::currentCpuArchitecture());
}

// ---- delay ----

void delay(double milliseconds) { waitPumping(int(std::clamp(milliseconds, 0.0, double(INT_MAX)))); }

// ---- program names and shell folders ----

namespace {
// A folder in the form the caller concatenates names to: a backslash after a Windows-form
// folder, a slash after a Linux path that no drive holds.
QString withSeparator(const QString& folder)
{
    if (folder.isEmpty())
        return folder;
    // A Linux path gets a slash, where AppendSlash would add a backslash.
    if (folder.startsWith(u'/'))
        return folder.endsWith(u'/') ? folder : folder + u'/';
    return AppendSlash(folder);
}
} // namespace

QString NomProgAvecExt() { return QFileInfo(programPath()).fileName(); }

QString NomProgSansExt()
{
    const QString name = NomProgAvecExt();
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a name such as ".cfg" whole; "app.bin" gives "app", cut at the last dot.
    return dot > 0 ? name.left(dot) : name;
}

QString CheminProg() { return withSeparator(dosPathOrNative(programFolder())); }

// Example: a program "kvr.bin" in "C:\Prog\" gives "C:\Prog\kvr.ini".
QString NomFichIni() { return CheminProg() + NomProgSansExt() + QStringLiteral(".ini"); }

QString DossierBureau() { return withSeparator(shellFolder(ShellFolder::Desktop)); }
QString DossierDemarrer() { return withSeparator(shellFolder(ShellFolder::StartMenu)); }
QString DossierDemarrage() { return withSeparator(shellFolder(ShellFolder::Startup)); }

// ---- Run key ----

namespace {
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunOnceKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
} // namespace

void RunOnStartup(const QString& valueName, const QString& commandLine, bool once)
{
    // once selects the RunOnce key instead of Run; both are written under the local machine root.
    Registry().writeValue(RegistryRoot::LocalMachine, once ? kRunOnceKey : kRunKey, valueName, commandLine);
}

void NotRunOnStartup(const QString& valueName)
{
    // Only the Run key is cleared; an entry written with once under RunOnce is left.
    Registry().deleteValue(RegistryRoot::LocalMachine, kRunKey, valueName);
}

// ---- sound ----

void Son(const QString& fileName)
{
    // QDir::filePath keeps an absolute fileName as it is and resolves a relative one against the
    // program's folder.
    const QString file = QDir(programFolder()).filePath(fileName);
    if (fileExists(file))
        playSound(file);
}

} // namespace kvr
