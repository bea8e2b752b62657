// The file manager's "Files To Zip" end to end: kvr_expl -#<folder> as a process on a throw-away
// machine, its window driven by scripted answers (the destination typed, Zip, Quit), the archive
// checked by the peers and compared with the folder, kvr_span started for a floppy too small.
#include "tests/e2e/ProgramMachine.h"
#include "tests/support/AwkwardTree.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace kvr::test {
namespace {

class FolderZipEndToEnd : public ::testing::Test {
protected:
    FolderZipEndToEnd()
    {
        machine.addDrive(u'D', QStringLiteral("fixed"));
        c = machine.driveFolder(u'C');
    }

    // A copy of real documentation, with names that trouble archivers.
    QString makeFolder(const QString& name)
    {
        const QString folder = c + u'/' + name;
        QDir().mkpath(folder);
        const QString docs = QStringLiteral("/usr/share/doc/zlib1g-dev");
        if (QFileInfo(docs).isDir())
            tool(QStringLiteral("cp"), {QStringLiteral("-rL"), docs, folder + QStringLiteral("/zlib docs")});
        machine.writeFile(QStringLiteral("C:\\") + name + QStringLiteral("\\\u00c9t\u00e9 \"quoted\".txt"), QByteArray("accents\n").repeated(40));
        machine.writeFile(QStringLiteral("C:\\") + name + QStringLiteral("\\sub\\\u65e5\u672c.txt"), QByteArray("kanji\n").repeated(40));
        return folder;
    }

    // Runs kvr_expl with its own answers and kvr_span's; the arguments as text or as bytes.
    RunResult runExpl(const QStringList& arguments, const QString& answers, const QString& spanAnswers = {})
    {
        return runExplStarted(answers, spanAnswers, [&](QProcess& p, const QProcessEnvironment& extra) {
            return machine.startProgram(p, QStringLiteral("kvr_expl"), arguments, extra);
        });
    }
    RunResult runExpl(const QList<QByteArray>& arguments, const QString& answers, const QString& spanAnswers = {})
    {
        return runExplStarted(answers, spanAnswers, [&](QProcess& p, const QProcessEnvironment& extra) {
            return machine.startProgramWithBytes(p, QStringLiteral("kvr_expl"), arguments, extra);
        });
    }
    RunResult runExplStarted(const QString& answers, const QString& spanAnswers,
                             const std::function<bool(QProcess&, const QProcessEnvironment&)>& start)
    {
        QProcess p;
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("KVR_ANSWERS_KVR_EXPL"), answers);
        extra.insert(QStringLiteral("KVR_ANSWERS_KVR_SPAN"), spanAnswers);
        RunResult r;
        if (!start(p, extra))
            return r;
        r.ended = p.waitForFinished(kvr::test::patient(120000));
        if (!r.ended)
            p.kill();
        r.exitCode = p.exitCode();
        r.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    static int tool(const QString& program, const QStringList& arguments, QString* output = nullptr)
    {
        return ProgramMachine::tool(program, arguments, output);
    }

    // The archive's peers agree it is sound, and its extraction is the folder.
    void expectArchiveHoldsFolder(const QString& archive, const QString& folder, const QString& stored)
    {
        QString out;
        EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &out), 0) << out.toStdString();
        EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}, &out), 0) << out.toStdString();
        QTemporaryDir x;
        EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), x.path()}, &out), 0)
            << out.toStdString();
        EXPECT_EQ(tool(QStringLiteral("diff"), {QStringLiteral("-r"), folder, x.path() + u'/' + stored}, &out), 0) << out.toStdString();
    }

    QStringList workFiles() const { return QDir(machine.programFolder() + QStringLiteral("/Sas_Zip")).entryList(QDir::Files); }

    ProgramMachine machine;
    QString c;
};

