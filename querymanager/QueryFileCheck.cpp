/*
 * Checks a query file in three passes. The first looks at the raw bytes: unreadable, empty or
 * binary. The second looks at the lines as profile text: section headers, key=value settings and
 * the final line end. The third checks the parsed query's include and exclude entries and its
 * target against the flag-suffix rule and the drive table. The first pass returns at its first
 * problem, while the later ones gather every problem they find.
 */
#include "querymanager/QueryFileCheck.h"

#include "package/query/QueryFile.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

namespace kvr::querymanager {

namespace {

bool looksBinary(const platform::ProfileText& read)
{
    if (read.encoding == platform::ProfileEncoding::Binary)
        return true;
    for (const QChar c : read.text) {
        // Control characters other than tab, CR, LF and 0x1a (the DOS end-of-file mark) make the
        // text count as binary.
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n' && c.unicode() != 0x1a)
            return true;
    }
    return false;
}

// Longer lines are cut to 57 characters plus "...", so a quoted line never shows more than 60
// characters.
QString shown(const QString& line) { return line.size() > 60 ? line.left(57) + QStringLiteral("...") : line; }

bool validFlags(const QString& entry)
{
    // The flags are whatever follows the last marker. A tail of "10" passes, while "1", "12" or
    // "101" do not. The caller only calls this when hasEntryFlags found a marker.
    const QString flags = entry.mid(entry.lastIndexOf(EntryFlagMarker) + EntryFlagMarker.size());
    return flags.size() == 2 && (flags.at(0) == u'0' || flags.at(0) == u'1')
        && (flags.at(1) == u'0' || flags.at(1) == u'1');
}

void checkDrive(const QString& what, const QString& path, QStringList& problems)
{
    const QChar letter = platform::driveLetterOf(path);
    // A path without a drive letter, a network path for instance, is not checked.
    if (!letter.isNull() && !platform::drives().find(letter))
        problems << QStringLiteral("%1 names the drive %2:, which this computer does not have.").arg(what).arg(letter.toUpper());
}

} // namespace

QStringList queryFileProblems(const QString& dosPath)
{
    QStringList problems;
    const QString native = platform::nativePath(dosPath);
    // A path with no native form, or one that names no regular file, gives no problems.
    if (native.isEmpty() || !QFileInfo(native).isFile())
        return problems;
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("It cannot be read: %1.").arg(f.errorString())};
    const platform::ProfileText read = platform::readProfileText(f.readAll());
    if (read.text.trimmed().isEmpty())
        return {QStringLiteral("It is empty: it holds no query.")};
    if (looksBinary(read))
        return {QStringLiteral("It is not a text file: it holds binary data, not a query.")};

    QString text = read.text;
    // The line end is checked before CRLF and lone CR are turned into LF. After that, split gives
    // one element per line, plus an empty last one when the text ends in a line end.
    const bool lineEnded = text.endsWith(u'\n') || text.endsWith(u'\r');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = text.split(u'\n');
    bool sections = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // Blank lines and ';' comments are neither settings nor problems.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // Only a '[' line that also ends in ']' counts as a section; an unclosed one is reported.
        if (line.startsWith(u'[')) {
            if (line.endsWith(u']'))
                sections = true;
            else
                problems << QStringLiteral("Line %1 is not a section name: \"%2\".").arg(i + 1).arg(shown(line));
        } else if (!line.contains(u'=')) {
            problems << QStringLiteral("Line %1 is not a setting: \"%2\".").arg(i + 1).arg(shown(line));
        }
    }
    if (!sections)
        problems << QStringLiteral("It holds none of a query file's sections.");
    // Without a final line end, the last element is the last line, so its number is lines.size().
    if (!lineEnded)
        problems << QStringLiteral("Its last line (%1) has no line end: the file may have been cut short.").arg(lines.size());

    // The file is read a second time, now as an INI file, for its query's entries.
    const platform::TIniFile ini(dosPath);
    const QueryFile q = readQueryFile(ini, QueryReader::QueryManager);
    for (const auto& [section, lines] : {std::pair{QStringLiteral("add"), q.add}, std::pair{QStringLiteral("exc"), q.exc}}) {
        for (const QString& l : lines) {
            const QString entry = resolveEntryLine(l, QString(), {});
            const QString what = QStringLiteral("The entry \"%1\" of [%2]").arg(shown(l), section);
            // An exclusion with any flag suffix is reported. An inclusion is reported only when
            // its suffix is not exactly two digits, each 0 or 1.
            if (hasEntryFlags(entry) && (section == QLatin1String("exc") || !validFlags(entry)))
                problems << what + (section == QLatin1String("exc")
                                        ? QStringLiteral(" carries a flag suffix, which exclusions do not have.")
                                        : QStringLiteral(" has a broken flag suffix: \"<>\" must be followed by two digits 0 or 1."));
            // The drive check runs only when the raw line holds a colon, and it tests the entry as
            // resolveEntryLine returned it.
            if (l.contains(u':'))
                checkDrive(what, entry, problems);
        }
    }
    if (!q.divers.dest.isEmpty())
        checkDrive(QStringLiteral("The target \"%1\"").arg(shown(q.divers.dest)), q.divers.dest, problems);
    return problems;
}

} // namespace kvr::querymanager
