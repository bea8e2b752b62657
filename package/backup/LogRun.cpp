#include "package/backup/LogRun.h"

#include "platform/AtomicWrite.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <cerrno>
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

QStringList loadLogFile(const QString& dosPath)
{
    QFile f(platform::nativePath(dosPath));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = platform::fromCodePage(bytes);
    text.replace(NewLine, QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

namespace {

QByteArray logBytes(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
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

bool saveLogFile(const QString& dosPath, const QStringList& log, QString* error)
{
    const QString native = platform::nativePath(dosPath);
    if (native.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 is on no drive of this computer").arg(dosPath);
        return false;
    }
    return platform::writeFileAtomically(native, logBytes(log), error);
}

bool appendLogFile(const QString& dosPath, const QStringList& lines)
{
    const QString native = platform::nativePath(dosPath);
    const int fd = native.isEmpty() ? -1 : ::open(QFile::encodeName(native).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // A write that fails half-way (a full disk) is taken back, so the file stays as it was.
    if (ok && !writeAll(fd, logBytes(lines))) {
        ok = false;
        if (::ftruncate(fd, st.st_size) != 0) {
            // Nothing more can be done: the lines written stay.
        }
    }
    return ::close(fd) == 0 && ok;
}

} // namespace kvr::backup
