// The folder window's job without a window: real folders zipped into real archives that the
// peers check, copied onto simulated drives, handed to a stand-in of kvr_span when a floppy is
// too small, and the faults a user meets on the way.
#include "explorer/FolderZipJob.h"

#include "package/Clock.h"
#include "package/backup/LogRun.h"
#include "platform/plain/FileLock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FormTest.h"
#include "tests/support/RecordingReport.h"
#include "tests/zip/ZipTestSupport.h"

#include "package/FonctionsUtiles.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

using namespace kvr;
using namespace kvr::explorer;
using backup::JobStep;
using platform::MsgResult;

namespace {

using Report = test::RecordingReport<FolderJobReport>;
using test::filesBelow;

// A report that removes a folder when the job first reports a step: files go at a chosen moment
// of the zip.
struct VanishingReport : Report {
    // The folder to delete, as a native path; it is cleared once deleted, so an empty value means
    // nothing more goes.
    QString gone;
    // The step whose first report triggers the deletion; ZipFile is reported as each file is
    // zipped, so by default the folder goes while the first file is zipped.
    JobStep when = JobStep::ZipFile;
    // Deletes before passing the report on, so the step is recorded after the files are already
    // gone.
    void progress(const backup::JobProgress& p) override
    {
        if (p.step == when && !gone.isEmpty()) {
            QDir(gone).removeRecursively();
            // Clearing makes this one-shot: later reports of the same step find gone empty and
            // delete nothing.
            gone.clear();
        }
        // Passes the step to the recording report, so count() and texts() still see every step.
        Report::progress(p);
    }
};

// Each job in this fixture sees the clock at 14 December 2026, 10:30, so day-first date prefixes
// read "1412" and month-first ones "1214".
class FolderZipJobTest : public test::FormTest {
protected:
    FolderZipJobTest()
    {
        setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); });
        // The job writes its work archives into Sas_Zip below the program folder, so that folder
        // must exist before any run.
        QDir().mkpath(programFolder() + QStringLiteral("/Sas_Zip"));
    }
    // Puts the clock back so tests outside this fixture see the real time.
    ~FolderZipJobTest() override { setClock({}); }

    // DOS form with a trailing backslash, because names are appended straight onto it, as in
    // workDirectory() + "Letters.zip".
    static QString workDirectory() { return programDosFolder() + QStringLiteral("Sas_Zip\\"); }
    QString workFolder() const { return programFolder() + QStringLiteral("/Sas_Zip"); }
    QString native(const QString& dos) const { return platform::nativePath(dos); }
    // What a job left in the work folder, but for the empty lock files of its work archives,
    // which stay for the next job of their names.
    QStringList workFilesLeft() const
    {
        // Lists every file below the work folder, then drops only the empty ".<name>.zip.lock"
        // files, e.g. ".letters.zip.lock"; a lock file with content still counts as left over.
        QStringList left = filesBelow(workFolder());
        left.removeIf([this](const QString& name) {
            return name.startsWith(u'.') && name.endsWith(QStringLiteral(".zip.lock")) && QFileInfo(workFolder() + u'/' + name).size() == 0;
        });
        return left;
    }

    // A small folder with names that trouble archivers: blanks, quotes, letters beyond Latin, a
    // hidden file, an empty file and a sub-folder.
    QString makeFolder(const QString& dos)
    {
        machine.writeFile(dos + QStringLiteral("\\Readme.TXT"), QByteArray("top level\r\n").repeated(300));
        machine.writeFile(dos + QStringLiteral("\\with blank\\\u00c9t\u00e9 \u00fcn\u00efcode.txt"), QByteArray("accents\n").repeated(50));
        // An empty file: it must still be stored and restored, since diff -r compares it too.
        machine.writeFile(dos + QStringLiteral("\\with blank\\empty.dat"), QByteArray());
        machine.writeFile(dos + QStringLiteral("\\\u041f\u0430\u043f\u043a\u0430\\say \"hi\".txt"), QByteArray("quoted\n"));
        // The hidden file is one of the five files the first test counts.
        machine.writeFile(dos + QStringLiteral("\\.hidden"), QByteArray("hidden\n"));
        // Returned in native form because diff and the peer tools work on host paths.
        return native(dos);
    }

    // Only source, archive name and destination are set; date prefix, day order, sfx and update
    // keep the request's defaults, which the tests below expect to give names such as
    // "1412Letters.Zip".
    FolderJobRequest request(const QString& source, const QString& destination)
    {
        FolderJobRequest r;
        r.sourceFolder = source;
        // The archive is named after the source's last component; callers pass no trailing
        // backslash, unlike the name-rule test, which strips one first.
        r.archiveName = platform::dosFileName(source);
        r.destination = destination;
        return r;
    }

    // Runs the job and returns its one result.
    backup::JobResult run(FolderZipJob& job, const FolderJobRequest& r, Report& report)
    {
        // Counts the results before the run, so the check holds even when one report serves
        // several runs.
        const qsizetype before = report.results.size();
        job.ZipButGo(r);
        // ZipButGo must report exactly one result per run; more or none is a failure here.
        EXPECT_EQ(report.results.size(), before + 1);
        // With no result at all a default JobResult is returned, so the test goes on to report its
        // other checks instead of crashing.
        return report.results.isEmpty() ? backup::JobResult{} : report.results.last();
    }

    // The archive's files extracted by unzip are the folder's, byte for byte.
    void expectPeersHoldTheFolder(const QString& archive, const QString& folder, const QString& storedFolder)
    {
        // Both peers must accept the archive; one tool tolerating a fault the other rejects would
        // not pass.
        EXPECT_EQ(test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}).exitCode, 0);
        const test::Run seven = test::runTool(QStringLiteral("7z"), {QStringLiteral("t"), archive});
        EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
        QTemporaryDir out;
        // Runs unzip under a UTF-8 locale, so how the non-Latin names are written out does not
        // depend on the environment the tests run in.
        const test::Run unzip = test::runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), out.path()},
                                              {}, {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
        // storedFolder is the path inside the archive, which keeps the folder's parents below the
        // drive, e.g. "Data/My …" for C:\Data\My ….
        const test::Run diff = test::runTool(QStringLiteral("diff"), {QStringLiteral("-r"), folder, out.path() + u'/' + storedFolder});
        EXPECT_EQ(diff.exitCode, 0) << diff.output.toStdString();
    }

    // Writes the stand-in of kvr_span into the program folder: it notes its arguments and, with
    // fail, leaves the failure marker as the real program does; `ending` is its last line.
    void installSpanStandIn(bool fail, const char* ending)
    {
        const QString script = programFolder() + QStringLiteral("/kvr_span");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/span-args\"\n"
                "cp \"$(dirname \"$0\")\"/Sas_Zip/*.Zip \"$(dirname \"$0\")/span-copy\" 2>/dev/null\n");
        // The marker line ends in CRLF, as the job's errors later show it without that ending.
        if (fail)
            f.write("printf 'Cannot write to archive A:\\\\1412Big.002: No space left on device\\r\\n' > \"$(dirname \"$0\")/SpanFileError.txt\"\n");
        // The last line decides how the script ends: "exit 0", "exit 1" or killing itself with
        // "kill -9 $$".
        f.write(ending);
        // Closed before being made executable, so the job never runs a half-written script.
        f.close();
        ::chmod(QFile::encodeName(script).constData(), 0755);
    }
    QStringList spanArguments() const
    {
        QFile f(programFolder() + QStringLiteral("/span-args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty entry after the final newline.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

// A run of the main program of the same name holds the work archive: the folder zip waits for its
// end, and stops with the reason when the user cancels meanwhile.
struct HeldWorkArchiveReport : Report {
    // Called right after the job logs that it waits, so a test can release the lock or cancel at
    // exactly that moment.
    std::function<void()> onWait;
    void logLine(const QString& line) override
    {
        // Recorded first, so the waiting line is in the log even when onWait cancels the job.
        Report::logLine(line);
        if (line.contains(QStringLiteral(" is in use by another run : waiting for its end.")) && onWait)
            onWait();
    }
};

} // namespace

// Three cases of the name rule: with a date prefix, day first gives "1412" and month first "1214";
// sfx changes only the final extension to ".Exe", while the work archive stays "<name>.zip" with
// no prefix.
TEST(FolderNames, TheNameRule)
{
    // A plain TEST outside the fixture, so it fixes and later resets the clock itself.
    setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); });
    const struct {
        const char* source;
        const char* destination;
        bool date, dayFirst, sfx;
        const char* filter;
        const char* work;
        const char* finalArchive;
    } cases[] = {
        {"C:\\My Documents", "A:\\", true, true, true, "C:\\My Documents\\*.*", "W:\\Sas_Zip\\My Documents.zip",
         "A:\\1412My Documents.Exe"},
        {"C:\\Data\\Letters\\", "D:\\Backup\\", true, false, false, "C:\\Data\\Letters\\*.*", "W:\\Sas_Zip\\Letters.zip",
         "D:\\Backup\\1214Letters.Zip"},
        {"C:\\Data\\Letters", "D:\\Backup\\", false, true, false, "C:\\Data\\Letters\\*.*", "W:\\Sas_Zip\\Letters.zip",
         "D:\\Backup\\Letters.Zip"},
    };
    for (const auto& c : cases) {
        FolderJobRequest r;
        r.sourceFolder = QString::fromUtf8(c.source);
        // RemoveSlash turns "C:\Data\Letters\" into "…\Letters", so the archive name is "Letters"
        // and the filter gets one backslash before "*.*", not two.
        r.archiveName = platform::dosFileName(RemoveSlash(r.sourceFolder));
        r.destination = QString::fromUtf8(c.destination);
        r.datePrefix = c.date;
        r.dayFirst = c.dayFirst;
        r.sfx = c.sfx;
        const FolderNames n = folderNames(r, QStringLiteral("W:\\Sas_Zip\\"));
        EXPECT_EQ(n.inclusionFilter, QString::fromUtf8(c.filter));
        EXPECT_EQ(n.workArchive, QString::fromUtf8(c.work));
        EXPECT_EQ(n.finalArchive, QString::fromUtf8(c.finalArchive));
    }
    setClock({});
}

