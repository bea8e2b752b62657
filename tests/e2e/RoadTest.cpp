// The main program end to end: one query from its command line to the archive on the medium,
// the log and the end of the run, as a process on a throw-away machine.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/AwkwardTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using namespace kvr::test::road;
using kvr::test::todayPrefix;
using kvr::test::zipNames;

namespace {

int todayWeekday() { return QDate::currentDate().dayOfWeek() % 7 + 1; }

} // namespace

TEST(Road, OneQueryWritesTheDatedArchiveOnTheFloppyLogsAndClosesItself)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\"), QStringLiteral("eject=1\r\nqw95=1\r\n"))
               + QStringLiteral("[admini]\r\ns=0\r\n"));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    // A normal run prints nothing on standard error, not even the platform's notices.
    EXPECT_EQ(r.stderrText, QString());

    const QString archive = m.floppyFolder() + u'/' + todayPrefix() + QStringLiteral("Docs.zip");
    ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    EXPECT_EQ(zipNames(archive), kDocNames);
    // No copy under a temporary name is left behind.
    EXPECT_EQ(QDir(m.floppyFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QString finalDos = QStringLiteral("A:\\") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_TRUE(linesInOrder(m.logLines(),
                             {QStringLiteral("------------         "), QStringLiteral("  Inclusion filter : C:\\Data\\Docs\\*.*"),
                              QStringLiteral("  Exclusion filter : |*.tmp"),
                              QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : C:\\Kelvaris\\Sas_Zip\\"),
                              QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Docs.zip ["),
                              QStringLiteral("-End copy on medium : A:\\"), QStringLiteral("   Free space on disk : 1457664"),
                              QStringLiteral("   Creation of : ") + finalDos + QStringLiteral(" ["),
                              // The older archives go once the new one is in place.
                              QStringLiteral("-Search old archive file :  [ 5 , A:\\ , ????Docs* ] "),
                              QStringLiteral("   Info Zip : [ 3 / "), QStringLiteral("-DATA saving finished : Ok"),
                              QStringLiteral("------------         ")}));
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Run query n° : 1         ------------")));
    // The header of the run opens with an empty line, also at the top of a new log.
    EXPECT_EQ(m.logLines().value(0), QString());
    EXPECT_TRUE(m.log().contains(QStringLiteral("CLose KELVARIS")));
    // The screen saver is off for the run and back on at quit; the medium is ejected, then the
    // machine shut down.
    const QString journal = m.journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("screensaver off\nscreensaver on\neject A:\nshutdown"))) << journal.toStdString();
    // The new floppy joined the weekday set.
    EXPECT_TRUE(m.drivesIni().contains(QStringLiteral("label=KVR-1-") + QString::number(todayWeekday())));
}

struct UnknownArgument {
    const char* argument;
};
class RoadUnknownArgument : public ::testing::TestWithParam<UnknownArgument> {};

TEST_P(RoadUnknownArgument, EndsTheProgramWithAFailureStatus)
{
    ProgramMachine m;
    m.writeIni(kGeneral);
    const RunResult r = m.run({QString::fromLatin1(GetParam().argument)}, {}, 20000);
    ASSERT_TRUE(r.ended);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("unrecognised argument")));
}

INSTANTIATE_TEST_SUITE_P(Arguments, RoadUnknownArgument,
                         ::testing::Values(UnknownArgument{"12a"}, UnknownArgument{"_rest_a"},
                                           UnknownArgument{"C:\\Kvr\\job"}, UnknownArgument{"-x"}));

