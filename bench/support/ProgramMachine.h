#pragma once
// What the benchmarks that run a program as a user would share: a throw-away machine for it (a
// copy of build/bin as the program folder, a drive table, its own journal and XDG folders), and a
// run of a process measured for wall time, CPU time and peak memory.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace kvr::bench {

struct ProgramMachine {
    QString folder;   // the machine's own files
    QString program;  // the program folder (native)
    QProcessEnvironment env;
};

// A machine in `folder` (emptied first) whose program folder is drive P: holding a copy of
// `binFolder`, with `drives` (lines "[X]\npath=...\ntype=fixed\n") as the rest of its drive table.
inline ProgramMachine makeProgramMachine(const QString& folder, const QString& binFolder, const QString& drives)
{
    ProgramMachine m;
    m.folder = folder;
    QDir(folder).removeRecursively();
    m.program = folder + QStringLiteral("/prog");
    QDir().mkpath(m.program);
    for (const QFileInfo& f : QDir(binFolder).entryInfoList(QDir::Files)) {
        QFile::copy(f.absoluteFilePath(), m.program + u'/' + f.fileName());
        QFile::setPermissions(m.program + u'/' + f.fileName(), f.permissions());
    }
    QFile table(folder + QStringLiteral("/drives.ini"));
    table.open(QIODevice::WriteOnly);
    table.write((drives + QStringLiteral("[P]\npath=%1\ntype=fixed\n").arg(m.program)).toUtf8());
    table.close();
    m.env = QProcessEnvironment::systemEnvironment();
    m.env.insert(QStringLiteral("KVR_DRIVES"), folder + QStringLiteral("/drives.ini"));
    m.env.insert(QStringLiteral("KVR_JOURNAL"), folder + QStringLiteral("/journal.txt"));
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString sub = folder + u'/' + QString::fromLatin1(xdg).toLower();
        QDir().mkpath(sub);
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m.env.insert(QLatin1String(xdg), sub);
    }
    m.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m.env.insert(QStringLiteral("KVR_ANSWERS"), QString());
    m.env.remove(QStringLiteral("KVR_PROGRAM_DIR"));
    return m;
}

// The main program's settings file of the machine: [general] with a one-second auto-close and no
// sounds, then `queries` (sections with CRLF lines).
inline void writeProgramSettings(const ProgramMachine& m, const QString& queries)
{
    QFile ini(m.program + QStringLiteral("/kelvaris.ini"));
    ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ini.write((QStringLiteral("[general]\r\ntimeoutsec=1\r\nwav=0\r\n") + queries).toUtf8());
}

struct Measured {
    double wall = 0;   // seconds
    double cpu = 0;    // user + system seconds, children of the process included
    long peakKb = 0;   // the largest resident set of the process or of a child it waited for
    int status = -1;   // exit status; -1 when it did not end normally
};

// Runs `program` with `arguments` in `workingFolder` and waits for it.
inline Measured measure(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                        const QString& workingFolder = QString())
{
    std::vector<QByteArray> argBytes{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString& e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray cwd = QFile::encodeName(workingFolder);

    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.isEmpty() && chdir(cwd.constData()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Measured m;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return m;
    clock_gettime(CLOCK_MONOTONIC, &end);
    m.wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    m.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

} // namespace kvr::bench