// The span command line is the program, a blank, then archive and destination joined by "<>" as
// one argument.
TEST(FolderNames, TheSpanCommandLineKeepsAPathWhole)
{
    EXPECT_EQ(spanCommandLine(QStringLiteral("C:\\K\\KVR_Span.exe"), QStringLiteral("C:\\K\\Sas_Zip\\1412Data.Zip"), QStringLiteral("A:\\")),
              QStringLiteral("C:\\K\\KVR_Span.exe C:\\K\\Sas_Zip\\1412Data.Zip<>A:\\"));
    // A path holding quotes makes the whole argument quoted, with each inner quote doubled: "My
    // \"Data\"" becomes "My \"\"Data\"\"".
    const QString quoted = spanCommandLine(QStringLiteral("C:\\K\\KVR_Span.exe"), QStringLiteral("C:\\K\\Sas_Zip\\1412My \"Data\".Zip"),
                                           QStringLiteral("A:\\"));
    EXPECT_EQ(quoted, QStringLiteral("C:\\K\\KVR_Span.exe \"C:\\K\\Sas_Zip\\1412My \"\"Data\"\".Zip<>A:\\\""));
    // Splitting the quoted line gives back the original second argument, showing that the quoting
    // is undone without loss.
    EXPECT_EQ(platform::splitCommandLine(quoted).value(1), QStringLiteral("C:\\K\\Sas_Zip\\1412My \"Data\".Zip<>A:\\"));
}

