/*
 * Sets up a throw-away machine and runs its programs as child processes: the constructor sets up
 * drive A: and fills C:\Kelvaris with copies of the built programs. prepare() builds each child's
 * environment from the machine's variables and removals, so setters only affect programs started
 * after them. startProgram() and start() launch from the program folder, and run(), runProgram()
 * and runThenClose() then pass the process to settle(), which fills the RunResult. The remaining
 * functions read the programs' log and drive files the way the programs decode them, or call
 * outside tools such as unzip.
 */
#include "tests/e2e/ProgramMachine.h"

#include "platform/IniFile.h"
#include "platform/gui/WindowCaptions.h"
#include "tests/support/Patience.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kvr::test {

namespace {

// Waits up to waitMs (scaled) for the program to end; one still running then, or not meant to
// end, is killed. A program not meant to end is given exactly waitMs to show it does not.
void settle(QProcess& p, RunResult& r, int waitMs, bool expectEnd)
{
    // Only a program expected to end gets the patience-scaled wait; one expected to keep running
    // gets exactly waitMs.
    r.ended = p.waitForFinished(expectEnd ? patient(waitMs) : waitMs);
    // A program that timed out, or that was meant to stay running, is killed and keeps exitCode
    // -1, even if it did end in time.
    if (!r.ended || !expectEnd) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        // A crash counts as -1, so only a normal exit reports the program's own code.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Standard error is read only after the end or the kill, so it holds the whole output.
    r.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
}

} // namespace

ProgramMachine::ProgramMachine(qint64 floppyCapacity, bool floppyMedium, const QString& floppyLabel)
{
    // A: is added first with the given capacity, label and medium flag, then C:'s program folder
    // is created.
    addDrive(u'A', QStringLiteral("removable"), floppyCapacity, floppyLabel, floppyMedium);
    QDir().mkpath(programFolder());
    const QDir bin(QStringLiteral(KVR_PROGRAM_DIR));
    // Every regular file of the build folder is copied with its permissions so executables stay
    // runnable; copy failures are not checked.
    for (const QFileInfo& f : bin.entryInfoList(QDir::Files)) {
        const QString target = programFolder() + u'/' + f.fileName();
        QFile::copy(f.absoluteFilePath(), target);
        QFile::setPermissions(target, f.permissions());
    }
}

bool ProgramMachine::putProgramFolderOnSmallDisk(const QStringList& programs, QString* why)
{
    const QString folder = programFolder();
    const QString aside = folder + QStringLiteral(".aside");
    // Moving the folder aside frees its path to become the mount point; if the rename fails,
    // nothing has changed.
    if (!QDir().rename(folder, aside))
        return false;
    QList<QFileInfo> kept;
    // One MiB of spare room, plus each kept file rounded up to 4096-byte blocks, e.g. 5000 bytes
    // counts as 8192.
    qint64 bytes = 1 << 20;
    for (const QFileInfo& f : QDir(aside).entryInfoList(QDir::Files)) {
        // Executables not named are left behind; non-executable data files are always kept.
        if (f.isExecutable() && !programs.contains(f.fileName()))
            continue;
        kept << f;
        bytes += (f.size() + 4095) / 4096 * 4096;
    }
    m_programDisk = std::make_unique<SmallDisk>(folder, bytes);
    // On a failed mount, `why` must be non-null. The folder is removed and the aside copy renamed
    // back, restoring the original layout.
    if (!m_programDisk->mounted()) {
        *why = m_programDisk->error();
        m_programDisk.reset();
        QDir(folder).removeRecursively();
        QDir().rename(aside, folder);
        return false;
    }
    for (const QFileInfo& f : kept) {
        const QString target = folder + u'/' + f.fileName();
        QFile::copy(f.absoluteFilePath(), target);
        QFile::setPermissions(target, f.permissions());
    }
    // The aside folder is deleted only after the copies, whose results are not checked.
    QDir(aside).removeRecursively();
    return true;
}

void ProgramMachine::fillProgramDisk()
{
    // Does nothing unless putProgramFolderOnSmallDisk succeeded.
    if (m_programDisk)
        m_programDisk->fill();
}

QString ProgramMachine::programFolder() const { return driveFolder(u'C') + QStringLiteral("/Kelvaris"); }

void ProgramMachine::setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }

void ProgramMachine::useDefaultDriveTable()
{
    // The name goes into m_removed, which prepare() applies last, so no later setEnvironment or
    // extra can bring it back.
    removeEnvironment(QStringLiteral("KVR_DRIVES"));
    setEnvironment(QStringLiteral("HOME"), driveFolder(u'C'));
}

void ProgramMachine::failWrites(const QString& patterns)
{
    // The preloaded library reads KVR_FAIL_WRITES to decide which writes fail.
    setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVR_FAILWRITES));
    setEnvironment(QStringLiteral("KVR_FAIL_WRITES"), patterns);
}

void ProgramMachine::writeIni(const QString& text)
{
    QFile f(programFolder() + QStringLiteral("/kelvaris.ini"));
    // The whole file is replaced, and the text is written as UTF-8 exactly as given, so CRLF line
    // ends are the caller's job.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
}

