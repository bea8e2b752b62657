#include "package/backup/LogRun.h"

#include "platform/AtomicWrite.h"
#include "platform/Drives.h"
#include "platform/ErrnoText.h"
#include "platform/FileSystem.h"
#include "platform/plain/DriveMap.h"
#include "platform/plain/FileLock.h"
#include "platform/NameBytes.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::backup {

namespace {

const QString Dashes = QStringLiteral("------------");
const QString Gap = QStringLiteral("         ");
const QString NewLine = QStringLiteral("\r\n");

} // namespace

QString DateTimeToStr(const QDateTime& moment)
{
    const QLocale locale = QLocale::system();
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' + moment.time().toString(QStringLiteral("HH:mm:ss"));
}

QString stepLine(const QString& text, bool ok) { return text + (ok ? LogOk : LogErrors); }

void appendLog(QStringList& log, const QString& text) { log << text.split(NewLine); }

QString openHeader(const QDateTime& moment)
{
    return NewLine + Dashes + Gap + DateTimeToStr(moment) + Gap + QStringLiteral("Open KELVARIS") + Gap + Dashes;
}

QString queryHeader(const QDateTime& moment, const QString& sectionName)
{
    return NewLine + Dashes + Gap + DateTimeToStr(moment) + QStringLiteral(" Run query n° : ") + sectionName + Gap
        + Dashes;
}

QString allQueriesHeader(const QDateTime& moment)
{
    return NewLine + Dashes + Gap + DateTimeToStr(moment) + QStringLiteral(" Run ALL Queries. ") + Gap + Dashes;
}

QString queryFileHeader(const QDateTime& moment, const QString& queryFilePath)
{
    return NewLine + Dashes + u' ' + DateTimeToStr(moment) + QStringLiteral(" Run KVR file : ") + queryFilePath + u' '
        + Dashes;
}

QString closeLine(const QDateTime& moment)
{
    return Dashes + Gap + DateTimeToStr(moment) + Gap + QStringLiteral("CLose KELVARIS") + Gap + Dashes;
}

namespace {
// Size figures of the log lines: the byte count, 0 for a missing file.
QString sizeText(const QString& path) { return QString::number(qMax<qint64>(0, platform::fileSize(path))); }
} // namespace

QString createDirLine(const QString& folder, bool ok) { return stepLine(QStringLiteral(" Create new dir : ") + folder, ok); }

QString creationFolderLine(const QString& workDirectory)
{
    return QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : ") + workDirectory;
}

QString archiveCreatedLine(const QString& workArchive, const QString& statistics, bool made)
{
    if (!made)
        return workArchive + LogErrors;
    return workArchive + QStringLiteral(" [") + sizeText(workArchive) + QStringLiteral("] ") + statistics + LogOk;
}

QString fileInUseLine(const QString& path, const QString& program)
{
    QString line = QStringLiteral(" File used by an other software : ") + path;
    if (!program.isEmpty())
        line += QStringLiteral(" (held open by ") + program + u')';
    return line;
}

QString filesSkippedLine(int count)
{
    return QStringLiteral("   Skipped, not in the archive : ") + QString::number(count);
}

QString endCopyLine(const QString& destination) { return QStringLiteral("-End copy on medium : ") + destination; }

QString freeSpaceLine(qint64 freeBytes) { return QStringLiteral("   Free space on disk : ") + QString::number(freeBytes); }

QString creationLine(const QString& finalArchive, bool copied)
{
    return QStringLiteral("   Creation of : ") + finalArchive + QStringLiteral(" [") + (copied ? sizeText(finalArchive) : QStringLiteral("0"))
        + QStringLiteral("] ") + (copied ? LogOk : LogErrors);
}

QStringList successLines(const QString& statistics)
{
    return {QStringLiteral("   Info Zip : ") + statistics, QStringLiteral("-DATA saving finished : Ok")};
}

QString resetLogQuestion(int lineCount)
{
    return QStringLiteral("Do you wish to reset the log file ? ") + QString::number(lineCount);
}

std::optional<int> trimLogAtQuit(QStringList& log, int limit, bool permissionL,
                                 const std::function<bool(const QString& question)>& askReset)
{
    if (log.size() <= limit)
        return std::nullopt;
    if (!permissionL || (askReset && askReset(resetLogQuestion(int(log.size()))))) {
        log.clear();
        return std::nullopt;
    }
    return limit + 500;
}

