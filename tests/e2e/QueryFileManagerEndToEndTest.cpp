// The query-file manager kvr_pro as a process: a query file made in its window by scripted
// answers, run by the main program, found by the scheduler and given a shortcut; the .kvr
// association it writes at start, read back through xdg-mime.
#include "tests/e2e/ProgramMachine.h"

#include "package/IconLibrary.h"
#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace kvr::test {
namespace {

// Runs kvr_pro with the arguments and the scripted answers until it ends by itself.
RunResult runKvrPro(ProgramMachine& m, const QStringList& arguments, const QStringList& answers)
{
    return m.runProgram(QStringLiteral("kvr_pro"), arguments, answers.join(u','));
}

// xdg-mime as a desktop that reads the shared MIME database (GNOME's gio) runs it.
QString xdgMime(const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdg-mime"), arguments);
    p.waitForFinished(kvr::test::patient(30000));
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

const QString kKvrFile = QStringLiteral("C:\\Kelvaris\\Kvr\\Work.kvr");

TEST(QueryFileManagerEndToEnd, AQueryFileMadeInTheWindowRunsIsScheduledAndHasItsShortcut)
{
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Data\\Work\\a.txt"), QByteArray("alpha\n").repeated(100));
    m.writeFile(QStringLiteral("C:\\Data\\Work\\sub\\b.txt"), QByteArray("beta\n").repeated(100));
    m.writeFile(QStringLiteral("C:\\Data\\Work\\skip.tmp"), "temporary");
    m.writeFile(QStringLiteral("C:\\Data\\Work\\sub\\old.tmp"), "old");
    m.writeFile(QStringLiteral("C:\\Data\\notes.doc"), "notes");
    m.writeFile(QStringLiteral("C:\\Data\\other.doc"), "not taken");
    m.writeIni(QStringLiteral("[general]\r\ntimeoutsec=1\r\nwav=0\r\n"));

    const RunResult made = runKvrPro(m, {}, {
        QStringLiteral("set:PageControl1=TabAdd"), QStringLiteral("set:EdArchiveName=Work"),
        QStringLiteral("set:ComboPath=C:\\Out\\"),
        // The picker: a folder with its mask and sub-folders, a single file, an exclusion.
        QStringLiteral("click:Bttn3dAddForm"), QStringLiteral("set:DirTree1=C:\\Data\\Work"),
        QStringLiteral("set:ComboWildCar=*.*"), QStringLiteral("click:AddFileBut"), QStringLiteral("set:DirTree1=C:\\Data"),
        QStringLiteral("set:FileListBox1=notes.doc"), QStringLiteral("click:AddFileBut"),
        QStringLiteral("set:DirTree1=C:\\Data\\Work"), QStringLiteral("set:ComboWildCar=*.tmp"),
        QStringLiteral("click:ExcluBttn"), QStringLiteral("click:Button3"),
        // Every day at 12:32.
        QStringLiteral("check:GbSchedule=1"), QStringLiteral("check:RBttnAllDay=1"), QStringLiteral("set:EdHour1=12"),
        QStringLiteral("set:EdMinu1=32"),
        QStringLiteral("click:Bttn3dAdd"), QStringLiteral("text:") + kKvrFile,
        QStringLiteral("yes"),  // C:\Out\ does not exist: create it
        QStringLiteral("ok"),   // saved
        QStringLiteral("click:Quitter")});
    ASSERT_TRUE(made.ended) << made.stderrText.toStdString();
    ASSERT_EQ(made.exitCode, 0) << made.stderrText.toStdString();

    const QString file = m.programFolder() + QStringLiteral("/Kvr/Work.kvr");
    EXPECT_EQ(QString::fromUtf8(readAll(file)),
              QStringLiteral("[add]\r\n1=C:\\Data\\Work\\*.*<>11\r\n2=C:\\Data\\notes.doc\r\n\r\n"
                             "[exc]\r\n1=C:\\Data\\Work\\*.tmp\r\n\r\n"
                             "[divers]\r\narch=Work\r\ndest=C:\\Out\\\r\nsfx=0\r\ndate=1\r\npass=0\r\nupdate=1\r\nlevel=1\r\n"
                             "maxfile=5\r\nnote=\r\nqw95=0\r\nautoclose=1\r\neject=1\r\nspath=C:\\\r\nscmd=\r\nmsgsfx=0\r\n"
                             "smsg=\r\niboxmsg=1\r\nstitre=\r\niconame=C:\\Kelvaris\\icones.dll\r\nicoIndex=0\r\nsow=0\r\n"
                             "endmsg=0\r\nrunfile=0\r\nautorun=0\r\nchglst=0\r\n\r\n"
                             "[RunService]\r\n1=A T J= LMMJVSD P 12:32             NN C:\\Kelvaris\\Kvr\\Work.kvr\r\n"));
    // A query file may hold a password: the one the window made is its user's alone.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions());
    const QString schedule = QStringLiteral("A T J= LMMJVSD P 12:32             NN ") + kKvrFile;
    platform::TIniFile ini(m.programFolder() + QStringLiteral("/kelvaris.ini"));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("RunServiceKvr")), QStringList{QStringLiteral("n0=") + schedule});

