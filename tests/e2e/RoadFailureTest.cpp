// The main program end to end when things go wrong: a query that does not exist, a source that
// vanished, a destination or work folder that cannot be written, an unwritable settings file, a
// run that never reaches its quit, leftovers of killed runs, a program folder outside the drive
// table, files that go during the run, paths too long for one system call, files in use. Nothing
// is lost, nothing is reported as a success, and the exit status tells.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/DeepPath.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <vector>

#include <zlib.h>

using kvr::test::ProgramMachine;
using kvr::test::RunResult;
using kvr::test::todayPrefix;
using namespace kvr::test::road;

namespace {

constexpr int kFailed = 1;
constexpr int kUnansweredQuestion = 3;
constexpr int kError = 5;

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeDated(const QString& path, const QByteArray& content, const QDateTime& when)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A first run of query 1 (C:\Data\Docs to C:\OUT\, updating its work archive) that succeeds;
// today's archive then gets a mark that a new copy would not have. Its path and marked contents.
QString markedFirstRun(ProgramMachine& m, QByteArray* marked)
{
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("update=1\r\n")));
    EXPECT_EQ(m.run({QStringLiteral("1")}).exitCode, 0);
    const QString today = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    *marked = readFile(today) + "mark";
    writeDated(today, *marked, QDateTime::currentDateTime().addSecs(-3600));
    return today;
}

// A process id that no process has any more.
qint64 goneProcessId()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

} // namespace