TEST_F(FolderZipJobTest, AFolderZippedOntoAFixedDriveHoldsExactlyItsFiles)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    // Blanks, quotes and Cyrillic letters in the folder name all have to survive into the
    // archive's name and its stored paths.
    const QString folder = makeFolder(QStringLiteral("C:\\Data\\My \"odd\" \u0444\u043e\u043b\u0434\u0435\u0440"));
    Report report;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const FolderJobRequest r = request(QStringLiteral("C:\\Data\\My \"odd\" \u0444\u043e\u043b\u0434\u0435\u0440"), QStringLiteral("D:\\Backup\\New\\"));
    const backup::JobResult result = run(job, r, report);

    const QString finalArchive = QStringLiteral("D:\\Backup\\New\\1412My \"odd\" \u0444\u043e\u043b\u0434\u0435\u0440.Zip");
    EXPECT_FALSE(result.failed()) << report.errors.join(u'\n').toStdString();
    EXPECT_EQ(result.finalArchive, finalArchive);
    ASSERT_TRUE(QFileInfo::exists(native(finalArchive)));
    expectPeersHoldTheFolder(native(finalArchive), folder, QStringLiteral("Data/My \"odd\" \u0444\u043e\u043b\u0434\u0435\u0440"));
    // The work archive goes when Update is off; nothing else is left in the work folder.
    EXPECT_TRUE(workFilesLeft().isEmpty());

    const QString work = workDirectory() + QStringLiteral("My \"odd\" \u0444\u043e\u043b\u0434\u0435\u0440.zip");
    // One size serves both log lines below, since the copy on D: has the work archive's bytes.
    const QString size = QString::number(QFileInfo(native(finalArchive)).size());
    const QString filter = QStringLiteral("C:\\Data\\My \"odd\" \u0444\u043e\u043b\u0434\u0435\u0440\\*.*");
    // The first four log lines in order: destination folder created, inclusion filter, work
    // directory, then the work archive with its size and Ok.
    EXPECT_EQ(report.log.mid(0, 4),
              (QStringList{backup::createDirLine(QStringLiteral("D:\\Backup\\New\\"), true), QStringLiteral("  Inclusion filter : ") + filter,
                           QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : ") + workDirectory(),
                           work + QStringLiteral(" [") + size + QStringLiteral("] ") + backup::LogOk}));
    EXPECT_EQ(report.log.at(4), QStringLiteral("-End copy on medium : D:\\Backup\\New\\"));
    // Only the start is checked, because the free space left depends on the host drive.
    EXPECT_TRUE(report.log.at(5).startsWith(QStringLiteral("   Free space on disk : ")));
    EXPECT_EQ(report.log.at(6), QStringLiteral("   Creation of : ") + finalArchive + QStringLiteral(" [") + size
                                    + QStringLiteral("] ") + backup::LogOk);
    // Everything after the creation line is the standard success block, built from the job's own
    // statistics.
    EXPECT_EQ(report.log.mid(7), backup::successLines(result.statistics));
    // Five files, the hidden one among them.
    EXPECT_TRUE(result.statistics.startsWith(QStringLiteral("[ 5 / "))) << result.statistics.toStdString();
    // One ZipFile step per file zipped, five here.
    EXPECT_EQ(report.count(JobStep::ZipFile), 5);
}

