// The settings program configkvr as a process: a query made in its window by scripted answers,
// then run by the main program and by the shortcut the save wrote.
#include "tests/e2e/ProgramMachine.h"

#include "package/settings/Admini.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

namespace kvr::test {
namespace {

// Runs configkvr with the arguments and the scripted answers until it ends by itself.
RunResult runConfig(ProgramMachine& m, const QStringList& arguments, const QStringList& answers)
{
    return m.runProgram(QStringLiteral("configkvr"), arguments, answers.join(u','));
}

QString sectionText(const QString& ini, const QString& name)
{
    const qsizetype start = ini.indexOf(u'[' + name + QStringLiteral("]\r\n"));
    if (start < 0)
        return {};
    const qsizetype end = ini.indexOf(QStringLiteral("\r\n["), start + 1);
    return ini.mid(start, end < 0 ? -1 : end - start + 2);
}

QString iniText(const ProgramMachine& m)
{
    return QString::fromUtf8(readAll(m.programFolder() + QStringLiteral("/kelvaris.ini")));
}

const QString kQueries = QStringLiteral("[general]\r\ntimeoutsec=1\r\nwav=0\r\n"
                                        "[1]\r\ndata=C:\\Data\r\narch=One\r\n[2]\r\ndata=C:\\Data\r\narch=Two\r\n");

TEST(ConfigEndToEnd, AQueryMadeInTheWindowRunsFromTheMainProgramAndFromItsShortcut)
{
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Data\\Work\\a.txt"), QByteArray("alpha\n").repeated(100));
    m.writeFile(QStringLiteral("C:\\Data\\Work\\sub\\b.doc"), QByteArray("beta\n").repeated(100));
    m.writeFile(QStringLiteral("C:\\Data\\Work\\skip.tmp"), "temporary");
    m.writeFile(QStringLiteral("C:\\Data\\Work\\sub\\old.bak"), "old");
    m.writeIni(kQueries);

    const RunResult made = runConfig(m, {}, {
        // The source folder from the directory chooser.
        QStringLiteral("click:BttnBrowse"), QStringLiteral("set:DirTree1=C:\\Data\\Work"), QStringLiteral("ok"),
        // Exclusions from their dialog.
        QStringLiteral("click:Lb3dTMP"), QStringLiteral("set:ComboExclu=*.tmp"), QStringLiteral("click:Lb3DAddexclu"),
        QStringLiteral("set:ComboExclu=*.bak"), QStringLiteral("click:Lb3DAddexclu"), QStringLiteral("click:Button1"),
        QStringLiteral("set:ComboPath=C:\\Out\\"),
        // A self-extracting program with its options.
        QStringLiteral("check:CBExe=1"), QStringLiteral("click:Lb3dExeOptions"), QStringLiteral("set:EdTitre=Work restore"),
        QStringLiteral("check:CbSFXMsg=1"), QStringLiteral("set:EdMsgSfx=Insert the disk"), QStringLiteral("check:CbYesNo=1"),
        QStringLiteral("check:CBForceOverWrite=1"), QStringLiteral("set:ComboDefDirExtr=C:\\Restored\\"),
        QStringLiteral("click:Bttn3dOk"),
        QStringLiteral("check:CBPassWord=1"), QStringLiteral("set:EditComment=made by configkvr"),
        // Every day at 08:30.
        QStringLiteral("check:GbSchedule=1"), QStringLiteral("check:RBttnAllDay=1"), QStringLiteral("set:EdHour1=8"),
        QStringLiteral("set:EdMinu1=30"),
        QStringLiteral("click:Bttn3dAdd"), QStringLiteral("yes"), QStringLiteral("ok"),
        QStringLiteral("click:Quitter")});
    ASSERT_TRUE(made.ended) << made.stderrText.toStdString();
    ASSERT_EQ(made.exitCode, 0) << made.stderrText.toStdString();

    const QString ini = iniText(m);
    EXPECT_EQ(sectionText(ini, QStringLiteral("3")),
              // The exclusions are written with the query, in their place: the dialog only hands them to the window.
              QStringLiteral("[3]\r\ndata=C:\\Data\\Work\\\r\nfilter=*.*\r\nexclu=|*.tmp|*.bak\r\narch=Work\r\n"
                             "dest=C:\\Out\\\r\nsfx=1\r\ndate=1\r\nsubdir=1\r\nstorepath=1\r\npass=1\r\nupdate=1\r\n"
                             "level=1\r\nmaxfile=5\r\nnote=made by configkvr\r\nqw95=0\r\nautoclose=1\r\neject=1\r\n"
                             "spath=C:\\Restored\\\r\nrunfile=0\r\nscmd=\r\nmsgsfx=1\r\nsmsg=Insert the disk\r\n"
                             "iboxmsg=3\r\nstitre=Work restore\r\niconame=\r\nicoIndex=1\r\nsow=1\r\nendmsg=0\r\n"
                             "autorun=0\r\nchglst=0\r\n\r\n"));
    EXPECT_TRUE(sectionText(ini, QStringLiteral("RunService"))
                    .startsWith(QStringLiteral("[RunService]\r\n3=A T J= LMMJVSD P 08:30             NN 3\r\n")));
    EXPECT_TRUE(ini.contains(QStringLiteral("[HistoryExclu]\r\nn0=*.TMP\r\nn1=*.bak\r\nlast=*.bak\r\n")))
        << ini.toStdString();

    // The main program runs exactly that.
    const RunResult run = m.run({QStringLiteral("3")}, QStringLiteral("yes,text:s3cret,text:s3cret"));
    ASSERT_TRUE(run.ended) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/Out/") + todayPrefix() + QStringLiteral("Work.exe");
    ASSERT_TRUE(QFile::exists(archive)) << m.log().toStdString();
    const QStringList names = {QStringLiteral("Data/Work/a.txt"), QStringLiteral("Data/Work/sub/b.doc")};
    EXPECT_EQ(zipNames(archive), names);
    QString listing;
    ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-l"), archive}, &listing);
    EXPECT_TRUE(listing.contains(QStringLiteral("Data/Work/sub/b.doc"))) << listing.toStdString();
    EXPECT_FALSE(listing.contains(QStringLiteral(".tmp")));
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-ps3cret"), archive}), 0);
    EXPECT_NE(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pwrong"), archive}), 0);

    // The shortcut the save wrote validates, and its Exec line, started by the desktop's launcher,
    // makes the same archive again.
    const QString shortcut = m.root() + QStringLiteral("/data/applications/Data Saving/Work.desktop");
    ASSERT_TRUE(QFile::exists(shortcut));
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("desktop-file-validate"), {shortcut}), 0);
    ASSERT_TRUE(QFile::remove(archive));
    QProcess gio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVR_PROGRAM_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KVR_ANSWERS"), QStringLiteral("yes,text:s3cret,text:s3cret"));
    gio.setProcessEnvironment(env);
    // The program started outlives the launcher: it must not write into the launcher's pipes.
    gio.setStandardOutputFile(QProcess::nullDevice());
    gio.setStandardErrorFile(QProcess::nullDevice());
    gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), shortcut});
    ASSERT_TRUE(gio.waitForFinished(kvr::test::patient(20000)));
    ASSERT_EQ(gio.exitCode(), 0);
    // The run has ended once its closing line is in the log a second time.
    const QDeadlineTimer deadline(kvr::test::patient(60000));
    while (m.log().count(QStringLiteral("CLose KELVARIS")) < 2 && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(archive)) << m.log().toStdString();
    EXPECT_EQ(zipNames(archive), names);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-ps3cret"), archive}), 0);
}