TEST(RoadFailure, AQueryThatDoesNotExistSaysSoAndFails)
{
    ProgramMachine m;
    m.writeIni(kGeneral);
    const RunResult r = m.run({QStringLiteral("999")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("The query n° 999 does not exist in C:\\Kelvaris\\kelvaris.ini."),
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
    // Nothing was backed up as "NoName" to C:\.
    EXPECT_TRUE(QDir(m.driveFolder(u'C')).entryList({QStringLiteral("*NoName*")}, QDir::Files).isEmpty());
}

// Before, each of these ended "Ok", status 0, and copied the work archive an earlier run left.
TEST(RoadFailure, AMissingOrGarbageQueryFileFailsAndCopiesNothing)
{
    ProgramMachine m;
    m.writeIni(kGeneral);
    m.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\NoName.zip"), QByteArray("stale archive of an earlier run"));
    QByteArray garbage(3000, '\0');
    for (char& c : garbage)
        c = char(QRandomGenerator::global()->bounded(256));
    m.writeFile(QStringLiteral("C:\\garbage.kvr"), garbage);
    const struct {
        const char* file;
        const char* says;
    } cases[] = {{"C:\\nothere.kvr", "The query file C:\\nothere.kvr does not exist."},
                 {"C:\\garbage.kvr", "C:\\garbage.kvr is not a query file: it has no [add] section."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = m.run({QString::fromLatin1(c.file)});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
        EXPECT_TRUE(m.log().contains(QString::fromLatin1(c.says))) << m.log().toStdString();
        EXPECT_FALSE(m.log().contains(QStringLiteral("-DATA saving finished : Ok")));
        EXPECT_TRUE(QDir(m.driveFolder(u'C')).entryList({QStringLiteral("*NoName*")}, QDir::Files).isEmpty());
    }
}

TEST(RoadFailure, ASourceThatVanishedCopiesNoOldArchiveAsTodays)
{
    ProgramMachine m;
    QByteArray marked;
    const QString today = markedFirstRun(m, &marked);

    ASSERT_TRUE(QDir(m.driveFolder(u'C') + QStringLiteral("/Data/Docs")).removeRecursively());
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed);
    EXPECT_EQ(readFile(today), marked);
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("C:\\Data\\Docs\\*.* nonexistent"),
                                            QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Docs.zip ---> ERRORS !"),
                                            QStringLiteral("Archive NOT copied: this run made no archive."),
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
}

// The final name exists on a destination that cannot take the new copy (here the rename that
// would put it in place fails, as on a full or write-protected medium, even as root): the
// result comes from the copy, the older archives and today's earlier one stay as they were.
TEST(RoadFailure, ACopyThatFailsIsReportedAndRotatesNothingAway)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("maxfile=1\r\n")));
    const QString out = m.driveFolder(u'C') + QStringLiteral("/OUT/");
    const QString older = out + QDate::currentDate().addDays(-3).toString(QStringLiteral("ddMM")) + QStringLiteral("Docs.zip");
    const QString today = out + todayPrefix() + QStringLiteral("Docs.zip");
    writeDated(older, "older archive", QDateTime(QDate(2022, 3, 1), QTime(10, 0)));
    writeDated(today, "today's earlier archive", QDateTime::currentDateTime().addSecs(-3600));
    m.failWrites(todayPrefix() + QStringLiteral("Docs.zip"));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed);
    EXPECT_EQ(readFile(older), QByteArray("older archive"));
    EXPECT_EQ(readFile(today), QByteArray("today's earlier archive"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no copy under a temporary name either
    const QString finalDos = QStringLiteral("C:\\OUT\\") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("Read/Write disk error."),
                                            QStringLiteral("   Creation of : ") + finalDos + QStringLiteral(" [0]  ---> ERRORS !"),
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
    EXPECT_FALSE(m.log().contains(QRegularExpression(QStringLiteral("Creation of : .* ---> OK"))));
    EXPECT_FALSE(m.log().contains(QStringLiteral("Erasure of")));
}

// The destination takes the archive's bytes but cannot flush them (a worn card, a stick pulled
// out: a write-back error), whether it gets a copy (a medium) or the work archive itself (a folder
// of the work folder's file system, whose flush fails after the move): the copy is no success,
// and the older archive there, which the rotation would have deleted, stays.
TEST(RoadFailure, ACopyTheDestinationCannotFlushFailsAndRotatesNothingAway)
{
    const struct {
        const char* destination;
        QChar drive;
        const char* folder;  // below the drive's folder
        QString failing;
        bool movedThere;  // the archive has its name, but is not taken as copied
    } cases[] = {
        {"A:\\", u'A', "", QStringLiteral("fsync:") + todayPrefix() + QStringLiteral("Docs.zip"), false},
        {"C:\\OUT\\", u'C', "/OUT", QStringLiteral("dirsync:OUT"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        ProgramMachine m;
        writeDocs(m);
        m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QString::fromLatin1(c.destination), QStringLiteral("maxfile=1\r\n")));
        const QString folder = m.driveFolder(c.drive) + QString::fromLatin1(c.folder) + u'/';
        const QString older = folder + QDate::currentDate().addDays(-3).toString(QStringLiteral("ddMM")) + QStringLiteral("Docs.zip");
        writeDated(older, "older archive", QDateTime(QDate(2022, 3, 1), QTime(10, 0)));
        m.failWrites(c.failing);

        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, kFailed);
        // The older archive, and nothing under a temporary name.
        QStringList expected{QFileInfo(older).fileName()};
        if (c.movedThere)
            expected << todayPrefix() + QStringLiteral("Docs.zip");
        expected.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        EXPECT_EQ(readFile(older), QByteArray("older archive"));
        const QString copyLine = QStringLiteral("   Creation of : %1%2Docs.zip [0]  ---> ERRORS !")
                                     .arg(QString::fromLatin1(c.destination), todayPrefix());
        const QStringList lines = m.logLines();
        EXPECT_TRUE(linesInOrder(lines, {QStringLiteral("Read/Write disk error."), copyLine,
                                         QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QStringLiteral("Erasure of"))
                         || (line.contains(QStringLiteral("Creation of")) && line.contains(QStringLiteral("---> OK"))))
                << line.toStdString();
    }
}

// A work folder that cannot take the archive: the archive an earlier run left is no success and
// goes nowhere.
TEST(RoadFailure, AWorkArchiveThatCannotBeWrittenIsReportedAndNotCopied)
{
    ProgramMachine m;
    QByteArray marked;
    const QString today = markedFirstRun(m, &marked);
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\new.txt"), "a new file the update must add");
    m.failWrites(QStringLiteral("Docs.zip"));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed);
    EXPECT_EQ(readFile(today), marked);
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : "),
                                            QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Docs.zip ---> ERRORS !"),
                                            QStringLiteral("Archive NOT copied: this run made no archive."),
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
}