TEST_F(FolderZipJobTest, UpdateKeepsTheWorkArchiveAndTheNextJobAddsToIt)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    makeFolder(QStringLiteral("C:\\Letters"));
    Report report;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    FolderJobRequest r = request(QStringLiteral("C:\\Letters"), QStringLiteral("D:\\"));
    // Update keeps the work archive in Sas_Zip, so the next run adds to it instead of starting
    // over.
    r.update = true;
    // Without the date prefix the final archive is D:\Letters.Zip, so both runs write the same
    // destination file.
    r.datePrefix = false;
    run(job, r, report);
    const QString work = workFolder() + QStringLiteral("/Letters.zip");
    ASSERT_TRUE(QFileInfo::exists(work));
    // Taken before the second run, which is expected to put these statistics on its creation line.
    const QString firstStatistics = job.statistics();

    machine.writeFile(QStringLiteral("C:\\Letters\\new.txt"), QByteArray("added later\n"));
    // Clearing the log makes index 2 below refer to the second run's lines.
    report.log.clear();
    const backup::JobResult second = run(job, r, report);
    EXPECT_FALSE(second.failed()) << report.errors.join(u'\n').toStdString();
    // The second run must have set the zip component to update mode.
    EXPECT_TRUE(job.zip.ZipMaster1.AddOptions.testFlag(zip::AddUpdate));
    // The creation line carries the statistics of the job before.
    EXPECT_TRUE(report.log.at(2).endsWith(u' ' + firstStatistics + backup::LogOk)) << report.log.at(2).toStdString();
    EXPECT_TRUE(QFileInfo::exists(work));
    // The final copy holds both the file added later and the files from the first run.
    const test::Run list = test::runTool(QStringLiteral("unzip"), {QStringLiteral("-l"), native(QStringLiteral("D:\\Letters.Zip"))});
    EXPECT_TRUE(list.output.contains(QStringLiteral("Letters/new.txt"))) << list.output.toStdString();
    EXPECT_TRUE(list.output.contains(QStringLiteral("Letters/Readme.TXT")));
}

TEST_F(FolderZipJobTest, ASelfExtractingProgramIsCopiedUnderItsExeName)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    const QString folder = makeFolder(QStringLiteral("C:\\Letters"));
    Report report;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    FolderJobRequest r = request(QStringLiteral("C:\\Letters"), QStringLiteral("D:\\"));
    // With sfx the work archive is turned into Letters.exe and copied as "1412Letters.Exe".
    r.sfx = true;
    const backup::JobResult result = run(job, r, report);
    EXPECT_FALSE(result.failed()) << report.errors.join(u'\n').toStdString();
    const QString program = native(QStringLiteral("D:\\1412Letters.Exe"));
    ASSERT_TRUE(QFileInfo::exists(program));
    // The conversion line gives the work program's size, which equals the final copy's size.
    EXPECT_TRUE(report.log.contains(QStringLiteral("SFX Conversion : ") + workDirectory() + QStringLiteral("Letters.exe [")
                                    + QString::number(QFileInfo(program).size()) + QStringLiteral("] ") + backup::LogOk))
        << report.log.join(u'\n').toStdString();
    const test::Run seven = test::runTool(QStringLiteral("7z"), {QStringLiteral("t"), program});
    EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    // With Update off both the work archive and the work program are removed.
    EXPECT_TRUE(workFilesLeft().isEmpty());
}