    // The main program runs exactly the included files less the excluded ones.
    const RunResult run = m.run({kKvrFile});
    ASSERT_TRUE(run.ended) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString() << m.log().toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/Out/") + todayPrefix() + QStringLiteral("Work.zip");
    ASSERT_TRUE(QFile::exists(archive)) << m.log().toStdString();
    QStringList names = zipNames(archive);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Data/Work/a.txt", "Data/Work/sub/b.txt", "Data/notes.doc"}));
    QString listing;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-l"), archive}, &listing), 0);
    EXPECT_FALSE(listing.contains(QStringLiteral(".tmp"))) << listing.toStdString();
    EXPECT_FALSE(listing.contains(QStringLiteral("other.doc"))) << listing.toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);

    // The scheduler's test mode finds the file's schedule and names the start it would make.
    ini.WriteBool(QStringLiteral("general"), QStringLiteral("automate"), true);
    ini.WriteBool(QStringLiteral("general"), QStringLiteral("tstrun"), true);
    QProcess scheduler;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVR_CLOCK"), QStringLiteral("2024-03-04T12:31:40,60"));
    ASSERT_TRUE(m.startProgram(scheduler, QStringLiteral("kvr_run"), {}, extra));
    const QString due = QStringLiteral("03/04/24 12:32:00 \"C:\\Kelvaris\\kelvaris.exe\" \"") + kKvrFile + QStringLiteral("\" Ok");
    QString log;
    const QDeadlineTimer deadline(kvr::test::patient(60000));
    while (!log.contains(due) && !deadline.hasExpired() && scheduler.state() != QProcess::NotRunning) {
        scheduler.waitForReadyRead(100);
        log += QString::fromLocal8Bit(scheduler.readAllStandardError());
    }
    scheduler.kill();
    scheduler.waitForFinished(5000);
    EXPECT_TRUE(log.contains(due)) << log.toStdString();

    // The shortcut the save wrote starts the main program on the file, and validates.
    const QString shortcuts = m.root() + QStringLiteral("/data/applications/Data Saving");
    QString shortcut;
    for (const QString& name : QDir(shortcuts).entryList({QStringLiteral("*.desktop")}))
        if (readAll(shortcuts + u'/' + name).contains("Work.kvr"))
            shortcut = shortcuts + u'/' + name;
    ASSERT_FALSE(shortcut.isEmpty()) << QDir(shortcuts).entryList().join(u' ').toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("desktop-file-validate"), {shortcut}), 0);
}

TEST(QueryFileManagerEndToEnd, EveryStartWritesTheAssociationThatRunsAndEditsQueryFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is missing (package xdg-utils): the association cannot be read back";
    ProgramMachine m;
    m.writeIni(QStringLiteral("[general]\r\nbstartsav=0\r\n"));
    m.writeFile(kKvrFile, "[divers]\r\narch=Work\r\n");
    // The file manager's switch took it away: the next start puts it back.
    m.writeFile(QStringLiteral("C:\\x.kvr"), "[divers]\r\n");
    for (int start = 0; start < 2; ++start) {
        const RunResult r = runKvrPro(m, {kKvrFile}, {QStringLiteral("click:Quitter")});
        ASSERT_TRUE(r.ended);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    }
    const QString type = xdgMime({QStringLiteral("query"), QStringLiteral("filetype"), m.driveFolder(u'C') + QStringLiteral("/x.kvr")});
    EXPECT_EQ(type, QStringLiteral("application/x-kelvaris-kvrfile"));
    const QString entryName = xdgMime({QStringLiteral("query"), QStringLiteral("default"), type});
    EXPECT_EQ(entryName, QStringLiteral("kelvaris-class-kvrfile.desktop"));
    const QString entry = QString::fromUtf8(readAll(m.root() + QStringLiteral("/data/applications/") + entryName));
    // Opening runs the file in the main program; the action "Edit KVR file" edits it here.
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=") + m.programFolder() + QStringLiteral("/kelvaris %f"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("Name=Edit KVR file"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(m.programFolder() + QStringLiteral("/kvr_pro %f"))) << entry.toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("desktop-file-validate"),
                                   {m.root() + QStringLiteral("/data/applications/") + entryName}),
              0);
    // The files show icon 5 of the icon library, drawn into the user's icon theme: an icon
    // library is nothing a desktop can draw.
    const QString icon = platform::registryIconName(QStringLiteral("C:\\Kelvaris\\icones.dll,5"));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=") + icon + u'\n')) << entry.toStdString();
    const QImage drawn(m.root() + QStringLiteral("/data/icons/hicolor/32x32/apps/") + icon + QStringLiteral(".png"), "PNG");
    const QImage library = QImage::fromData(iconImageData(m.programFolder() + QStringLiteral("/icones.dll"), 5));
    ASSERT_FALSE(library.isNull());
    EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), library.convertToFormat(QImage::Format_ARGB32));
}

TEST(QueryFileManagerEndToEnd, AWrongAdministratorPasswordEndsItWhenTheSettingsAreForbidden)
{
    ProgramMachine m;
    m.writeIni(QStringLiteral("[admini]\r\npassw=") + settings::admini::administratorDigest(QStringLiteral("secret"))
               + QStringLiteral("\r\nc=0\r\n"));
    const QByteArray before = readAll(m.programFolder() + QStringLiteral("/kelvaris.ini"));
    const RunResult refused = runKvrPro(m, {}, {QStringLiteral("set:MaskEdit1=guess"), QStringLiteral("click:Ok"), QStringLiteral("ok")});
    ASSERT_TRUE(refused.ended);
    EXPECT_EQ(refused.exitCode, 4) << refused.stderrText.toStdString();
    EXPECT_EQ(readAll(m.programFolder() + QStringLiteral("/kelvaris.ini")), before);
}

} // namespace
} // namespace kvr::test
