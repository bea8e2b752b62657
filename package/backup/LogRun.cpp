#include "package/backup/LogRun.h"

#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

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
} // namespace

bool saveLogFile(const QString& dosPath, const QStringList& log, QString* error)
{
    QSaveFile f(platform::nativePath(dosPath));
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = logBytes(log);
        ok = f.write(bytes) == bytes.size() && f.commit();
    }
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

bool appendLogFile(const QString& dosPath, const QStringList& lines)
{
    QFile f(platform::nativePath(dosPath));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = logBytes(lines);
    return f.write(bytes) == bytes.size() && f.flush();
}

} // namespace kvr::backup
