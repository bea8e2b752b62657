/*
 * Gives the zip tests two tools. runTool starts a program with stdout and stderr merged, waits up
 * to kvr::test::patient(120000) milliseconds, and returns its exit code and output. Recorder hooks
 * a TZipMaster's progress and message callbacks, keeps every event in the order it arrives, and
 * then filters the events by kind and code.
 */
#pragma once
// Shared helpers of the zip component's tests: reading results, running peers and recording events.

#include "tests/support/FileBytes.h"
#include "zip/ZipMaster.h"
#include "tests/support/Patience.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

namespace kvr::test {

struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end; `env` adds variables to this process's environment.
inline Run runTool(const QString& program, const QStringList& args, const QString& workDir = {},
                   const QList<std::pair<QString, QString>>& env = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [key, value] : env)
        e.insert(key, value);
    p.setProcessEnvironment(e);
    p.start(program, args);
    // Any wait that does not end in a finish gives -2 with the text "timeout", including a program
    // that never started. The process is killed and waited for, so it does not outlive the call.
    if (!p.waitForFinished(kvr::test::patient(120000))) {
        p.kill();
        p.waitForFinished();
        return {-2, QStringLiteral("timeout")};
    }
    // Output is read only after the end and decoded as local 8-bit text. A crash gives -1 whatever
    // exit code Qt holds.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

struct Event {
    QString kind;  // "progress" or "message"
    int type = 0;  // progress type or message code
    QString text;
    qint64 size = 0;
};

// Records every event of a component.
struct Recorder {
    QList<Event> events;

    // attach replaces any handlers already set on z. The lambdas keep this, so the Recorder must
    // outlive every Add or Extract of z.
    void attach(zip::TZipMaster& z)
    {
        z.OnProgress = [this](zip::TProgressType t, const QString& name, qint64 size) {
            events.append({QStringLiteral("progress"), t, name, size});
        };
        z.OnMessage = [this](int code, const QString& text) { events.append({QStringLiteral("message"), code, text, 0}); };
    }
    QList<Event> messages(int code) const
    {
        QList<Event> out;
        for (const Event& e : events)
            if (e.kind == QStringLiteral("message") && e.type == code)
                out.append(e);
        return out;
    }
    // Any message with a nonzero code counts as an error, so code 0 is taken as informational;
    // messages(0) still returns those.
    QList<Event> errors() const
    {
        QList<Event> out;
        for (const Event& e : events)
            if (e.kind == QStringLiteral("message") && e.type != 0)
                out.append(e);
        return out;
    }
    int progressCount(zip::TProgressType t) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.kind == QStringLiteral("progress") && e.type == t;
        return n;
    }
    QStringList newFiles() const
    {
        QStringList out;
        for (const Event& e : events)
            if (e.kind == QStringLiteral("progress") && e.type == zip::NewFile)
                out.append(e.text);
        return out;
    }
};

} // namespace kvr::test