// A tree deeper than any stored name can be (270 folders of 250 bytes: 67,770 bytes of path) below
// the data of a query that updates an undated archive. Before, its name went into the 16-bit field
// cut, every reader found the central directory damaged, the archive was copied over the good one
// all the same, and every later update failed. Now the folder whose name no entry can hold is
// named as skipped, the archive of the rest is whole, on the destination, and the next update
// runs as well.
TEST(RoadFailure, AFolderWhoseNameNoArchiveCanHoldIsSkippedByNameAndTheRestIsCopiedWhole)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("date=0\r\nupdate=1\r\n")));
    ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0) << m.log().toStdString();
    const QByteArray docs = QFile::encodeName(m.driveFolder(u'C')) + "/Data/Docs";
    const QByteArray deep = kvr::test::makeDeepFile(docs, 270, 250, "deep.txt", "far below\n");
    const auto cleanup = qScopeGuard([&] { kvr::test::removeTree(docs, kvr::test::deepFolderName(0, 250)); });
    ASSERT_EQ(deep.size(), 67770 + 8);
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/Docs.zip");
    // "Data/Docs/" and 261 folders fit; the 262nd cannot hold even its own entry.
    QString tooLong = QStringLiteral("C:\\Data\\Docs");
    for (int i = 0; i < 262; ++i)
        tooLong += u'\\' + QString::fromLatin1(kvr::test::deepFolderName(i, 250));
    const QString skipped = QStringLiteral("Skipped ") + tooLong + QStringLiteral(": its name is longer than a zip archive can hold (65,535 bytes).");

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the run that meets the tree" : "the update after it");
        const RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
        const QStringList lines = m.logLines();
        const qsizetype runStart = lines.lastIndexOf(QStringLiteral("  Inclusion filter : C:\\Data\\Docs\\*.*"));
        ASSERT_GE(runStart, 0);
        EXPECT_TRUE(linesInOrder(lines.mid(runStart), {skipped, QStringLiteral("   Skipped, not in the archive : 1"),
                                                       QStringLiteral("   Creation of : C:\\OUT\\Docs.zip ["),
                                                       QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
        EXPECT_FALSE(lines.mid(runStart).join(u'\n').contains(QStringLiteral("damaged")));
        QString said;
        const int python = ProgramMachine::tool(QStringLiteral("python3"),
                             {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                   "names = z.namelist()\n"
                                                                   "print(z.testzip(), sorted(n for n in names if not n.endswith('/')), "
                                                                   "sum(n.endswith('/') for n in names), max(len(n) for n in names))"),
                              archive},
                             &said);
        EXPECT_EQ(python, 0);
        // The folders that fit hold nothing that could be stored: each keeps an entry of its own.
        EXPECT_EQ(said.trimmed(),
                  QStringLiteral("None ['Data/Docs/a.txt', 'Data/Docs/b.txt', 'Data/Docs/sub/c.txt'] 261 %1").arg(10 + 261 * 251))
            << said.left(2000).toStdString();
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    }
}

