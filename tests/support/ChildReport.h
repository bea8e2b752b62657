#pragma once
// What copies of the test child (tests/platform/helpers/TestChild.cpp) standing in for other
// programs reported: one entry per start, in order.

#include <QString>
#include <QStringList>

namespace kvr::test {

struct StartedProgram {
    QString program;   // the name it was started under
    QString showMode;  // as handed over ("65,5"), "none" without one
    QStringList arguments;
    bool ended = false;
};

QList<StartedProgram> readChildReport(const QString& reportFile);
// Waits (handling events) until `count` of the started programs have ended, then returns them
// all; fewer when the (scaled) time ran out.
QList<StartedProgram> waitForChildren(const QString& reportFile, int count, int ms = 60000);

} // namespace kvr::test