TEST(ConfigEndToEnd, AWrongAdministratorPasswordEndsTheProgramWhenTheSettingsAreForbidden)
{
    ProgramMachine m;
    const QString digest = settings::admini::administratorDigest(QStringLiteral("secret"));
    m.writeIni(kQueries + QStringLiteral("[admini]\r\npassw=") + digest + QStringLiteral("\r\nc=0\r\n"));
    const QString before = iniText(m);
    const RunResult refused = runConfig(m, {QStringLiteral("1")},
                                        {QStringLiteral("set:MaskEdit1=guess"), QStringLiteral("click:Ok"), QStringLiteral("ok")});
    ASSERT_TRUE(refused.ended);
    EXPECT_EQ(refused.exitCode, 4) << refused.stderrText.toStdString();
    EXPECT_EQ(iniText(m), before);

    const RunResult opened = runConfig(m, {QStringLiteral("1")},
                                       {QStringLiteral("set:MaskEdit1=secret"), QStringLiteral("click:Ok"), QStringLiteral("click:Quitter")});
    ASSERT_TRUE(opened.ended);
    EXPECT_EQ(opened.exitCode, 0) << opened.stderrText.toStdString();
}

TEST(ConfigEndToEnd, BadArgumentsAndAMissingIniAreReportedAndLoseNothing)
{
    ProgramMachine m;
    // No product INI at all: the window opens on query 1; closing it writes only the histories.
    RunResult r = runConfig(m, {}, {QStringLiteral("click:Quitter")});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();

    m.writeIni(kQueries);
    for (const QString& argument : {QStringLiteral("abc"), QStringLiteral("200")}) {
        r = runConfig(m, {argument}, {QStringLiteral("ok"), QStringLiteral("click:Quitter")});
        ASSERT_TRUE(r.ended) << argument.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    }
    // An unanswered question ends the program with a failure instead of waiting.
    r = runConfig(m, {QStringLiteral("abc")}, {});
    ASSERT_TRUE(r.ended);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("is not a query number"))) << r.stderrText.toStdString();
    EXPECT_TRUE(iniText(m).startsWith(kQueries));
}

} // namespace
} // namespace kvr::test