// An archive that does not read back after the zip (here the disk gives back a damaged central
// directory) is named, and never copied over the good archive the destination holds.
TEST(RoadFailure, AnArchiveThatDoesNotReadBackIsNotCopiedOverTheEarlierOne)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("date=0\r\nupdate=1\r\n")));
    ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0) << m.log().toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/Docs.zip");
    const QByteArray good = readFile(archive);
    ASSERT_FALSE(good.isEmpty());
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\new.txt"), "a new file the update adds");
    m.failWrites(QStringLiteral("garble:Docs.zip"));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    EXPECT_EQ(readFile(archive), good);
    const QStringList lines = m.logLines();
    EXPECT_TRUE(linesInOrder(lines, {QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Docs.zip does not read back (damaged central directory): "
                                                    "it is not copied, the archive on the destination stays as it was."),
                                     QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Docs.zip ---> ERRORS !"),
                                     QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
    EXPECT_FALSE(m.log().contains(QStringLiteral("Archive NOT copied: this run made no archive."))) << m.log().toStdString();
    const QString afterFailure = m.log().mid(m.log().indexOf(QStringLiteral("does not read back")));
    EXPECT_FALSE(afterFailure.contains(QStringLiteral("   Creation of : "))) << m.log().toStdString();
}

// A question nobody answers ends the run before its quit; its log tells what happened up to there.
TEST(RoadFailure, TheLogIsWrittenAsTheRunGoes)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("pass=1\r\n")));
    const RunResult r = m.run({QStringLiteral("1")}, QStringLiteral(" "));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kUnansweredQuestion);
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("Do you want a password for this archive ?"))) << r.stderrText.toStdString();
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("------------         "), QStringLiteral("  Inclusion filter : C:\\Data\\Docs\\*.*"),
                                            QStringLiteral("  Exclusion filter : |*.tmp")}));
}

TEST(RoadFailure, LeftoversOfKilledRunsGoAndNothingElse)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\")));
    const QString gone = QString::number(goneProcessId());
    const QString alive = QString::number(QCoreApplication::applicationPid());
    const struct {
        QString path;
        bool held;  // this test's process, a live one, holds it open and locked, as a writer does
        bool goes;
    } files[] = {
        {QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Docs.zip.Ab12Cd"), false, true},  // unfinished archive of a killed run
        {QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Cut-%1\\0412Docs.zip").arg(gone), false, true},  // a killed cut's copy
        {QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Cut-%1\\0412Docs.zip").arg(alive), false, false},  // a running cut's
        {QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Mail.zip.Xy34Zw"), true, false},  // an archive another run is writing
        {QStringLiteral("C:\\Kelvaris\\Sas_Zip\\.Mail.zip.kvr-0c4d5e6f.part"), false, true},
        {QStringLiteral("A:\\.kvr-copy-%1.tmp").arg(gone), false, true},  // unfinished copy of a killed run
        {QStringLiteral("A:\\.kvr-copy-%1.tmp").arg(alive), false, false},  // a copy another run is writing
        {QStringLiteral("A:\\Docs.zip.backup"), false, false},  // the user's own
        // Copies onto the medium grow under a hidden temporary name.
        {QStringLiteral("A:\\.0412Docs.zip.kvr-0a1b2c3d.part"), false, true},  // its writer was killed
        {QStringLiteral("A:\\.0412Mail.zip.kvr-4e5f6a7b.part"), true, false},  // another program writes it now
        // The user's own files of a like shape.
        {QStringLiteral("A:\\.notes.txt.kvr-draft.part"), false, false},
        {QStringLiteral("A:\\Docs.zip.kvr-0a1b2c3d.part"), false, false},
        {QStringLiteral("A:\\.kvr-0a1b2c3d.part"), false, false},
        {QStringLiteral("A:\\.Docs.zip.kvr-0A1B2C3D.part"), false, false},
        {QStringLiteral("A:\\.Docs.zip.kvr-0a1b2c3d.partial"), false, false},
    };
    std::vector<std::unique_ptr<QFile>> held;
    for (const auto& f : files) {
        const QString native = m.writeFile(f.path, "written for the test");
        if (f.held) {
            held.push_back(std::make_unique<QFile>(native));
            ASSERT_TRUE(held.back()->open(QIODevice::ReadOnly)) << native.toStdString();
            ASSERT_EQ(::flock(held.back()->handle(), LOCK_EX), 0);
        }
    }
    const QString work = m.programFolder() + QStringLiteral("/Sas_Zip/");
    const QString floppy = m.floppyFolder() + u'/';

    ASSERT_EQ(m.run({QStringLiteral("1")}).exitCode, 0);
    for (const auto& f : files) {
        const QString native = f.path.startsWith(u'A') ? floppy + f.path.mid(3).replace(u'\\', u'/')
                                                       : m.driveFolder(u'C') + f.path.mid(2).replace(u'\\', u'/');
        EXPECT_EQ(QFileInfo::exists(native), !f.goes) << f.path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("Cut-%1").arg(gone)));
    EXPECT_TRUE(QFileInfo::exists(floppy + todayPrefix() + QStringLiteral("Docs.zip")));
}

// kelvaris.ini cannot be written (a full or read-only disk; here its rename into place fails):
// the backup is made all the same, the failure is reported once, and the program ends with the
// error status instead of aborting.
TEST(RoadFailure, ASettingsFileThatCannotBeWrittenIsReportedOnce)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    const QByteArray iniBefore = readFile(m.programFolder() + QStringLiteral("/kelvaris.ini"));
    m.failWrites(QStringLiteral("kelvaris.ini"));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kError) << r.stderrText.toStdString();
    EXPECT_EQ(r.stderrText.count(QStringLiteral("Unable to write to C:\\Kelvaris\\kelvaris.ini")), 1) << r.stderrText.toStdString();
    EXPECT_FALSE(r.stderrText.contains(QStringLiteral("terminate")));
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA saving finished : Ok")));
    EXPECT_TRUE(m.log().contains(QStringLiteral("CLose KELVARIS"))) << m.log().toStdString() << r.stderrText.toStdString();
    EXPECT_EQ(readFile(m.programFolder() + QStringLiteral("/kelvaris.ini")), iniBefore);
}