bool ProgramMachine::start(QProcess& p, const QStringList& arguments, const QString& answers) const
{
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVR_ANSWERS"), answers);
    return startProgram(p, m_program, arguments, extra);
}

void ProgramMachine::prepare(QProcess& p, const QProcessEnvironment& extra) const
{
    // Later inserts override earlier ones (system, then offscreen, then machine variables, then
    // per-call extras), and removals are applied last.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVR_PROGRAM_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(m_environment);
    env.insert(extra);
    for (const QString& name : m_removed)
        env.remove(name);
    p.setProcessEnvironment(env);
    // Relative paths used by the programs resolve inside the program folder.
    p.setWorkingDirectory(programFolder());
}

bool ProgramMachine::startProgram(QProcess& p, const QString& program, const QStringList& arguments,
                                  const QProcessEnvironment& extra) const
{
    prepare(p, extra);
    p.start(programFolder() + u'/' + program, arguments);
    return p.waitForStarted(patient(30000));
}

bool ProgramMachine::startProgramWithBytes(QProcess& p, const QString& program, const QList<QByteArray>& arguments,
                                           const QProcessEnvironment& extra) const
{
    // The shell's printf makes each byte from its octal escape and exec hands the words on.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& argument : arguments) {
        script += QStringLiteral(" \"$(printf '");
        for (const char c : argument)
            script += QStringLiteral("\\%1").arg(uint(static_cast<unsigned char>(c)), 3, 8, QLatin1Char('0'));
        script += QStringLiteral("')\"");
    }
    prepare(p, extra);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, programFolder() + u'/' + program});
    return p.waitForStarted(patient(30000));
}

RunResult ProgramMachine::run(const QStringList& arguments, const QString& answers, int waitMs, bool expectEnd)
{
    QProcess p;
    RunResult r;
    // A failed start returns the default result: exitCode -1, ended false and empty stderr.
    if (!start(p, arguments, answers))
        return r;
    settle(p, r, waitMs, expectEnd);
    return r;
}

RunResult ProgramMachine::runProgram(const QString& program, const QStringList& arguments, const QString& answers,
                                     int waitMs) const
{
    QProcess p;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVR_ANSWERS"), answers);
    RunResult r;
    if (!startProgram(p, program, arguments, extra))
        return r;
    settle(p, r, waitMs, true);
    return r;
}

RunResult ProgramMachine::runThenClose(const QStringList& arguments, const QString& answers, int waitMs,
                                       const QString& caption)
{
    QProcess p;
    RunResult r;
    if (!start(p, arguments, answers))
        return r;
    // This wait is not patience-scaled. If the program ends early, the result keeps ended false
    // and exitCode -1, with its stderr.
    if (p.waitForFinished(waitMs)) {  // it must not end by itself
        r.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    std::optional<platform::WindowRef> window;
    // The last matching window of this process wins. With none, no close is asked and settle()
    // waits, then kills.
    for (const platform::WindowRef& w : platform::WindowCaptions::findWindows(caption))
        if (w.pid == p.processId())
            window = w;
    if (window)
        platform::WindowCaptions::requestClose(*window);
    settle(p, r, 60000, true);
    return r;
}

QString ProgramMachine::log() const
{
    QFile f(programFolder() + QStringLiteral("/KVRLogrun.txt"));
    // A missing log gives an empty string.
    return f.open(QIODevice::ReadOnly) ? platform::readProfileText(f.readAll()).text : QString();  // as the programs read it
}

// A log ending in CRLF yields a trailing empty element.
QStringList ProgramMachine::logLines() const { return log().split(QStringLiteral("\r\n")); }

QString ProgramMachine::floppyFolder() const
{
    const QString folder = driveFolder(u'A');
    // The ".ejected" name is used only when the drive folder no longer exists.
    return QFileInfo::exists(folder) ? folder : folder + QStringLiteral(".ejected");
}

QString ProgramMachine::drivesIni() const
{
    QFile f(drivesFile());
    return f.open(QIODevice::ReadOnly) ? platform::readProfileText(f.readAll()).text : QString();  // as the programs read it
}

int ProgramMachine::tool(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess p;
    p.start(program, arguments);
    // On timeout the tool is killed, the output holds a waited-in-vain message and the result is
    // -1.
    if (!p.waitForFinished(patient(120000))) {
        p.kill();
        p.waitForFinished(5000);
        if (output)
            *output = waitedInVain(program + QStringLiteral(" to end"), 120000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// For example, 5 March gives "0503".
QString todayPrefix() { return QDate::currentDate().toString(QStringLiteral("ddMM")); }

QStringList zipNames(const QString& archive, const QString& password)
{
    QStringList args;
    // -P is passed only for a non-empty password.
    if (!password.isEmpty())
        args << QStringLiteral("-P") << password;
    args << QStringLiteral("-Z1") << archive;
    QString out;
    // unzip's exit code is ignored; the listed lines are sorted so results do not depend on the
    // archive's order.
    ProgramMachine::tool(QStringLiteral("unzip"), args, &out);
    QStringList names = out.split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

} // namespace kvr::test