TEST_F(FolderZipJobTest, NoMediumAndTheQuestionCancelledStoresOnC)
{
    // A removable drive A: with no medium in it, so the job has to ask for a floppy.
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    makeFolder(QStringLiteral("C:\\Letters"));
    Report report;
    report.answer(MsgResult::Cancel);
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Letters"), QStringLiteral("A:\\")), report);
    EXPECT_EQ(report.questionsAsked(),
              QStringList{QStringLiteral("Insert a floppy disk.\r\nIf you cancel (ESC key),\r\ntarget file will be stored on C:\\")});
    EXPECT_FALSE(result.failed());
    // After the switch the destination is C:\, so the result no longer counts as removable.
    EXPECT_FALSE(result.destinationRemovable);
    EXPECT_EQ(result.finalArchive, QStringLiteral("C:\\1412Letters.Zip"));
    EXPECT_TRUE(QFileInfo::exists(native(QStringLiteral("C:\\1412Letters.Zip"))));
    // The switch is reported once as a DestinationChanged step naming the new destination.
    EXPECT_EQ(report.texts(JobStep::DestinationChanged), QStringList{QStringLiteral("C:\\")});
}

TEST_F(FolderZipJobTest, AMediumInsertedAfterTheQuestionReceivesTheArchive)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    makeFolder(QStringLiteral("C:\\Letters"));
    Report report;
    // The medium goes in while the question is open, so when the user answers Ok the job finds it
    // and writes to A:.
    report.queue.onAsked = [this](const QString&) { machine.insertMedium(u'A'); };
    report.answer(MsgResult::Ok);
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Letters"), QStringLiteral("A:\\")), report);
    EXPECT_FALSE(result.failed()) << report.errors.join(u'\n').toStdString();
    EXPECT_TRUE(result.destinationRemovable);
    EXPECT_EQ(test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(QStringLiteral("A:\\1412Letters.Zip"))}).exitCode, 0);
}

// A folder too large for the floppy: kvr_span gets the copy and the destination; its marker, its
// exit status or its death makes the verdict a failure.
struct SpanCase {
    bool installed;
    bool leavesMarker;
    const char* ending;  // the stand-in's last line
    // The verdict expected once kvr_span has run.
    bool fails;
};

class FolderZipJobSpan : public FolderZipJobTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(FolderZipJobSpan, AFloppyTooSmallGoesToKvrSpan)
{
    const SpanCase c = GetParam();
    // The floppy has room for 200000 bytes, and the folder holds twice that in noise, so the
    // archive cannot fit.
    machine.addDrive(u'A', QStringLiteral("removable"), 200000);
    machine.writeFile(QStringLiteral("C:\\Big\\noise.bin"), test::noise(400000, 12345));
    if (c.installed)
        installSpanStandIn(c.leavesMarker, c.ending);
    Report report;
    // Without kvr_span the job shows a message box, which this answer closes.
    if (!c.installed)
        report.answer(MsgResult::Ok);
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Big"), QStringLiteral("A:\\")), report);

    // The result names the archive the floppy would have held, although it was never written
    // there.
    EXPECT_EQ(result.finalArchive, QStringLiteral("A:\\1412Big.Zip"));
    EXPECT_FALSE(QFileInfo::exists(native(QStringLiteral("A:\\1412Big.Zip"))));
    // The copy under the dated name and the work archive are gone; so is the marker.
    EXPECT_TRUE(workFilesLeft().isEmpty());
    // The job deletes the marker after reading it, so the next run does not see a stale one.
    EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("/SpanFileError.txt")));
    if (!c.installed) {
        EXPECT_EQ(report.questionsAsked(), QStringList{QStringLiteral("Multi-diskette archiving process avalaible only with KELVARIS 4.x ")});
        // Without kvr_span the job fails; this case returns before its fails field is checked.
        EXPECT_TRUE(result.failed());
        return;
    }
    // One argument: the dated copy in the work folder and the floppy, joined by "<>".
    EXPECT_EQ(spanArguments(), QStringList{workDirectory() + QStringLiteral("1412Big.Zip<>A:\\")});
    // The program got the whole archive.
    EXPECT_EQ(test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), programFolder() + QStringLiteral("/span-copy")}).exitCode, 0);
    // What kvr_span's marker says follows the verdict.
    if (c.leavesMarker)
        EXPECT_EQ(report.errors, (QStringList{QStringLiteral("Dsk Span Error or Abortes"),
                                              QStringLiteral("Cannot write to archive A:\\1412Big.002: No space left on device")}));
    else if (c.fails)
        EXPECT_EQ(report.errors, QStringList{QStringLiteral("Dsk Span Error or Abortes")});
    else
        EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join(u'\n').toStdString();
    EXPECT_EQ(result.failed(), c.fails);
}