// The programs installed in a folder that no drive of the table holds: the program folder gets a
// letter of its own, the run works and logs.
TEST(RoadFailure, AProgramFolderOutsideTheDriveTableIsReachable)
{
    ProgramMachine m;
    writeDocs(m);
    const QString outside = m.root() + QStringLiteral("/opt/kelvaris");
    QDir().mkpath(outside);
    for (const QFileInfo& f : QDir(m.programFolder()).entryInfoList(QDir::Files)) {
        QFile::copy(f.absoluteFilePath(), outside + u'/' + f.fileName());
        QFile::setPermissions(outside + u'/' + f.fileName(), f.permissions());
    }
    QFile ini(outside + QStringLiteral("/kelvaris.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write((kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"))).toUtf8());
    ini.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KVR_PROGRAM_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KVR_ANSWERS"), QString());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(outside);
    p.start(outside + QStringLiteral("/kelvaris"), {QStringLiteral("1")});
    ASSERT_TRUE(p.waitForFinished(kvr::test::patient(60000))) << "the run must end";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip")));
    EXPECT_TRUE(readFile(outside + QStringLiteral("/KVRLogrun.txt")).contains("-DATA saving finished : Ok"));
}

// A file the archive cannot hold (a pipe, here with a name that is not UTF-8): the rest is
// stored and copied, the file is named in the log in an escaped form, and the run fails.
TEST(RoadFailure, AFileThatCannotBeStoredIsNamedAndFailsTheRun)
{
    ProgramMachine m;
    writeDocs(m);
    const QByteArray pipe = QFile::encodeName(m.driveFolder(u'C')) + "/Data/Docs/pipe\xff";
    ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("C:\\Data\\Docs\\pipe\\xFF"))) << m.log().toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA Saving uncomplet : Error(s) detected")));
    EXPECT_FALSE(m.log().contains(QStringLiteral("-DATA saving finished : Ok")));
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(kvr::test::zipNames(archive), kDocNames);
}

// The log cannot be saved at quit (a full or read-only disk): the user is told, and the
// program's status says so.
TEST(RoadFailure, ALogThatCannotBeSavedIsReported)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    m.failWrites(QStringLiteral("KVRLogrun.txt"));
    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kError) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("The log file could not be saved: "))) << r.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(m.programFolder() + QStringLiteral("/KVRLogrun.txt")));
}

// Without a screen nobody could close a failed run's window: it ends after its countdown even
// when the query does not close itself.
TEST(RoadFailure, AFailedRunWithoutAutoCloseEndsWithoutAScreen)
{
    ProgramMachine m;
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Nothing"), QStringLiteral("C:\\OUT\\"), QStringLiteral("autoclose=0\r\n")));
    const RunResult r = m.run({QStringLiteral("1")}, {}, 30000);
    ASSERT_TRUE(r.ended) << "a failed run without a screen ends after its countdown";
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("-DATA Saving uncomplet : Error(s) detected"),
                                            QStringLiteral("------------         ")}));
}