namespace {

QStringList logLinesOf(const QByteArray& bytes)
{
    QString text = platform::readProfileText(bytes).text;
    if (text.isEmpty())
        return {};
    text.replace(NewLine, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

QByteArray logBytes(const QStringList& lines, plain::ProfileEncoding encoding = plain::ProfileEncoding::Utf8)
{
    QString text;
    // A name that is not UTF-8 shows its bytes as \xNN, as the zip component's messages do.
    for (const QString& line : lines)
        text += platform::displayName(line) + NewLine;
    return platform::encodeProfileText(text, encoding).sliced(qsizetype(plain::byteOrderMark(encoding).size()));
}

// The encoding lines are added to a log in: the one its byte order mark names, else UTF-8.
plain::ProfileEncoding encodingOfLog(int fd)
{
    char head[3] = {};
    const ssize_t read = ::pread(fd, head, sizeof head, 0);
    using plain::ProfileEncoding;
    for (const ProfileEncoding marked : {ProfileEncoding::Utf16LE, ProfileEncoding::Utf16BE, ProfileEncoding::Utf8Bom}) {
        const std::string_view mark = plain::byteOrderMark(marked);
        if (read >= ssize_t(mark.size()) && std::string_view(head, mark.size()) == mark)
            return marked;
    }
    return ProfileEncoding::Utf8;
}

using platform::errnoText;

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Runs of the main program and the companion write the same log, even at the same moment, and a
// reset or a conversion replaces the file whole: every change is made under an exclusive lock on
// the log's folder, which, unlike a lock on the file, outlives the file's replacement. Where the
// file system has no such locks the change is made without one.
class LogLock {
public:
    explicit LogLock(const QString& nativeLog)
    {
        m_lock.lockFolder(QFile::encodeName(QFileInfo(nativeLog).absolutePath()).toStdString());
    }

private:
    plain::FileLock m_lock;
};

QByteArray readWhole(const QString& native)
{
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString nativeLogPath(const QString& dosPath, QString* error)
{
    const QString native = platform::nativePath(dosPath);
    if (native.isEmpty())
        fail(error, QString::fromStdString(plain::notOnAnyDrive(dosPath.toStdString())));
    return native;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

QStringList loadLogFile(const QString& dosPath)
{
    const QString native = platform::nativePath(dosPath);
    return native.isEmpty() ? QStringList() : logLinesOf(readWhole(native));
}

bool saveLogFile(const QString& dosPath, const QStringList& log, QString* error)
{
    const QString native = nativeLogPath(dosPath, error);
    if (native.isEmpty())
        return false;
    const LogLock lock(native);
    return platform::writeFileAtomically(native, logBytes(log), error);
}

bool appendLogFile(const QString& dosPath, const QStringList& lines, QString* error)
{
    const QString native = nativeLogPath(dosPath, error);
    if (native.isEmpty())
        return false;
    if (lines.isEmpty())
        return true;
    const LogLock lock(native);
    const int fd = ::open(QFile::encodeName(native).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)  // a new log appears whole
        return platform::writeFileAtomically(native, logBytes(lines), error);
    if (fd < 0)
        return fail(error, errnoText(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int why = errno;
        ::close(fd);
        return fail(error, errnoText(why));
    }
    // What the log holds stays as it is, byte for byte, whatever form an earlier writer gave it
    // (the original program's code page, other line ends, a last line cut short): the lines are
    // added in its encoding, after a line end when its last line lacks one.
    const plain::ProfileEncoding encoding = encodingOfLog(fd);
    QByteArray added = logBytes(lines, encoding);
    const QByteArray lineEnd = logBytes({QString()}, encoding);  // CR LF: two units
    const qsizetype unit = lineEnd.size() / 2;
    QByteArray last(unit, '\0');
    const bool holdsText = st.st_size >= qsizetype(plain::byteOrderMark(encoding).size()) + unit
        && ::pread(fd, last.data(), size_t(unit), st.st_size - unit) == unit;
    if (holdsText && last != lineEnd.first(unit) && last != lineEnd.sliced(unit))
        added.prepend(lineEnd);
    // A write that fails half-way (a full disk) is taken back, so the file stays as it was.
    if (!writeAll(fd, added)) {
        const int why = errno;
        if (::ftruncate(fd, st.st_size) != 0) {
            // Nothing more can be done: the lines written stay.
        }
        ::close(fd);
        return fail(error, errnoText(why));
    }
    if (::close(fd) != 0)
        return fail(error, errnoText(errno));
    return true;
}

bool removeLogStart(const QString& dosPath, const QStringList& start, QString* error)
{
    const QString native = nativeLogPath(dosPath, error);
    if (native.isEmpty())
        return false;
    const LogLock lock(native);
    QStringList now = logLinesOf(readWhole(native));
    if (start.isEmpty() || now.size() < start.size() || !std::equal(start.begin(), start.end(), now.begin()))
        return true;
    now.remove(0, start.size());
    return platform::writeFileAtomically(native, logBytes(now), error);
}

} // namespace kvr::backup