// The cases: clean exit; a marker with exit 1; exit 1 with no marker; killed by a signal; and no
// kvr_span installed.
INSTANTIATE_TEST_SUITE_P(Cases, FolderZipJobSpan,
                         ::testing::Values(SpanCase{true, false, "exit 0\n", false}, SpanCase{true, true, "exit 1\n", true},
                                           // Ended in failure, or killed, before it could leave the marker.
                                           SpanCase{true, false, "exit 1\n", true}, SpanCase{true, false, "kill -9 $$\n", true},
                                           SpanCase{false, false, "", false}));

TEST_F(FolderZipJobTest, ADestinationThatCannotBeWrittenIsAnErrorAndNothingIsLeft)
{
    makeFolder(QStringLiteral("C:\\Letters"));
    // A file where the destination's folder should be: neither the folder nor the copy can be made.
    machine.writeFile(QStringLiteral("C:\\Blocked"), QByteArray("a file"));
    Report report;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Letters"), QStringLiteral("C:\\Blocked\\Backup\\")), report);
    EXPECT_TRUE(result.failed());
    // The first log line records that creating the destination folder failed.
    EXPECT_EQ(report.log.first(), backup::createDirLine(QStringLiteral("C:\\Blocked\\Backup\\"), false));
    EXPECT_EQ(report.errors, QStringList{QStringLiteral("Error copy on medium. : -1")});
    EXPECT_TRUE(report.log.last().endsWith(backup::LogErrors));
    EXPECT_TRUE(workFilesLeft().isEmpty());
}

TEST_F(FolderZipJobTest, ADestinationFillingUpMidCopyLeavesNoHalfArchive)
{
    // Drive D: holds 600000 bytes; once the copy starts, 450000 of them are taken, which leaves at
    // most 150000 for an archive of about 300000 bytes of noise.
    machine.addDrive(u'D', QStringLiteral("fixed"), 600000);
    machine.writeFile(QStringLiteral("C:\\Big\\noise.bin"), test::noise(300000, 99));
    // Something else fills the drive once the copy is under way.
    struct FillingReport : Report {
        test::TestMachine* m = nullptr;
        void progress(const backup::JobProgress& p) override
        {
            // Triggered by the Copying step, so the room runs out after the job has checked it and
            // while the copy is running.
            if (p.step == JobStep::Copying)
                m->writeFile(QStringLiteral("D:\\other.bin"), QByteArray(450000, 'x'));
            Report::progress(p);
        }
    } report;
    report.m = &machine;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Big"), QStringLiteral("D:\\")), report);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(report.errors, QStringList{QStringLiteral("Error copy on medium. : -2")});
    // Only the other program's file stays on D:, so the partly written archive was removed.
    EXPECT_EQ(filesBelow(machine.driveFolder(u'D')), QStringList{QStringLiteral("other.bin")});
    EXPECT_TRUE(workFilesLeft().isEmpty());
}

TEST_F(FolderZipJobTest, TooLittleRoomOnAFixedDriveIsReportedNotCalledASuccess)
{
    // A fixed drive of 100000 bytes cannot take the archive of 300000 bytes of noise, so the job
    // must stop and report it.
    machine.addDrive(u'D', QStringLiteral("fixed"), 100000);
    machine.writeFile(QStringLiteral("C:\\Big\\noise.bin"), test::noise(300000, 7));
    Report report;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Big"), QStringLiteral("D:\\")), report);
    EXPECT_TRUE(result.failed());
    ASSERT_EQ(report.errors.size(), 1);
    EXPECT_TRUE(report.errors.first().startsWith(QStringLiteral("Not enough free space on D:\\ : "))) << report.errors.first().toStdString();
    // Nothing was written to D:, which means the room was checked before any copying.
    EXPECT_TRUE(filesBelow(machine.driveFolder(u'D')).isEmpty());
    EXPECT_FALSE(report.log.contains(QStringLiteral("-DATA saving finished : Ok")));
}