// A real tree: names that differ only in case, names that are not UTF-8 or hold a backslash,
// symbolic links inside the source and one that leaves it. Everything is stored (links as links)
// and nothing outside the source is taken in.
TEST(Road, EveryNameOfARealTreeIsStoredAndLinksStayLinks)
{
    ProgramMachine m;
    const QString tree = m.driveFolder(u'C') + QStringLiteral("/Data/Tree");
    const QString outside = m.driveFolder(u'C') + QStringLiteral("/Private");
    QDir().mkpath(tree + QStringLiteral("/include"));
    QDir().mkpath(outside);
    const auto write = [](const QByteArray& path, const QByteArray& content) {
        QFile f;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        f.write(content);
    };
    const QByteArray t = QFile::encodeName(tree);
    write(t + "/index.html", "lower case");
    write(t + "/Index.html", "upper case");
    write(t + "/include/xt_connmark.h", "connmark");
    write(t + "/include/xt_CONNMARK.h", "CONNMARK");
    write(t + "/back\\slash.txt", "backslash");
    write(t + "/raw\xff\xfe.txt", "not utf-8");
    write(QFile::encodeName(outside) + "/secret.txt", "outside the source");
    ASSERT_EQ(::symlink("include", (t + "/inc").constData()), 0);
    ASSERT_EQ(::symlink("index.html", (t + "/home.html").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), (t + "/private").constData()), 0);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Tree"), QStringLiteral("C:\\OUT\\"),
                                  QStringLiteral("exclu=\r\nsubdir=1\r\nstorepath=0\r\n")));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    ASSERT_TRUE(QFileInfo::exists(archive)) << m.log().toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    QString listing;
    ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-Z"), archive}, &listing);
    EXPECT_EQ(listing.count(QStringLiteral("lrwxrwxrwx")), 3) << listing.toStdString();
    EXPECT_FALSE(listing.contains(QStringLiteral("secret"))) << listing.toStdString();

    // unzip gives the tree back, links as links; diff compares every file and link.
    const QString back = m.root() + QStringLiteral("/back");
    QDir().mkpath(back);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), back}), 0);
    QString diff;
    // Debian's unzip re-encodes names stored without the UTF-8 flag: that one file is checked with 7z.
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"),
                                                            QStringLiteral("-x"), QStringLiteral("raw*"), tree, back}, &diff), 0)
        << diff.toStdString();
    const QString back7 = m.root() + QStringLiteral("/back7");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + back7, archive,
                                                          QStringLiteral("raw*")}), 0);
    QFile restored;
    const int fd = ::open((QFile::encodeName(back7) + "/raw\xff\xfe.txt").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(restored.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    EXPECT_EQ(restored.readAll(), QByteArray("not utf-8"));
}

// Folders that give no file to the archive (empty, nested empty, or holding only files the
// exclusions leave out) are stored as folder entries: unzip and 7z make them again with their
// permission bits. The counts stay counts of files, and an update run stores no folder twice.
TEST(Road, FoldersThatHoldNoFileComeBackFromTheArchive)
{
    ProgramMachine m;
    const QByteArray tree = QFile::encodeName(m.driveFolder(u'C')) + "/Data/Mail";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(tree)));
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeEmptyFolders(tree));
    ASSERT_EQ(::mkdir((tree + "/junk").constData(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeBytes(tree + "/junk/old.tmp", "left out by exclu=|*.tmp"));
    ASSERT_NO_FATAL_FAILURE(kvr::test::writeBytes(tree + "/notes.txt", "top"));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Mail"), QStringLiteral("C:\\OUT\\"), QStringLiteral("update=1\r\n")));
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    QStringList expected;
    for (const char* name : {"cur/1.eml", "notes.txt", "build/", "deep/", "deep/a/", "deep/a/b/", "junk/", "new/", "tmp/"})
        expected << QStringLiteral("Data/Mail/") + QLatin1String(name);
    expected.sort();

    // The second run updates the work archive the first one left.
    for (const int run : {1, 2}) {
        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, 0) << m.log().toStdString();
        EXPECT_EQ(zipNames(archive), expected) << "run " << run;
    }
    EXPECT_TRUE(m.log().contains(QStringLiteral("   Info Zip : [ 2 / "))) << m.log().toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);

    QStringList modes = kvr::test::modesBelow(tree);
    modes.removeIf([](const QString& line) { return line.contains(QStringLiteral(".tmp")); });
    const QString back = m.root() + QStringLiteral("/back");
    const QString back7 = m.root() + QStringLiteral("/back7");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), back}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-bso0"), QStringLiteral("-o") + back7, archive}), 0);
    for (const QString& restored : {back, back7}) {
        const QString folder = restored + QStringLiteral("/Data/Mail");
        QString diff;
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("-x"), QStringLiteral("*.tmp"),
                                                                QFile::decodeName(tree), folder}, &diff), 0)
            << restored.toStdString() << '\n' << diff.toStdString();
        EXPECT_EQ(kvr::test::modesBelow(QFile::encodeName(folder)), modes) << restored.toStdString();
    }
}

