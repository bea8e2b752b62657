#pragma once
// Runs the GUI test helper (tests/platform/gui/helpers) as a second process.

#include "tests/support/Patience.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kvr::test {

struct HelperResult {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs to the end with the extra environment (a value of nullptr-like QString() removes it).
inline HelperResult runHelper(const QStringList& args, const QList<QPair<QString, QString>>& env = {})
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env) {
        if (value.isNull())
            e.remove(name);
        else
            e.insert(name, value);
    }
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(KVR_GUI_HELPER), args);
    HelperResult r;
    r.finished = p.waitForStarted(kvr::test::patient(10000)) && p.waitForFinished(kvr::test::patient(60000));
    if (!r.finished)
        p.kill();
    p.waitForFinished(5000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace kvr::test