// Files that go between the file search and the zip (a cache emptied meanwhile): each is named in
// the log as skipped, the archive of the others is made and copied, and the run says the archive
// is incomplete instead of failing whole or calling it a success.
TEST(RoadFailure, FilesGoneBeforeTheZipAreSkippedByNameAndTheOthersCopied)
{
    ProgramMachine m;
    writeDocs(m);
    QStringList gone;
    QStringList named;
    for (int i = 0; i < 10; ++i) {
        const QString dos = QStringLiteral("C:\\Data\\Docs\\part%1.dat").arg(i, 2, 10, QChar(u'0'));
        gone << m.writeFile(dos, QByteArray("cached part\n").repeated(20));
        named << dos;
    }
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\cache\\x.dat"), "in a folder that goes");
    m.writeFile(QStringLiteral("C:\\Data\\Docs\\cache\\y.dat"), "in a folder that goes too");
    gone << m.driveFolder(u'C') + QStringLiteral("/Data/Docs/cache");
    named << QStringLiteral("C:\\Data\\Docs\\cache\\x.dat") << QStringLiteral("C:\\Data\\Docs\\cache\\y.dat");
    m.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVR_VANISH));
    m.setEnvironment(QStringLiteral("KVR_VANISH"), gone.join(u','));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    const QString log = m.log();
    for (const QString& dos : named)
        EXPECT_TRUE(log.contains(QStringLiteral("Skipped ") + dos + QStringLiteral(": it was deleted or moved after the file search.")))
            << dos.toStdString() << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Success"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Archive NOT created."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("-DATA saving finished : Ok")));
    const QString final = QStringLiteral("C:\\OUT\\") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("Skipped C:\\Data\\Docs\\"), QStringLiteral("   Skipped, not in the archive : 12"),
                                            QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : "),
                                            QStringLiteral("   Creation of : ") + final,
                                            QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
    EXPECT_TRUE(log.contains(QStringLiteral("   Creation of : ") + final + QStringLiteral(" [")) && log.contains(QStringLiteral(" ---> OK ")));
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    EXPECT_EQ(kvr::test::zipNames(archive), kDocNames);
}

// Files and folders of the source replaced by links between the file search and the zip (a
// user's trick against a backup run by root): nothing is read through a link. A file swapped for
// a link to a key outside the source (small, or large enough to be read in chunks), a folder
// swapped for a link to another folder once its files were listed or before it is listed: each is
// named as skipped, the archive of the others is made, none of the key's bytes is in it, and the
// run is not called a success.
TEST(RoadFailure, FilesAndFoldersSwappedForLinksAreSkippedAndNothingIsReadThroughThem)
{
    ProgramMachine m;
    writeDocs(m);
    const QByteArray key = QByteArray("-----BEGIN ROOT ONLY KEY----- 51c0ffee -----END ROOT ONLY KEY-----\n").repeated(50);
    const QString secret = m.writeFile(QStringLiteral("C:\\Root\\secret.key"), key);
    const QString outside = QFileInfo(m.writeFile(QStringLiteral("C:\\Root\\Etc\\note.txt"), key)).path();
    m.writeFile(QStringLiteral("C:\\Root\\Etc\\deep.txt"), key);
    const QString small = m.writeFile(QStringLiteral("C:\\Data\\Docs\\small.txt"), QByteArray("small text\n").repeated(200));
    const QString big = m.writeFile(QStringLiteral("C:\\Data\\Docs\\big.bin"), QByteArray("big file line\n").repeated(3 * 1024 * 1024 / 14));
    const QString held = QFileInfo(m.writeFile(QStringLiteral("C:\\Data\\Docs\\held\\note.txt"), "note\n")).path();
    const QString listed = QFileInfo(m.writeFile(QStringLiteral("C:\\Data\\Docs\\listed\\deep.txt"), "deep\n")).path();
    m.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVR_VANISH));
    m.setEnvironment(QStringLiteral("KVR_SWAP"), QStringList{QStringLiteral("read:") + small + u'=' + secret,
                                                            QStringLiteral("read:") + big + u'=' + secret,
                                                            QStringLiteral("hold:") + held + u'=' + outside,
                                                            QStringLiteral("list:") + listed + u'=' + outside}
                                                     .join(u','));
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    const QString log = m.log();
    for (const char* name : {"small.txt", "big.bin", "held\\note.txt", "listed"})
        EXPECT_TRUE(log.contains(QStringLiteral("Skipped C:\\Data\\Docs\\%1: it was deleted or moved after the file search.").arg(QLatin1String(name))))
            << name << "\n" << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("-DATA saving finished : Ok"))) << log.toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(kvr::test::zipNames(archive), kDocNames);
    QString contents;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive}, &contents), 0);
    EXPECT_FALSE(contents.contains(QStringLiteral("ROOT ONLY KEY"))) << "the key was read through a link";
}