TEST_F(FolderZipEndToEnd, AFolderZippedOntoAFixedDriveAndKeptForUpdate)
{
    const QString folder = makeFolder(QStringLiteral("My Docs"));
    const RunResult r = runExpl({QStringLiteral("-#") + folder},
                                QStringLiteral("set:ComboPath=D:\\Backup\\,click:ZipButton,click:Lb3Quit"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString archive = machine.driveFolder(u'D') + QStringLiteral("/Backup/") + todayPrefix() + QStringLiteral("My Docs.Zip");
    ASSERT_TRUE(QFileInfo::exists(archive));
    expectArchiveHoldsFolder(archive, folder, QStringLiteral("My Docs"));
    EXPECT_TRUE(workFiles().isEmpty());
    const QStringList log = machine.logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("  Inclusion filter : C:\\My Docs\\*.*"))) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("-DATA saving finished : Ok")));
    const QStringList written = log.filter(QRegularExpression(QStringLiteral("\\S")));
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.last().contains(QStringLiteral("Close KVR_EXPLO"))) << log.join(u'\n').toStdString();

    // Update ticked, no date prefix, a self-extracting program: the work archive stays.
    const RunResult again = runExpl({QStringLiteral("-#") + folder},
                                    QStringLiteral("set:ComboPath=D:\\Backup\\,check:CbUpdateZip=1,check:CBDatePrefix=0,check:CBExe=1,"
                                                   "click:ZipButton,click:Lb3Quit"));
    EXPECT_EQ(again.exitCode, 0) << again.stderrText.toStdString();
    const QString program = machine.driveFolder(u'D') + QStringLiteral("/Backup/My Docs.Exe");
    ASSERT_TRUE(QFileInfo::exists(program));
    EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("t"), program}), 0);
    EXPECT_EQ(workFiles(), QStringList{QStringLiteral("My Docs.exe")});
}

// A work archive that does not read back after the zip (here the disk gives back a damaged
// central directory) is named and never copied over the archive the destination holds.
TEST_F(FolderZipEndToEnd, AnArchiveThatDoesNotReadBackIsNotCopiedOverTheEarlierOne)
{
    const QString folder = makeFolder(QStringLiteral("My Docs"));
    const QString answers = QStringLiteral("set:ComboPath=D:\\Backup\\,check:CBDatePrefix=0,click:ZipButton,click:Lb3Quit");
    ASSERT_EQ(runExpl({QStringLiteral("-#") + folder}, answers).exitCode, 0);
    const QString archive = machine.driveFolder(u'D') + QStringLiteral("/Backup/My Docs.Zip");
    const QByteArray good = readAll(archive);
    ASSERT_FALSE(good.isEmpty());
    machine.writeFile(QStringLiteral("C:\\My Docs\\new.txt"), "a file the earlier archive does not have");
    machine.failWrites(QStringLiteral("garble:My Docs.zip"));  // the work archive's name, not the copy's

    // The component's box says the archive cannot be read.
    const RunResult r = runExpl({QStringLiteral("-#") + folder},
                                QStringLiteral("set:ComboPath=D:\\Backup\\,check:CBDatePrefix=0,click:ZipButton,ok,click:Lb3Quit"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();  // quit by the user, the failure in the log
    EXPECT_EQ(readAll(archive), good);
    const QString log = machine.log();
    EXPECT_TRUE(log.contains(QStringLiteral("My Docs.zip does not read back (damaged central directory): it is not copied, "
                                            "the archive on the destination stays as it was.")))
        << log.toStdString();
    EXPECT_FALSE(log.mid(log.indexOf(QStringLiteral("does not read back"))).contains(QStringLiteral("-DATA saving finished : Ok")))
        << log.toStdString();
}

// The folders that hold no file are in the folder's archive, once each also after an update
// run, and come back with their permission bits; the count of processed files counts files.
TEST_F(FolderZipEndToEnd, FoldersThatHoldNoFileAreInTheArchive)
{
    const QString folder = c + QStringLiteral("/Mail");
    QDir().mkpath(folder);
    ASSERT_NO_FATAL_FAILURE(writeEmptyFolders(QFile::encodeName(folder)));
    const QString archive = machine.driveFolder(u'D') + QStringLiteral("/Backup/") + todayPrefix() + QStringLiteral("Mail.Zip");
    for (int run = 1; run <= 2; ++run) {
        const RunResult r = runExpl({QStringLiteral("-#") + folder},
                                    QStringLiteral("set:ComboPath=D:\\Backup\\,check:CbUpdateZip=1,click:ZipButton,click:Lb3Quit"));
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
        ASSERT_TRUE(QFileInfo::exists(archive));
        expectArchiveHoldsFolder(archive, folder, QStringLiteral("Mail"));
        QString names;
        tool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}, &names);
        EXPECT_EQ(names.count(QStringLiteral("Mail/deep/a/b/\n")), 1) << names.toStdString();
        EXPECT_EQ(names.count(u'\n'), 7) << names.toStdString();  // 1.eml and six folders
    }
    EXPECT_TRUE(machine.log().contains(QStringLiteral("   Info Zip : [ 1 / "))) << machine.log().toStdString();
    QTemporaryDir x;
    EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bso0"), QStringLiteral("-o") + x.path(), archive}), 0);
    EXPECT_EQ(modesBelow(QFile::encodeName(x.path()) + "/Mail"), modesBelow(QFile::encodeName(folder)));
}