TEST(Road, QueryFileWithSuffixRelativeEntryAndProgramToRunFirst)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral);
    m.writeFile(QStringLiteral("C:\\App\\prog.exe"), QByteArray("program"));
    m.writeFile(QStringLiteral("C:\\App\\SAVE\\s1.txt"), QByteArray("saved\n"));
    const QString before = m.writeFile(QStringLiteral("C:\\App\\before.sh"),
                                       QByteArray("#!/bin/sh\necho made > \"$(dirname \"$0\")/SAVE/made.txt\"\n"));
    QFile::setPermissions(before, QFile::permissions(before) | QFileDevice::ExeOwner);
    m.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr"),
                QByteArray("[divers]\r\narch=Job\r\ndest=C:\\BACKUP\\\r\nautoclose=1\r\neject=0\r\nlevel=6\r\n"
                           "[add]\r\n1=C:\\Data\\Docs\\*.*<>10\r\n2=(app)\\SAVE\\*.*\r\n"
                           "[exc]\r\n1=C:\\Data\\Docs\\*.tmp\r\n"
                           "[application]\r\nNameExeKvr=prog.exe\r\nPatchExeKvr=C:\\App\r\n"
                           "[RunBeforeAdd]\r\nToRun=C:\\App\\before.sh\r\n"));
    const RunResult r = m.run({QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();

    const QString archive = m.driveFolder(u'C') + QStringLiteral("/BACKUP/") + todayPrefix() + QStringLiteral("Job.zip");
    ASSERT_TRUE(QFileInfo::exists(archive)) << m.log().toStdString();
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    // The first entry stores paths without sub-folders; the second keeps those flags.
    EXPECT_EQ(zipNames(archive), (QStringList{QStringLiteral("App/SAVE/made.txt"), QStringLiteral("App/SAVE/s1.txt"),
                                              QStringLiteral("Data/Docs/a.txt"), QStringLiteral("Data/Docs/b.txt")}));
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Run KVR file : C:\\Kelvaris\\Kvr\\job.kvr ------------")));
}

// The include lines of a query file each store their files under their own names: a file two
// lines store under two names is stored under both, and a later line takes the place only of an
// entry of its own stored name.
TEST(Road, QueryFileLinesStoreTheirFilesEachUnderItsOwnNames)
{
    const struct {
        const char* what;
        const char* add;
        QList<std::pair<QString, QString>> entries;  // stored name, and the file it holds
    } cases[] = {
        {"a folder's files, then one of them with its path", "3=C:\\B\\sub\\*.*<>01\r\n5=C:\\B\\sub\\b2.txt<>11\r\n",
         {{QStringLiteral("B/sub/b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")}, {QStringLiteral("b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")}}},
        {"a file with its path, then its folder's files", "1=C:\\B\\sub\\b2.txt<>11\r\n2=C:\\B\\sub\\*.*<>01\r\n",
         {{QStringLiteral("B/sub/b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")}, {QStringLiteral("b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")}}},
        {"a folder with paths, then without", "1=C:\\B\\*.*<>11\r\n2=C:\\B\\*.*<>01\r\n",
         {{QStringLiteral("B/a.txt"), QStringLiteral("C:\\B\\a.txt")},
          {QStringLiteral("B/sub/b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")},
          {QStringLiteral("a.txt"), QStringLiteral("C:\\B\\a.txt")},
          {QStringLiteral("sub/b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")}}},
        {"a file named again under the same name", "1=C:\\B\\*.*<>11\r\n2=C:\\B\\sub\\b2.txt<>11\r\n",
         {{QStringLiteral("B/a.txt"), QStringLiteral("C:\\B\\a.txt")}, {QStringLiteral("B/sub/b2.txt"), QStringLiteral("C:\\B\\sub\\b2.txt")}}},
        {"another file under the same name", "1=C:\\B\\sub\\b2.txt<>01\r\n2=C:\\D\\b2.txt<>01\r\n",
         {{QStringLiteral("b2.txt"), QStringLiteral("C:\\D\\b2.txt")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramMachine m;
        for (const char* file : {"C:\\B\\a.txt", "C:\\B\\sub\\b2.txt", "C:\\D\\b2.txt"})
            m.writeFile(QString::fromLatin1(file), QByteArray(file).repeated(20));
        m.writeIni(kGeneral);
        m.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr"), QByteArray("[divers]\r\narch=Job\r\ndest=C:\\OUT\\\r\neject=0\r\n[add]\r\n") + c.add);
        const RunResult r = m.run({QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, 0) << m.log().toStdString();
        EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
        const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Job.zip");
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
        QStringList names;
        for (const auto& [name, file] : c.entries)
            names << name;
        names.sort();
        EXPECT_EQ(zipNames(archive), names);
        for (const auto& [name, file] : c.entries) {
            QString data;
            ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name}, &data);
            EXPECT_EQ(data, file.repeated(20)) << name.toStdString();
        }
    }
}

TEST(Road, AllQueriesSkipsASectionWhoseDataFolderIsMissing)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"))
               + section(3, QStringLiteral("C:\\Missing"), QStringLiteral("C:\\OUT\\"), QStringLiteral("arch=Three\r\n")));
    const RunResult r = m.run({QStringLiteral("tous")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0);
    const QDir out(m.driveFolder(u'C') + QStringLiteral("/OUT"));
    EXPECT_EQ(out.entryList(QDir::Files), QStringList{todayPrefix() + QStringLiteral("Docs.zip")});
    EXPECT_EQ(zipNames(out.filePath(todayPrefix() + QStringLiteral("Docs.zip"))), kDocNames);
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Run ALL Queries. ")));
}

// An exclusion string with an empty item (a "|" at its end, or doubled): the empty item excludes
// nothing, instead of the data folder itself and so every file.
TEST(Road, AnEmptyItemOfTheExclusionStringExcludesNothing)
{
    for (const char* exclu : {"|*.tmp|", "|*.tmp||*.bak", "||*.tmp", "|*.tmp| "}) {
        SCOPED_TRACE(exclu);
        ProgramMachine m;
        writeDocs(m);
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"),
                                      QStringLiteral("exclu=") + QLatin1String(exclu)));
        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, 0) << m.log().toStdString();
        EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
        EXPECT_EQ(zipNames(m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip")), kDocNames);
    }
}

// A backup of a folder that holds the program folder: the log the run writes there meanwhile is
// stored as it was when the search found it, not called a file that changed while it was zipped.
TEST(Road, TheRunsOwnLogIsStoredAsFoundAndDoesNotFailTheRun)
{
    ProgramMachine m;
    const QByteArray earlier = "\r\n------------          Run query n\xc2\xb0 : 1         ------------\r\nAn earlier run\r\n";
    const QString logPath = m.writeFile(QStringLiteral("C:\\Kelvaris\\KVRLogrun.txt"), earlier);
    // Another run adds a line to the log once this run's search has found it, before it is read.
    m.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVR_VANISH));
    m.setEnvironment(QStringLiteral("KVR_GROW"), QStringLiteral("readat:") + logPath);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Kelvaris"), QStringLiteral("C:\\OUT\\"), 
                                  QStringLiteral("exclu=|*.zip|kelvaris|kvr_*|configkvr|setup|*.bin")));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << m.log().toStdString();
    const QString log = m.log();
    EXPECT_FALSE(log.contains(QStringLiteral("KVRLogrun.txt"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("-DATA saving finished : Ok"))) << log.toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    QString stored;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("Kelvaris/KVRLogrun.txt")}, &stored), 0);
    // What it held when the search found it: the earlier run and this run's lines before the zip.
    EXPECT_TRUE(stored.startsWith(QString::fromUtf8(earlier))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("  Inclusion filter : C:\\Kelvaris\\*.*"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("added meanwhile"))) << stored.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("A line another writer added meanwhile"))) << log.toStdString();
}