TEST_F(FolderZipJobTest, FilesVanishingOrUnstorableDuringTheZipAreNamed)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    const QString folder = makeFolder(QStringLiteral("C:\\Letters"));
    // A named pipe among the files: it cannot be read like a regular file, so the component
    // reports it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/a pipe")).constData(), 0644), 0);
    // The sub-folder goes while the first file is zipped.
    VanishingReport report;
    // The sub-folder with the accented file and the empty file goes once the first file is being
    // zipped.
    report.gone = folder + QStringLiteral("/with blank");
    // The component's error boxes: one for the pipe, and one for a file of the vanished folder
    // when the component was about to read it.
    report.queue.onAsked = [&report](const QString&) { report.answer(MsgResult::Ok); };
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Letters"), QStringLiteral("D:\\")), report);
    EXPECT_TRUE(report.questionsAsked().contains(
        QStringLiteral("Cannot open C:\\Letters\\a pipe for reading: not a regular file (a pipe, socket or device)")));
    // Every question is either about the pipe or about a file of the deleted folder; any other box
    // fails the test.
    for (const QString& q : report.questionsAsked())
        EXPECT_TRUE(q.startsWith(QStringLiteral("Cannot open C:\\Letters\\a pipe"))
                    || (q.startsWith(QStringLiteral("Skipped C:\\Letters\\with blank"))
                        && q.endsWith(QStringLiteral(": it was deleted or moved after the file search."))))
            << q.toStdString();
    EXPECT_TRUE(result.failed());
    EXPECT_GE(report.errors.size(), 1);
    EXPECT_TRUE(report.errors.join(u'\n').contains(QStringLiteral("a pipe"))) << report.errors.join(u'\n').toStdString();
    EXPECT_FALSE(report.log.contains(QStringLiteral("-DATA saving finished : Ok")));
    // What was stored is a sound archive; the work folder is clean.
    EXPECT_EQ(test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(QStringLiteral("D:\\1412Letters.Zip"))}).exitCode, 0);
    EXPECT_TRUE(workFilesLeft().isEmpty());
}

// Many files go between the file search and the write: each is named as skipped, and the archive
// of the others is made and copied, the report saying the archive is incomplete.
TEST_F(FolderZipJobTest, FilesGoneBeforeTheWriteAreSkippedByNameAndTheOthersCopied)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    const QString folder = makeFolder(QStringLiteral("C:\\Many"));
    QStringList gone;
    for (int i = 0; i < 12; ++i)
        gone << machine.writeFile(QStringLiteral("C:\\Many\\cache\\part%1.tmp").arg(i, 2, 10, QChar(u'0')), QByteArray("cached ").repeated(40));
    // They go once the add has found them and seen that they open.
    VanishingReport report;
    report.gone = folder + QStringLiteral("/cache");
    // ZipTotals comes after the search and the open checks, so the files are found, then gone by
    // the time they are written.
    report.when = JobStep::ZipTotals;
    report.queue.onAsked = [&report](const QString&) { report.answer(MsgResult::Ok); };  // the component's error boxes
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Many"), QStringLiteral("D:\\")), report);

    EXPECT_TRUE(result.failed());
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << QStringLiteral("10221 Skipped C:\\Many\\cache\\part%1.tmp: it was deleted or moved after the file search.")
                        .arg(i, 2, 10, QChar(u'0'));
    QStringList errors = report.errors;
    // The order of the skips is not fixed; sorting lets the test compare against the expected list
    // in number order.
    errors.sort();
    EXPECT_EQ(errors, expected);
    for (const QString& line : expected)
        EXPECT_TRUE(report.log.contains(line)) << line.toStdString();
    // The log totals the skipped files, 12 here.
    EXPECT_TRUE(report.log.contains(QStringLiteral("   Skipped, not in the archive : 12"))) << report.log.join(u'\n').toStdString();
    EXPECT_FALSE(report.log.join(u'\n').contains(QStringLiteral("Success")));
    EXPECT_FALSE(report.log.contains(QStringLiteral("-DATA saving finished : Ok")));
    const QString copy = native(QStringLiteral("D:\\1412Many.Zip"));
    // The copy is still made and logged as created, although the job as a whole fails.
    EXPECT_TRUE(report.log.contains(backup::creationLine(QStringLiteral("D:\\1412Many.Zip"), true))) << report.log.join(u'\n').toStdString();
    // The cache folder is gone from disk as well, so the extraction matches the folder without it.
    expectPeersHoldTheFolder(copy, folder, QStringLiteral("Many"));
}