// The destination is the folder zipped: each day's archive holds the folder, never the archives
// of the days before (nor the one of the same day, zipped again), while a file of the user's
// that only looks like one is kept.
TEST_F(FolderZipEndToEnd, ADestinationInsideTheFolderKeepsTheEarlierArchivesOut)
{
    const QString folder = makeFolder(QStringLiteral("data"));
    machine.writeFile(QStringLiteral("C:\\data\\abcddata.Zip"), QByteArray("the user's own"));
    machine.writeFile(QStringLiteral("C:\\data\\notes.txt"), QByteArray("notes\n").repeated(50));
    const QStringList days = {QStringLiteral("2026-12-15T10:00"), QStringLiteral("2026-12-16T10:00"),
                              QStringLiteral("2026-12-16T11:00"), QStringLiteral("2026-12-17T10:00")};
    QStringList expected;
    for (const QString& day : days) {
        machine.setEnvironment(QStringLiteral("KVR_CLOCK"), day);
        const RunResult r = runExpl({QStringLiteral("-#C:\\data")},
                                    QStringLiteral("set:ComboPath=C:\\data\\,click:ZipButton,click:Lb3Quit"));
        ASSERT_TRUE(r.ended) << day.toStdString();
        ASSERT_EQ(r.exitCode, 0) << day.toStdString() << r.stderrText.toStdString();
        const QString archive = folder + u'/' + day.mid(8, 2) + day.mid(5, 2) + QStringLiteral("data.Zip");
        ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
        const QStringList names = zipNames(archive);
        if (expected.isEmpty())
            expected = names;
        EXPECT_EQ(names, expected) << day.toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("data/abcddata.Zip"))) << names.join(u'\n').toStdString();
        EXPECT_TRUE(names.filter(QRegularExpression(QStringLiteral("^data/[0-9]{4}data\\.Zip$"))).isEmpty())
            << names.join(u'\n').toStdString();
        QString out;
        EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &out), 0) << out.toStdString();
        EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}, &out), 0) << out.toStdString();
    }
    // The last archive gives the folder back, apart from the archives themselves.
    QTemporaryDir x;
    const QString last = folder + QStringLiteral("/1712data.Zip");
    QString out;
    ASSERT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-q"), last, QStringLiteral("-d"), x.path()}, &out), 0) << out.toStdString();
    EXPECT_EQ(tool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("-x"), QStringLiteral("[0-9][0-9][0-9][0-9]data.Zip"),
                                            folder, x.path() + QStringLiteral("/data")}, &out), 0)
        << out.toStdString();
}