TEST(Road, AMissingDestinationIsCreatedAsWrittenAndAnExistingOneFoundWhateverItsCase)
{
    ProgramMachine m;
    writeDocs(m);
    // Query 1 into a folder that is not there yet; query 2 into one that is, written in other case;
    // a query file into another new one.
    QDir().mkpath(m.driveFolder(u'C') + QStringLiteral("/Saves/old"));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\Backups\\Mine"))
               + section(2, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("c:\\SAVES\\Old\\"), QStringLiteral("arch=Two\r\n")));
    m.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr"),
                "[divers]\r\narch=Job\r\neject=0\r\ndest=C:\\Backups\\From File\\\r\n[add]\r\n1=C:\\Data\\Docs\\a.txt\r\n");
    ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0) << m.log().toStdString();
    ASSERT_EQ(m.run({QStringLiteral("2")}).exitCode, 0) << m.log().toStdString();
    ASSERT_EQ(m.run({QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr")}).exitCode, 0) << m.log().toStdString();

    const QDir c(m.driveFolder(u'C'));
    EXPECT_EQ(c.entryList({QStringLiteral("b*"), QStringLiteral("B*")}, QDir::Dirs), QStringList{QStringLiteral("Backups")});
    EXPECT_EQ(QDir(c.filePath(QStringLiteral("Backups"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("From File"), QStringLiteral("Mine")}));
    EXPECT_TRUE(QFileInfo::exists(c.filePath(QStringLiteral("Backups/Mine/") + todayPrefix() + QStringLiteral("Docs.zip"))));
    EXPECT_TRUE(QFileInfo::exists(c.filePath(QStringLiteral("Backups/From File/") + todayPrefix() + QStringLiteral("Job.zip"))));
    EXPECT_TRUE(QFileInfo::exists(c.filePath(QStringLiteral("Saves/old/") + todayPrefix() + QStringLiteral("Two.zip"))));
    EXPECT_EQ(c.entryList({QStringLiteral("s*"), QStringLiteral("S*")}, QDir::Dirs), QStringList{QStringLiteral("Saves")});
    // The log names the destination as the system shows it, in capitals.
    EXPECT_TRUE(m.log().contains(QStringLiteral("C:\\BACKUPS\\MINE"))) << m.log().toStdString();
}

TEST(Road, PasswordQueryArchiveOpensWithThatPasswordOnly)
{
    ProgramMachine m;
    writeDocs(m);
    // Sounds on (the default): a successful run plays sonar.wav.
    m.writeIni(QStringLiteral("[general]\r\ntimeoutsec=1\r\n")
               + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("pass=1\r\n")));
    const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral("yes,text:s3cret,text:s3cret"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("s3cret"), QStringLiteral("-t"), archive}), 0);
    EXPECT_NE(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("wrong"), QStringLiteral("-t"), archive}), 0);
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Type of a password by user")));
    EXPECT_TRUE(m.journal().contains(QStringLiteral("/sonar.wav"))) << m.journal().toStdString();
}

TEST(Road, SelfExtractingQueryCopiesTheProgramAndKeepsAZipToUpdate)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("sfx=1\r\nupdate=1\r\n")));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString exe = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.exe");
    ASSERT_TRUE(QFileInfo::exists(exe)) << m.log().toStdString();
    EXPECT_TRUE(QFileInfo(exe).isExecutable());  // a program on the medium too
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), exe}), 0);
    EXPECT_EQ(zipNames(exe), kDocNames);
    EXPECT_TRUE(QFileInfo::exists(m.programFolder() + QStringLiteral("/Sas_Zip/Docs.zip")));
    EXPECT_TRUE(m.log().contains(QStringLiteral("SFX Conversion : C:\\Kelvaris\\Sas_Zip\\Docs.exe [")));
}

