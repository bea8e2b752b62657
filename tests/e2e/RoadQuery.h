#pragma once
// The query sections, data and log checks of the main program's end-to-end runs.

#include "tests/e2e/ProgramMachine.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace kvr::test::road {

inline const QString kGeneral = QStringLiteral("[general]\r\ntimeoutsec=1\r\nwav=0\r\n");

// A query section: the keys every test sets, each replaced by a line of `extra` with its key.
inline QString section(int number, const QString& data, const QString& dest, const QString& extra = {})
{
    QStringList lines = {QStringLiteral("data=") + data, QStringLiteral("filter=*.*"), QStringLiteral("exclu=|*.tmp"),
                         QStringLiteral("arch=Docs"), QStringLiteral("dest=") + dest, QStringLiteral("level=6"),
                         QStringLiteral("maxfile=5"), QStringLiteral("autoclose=1"), QStringLiteral("eject=0")};
    for (const QString& line : extra.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString key = line.section(u'=', 0, 0) + u'=';
        lines.removeIf([&](const QString& l) { return l.startsWith(key); });
        lines << line;
    }
    return QStringLiteral("[%1]\r\n").arg(number) + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

inline void writeDocs(ProgramMachine& m)
{
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), QByteArray("alpha\n").repeated(200));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), QByteArray("beta\n").repeated(300));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\sub\\c.txt"), QByteArray("gamma\n").repeated(100));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\skip.tmp"), QByteArray("temporary"));
}

inline const QStringList kDocNames = {QStringLiteral("Data/Docs/a.txt"), QStringLiteral("Data/Docs/b.txt"),
                               QStringLiteral("Data/Docs/sub/c.txt")};

// Each expected line starts a later line of the log than the one before.
inline ::testing::AssertionResult linesInOrder(const QStringList& log, const QStringList& starts)
{
    qsizetype at = 0;
    for (const QString& start : starts) {
        while (at < log.size() && !log.at(at).startsWith(start))
            ++at;
        if (at == log.size())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << start.toStdString() << "\"\nlog:\n"
                                                 << log.join(u'\n').toStdString();
        ++at;
    }
    return ::testing::AssertionSuccess();
}

} // namespace kvr::test::road