// A query file whose include list names a file that is nowhere: before, the others were backed
// up and the run ended "Ok", status 0, naming nothing. Now it ends as a run whose files went
// during the run: the file named, the archive of the others copied, status 1.
TEST(RoadFailure, AQueryFileNamingAMissingFileNamesItAndFailsTheRun)
{
    const struct {
        const char* what;
        const char* add;
        QStringList names;
    } cases[] = {
        {"sub-folders searched", "1=C:\\Data\\Docs\\*.*<>11\r\n2=C:\\Data\\Docs\\gone.txt\r\n", kDocNames},
        {"the missing file first", "1=C:\\Data\\Docs\\gone.txt<>11\r\n2=C:\\Data\\Docs\\*.*\r\n", kDocNames},
        {"without sub-folders", "1=C:\\Data\\Docs\\*.*<>10\r\n2=C:\\Data\\Docs\\gone.txt\r\n",
         {QStringLiteral("Data/Docs/a.txt"), QStringLiteral("Data/Docs/b.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramMachine m;
        writeDocs(m);
        m.writeIni(kGeneral);
        m.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr"),
                    QByteArray("[divers]\r\narch=Job\r\ndest=C:\\OUT\\\r\neject=0\r\n[add]\r\n") + c.add
                        + "[exc]\r\n1=C:\\Data\\Docs\\*.tmp\r\n");
        const RunResult r = m.run({QStringLiteral("C:\\Kelvaris\\Kvr\\job.kvr")});
        ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, kFailed) << m.log().toStdString();
        const QString final = QStringLiteral("C:\\OUT\\") + todayPrefix() + QStringLiteral("Job.zip");
        EXPECT_TRUE(linesInOrder(m.logLines(), {QStringLiteral("C:\\Data\\Docs\\gone.txt nonexistent"),
                                                QStringLiteral("   Creation of : ") + final,
                                                QStringLiteral("-DATA Saving uncomplet : Error(s) detected")}));
        EXPECT_FALSE(m.log().contains(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
        EXPECT_FALSE(m.log().contains(QStringLiteral("Archive NOT"))) << m.log().toStdString();
        const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Job.zip");
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
        EXPECT_EQ(kvr::test::zipNames(archive), c.names);
    }
}

// A file below a path longer than PATH_MAX (4096 bytes) is stored under its whole name, not left
// out in silence.
TEST(RoadFailure, AFileBelowAPathLongerThan4096BytesIsStored)
{
    ProgramMachine m;
    writeDocs(m);
    const QByteArray docs = QFile::encodeName(m.driveFolder(u'C')) + "/Data/Docs";
    const QByteArray content = QByteArray("far below\n").repeated(500);
    const QByteArray deep = kvr::test::makeDeepFile(docs, 22, 200, "deep.txt", content);
    const auto cleanup = qScopeGuard([&] { kvr::test::removeTree(docs, kvr::test::deepFolderName(0, 200)); });
    ASSERT_FALSE(deep.isEmpty());
    ASSERT_GT(docs.size() + 1 + deep.size(), PATH_MAX);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << m.log().toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA saving finished : Ok"))) << m.log().toStdString();
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    QString listing;
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("t"), archive}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive}, &listing), 0);
    const QString deepName = QStringLiteral("Data/Docs/") + QString::fromUtf8(deep);
    EXPECT_TRUE(listing.contains(QStringLiteral("Path = ") + deepName + u'\n')) << listing.left(2000).toStdString();
    const QString crc = QString::number(crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())), 16)
                            .toUpper()
                            .rightJustified(8, u'0');
    const qsizetype at = listing.indexOf(QStringLiteral("Path = ") + deepName);
    EXPECT_TRUE(listing.mid(at, 8000).contains(QStringLiteral("CRC = ") + crc)) << crc.toStdString();
    // unzip tests every entry's data; it shows names beyond its own limit (4095 bytes) cut, with
    // a warning and the status of one.
    QString tested;
    const int unzipStatus = ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &tested);
    EXPECT_EQ(tested.count(QStringLiteral("   OK")), 4) << tested.toStdString();
    EXPECT_TRUE(unzipStatus == 0 || (unzipStatus == 1 && tested.contains(QStringLiteral("filename too long")))) << tested.toStdString();
}