// Without update the next run makes its work archive anew: on a destination of the same file
// system the archive is handed over instead of written a second time, so the work folder no
// longer holds it. With update the work archive stays for the next run and the destination gets
// the same bytes. Either way the destination holds the whole archive, nothing under a temporary
// name, and the log tells the copy in the same line.
TEST(Road, TheArchiveIsHandedOverToADestinationOnTheSameFileSystem)
{
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "no update");
        ProgramMachine m;
        writeDocs(m);
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"),
                                      QStringLiteral("update=%1\r\n").arg(update ? 1 : 0)));
        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
        const QString out = m.driveFolder(u'C') + QStringLiteral("/OUT");
        const QString archive = out + u'/' + todayPrefix() + QStringLiteral("Docs.zip");
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
        EXPECT_EQ(zipNames(archive), kDocNames);
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(archive).fileName()});
        const QString work = m.programFolder() + QStringLiteral("/Sas_Zip/Docs.zip");
        EXPECT_EQ(QFileInfo::exists(work), update);
        if (update) {
            QFile a(archive);
            QFile w(work);
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && w.open(QIODevice::ReadOnly));
            EXPECT_EQ(a.readAll(), w.readAll());
        }
        const QString copied = QStringLiteral("   Creation of : C:\\OUT\\") + todayPrefix() + QStringLiteral("Docs.zip [");
        const QStringList lines = m.logLines();
        const auto line = std::find_if(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.startsWith(copied); });
        ASSERT_NE(line, lines.cend()) << m.log().toStdString();
        EXPECT_EQ(*line, copied + QString::number(QFileInfo(archive).size()) + QStringLiteral("]  ---> OK "));
        EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA saving finished : Ok")));
    }
}

TEST(Road, RotationKeepsMaxfileDatedArchives)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("maxfile=2\r\n")));
    m.setEnvironment(QStringLiteral("KVR_CLOCK"), QStringLiteral("2026-12-14T10:00"));
    // Two archives of earlier days; the file times do not count, the days of the prefixes do.
    const struct {
        const char* name;
        QDateTime written;
    } older[] = {{"0112Docs.zip", QDateTime(QDate(2022, 3, 1), QTime(10, 0))},
                 {"0212Docs.zip", QDateTime(QDate(2021, 3, 1), QTime(10, 0))}};
    for (const auto& o : older) {
        const QString path = m.writeFile(QStringLiteral("C:\\OUT\\") + QLatin1String(o.name), QByteArray("old"));
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(o.written, QFileDevice::FileModificationTime);
    }
    // The user's own file matches the mask ????Docs* but is none of the query's archives.
    const QString notes = m.writeFile(QStringLiteral("C:\\OUT\\2019Docs-notes.txt"), QByteArray("mine"));
    QFile n(notes);
    n.open(QIODevice::ReadWrite);
    n.setFileTime(QDateTime(QDate(2019, 3, 1), QTime(10, 0)), QFileDevice::FileModificationTime);
    n.close();
    const QDir out(m.driveFolder(u'C') + QStringLiteral("/OUT"));
    const QStringList kept = {QStringLiteral("0212Docs.zip"), QStringLiteral("1412Docs.zip"), QStringLiteral("2019Docs-notes.txt")};
    ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0);
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name), kept) << m.log().toStdString();
    // A second run the same day replaces today's archive; the older one stays.
    ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0);
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name), kept);
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Erasure of : C:\\OUT\\0112Docs.zip ---> OK ")));
}

// A pinned clock in the hour skipped when the clocks go forward is the time the clock shows
// then, not a malformed setting that leaves the system clock.
TEST(Road, AClockPinnedInTheSpringGapReadsTheHourAfter)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    m.setEnvironment(QStringLiteral("TZ"), QStringLiteral("Europe/Paris"));
    m.setEnvironment(QStringLiteral("KVR_CLOCK"), QStringLiteral("2028-03-26T02:30"));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QStringLiteral("KVR_CLOCK"))) << r.stderrText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(m.driveFolder(u'C') + QStringLiteral("/OUT/2603Docs.zip"))) << m.log().toStdString();
    EXPECT_TRUE(m.log().contains(QRegularExpression(QStringLiteral(" 03:30:0\\d Run query n° : 1 ")))) << m.log().toStdString();
}

// A floppy sized for the archives the query keeps: the copy comes before the rotation, so on
// the third day the medium holds two archives and no room for the new one. The room comes from
// the archive the rotation deletes anyway; every day's archive goes to the floppy, without a
// question, and the floppy keeps the two newest days.
TEST(Road, AMediumSizedForMaxfileArchivesTakesEveryNewOne)
{
    ProgramMachine m;
    QByteArray noise(560 * 1024, '\0');
    QRandomGenerator random(7);
    for (char& c : noise)
        c = char(random.bounded(256));
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\noise.bin"), noise);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\"), QStringLiteral("maxfile=2\r\nlevel=0\r\n")));
    const struct {
        const char* clock;
        QStringList onFloppy;
    } days[] = {
        {"2026-12-01T10:00", {QStringLiteral("0112Docs.zip")}},
        {"2026-12-02T10:00", {QStringLiteral("0112Docs.zip"), QStringLiteral("0212Docs.zip")}},
        {"2026-12-03T10:00", {QStringLiteral("0212Docs.zip"), QStringLiteral("0312Docs.zip")}},
        {"2026-12-04T10:00", {QStringLiteral("0312Docs.zip"), QStringLiteral("0412Docs.zip")}},
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.clock);
        m.setEnvironment(QStringLiteral("KVR_CLOCK"), QLatin1String(d.clock));
        const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral(" "));
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << m.log().toStdString();
        EXPECT_EQ(QDir(m.floppyFolder()).entryList(QDir::Files, QDir::Name), d.onFloppy) << m.log().toStdString();
        for (const QString& name : d.onFloppy)
            EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), m.floppyFolder() + u'/' + name}), 0);
        EXPECT_FALSE(m.log().contains(QStringLiteral("insufficient")));
    }
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Erasure of : A:\\0212Docs.zip ---> OK ")));
    EXPECT_TRUE(QDir(m.driveFolder(u'C')).entryList({QStringLiteral("*Docs.zip")}, QDir::Files).isEmpty());
}

