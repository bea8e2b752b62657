/*
 * Parses a line-based report of started programs into StartedProgram records, and polls that
 * report until enough of them have ended. A "program=" line opens a record; "showmode=", "arg="
 * and "end" lines fill in the latest one. Lines before the first program are skipped.
 */
#include "tests/support/ChildReport.h"

#include "tests/support/Patience.h"

#include <QFile>

namespace kvr::test {

QList<StartedProgram> readChildReport(const QString& reportFile)
{
    QList<StartedProgram> out;
    QFile f(reportFile);
    // A missing or unreadable report yields an empty list, so a waiting caller simply polls again.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("program=")))
            out.append({line.mid(8), {}, {}, false});
        else if (out.isEmpty())
            continue;
        else if (line.startsWith(QLatin1String("showmode=")))
            out.last().showMode = line.mid(9);
        else if (line.startsWith(QLatin1String("arg=")))
            out.last().arguments.append(line.mid(4));
        else if (line == QLatin1String("end"))
            out.last().ended = true;
    }
    return out;
}

QList<StartedProgram> waitForChildren(const QString& reportFile, int count, int ms)
{
    QList<StartedProgram> started;
    waitUntil(
        [&] {
            // Rereads the whole file each poll, so `started` always holds the latest read, which
            // is what gets returned.
            started = readChildReport(reportFile);
            qsizetype ended = 0;
            for (const StartedProgram& s : started)
                ended += s.ended;
            // Counts only records that reached "end", not every started program.
            return ended >= count;
        },
        ms);
    return started;
}

} // namespace kvr::test