// A file another program holds open is named in the log, with that program, and the run ends with
// the warning of files in use.
TEST(RoadFailure, AFileInUseIsNamedInTheLog)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    QProcess holder;
    // It shows the file's first lines once it holds it open.
    holder.start(QStringLiteral("tail"), {QStringLiteral("-f"), m.driveFolder(u'C') + QStringLiteral("/Data/Docs/b.txt")});
    ASSERT_TRUE(holder.waitForReadyRead(kvr::test::patient(10000)));
    const auto stop = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, kFailed) << r.stderrText.toStdString();
    const QStringList lines = m.logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral(" File used by an other software : C:\\Data\\Docs\\b.txt (held open by tail)")))
        << m.log().toStdString();
    EXPECT_FALSE(m.log().contains(QStringLiteral("a.txt (held open"))) << m.log().toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("-DATA Saving uncomplet : Error(s) detected")));
    // The file is stored all the same.
    const QString archive = m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}), 0);
    EXPECT_EQ(kvr::test::zipNames(archive), kDocNames);
}

// Someone with access to the work folder plants links under the names of a killed run's
// leftovers, pointing at the user's documents: the run removes the links at most, never what
// they point to.
TEST(RoadFailure, LinksPlantedInTheWorkFolderLeaveTheirTargetsAlone)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    const QString documents = m.root() + QStringLiteral("/home/Documents");
    QDir().mkpath(documents + QStringLiteral("/Sub"));
    const QStringList held = {QStringLiteral("Sub/deep.txt"), QStringLiteral("letter.txt")};
    for (const QString& name : held) {
        QFile f(documents + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's " + name.toUtf8());
    }
    // Above the highest process id the system gives: its run is gone.
    const QString work = m.programFolder() + QStringLiteral("/Sas_Zip/");
    QDir().mkpath(work + QStringLiteral("Cut-4194401"));
    const struct {
        QString link;
        QString target;
    } links[] = {
        {work + QStringLiteral("Cut-4194400"), documents},
        {work + QStringLiteral("Cut-4194401/Documents"), documents},
        {work + QStringLiteral("Docs.zip.Ab12Cd"), documents + QStringLiteral("/letter.txt")},
        {work + QStringLiteral(".Docs.zip.kvr-0c4d5e6f.part"), documents + QStringLiteral("/letter.txt")},
    };
    for (const auto& l : links)
        ASSERT_EQ(::symlink(QFile::encodeName(l.target).constData(), QFile::encodeName(l.link).constData()), 0);

    const RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << m.log().toStdString();
    for (const QString& name : held) {
        QFile f(documents + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(f.readAll(), "the user's " + name.toUtf8());
    }
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("Cut-4194401")));
    EXPECT_TRUE(QFileInfo::exists(m.driveFolder(u'C') + QStringLiteral("/OUT/") + todayPrefix() + QStringLiteral("Docs.zip")));
}