// The file manager hands over a folder whose name is Latin-1, not UTF-8: it is found by its bytes
// and zipped, its names stored as their bytes, and the archive named in the code page's reading
// of them.
TEST_F(FolderZipEndToEnd, AFolderWhoseNameIsNotUtf8IsZipped)
{
    const QByteArray parent = QFile::encodeName(c) + "/Menus";
    const QByteArray folder = parent + "/caf\xe9";
    ASSERT_EQ(::mkdir(parent.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").constData(), 0755), 0);
    writeBytes(folder + "/menu.txt", QByteArray("soup of the day\n").repeated(30));
    writeBytes(folder + "/sub/cr\xe8me.txt", "a Latin-1 name inside too\n");
    const RunResult r = runExpl(QList<QByteArray>{"-#" + folder},
                                QStringLiteral("set:ComboPath=D:\\Backup\\,click:ZipButton,click:Lb3Quit"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString archive = machine.driveFolder(u'D') + QStringLiteral("/Backup/") + todayPrefix() + QStringLiteral("caf\u00e9.Zip");
    ASSERT_TRUE(QFileInfo::exists(archive)) << machine.log().toStdString();
    QString out;
    EXPECT_EQ(tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &out), 0) << out.toStdString();
    EXPECT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}, &out), 0) << out.toStdString();
    // 7z gives the names back as the bytes they were.
    QTemporaryDir x;
    ASSERT_EQ(tool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + x.path(), archive}, &out), 0) << out.toStdString();
    EXPECT_EQ(tool(QStringLiteral("diff"), {QStringLiteral("-r"), QFile::decodeName(parent), x.path() + QStringLiteral("/Menus")}, &out), 0)
        << out.toStdString();
    EXPECT_TRUE(machine.log().contains(QStringLiteral("  Inclusion filter : C:\\Menus\\caf\\xE9\\*.*"))) << machine.log().toStdString();
    EXPECT_TRUE(machine.logLines().contains(QStringLiteral("-DATA saving finished : Ok")));
}

TEST_F(FolderZipEndToEnd, AFloppyTooSmallGoesToKvrSpanAndACancelledDiskIsAFailure)
{
    machine.writeFile(QStringLiteral("C:\\Big\\a.bin"), noise(2000000, 5));
    // kvr_span's cut window: Cut, and the second disk is refused.
    const RunResult r = runExpl({QStringLiteral("-#C:\\Big")}, QStringLiteral("set:ComboPath=A:\\,click:ZipButton,click:Lb3Quit"),
                                QStringLiteral("click:Cut,cancel"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(machine.programFolder() + QStringLiteral("/SpanFileError.txt")));
    EXPECT_TRUE(workFiles().isEmpty());
    const QStringList log = machine.logLines();
    EXPECT_FALSE(log.contains(QStringLiteral("-DATA saving finished : Ok"))) << log.join(u'\n').toStdString();
    // The first disk holds the restore program and the first volume.
    EXPECT_TRUE(QFileInfo::exists(machine.floppyFolder() + QStringLiteral("/SETUP.EXE")));
    EXPECT_TRUE(QFileInfo::exists(machine.floppyFolder() + u'/' + todayPrefix() + QStringLiteral("Big.001")));
}

// A copy to the floppy killed mid-write left its hidden temporary file (900 KB): it is removed
// before the room on the floppy is measured, so the archive fits there instead of being cut.
TEST_F(FolderZipEndToEnd, AKilledCopysTemporaryFileDoesNotFillTheFloppy)
{
    machine.writeFile(QStringLiteral("C:\\Docs\\a.bin"), noise(600000, 6));
    const QString killed = machine.writeFile(QStringLiteral("A:\\.0412Docs.Zip.kvr-0a1b2c3d.part"), QByteArray(900 * 1024, 'k'));
    const RunResult r = runExpl({QStringLiteral("-#C:\\Docs")}, QStringLiteral("set:ComboPath=A:\\,click:ZipButton,click:Lb3Quit"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(machine.logLines().contains(QStringLiteral("-DATA saving finished : Ok"))) << machine.log().toStdString();
    expectArchiveHoldsFolder(machine.floppyFolder() + u'/' + todayPrefix() + QStringLiteral("Docs.Zip"),
                             machine.driveFolder(u'C') + QStringLiteral("/Docs"), QStringLiteral("Docs"));
}

TEST_F(FolderZipEndToEnd, WithoutKvrSpanTheMessageIsShownAndTheJobGoesOn)
{
    machine.writeFile(QStringLiteral("C:\\Big\\a.bin"), noise(2000000, 5));
    QFile::remove(machine.programFolder() + QStringLiteral("/kvr_span"));
    const RunResult r = runExpl({QStringLiteral("-#C:\\Big")}, QStringLiteral("set:ComboPath=A:\\,click:ZipButton,ok,click:Lb3Quit"));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(workFiles().isEmpty());
    EXPECT_FALSE(machine.logLines().contains(QStringLiteral("-DATA saving finished : Ok")));
}

} // namespace
} // namespace kvr::test
