#pragma once
// A throw-away machine with the programs installed: C: (fixed) holds the program folder
// C:\Kelvaris (copies of build/bin with its own kelvaris.ini), A: is a 1.44 MB removable drive.

#include "tests/support/SmallDisk.h"
#include "tests/support/TestMachine.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace kvr::test {

struct RunResult {
    int exitCode = -1;
    bool ended = false;  // the program ended by itself within the time allowed
    QString stderrText;
};

class ProgramMachine : public TestMachine {
public:
    static constexpr qint64 FloppyBytes = 1457664;

    explicit ProgramMachine(qint64 floppyCapacity = FloppyBytes, bool floppyMedium = true, const QString& floppyLabel = {});

    QString programFolder() const;  // Linux path of C:\Kelvaris
    // The program run() and runThenClose() start (kelvaris unless set).
    void setProgram(const QString& name) { m_program = name; }
    // An environment variable of the programs run from now on.
    void setEnvironment(const QString& name, const QString& value);
    // A variable the programs run from now on do not get.
    void removeEnvironment(const QString& name) { m_removed << name; }
    // The programs run from now on use the default drive table (no KVR_DRIVES): C: is the home
    // folder, which is this machine's C:, and media mounted under /media take letters from D:.
    void useDefaultDriveTable();
    // Writes that would put a file whose name matches one of the patterns in place (comma-
    // separated, e.g. "kelvaris.ini,*Docs.zip") fail in the programs run from now on, as on a
    // full or write-protected disk, even as root.
    void failWrites(const QString& patterns);
    void writeIni(const QString& text);
    // Runs the program with the arguments and the scripted answers. With expectEnd false the
    // program is left waiting for the user: after waitMs it is checked to be still running and
    // then killed.
    RunResult run(const QStringList& arguments, const QString& answers = {}, int waitMs = 60000, bool expectEnd = true);
    // Runs the program until waitMs have passed (it must still be running then), then closes its
    // application window, found by its caption, as another program would.
    RunResult runThenClose(const QStringList& arguments, const QString& answers, int waitMs, const QString& caption);
    QString log() const;     // KVRLogrun.txt
    QStringList logLines() const;
    // The floppy's folder, also after the medium was ejected at quit.
    QString floppyFolder() const;
    QString drivesIni() const;

    // Runs another program of the program folder with the scripted answers until it ends.
    RunResult runProgram(const QString& program, const QStringList& arguments, const QString& answers,
                         int waitMs = 60000) const;

    // Starts a program of the program folder with the arguments and the variables of `extra`,
    // on the offscreen platform, from the program folder.
    bool startProgram(QProcess& p, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& extra = {}) const;
    // The same with arguments as bytes, which need not be UTF-8 (a name in Latin-1), as a file
    // manager passes them: a QString argument could not carry them.
    bool startProgramWithBytes(QProcess& p, const QString& program, const QList<QByteArray>& arguments,
                               const QProcessEnvironment& extra = {}) const;

    // A peer program's exit status and output.
    static int tool(const QString& program, const QStringList& arguments, QString* output = nullptr);

    // Moves the program folder onto a small file system of its own (a tmpfs; root only) that
    // holds the programs named and every data file beside them, with a little room to spare;
    // false, with the reason, when it cannot be mounted. fillProgramDisk() then leaves no byte
    // free, as on a full disk.
    bool putProgramFolderOnSmallDisk(const QStringList& programs, QString* why);
    void fillProgramDisk();

private:
    void prepare(QProcess& p, const QProcessEnvironment& extra) const;
    // Starts the program from the program folder with the answers, on the offscreen platform.
    bool start(QProcess& p, const QStringList& arguments, const QString& answers) const;

    QString m_program = QStringLiteral("kelvaris");
    QProcessEnvironment m_environment;
    std::unique_ptr<SmallDisk> m_programDisk;  // unmounted before the machine's folder goes
    QStringList m_removed;
};

// Today's date prefix (day before month).
QString todayPrefix();
// Names stored in a zip archive, as unzip -Z1 lists them.
QStringList zipNames(const QString& archive, const QString& password = {});

} // namespace kvr::test