// The user switches the order of the date prefix (dm) from day first to month first: the
// archives written before in the other order still count by their days, so the oldest day goes,
// not yesterday's.
TEST(Road, AfterTheDateOrderIsSwitchedTheOldestDayGoes)
{
    ProgramMachine m;
    writeDocs(m);
    const QString query = section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("maxfile=3\r\n"));
    const QString out = m.driveFolder(u'C') + QStringLiteral("/OUT/");
    const struct {
        const char* clock;
        const char* dm;
        QStringList archives;
    } days[] = {
        {"2026-11-10T10:00", "1", {QStringLiteral("1011Docs.zip")}},
        {"2026-11-11T10:00", "1", {QStringLiteral("1011Docs.zip"), QStringLiteral("1111Docs.zip")}},
        {"2026-11-12T10:00", "1", {QStringLiteral("1011Docs.zip"), QStringLiteral("1111Docs.zip"), QStringLiteral("1211Docs.zip")}},
        {"2026-11-13T10:00", "0", {QStringLiteral("1111Docs.zip"), QStringLiteral("1113Docs.zip"), QStringLiteral("1211Docs.zip")}},
        {"2026-11-14T10:00", "0", {QStringLiteral("1113Docs.zip"), QStringLiteral("1114Docs.zip"), QStringLiteral("1211Docs.zip")}},
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.clock);
        m.writeIni(kGeneral + QStringLiteral("dm=") + QLatin1String(d.dm) + QStringLiteral("\r\n") + query);
        m.setEnvironment(QStringLiteral("KVR_CLOCK"), QLatin1String(d.clock));
        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        ASSERT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << m.log().toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), d.archives) << m.log().toStdString();
        // The archive bears the time of its day, as one the run of that day wrote (the programs
        // run on a pinned clock, the file system's times on the real one).
        const QDateTime now = QDateTime::fromString(QLatin1String(d.clock), Qt::ISODate);
        QFile today(out + now.toString(QLatin1String(d.dm) == QLatin1String("1") ? QStringLiteral("ddMM") : QStringLiteral("MMdd"))
                    + QStringLiteral("Docs.zip"));
        ASSERT_TRUE(today.open(QIODevice::ReadWrite)) << today.fileName().toStdString();
        ASSERT_TRUE(today.setFileTime(now, QFileDevice::FileModificationTime));
    }
}

// Daily runs over a year's end, in update mode with a source that does not change (every copy
// then has the same file time), beside files of the user's that look like the query's archives:
// each run keeps the newest days, deletes only archives it made, and writes its archive under
// its own name beside the user's file that differs only in case.
TEST(Road, DailyRunsOverTheYearsEndRotateOnlyTheQuerysArchivesByTheirDays)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral
               + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"),
                         QStringLiteral("arch=Data\r\nmaxfile=2\r\nupdate=1\r\ndate=1\r\n")));
    const QString out = m.driveFolder(u'C') + QStringLiteral("/OUT/");
    QDir().mkpath(out);
    const QStringList theirs = {QStringLiteral("0000Data.zip"), QStringLiteral("9999Data.zip"), QStringLiteral("3112data.zip"),
                                QStringLiteral("0101Data.exe"), QStringLiteral("3112Data.ZIP"), QStringLiteral("1231Data.zip")};
    for (const QString& name : theirs) {
        QFile f(out + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own " + name.toUtf8());
        f.flush();  // else the write at close would date the file now
        f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(10, 0)), QFileDevice::FileModificationTime);
    }
    const struct {
        const char* clock;
        QStringList archives;  // the query's archives after the run
    } days[] = {
        {"2026-12-30T10:00", {QStringLiteral("3012Data.zip")}},
        {"2026-12-31T10:00", {QStringLiteral("3012Data.zip"), QStringLiteral("3112Data.zip")}},
        {"2027-01-01T10:00", {QStringLiteral("0101Data.zip"), QStringLiteral("3112Data.zip")}},
        {"2027-01-02T10:00", {QStringLiteral("0101Data.zip"), QStringLiteral("0201Data.zip")}},
        {"2027-01-03T10:00", {QStringLiteral("0201Data.zip"), QStringLiteral("0301Data.zip")}},
    };
    for (const auto& d : days) {
        m.setEnvironment(QStringLiteral("KVR_CLOCK"), QLatin1String(d.clock));
        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << d.clock;
        ASSERT_EQ(r.exitCode, 0) << d.clock << r.stderrText.toStdString() << m.log().toStdString();
        QStringList expected = theirs + d.archives;
        expected.sort();
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected) << d.clock << m.log().toStdString();
        for (const QString& name : theirs) {
            QFile f(out + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(f.readAll(), "the user's own " + name.toUtf8()) << d.clock << " " << name.toStdString();
        }
        for (const QString& name : d.archives) {
            EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), out + name}), 0) << name.toStdString();
            EXPECT_EQ(zipNames(out + name), kDocNames) << name.toStdString();
        }
    }
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), out + QStringLiteral("0301Data.zip")}), 0);
}