TEST_F(FolderZipJobTest, AFolderGoneBeforeTheZipMakesNoArchive)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    Report report;
    // The component's error boxes.
    report.answer(MsgResult::Ok);
    report.answer(MsgResult::Ok);
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    // C:\Gone was never made, so the search finds nothing at all.
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Gone"), QStringLiteral("D:\\")), report);
    EXPECT_EQ(report.questionsAsked(), QStringList({QStringLiteral("File not found C:\\Gone\\*.*"),
                                                    QStringLiteral("No archive created: C:\\Kelvaris\\Sas_Zip\\Gone.zip")}));
    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(report.errors.contains(QStringLiteral("Archive NOT created."))) << report.errors.join(u'\n').toStdString();
    EXPECT_TRUE(report.errors.contains(QStringLiteral("Error copy on medium. : -3")));
    // The log names the missing work archive, as "Archive" joined straight onto "Gone.zip".
    EXPECT_TRUE(report.log.contains(QStringLiteral("Invalid or noexistent ArchiveGone.zip ") + backup::LogErrors));
    EXPECT_TRUE(filesBelow(machine.driveFolder(u'D')).isEmpty());
}

TEST_F(FolderZipJobTest, NoDestinationChosenZipsNothing)
{
    makeFolder(QStringLiteral("C:\\Letters"));
    Report report;
    FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
    // An empty destination must stop the job before any zipping begins.
    const backup::JobResult result = run(job, request(QStringLiteral("C:\\Letters"), QString()), report);
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(report.errors, QStringList{QStringLiteral("No target unit / path chosen.")});
    // No Zipping step shows that the component was never started.
    EXPECT_EQ(report.count(JobStep::Zipping), 0);
}

TEST_F(FolderZipJobTest, AWorkArchiveHeldByAnotherRunIsWaitedForOrCancelled)
{
    machine.addDrive(u'D', QStringLiteral("fixed"));
    makeFolder(QStringLiteral("C:\\Letters"));
    const QString finalArchive = QStringLiteral("D:\\Backup\\1412Letters.Zip");
    const struct {
        const char* name;
        // The first case ends the other run while the job waits; the second cancels the job
        // instead.
        bool cancel;  // the user cancels while the job waits; else the other run ends
    } cases[] = {{"OtherRunEnds", false}, {"UserCancels", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This lock stands in for another run holding the same work archive; its file name is the
        // work archive's name in lower case.
        plain::FileLock other;
        ASSERT_TRUE(other.tryLock(QFile::encodeName(workFolder() + QStringLiteral("/.letters.zip.lock")).toStdString()));
        HeldWorkArchiveReport report;
        FolderZipJob job(report, programDosFolder(), workDirectory(), nullptr);
        // Runs when the job logs that it waits: it either cancels the job or frees the lock so the
        // job can go on.
        report.onWait = [&] {
            if (c.cancel)
                job.cancel();
            else
                other.unlock();
        };
        const backup::JobResult result = run(job, request(QStringLiteral("C:\\Letters"), QStringLiteral("D:\\Backup\\")), report);

        EXPECT_TRUE(report.log.contains(QStringLiteral("The work archive ") + workDirectory()
                                        + QStringLiteral("Letters.zip is in use by another run : waiting for its end.")))
            << report.log.join(u'\n').toStdString();
        // Only cancelling makes the job fail; once the lock is freed the job zips and copies as
        // usual.
        EXPECT_EQ(result.failed(), c.cancel);
        EXPECT_EQ(report.errors,
                  c.cancel ? QStringList{QStringLiteral("Archive NOT made: cancelled by user while another run used its work archive.")}
                           : QStringList{});
        EXPECT_EQ(report.count(JobStep::Zipping), c.cancel ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(native(finalArchive)), !c.cancel);
        // The lock file stays, but workFilesLeft leaves out empty lock files, so it does not count
        // as left over.
        EXPECT_TRUE(workFilesLeft().isEmpty()) << workFilesLeft().join(u' ').toStdString();
        // Removes the archive made by the first case, so the second case can show that cancelling
        // makes none.
        QFile::remove(native(finalArchive));
    }
}
