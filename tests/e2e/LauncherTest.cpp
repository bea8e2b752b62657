// The launcher as a process on a throw-away machine and a virtual X display: keys typed into its
// window start the outside programs (copies of the test child that report their arguments), and
// the administrator program's restrictions hold in the launcher and the settings program.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/VirtualDisplay.h"

#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/ChildReport.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace kvr::test {
namespace {

const QString kLauncherTitle = QStringLiteral("^Daily Data Saving and compression tool\\.$");

class Launcher : public ::testing::Test {
protected:
    ProgramMachine machine;
    VirtualDisplay display;
    QProcess kelvaris;

    void SetUp() override
    {
        if (!display.problem().isEmpty())
            GTEST_SKIP() << display.problem().toStdString();
    }
    void TearDown() override
    {
        if (kelvaris.state() != QProcess::NotRunning) {
            kelvaris.kill();
            kelvaris.waitForFinished(5000);
        }
    }

    QString reportFile() const { return machine.root() + QStringLiteral("/report.txt"); }
    // The test child takes these programs' places.
    void standIns(const QStringList& programs)
    {
        for (const QString& program : programs) {
            const QString target = machine.programFolder() + u'/' + program;
            QFile::remove(target);
            ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_CHILD), target));
        }
    }
    // Starts kelvaris on the display; the id of its window once it shows the title.
    QString startKelvaris(const QStringList& arguments, const QStringList& answers,
                          const QString& title = kLauncherTitle)
    {
        QProcessEnvironment extra = display.environment();
        extra.insert(QStringLiteral("KVR_ANSWERS"), answers.join(u','));
        extra.insert(QStringLiteral("KVR_TEST_REPORT"), reportFile());
        if (!machine.startProgram(kelvaris, QStringLiteral("kelvaris"), arguments, extra))
            return {};
        return display.waitForWindow(kelvaris.processId(), title);
    }
    // Waits for kelvaris to end; its exit status (-1 when it did not end).
    int kelvarisStatus()
    {
        if (!kelvaris.waitForFinished(kvr::test::patient(30000)))
            return -1;
        return kelvaris.exitStatus() == QProcess::NormalExit ? kelvaris.exitCode() : -1;
    }
    QString kelvarisErrors() { return QString::fromLocal8Bit(kelvaris.readAllStandardError()); }
};

TEST_F(Launcher, KeysAndTheAutomationBoxStartTheOutsidePrograms)
{
    standIns({QStringLiteral("configkvr"), QStringLiteral("kvr_admin"), QStringLiteral("kvr_run")});
    machine.writeIni(QStringLiteral("[general]\r\nautomate=0\r\nwav=0\r\n"));
    // The automation box's message is answered.
    const QString window = startKelvaris({}, {QStringLiteral("ok")});
    ASSERT_FALSE(window.isEmpty()) << kelvarisErrors().toStdString();
    EXPECT_EQ(display.windowSize(window), QSize(573, 217));

    ASSERT_TRUE(display.press(window, {QStringLiteral("ctrl+r")}));
    ASSERT_EQ(waitForChildren(reportFile(), 1).size(), 1);
    ASSERT_TRUE(display.press(window, {QStringLiteral("ctrl+a")}));
    ASSERT_EQ(waitForChildren(reportFile(), 2).size(), 2);
    // Alt+A is the automation box's own key.
    ASSERT_TRUE(display.press(window, {QStringLiteral("alt+a")}));
    const QList<StartedProgram> started = waitForChildren(reportFile(), 3);
    ASSERT_EQ(started.size(), 3);
    EXPECT_EQ(started.at(0).program, QStringLiteral("configkvr"));
    EXPECT_TRUE(started.at(0).arguments.isEmpty());
    EXPECT_EQ(started.at(0).showMode, QStringLiteral("65,5"));
    EXPECT_EQ(started.at(1).program, QStringLiteral("kvr_admin"));
    EXPECT_EQ(started.at(2).program, QStringLiteral("kvr_run"));

    ASSERT_TRUE(display.press(window, {QStringLiteral("F9")}));
    // The program takes the key in its own time.
    kvr::test::waitUntil([&] { return display.windowSize(window) == QSize(400, 217); }, 30000);
    EXPECT_EQ(display.windowSize(window), QSize(400, 217));
    ASSERT_TRUE(display.press(window, {QStringLiteral("Escape")}));
    EXPECT_EQ(kelvarisStatus(), 0) << kelvarisErrors().toStdString();

    EXPECT_EQ(platform::TIniFile(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"))
                  .ReadString(QStringLiteral("general"), QStringLiteral("automate"), QString()),
              QStringLiteral("1"));
    const QStringList log = machine.logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("  C:\\Kelvaris\\configkvr.exe "))) << machine.log().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("-Open personnalization/limitation module.C:\\Kelvaris\\KVR_ADMIN.EXE")));
}