TEST(Road, RemovableDestinationWithoutMediumFallsBackToC)
{
    ProgramMachine m(ProgramMachine::FloppyBytes, false);
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\")));
    const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral("cancel"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(m.driveFolder(u'C') + u'/' + todayPrefix() + QStringLiteral("Docs.zip")));
    EXPECT_TRUE(m.log().contains(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\")));
}

TEST(Road, WeekdayDiskSetRefusesAnotherWeekdaysDisk)
{
    const int other = todayWeekday() % 7 + 1;
    ProgramMachine m(ProgramMachine::FloppyBytes, true, QStringLiteral("KVR-3-") + QString::number(other));
    writeDocs(m);
    m.writeIni(kGeneral + QStringLiteral("DskTurnGame=1\r\n") + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\")));
    const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral("cancel"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\")));
    EXPECT_FALSE(QFileInfo::exists(m.floppyFolder() + u'/' + todayPrefix() + QStringLiteral("Docs.zip")));
    // The other weekday's disk keeps its label.
    EXPECT_TRUE(m.drivesIni().contains(QStringLiteral("label=KVR-3-") + QString::number(other)));
}

TEST(Road, WeekdayDiskSetTakesTodaysDiskAndCountsTheWrite)
{
    ProgramMachine m(ProgramMachine::FloppyBytes, true, QStringLiteral("KVR-3-") + QString::number(todayWeekday()));
    writeDocs(m);
    m.writeIni(kGeneral + QStringLiteral("DskTurnGame=1\r\n") + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\")));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(m.floppyFolder() + u'/' + todayPrefix() + QStringLiteral("Docs.zip")));
    EXPECT_TRUE(m.drivesIni().contains(QStringLiteral("label=KVR-4-") + QString::number(todayWeekday())));
}

namespace {
void writeIncompressible(ProgramMachine& m, int bytes)
{
    QByteArray noise(bytes, '\0');
    for (char& c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    m.writeFile(QStringLiteral("C:\\Data\\Big\\noise.bin"), noise);
}
} // namespace

TEST(Road, ArchiveTooBigForTheFloppyCancelCopiesToC)
{
    ProgramMachine m(20000);
    writeIncompressible(m, 60000);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Big"), QStringLiteral("A:\\")));
    const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral("cancel"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString onC = m.driveFolder(u'C') + u'/' + todayPrefix() + QStringLiteral("Docs.zip");
    ASSERT_TRUE(QFileInfo::exists(onC));
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), onC}), 0);
    EXPECT_TRUE(m.log().contains(QStringLiteral("   Free space on disk :  --> insufficient.")));
    EXPECT_TRUE(QDir(m.floppyFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(Road, ArchiveTooBigForTheFloppyAbortEndsInTheFailureReportAndAFailureStatus)
{
    ProgramMachine m(20000);
    writeIncompressible(m, 60000);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Big"), QStringLiteral("A:\\")));
    // Without a screen nobody could close the failure report: the run ends after its countdown.
    const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral("abort"), 30000);
    ASSERT_TRUE(r.ended) << "a failed run without a screen ends after its countdown";
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_TRUE(QDir(m.floppyFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("   Free space on disk :  --> insufficient."),
                                            QStringLiteral(" Cancel : no medium insertion"),
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
}

TEST(Road, MissingSourceFilesEndInTheFailureReportAndClosedAFailureStatus)
{
    ProgramMachine m;
    m.writeIni(QStringLiteral("[general]\r\ntimeoutsec=60\r\n") + section(1, QStringLiteral("C:\\Nothing"), QStringLiteral("C:\\OUT\\")));
    // No file was zipped, so the application window keeps its title. Closed by another program
    // before its countdown ends, it still ends with the failure status.
    const RunResult r = m.runThenClose({QStringLiteral("1")}, {}, 5000, QStringLiteral("KELVARIS"));
    ASSERT_TRUE(r.ended) << "a failed run ends when its window is closed";
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip")));
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("  Inclusion filter : C:\\Nothing\\*.*"),
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected"),
                                            QStringLiteral("------------         ")}));
    EXPECT_TRUE(m.log().contains(QStringLiteral("CLose KELVARIS")));
    EXPECT_TRUE(m.journal().contains(QStringLiteral("/error.wav"))) << m.journal().toStdString();
}

TEST(Road, RestoreArgumentEndsTheProgramWhenTheRestoreWindowCloses)
{
    ProgramMachine m;
    m.writeIni(kGeneral);
    const RunResult r = m.run({QStringLiteral("_REST_A")}, QStringLiteral("click:BttnQuit"), 20000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
}

TEST(Road, LauncherWaitsForTheUserAndLogsItsOpenAndClose)
{
    ProgramMachine m;
    m.writeIni(kGeneral);
    const RunResult r = m.runThenClose({}, {}, 3000, QStringLiteral("KELVARIS"));
    ASSERT_TRUE(r.ended) << "the launcher never closes by itself, and ends when its window is closed";
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QStringList log = m.logLines();
    EXPECT_TRUE(linesInOrder(log, {QString(), QStringLiteral("------------         ")}));
    EXPECT_TRUE(m.log().contains(QStringLiteral("         Open KELVARIS         ------------")));
    EXPECT_TRUE(m.log().contains(QStringLiteral("         CLose KELVARIS         ------------")));
}

TEST(Road, LauncherRebuildsTheShortcutFolders)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + QStringLiteral("botherlnk=1\r\nlnkother=C:\\Saves\\\r\n")
               + section(2, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    const QString startFolder = m.root() + QStringLiteral("/data/applications/Data Saving");
    const RunResult r = m.runThenClose({}, {}, 3000, QStringLiteral("KELVARIS"));
    ASSERT_TRUE(r.ended);
    const QStringList expected = {QStringLiteral("ALL Queries.desktop"), QStringLiteral("Docs.desktop"),
                                  QStringLiteral("Restoring multi-DSK.desktop")};
    EXPECT_EQ(QDir(startFolder).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(QDir(m.driveFolder(u'C') + QStringLiteral("/Saves")).entryList(QDir::Files, QDir::Name), expected);
    QFile docs(startFolder + QStringLiteral("/Docs.desktop"));
    ASSERT_TRUE(docs.open(QIODevice::ReadOnly));
    EXPECT_TRUE(docs.readAll().contains("kelvaris 2\n"));
}

// The names a user may give: the user's own launcher in the shortcut folder stays as it is, a
// query and a query file of the same name both keep a shortcut (the query file's is the one made
// after the queries, and has the name), and a query file whose name holds
// backslashes puts nothing outside the folder; the launcher says what it named otherwise.
TEST(Road, LauncherKeepsTheUsersOwnEntriesAndEveryShortcutInItsFolder)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("arch=Other"))
               + section(2, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("arch=Work")));
    const QString startFolder = m.root() + QStringLiteral("/data/applications/Data Saving");
    QDir().mkpath(startFolder);
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=My own launcher\nExec=true\n";
    QFile mine(startFolder + QStringLiteral("/other.desktop"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write(own);
    mine.close();
    m.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\Work.kvr"), "[divers]\r\narch=Work\r\n[add]\r\n");
    // Three steps up from the shortcut folder is the machine's own root.
    for (const char* name : {"..\\..\\..\\.config\\autostart\\evil.kvr", "back\\slash.kvr"}) {
        QFile f(m.programFolder() + QStringLiteral("/Kvr/") + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[divers]\r\n[add]\r\n");
    }

    const RunResult r = m.runThenClose({}, {}, 3000, QStringLiteral("KELVARIS"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(QDir(startFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("ALL Queries.desktop"), QStringLiteral("Other (2).desktop"),
                           QStringLiteral("Restoring multi-DSK.desktop"), QStringLiteral("Work (2).desktop"),
                           QStringLiteral("Work.desktop"), QStringLiteral("other.desktop")}));
    QFile kept(startFolder + QStringLiteral("/other.desktop"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), own);
    QFile work(startFolder + QStringLiteral("/Work.desktop"));
    ASSERT_TRUE(work.open(QIODevice::ReadOnly));
    EXPECT_TRUE(work.readAll().contains("C:\\\\Kelvaris\\\\Kvr\\\\Work.kvr"));
    QFile query(startFolder + QStringLiteral("/Work (2).desktop"));
    ASSERT_TRUE(query.open(QIODevice::ReadOnly));
    EXPECT_TRUE(query.readAll().contains("kelvaris 2\n"));
    for (const QString& entry : {QStringLiteral("/Other (2).desktop"), QStringLiteral("/Work (2).desktop")})
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("desktop-file-validate"), {startFolder + entry}), 0);
    // Nothing reached the autostart folder, nor any folder below the shortcut folder.
    EXPECT_TRUE(QDir(m.root() + QStringLiteral("/config/autostart")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m.root() + QStringLiteral("/.config/autostart/evil.desktop")));

    const QStringList said = {
        QStringLiteral("The shortcut of query 1 is named \"Other (2)\": \"Other\" in "),
        QStringLiteral("The shortcut of the query file \"..\\..\\..\\.config\\autostart\\evil.kvr\" in C:\\Kelvaris\\Kvr\\ "
                       "is not made: the backslash in its name reads as a folder."),
        QStringLiteral("The shortcut of the query file \"back\\slash.kvr\" in C:\\Kelvaris\\Kvr\\ is not made: the "
                       "backslash in its name reads as a folder."),
        QStringLiteral("The shortcut of query 2 is named \"Work (2)\": \"Work\" is the shortcut of the query file "
                       "\"Work.kvr\" in C:\\Kelvaris\\Kvr\\."),
    };
    for (const QString& line : said) {
        EXPECT_TRUE(r.stderrText.contains(QStringLiteral("kelvaris: ") + line)) << r.stderrText.toStdString();
        EXPECT_TRUE(m.log().contains(u' ' + line)) << m.log().toStdString();
    }
}
