#pragma once
// Checks of the desktop entries the system writes.

#include "tests/support/Patience.h"
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kvr::test {

// What desktop-file-validate finds wrong with a desktop entry (empty when it is valid or the
// validator is not installed).
inline QString desktopFileProblems(const QString& file)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        return {};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(validator, {file});
    if (!p.waitForFinished(kvr::test::patient(30000)))
        return QStringLiteral("validator did not finish");
    const QString out = QString::fromUtf8(p.readAll()).trimmed();
    return p.exitCode() == 0 && !out.contains(QLatin1String("error:")) ? QString() : out;
}

} // namespace kvr::test