TEST_F(Launcher, AfterAQueryFileRunTheQueriesKeyStartsTheQueryFileManagerWithIt)
{
    standIns({QStringLiteral("kvr_pro")});
    machine.writeIni(QStringLiteral("[general]\r\nwav=0\r\n"));
    machine.writeFile(QStringLiteral("C:\\Data\\a.txt"), "alpha\n");
    machine.writeFile(QStringLiteral("C:\\Kvr\\Daily job.kvr"),
                      "[divers]\r\narch=Job\r\ndest=C:\\BACKUP\\\r\nautoclose=0\r\neject=0\r\n[add]\r\n1=C:\\Data\\*.*<>10\r\n");
    // The run's report stays on screen: the window's commands work there.
    const QString window = startKelvaris({QStringLiteral("C:\\Kvr\\Daily job.kvr")}, {},
                                         QStringLiteral("^Data saving : End\\.$"));
    ASSERT_FALSE(window.isEmpty()) << kelvarisErrors().toStdString() << machine.log().toStdString();
    ASSERT_TRUE(display.press(window, {QStringLiteral("ctrl+r")}));
    const QList<StartedProgram> started = waitForChildren(reportFile(), 1);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().program, QStringLiteral("kvr_pro"));
    EXPECT_EQ(started.first().arguments, QStringList{QStringLiteral("C:\\Kvr\\Daily job.kvr")});
    ASSERT_TRUE(display.press(window, {QStringLiteral("Escape")}));
    EXPECT_EQ(kelvarisStatus(), 0) << kelvarisErrors().toStdString() << machine.log().toStdString();
}

TEST_F(Launcher, TheAdministratorsPasswordAndCutRestoreRefusalHoldInTheLauncherAndTheSettingsProgram)
{
    machine.writeIni(QStringLiteral("[general]\r\nwav=0\r\n"));
    // The administrator sets a password and refuses cutting and restoring.
    const RunResult admin = machine.runProgram(
        QStringLiteral("kvr_admin"), {},
        QStringLiteral("set:EdPassword=s3cret,set:EdConfirm=s3cret,check:CbCutRestore=0,click:BtnSave"));
    ASSERT_EQ(admin.exitCode, 0) << admin.stderrText.toStdString();
    const platform::TIniFile ini(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
    EXPECT_FALSE(settings::admini::readPermissions(ini).r);

    // A user without the password: F7 and F8 open nothing (an unanswered window would end the
    // scripted run with the unexpected-question status), Esc quits normally.
    QString window = startKelvaris({}, {QStringLiteral("set:MaskEdit1=guess"), QStringLiteral("click:Ok")});
    ASSERT_FALSE(window.isEmpty()) << kelvarisErrors().toStdString();
    ASSERT_TRUE(display.press(window, {QStringLiteral("F7"), QStringLiteral("F8")}));
    ASSERT_TRUE(display.press(window, {QStringLiteral("Escape")}));
    EXPECT_EQ(kelvarisStatus(), 0) << kelvarisErrors().toStdString();

    // The administrator's password lifts the refusal: F7 opens the cut window, which nobody
    // answers here, so the run ends with the unexpected-question status and names it.
    window = startKelvaris({}, {QStringLiteral("set:MaskEdit1=s3cret"), QStringLiteral("click:Ok"), QStringLiteral("ok")});
    ASSERT_FALSE(window.isEmpty()) << kelvarisErrors().toStdString();
    ASSERT_TRUE(display.press(window, {QStringLiteral("F7")}));
    EXPECT_EQ(kelvarisStatus(), platform::UnexpectedQuestionExit);
    EXPECT_TRUE(kelvarisErrors().contains(QStringLiteral("modal window \"Cutting out files\"")));

    // The settings program asks for the password at its start: unanswered, the run ends there.
    const RunResult unanswered = machine.runProgram(QStringLiteral("configkvr"), {}, {});
    EXPECT_EQ(unanswered.exitCode, platform::UnexpectedQuestionExit);
    EXPECT_TRUE(unanswered.stderrText.contains(QStringLiteral("Limitation(s) by your server manager")))
        << unanswered.stderrText.toStdString();
    const RunResult opened =
        machine.runProgram(QStringLiteral("configkvr"), {}, QStringLiteral("set:MaskEdit1=s3cret,click:Ok,click:Quitter"));
    EXPECT_EQ(opened.exitCode, 0) << opened.stderrText.toStdString();
}

} // namespace
} // namespace kvr::test
