// The files the programs keep beside them (kelvaris.ini, KVRLogrun.txt, kvr_span's marker) end to
// end: on a full disk they keep every byte and the program says so and ends with the error
// status.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"

#include "platform/gui/Application.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kvr::test {
namespace {

using namespace road;

// A log in the system's form that fills its last block exactly: on a full disk not one more
// byte fits, not even at its end.
QByteArray fullBlockLog()
{
    QByteArray log;
    for (int i = 0; log.size() < 4096; ++i)
        log += "------------ an earlier run " + QByteArray::number(i) + " ------------\r\n";
    log.truncate(4096 - 2);
    return log + "\r\n";
}

// Temporary files the writers left in a folder.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.kvr-*"), QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

struct FullDiskCase {
    const char* program;
    QStringList arguments;
    const char* answers;  // up to the write that fails; its error box is left unanswered
    const char* shown;    // in the error box
};

// Each program where a user meets a full disk: nothing it keeps is emptied or cut, the error
// box gives the disk's reason, and the program ends with the error status.
TEST(SettingsFiles, AFullDiskKeepsEveryFileAndEndsWithTheErrorStatus)
{
    const FullDiskCase cases[] = {
        // A scheduled run: the backup is made; the settings and the log it cannot write are said.
        {"kelvaris", {QStringLiteral("1")}, "",
         "Unable to write to C:\\Kelvaris\\kelvaris.ini: No space left on device"},
        // A save in the settings window.
        {"configkvr", {QStringLiteral("1")}, "set:EditComment=changed,click:Bttn3DModifCmd",
         "The query could not be saved: Unable to write to C:\\Kelvaris\\kelvaris.ini: No space left on device"},
        // The folder window's Quit writes its settings and its log lines.
        {"kvr_expl", {QStringLiteral("-#C:\\Data\\Docs")}, "click:Lb3Quit",
         "Unable to write to C:\\Kelvaris\\kelvaris.ini: No space left on device.\nThe log file could not be saved: No "
         "space left on device"},
        // The marker that tells the folder window nothing was spread.
        {"kvr_span", {QStringLiteral("no separator")}, "ok",
         "C:\\Kelvaris\\SpanFileError.txt could not be written: No space left on device"},
    };
    for (const FullDiskCase& c : cases) {
        const std::string program = c.program;
        ProgramMachine m;
        QString why;
        if (!m.putProgramFolderOnSmallDisk({QString::fromLatin1(c.program)}, &why))
            GTEST_SKIP() << why.toStdString();
        writeDocs(m);
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
        // The work folder lies on another disk, so that the backup itself can be made.
        const QString work = m.driveFolder(u'C') + QStringLiteral("/Work");
        QDir().mkpath(work);
        ASSERT_TRUE(QFile::link(work, m.programFolder() + QStringLiteral("/Sas_Zip")));
        const QString iniPath = m.programFolder() + QStringLiteral("/kelvaris.ini");
        const QString logPath = m.programFolder() + QStringLiteral("/KVRLogrun.txt");
        writeAll(logPath, fullBlockLog());
        const QByteArray iniBefore = readAll(iniPath);
        m.fillProgramDisk();

        const RunResult r = m.runProgram(QString::fromLatin1(c.program), c.arguments, QString::fromLatin1(c.answers));
        ASSERT_TRUE(r.ended) << program << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, platform::UnexpectedErrorExit) << program << r.stderrText.toStdString();
        EXPECT_TRUE(r.stderrText.contains(QString::fromLatin1(c.shown))) << program << r.stderrText.toStdString();
        EXPECT_EQ(readAll(iniPath), iniBefore) << program;
        EXPECT_EQ(readAll(logPath), fullBlockLog()) << program;
        EXPECT_FALSE(QFile::exists(m.programFolder() + QStringLiteral("/SpanFileError.txt"))) << program;
        EXPECT_EQ(leftovers(m.programFolder()), QStringList()) << program;
        if (program == "kelvaris") {
            const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
            EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0) << r.stderrText.toStdString();
            EXPECT_TRUE(r.stderrText.contains(QStringLiteral("The log file could not be saved: No space left on device")))
                << r.stderrText.toStdString();
        }
    }
}

} // namespace
} // namespace kvr::test
