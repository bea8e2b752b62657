/*
 * Tests how queries become backup jobs. LoadSetNbSection and allArchivesJobs turn ini sections
 * into JobQuery values, and helpers build include specs, exclusion lists, self-extract command
 * lines and query file paths. The JobRun fixture drives a whole QueryJob without a window. The job
 * speaks only through a Recorder report that keeps log lines, progress steps, errors and results
 * and answers questions from a queue. So each test queues its answers before starting the job and
 * reads the record afterwards.
 */
#include "main/QueryJob.h"

#include "package/FonctionsUtiles.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingReport.h"
#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "zip/ZipMaster.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace kvr::mainprog;
using kvr::QueryOptions;
using kvr::QueryReader;
using kvr::platform::TIniFile;
using kvr::test::writeAll;

// The data folder gains a trailing backslash and the spec is that folder plus the filter. dest
// "a:\\" comes back upper-cased as "A:\\", and arch falls back to "NoName" from the defaults
// passed in. Sections are matched by exact name, so "03" is not "3".
TEST(QueryJob, LoadSetNbSectionReadsTheSectionWithTheMainDefaults)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[3]\r\ndata=C:\\Data\r\nfilter=*.txt\r\nexclu=|*.tmp\r\ndest=a:\\\r\n"
                   "[4]\r\ndata=C:\\Data\\\r\n[03]\r\ndata=C:\\Other\r\n");
    TIniFile ini(path);
    const JobQuery j = LoadSetNbSection(ini, QStringLiteral("3"), kvr::defaultQueryOptions(QueryReader::MainProgram));
    EXPECT_EQ(j.dataFolder, QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(j.spec, QStringLiteral("C:\\Data\\*.txt"));
    EXPECT_EQ(j.options.dest, QStringLiteral("A:\\"));
    EXPECT_EQ(j.options.arch, QStringLiteral("NoName"));
    EXPECT_EQ(j.options.exclu, QStringLiteral("|*.tmp"));
    // A trailing backslash is not doubled; the filter defaults to *.*.
    EXPECT_EQ(LoadSetNbSection(ini, QStringLiteral("4"), {}).spec, QStringLiteral("C:\\Data\\*.*"));
    // The section is the one the argument names.
    EXPECT_EQ(LoadSetNbSection(ini, QStringLiteral("03"), {}).dataFolder, QStringLiteral("C:\\Other\\"));
}

// Section 5 has a filter but no data, so its spec is just "*". With so short a spec the other keys
// are not read, and arch stays "Previous" instead of "Ignored".
TEST(QueryJob, AShortSpecKeepsThePreviousJobValues)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[5]\r\nfilter=*\r\narch=Ignored\r\n[6]\r\narch=Read\r\n");
    TIniFile ini(path);
    QueryOptions previous = kvr::defaultQueryOptions(QueryReader::MainProgram);
    previous.arch = QStringLiteral("Previous");
    const JobQuery shortSpec = LoadSetNbSection(ini, QStringLiteral("5"), previous);
    EXPECT_EQ(shortSpec.spec, QStringLiteral("*"));
    EXPECT_EQ(shortSpec.options.arch, QStringLiteral("Previous"));
    // No data: the spec is the filter alone, "*.*", long enough for the keys to be read.
    const JobQuery noData = LoadSetNbSection(ini, QStringLiteral("6"), previous);
    EXPECT_EQ(noData.spec, QStringLiteral("*.*"));
    EXPECT_EQ(noData.options.arch, QStringLiteral("Read"));
}

// With stored paths the spec stays whole and there is no base folder. Without them it splits into
// the folder, keeping its trailing backslash, and the file pattern.
TEST(QueryJob, IncludeSpecWithAndWithoutStoredPaths)
{
    EXPECT_EQ(includeSpec(QStringLiteral("C:\\Data\\*.txt"), true).fileSpec, QStringLiteral("C:\\Data\\*.txt"));
    EXPECT_TRUE(includeSpec(QStringLiteral("C:\\Data\\*.txt"), true).baseFolder.isEmpty());
    const IncludeSpec relative = includeSpec(QStringLiteral("C:\\Data\\*.txt"), false);
    EXPECT_EQ(relative.baseFolder, QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(relative.fileSpec, QStringLiteral("*.txt"));
}

// Exclusions are a list in which each item follows a '|'. Each item is prefixed with the data
// folder only when paths are stored. A text without a leading bar gives no exclusion, and empty
// items are dropped.
TEST(QueryJob, ExcludeList)
{
    const QString data = QStringLiteral("C:\\Data\\");
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp|*.bak"), data, true),
              QStringList({QStringLiteral("C:\\Data\\*.tmp"), QStringLiteral("C:\\Data\\*.bak")}));
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp|*.bak"), data, false),
              QStringList({QStringLiteral("*.tmp"), QStringLiteral("*.bak")}));
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp"), data, true), QStringList{QStringLiteral("C:\\Data\\*.tmp")});
    EXPECT_TRUE(excludeList(QStringLiteral("*.tmp"), data, true).isEmpty());
    // An empty item would name the data folder itself: it is no exclusion.
    EXPECT_EQ(excludeList(QStringLiteral("|*.bak|"), data, true), QStringList{QStringLiteral("C:\\Data\\*.bak")});
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp||*.bak"), data, true),
              QStringList({QStringLiteral("C:\\Data\\*.tmp"), QStringLiteral("C:\\Data\\*.bak")}));
    EXPECT_TRUE(excludeList(QStringLiteral("|"), data, true).isEmpty());
}

// Sections "1" to "150" are tried; one becomes a job only when its data folder is set and exists.
// The lower-case "c:\\last\\" still finds C:\\Last, and the spec keeps the ini's spelling.
TEST(QueryJob, AllQueriesRunTheSectionsWhoseFolderExists)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\One\\a.txt"), "a");
    m.writeFile(QStringLiteral("C:\\Last\\b.txt"), "b");
    m.writeFile(QStringLiteral("C:\\Beyond\\c.txt"), "c");
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[1]\r\ndata=C:\\One\r\narch=First\r\n[3]\r\ndata=C:\\Missing\r\n[7]\r\nexclu=|*.x\r\n"
                   "[150]\r\ndata=c:\\last\\\r\n[151]\r\ndata=C:\\Beyond\r\n");
    TIniFile ini(path);
    const QList<JobQuery> jobs = allArchivesJobs(ini, kvr::defaultQueryOptions(QueryReader::MainProgram));
    ASSERT_EQ(jobs.size(), 2);  // 3 has no folder, 7 no data, 151 is beyond the all-queries range
    EXPECT_EQ(jobs.at(0).sectionName, QStringLiteral("1"));
    EXPECT_EQ(jobs.at(0).options.arch, QStringLiteral("First"));
    EXPECT_EQ(jobs.at(1).sectionName, QStringLiteral("150"));
    EXPECT_EQ(jobs.at(1).spec, QStringLiteral("c:\\last\\*.*"));
}

// "><" marks the extraction folder. When the command starts with the data folder, case ignored,
// that prefix is replaced. With stored paths the folder's name without its drive stays
// ("><Data\\Setup\\run.exe"); without them it is dropped ("><Setup\\run.exe"). Commands outside
// the data folder, or an empty data folder, leave the text as it is.
TEST(QueryJob, BuildSfxCommandLineMakesTheDataFolderTheExtractionPlaceholder)
{
    const struct {
        const char* command;
        const char* data;
        bool storedPaths;
        const char* expected;
    } cases[] = {
        {"C:\\Data\\Setup\\run.exe", "C:\\Data\\", true, "><Data\\Setup\\run.exe"},
        {"C:\\Data\\Setup\\run.exe", "C:\\Data\\", false, "><Setup\\run.exe"},
        {"c:\\data\\run.exe", "C:\\DATA\\", false, "><run.exe"},
        {"C:\\Other\\run.exe", "C:\\Data\\", true, "C:\\Other\\run.exe"},
        {"notepad.exe", "", true, "notepad.exe"},
        {"C:\\Data\\x.exe", "", false, "C:\\Data\\x.exe"},
        // The data folder found whatever its case; the command's own text kept, arguments too.
        {"C:\\src\\setup.sh \"a b\" lowerArg", "c:\\SRC\\", true, "><src\\setup.sh \"a b\" lowerArg"},
        {"C:\\src\\setup.sh \"a b\" lowerArg", "c:\\SRC\\", false, "><setup.sh \"a b\" lowerArg"},
        {"/usr/bin/xdg-open", "C:\\src\\", true, "/usr/bin/xdg-open"},
    };
    // The failure message names the command and data folder of the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(QueryJob::BuildSfxCommandLine(QString::fromLatin1(c.command), QString::fromLatin1(c.data), c.storedPaths),
                  QString::fromLatin1(c.expected))
            << c.command << " / " << c.data;
}

// ".KVR" is added only when the name has no extension; an existing ".kvr" keeps its own case.
TEST(QueryJob, QueryFileArgument)
{
    EXPECT_EQ(queryFilePath(QStringLiteral("C:\\Kvr\\Mail")), QStringLiteral("C:\\Kvr\\Mail.KVR"));
    EXPECT_EQ(queryFilePath(QStringLiteral("C:\\Kvr\\Mail.kvr")), QStringLiteral("C:\\Kvr\\Mail.kvr"));
}

TEST(QueryJob, CommandAfterExtraction)
{
    // Two characters show the option in the windows, but the main program runs nothing.
    EXPECT_TRUE(kvr::scmdShowsRunOption(QStringLiteral("ab")));
    EXPECT_FALSE(kvr::scmdRunsCommand(QStringLiteral("ab")));
    // Text with a dot is a command the main program does run.
    EXPECT_TRUE(kvr::scmdRunsCommand(QStringLiteral("a.b")));
    EXPECT_FALSE(kvr::scmdShowsRunOption(QStringLiteral("a")));
    EXPECT_FALSE(kvr::scmdShowsRunOption(QString()));
}

// ---- the job run without any window ----

namespace {

using kvr::backup::JobStep;
using kvr::platform::MsgResult;

// The report of a run without a window: what the job tells, its questions answered from a queue.
class Recorder : public kvr::test::RecordingReport<QueryJobReport> {
public:
    // The kind of each job the report was told was ready, in order.
    QList<JobKind> queries;
    void queryReady(JobKind kind, const QueryOptions&) override { queries << kind; }
};

// Each test gets its own machine, report, ini and job. report is declared before job, which is
// built from it, so it exists first.
class JobRun : public ::testing::Test {
protected:
    kvr::test::TestMachine machine;
    Recorder report;
    std::unique_ptr<TIniFile> ini;
    // The job starts with no ini; productIni gives it the ini and its folders.
    QueryJob job{report, {}, nullptr};
    // Taken at construction, before any test step, so TearDown can compare against the folder the
    // process started in.
    QString startFolder = QDir::currentPath();

    void SetUp() override
    {
        // Three repetitive text files of 1800, 1500 and 1800 bytes, one of them in a sub-folder.
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), QByteArray("alpha\n").repeated(300));
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), QByteArray("beta\n").repeated(300));
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\Sub\\c.txt"), QByteArray("gamma\n").repeated(300));
        // The zip work folder exists before any job runs.
        kvr::platform::forceDirectories(QStringLiteral("C:\\Kelvaris\\Sas_Zip"));
    }

    void TearDown() override
    {
        // The job never moves the process's current folder.
        EXPECT_EQ(QDir::currentPath(), startFolder);
    }

    // Writes the ini through the host folder of drive C, then opens it by its drive-C path. The
    // environment names the program folder and the zip work folder, both ending in a backslash.
    void productIni(const QString& text)
    {
        writeAll(machine.driveFolder(u'C') + QStringLiteral("/Kelvaris/kelvaris.ini"), text.toUtf8());
        ini = std::make_unique<TIniFile>(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
        job.setEnvironment({QStringLiteral("C:\\Kelvaris\\"), QStringLiteral("C:\\Kelvaris\\Sas_Zip\\")}, ini.get());
    }

    // Entry names are sorted so results do not depend on archive order. The sort is by character
    // code, so "Data\\Docs\\Sub\\c.txt" comes before "Data\\Docs\\a.txt" because 'S' precedes 'a'.
    static QStringList entries(const QString& archive)
    {
        kvr::zip::TZipMaster z;
        z.SetFileName(archive);
        QStringList names;
        for (const kvr::zip::ZipDirEntry& e : z.ZipContents())
            names << e.FileName;
        names.sort();
        return names;
    }

    // Builds the archive path the job is expected to produce: the folder, the Jour(true, true)
    // prefix, then the name.
    static QString dated(const QString& folder, const QString& name) { return folder + kvr::Jour(true, true) + name; }
};

} // namespace

TEST_F(JobRun, OneQueryZipsCopiesAndReportsThroughItsReport)
{
    productIni(QStringLiteral("[1]\r\ndata=C:\\Data\\Docs\r\narch=Docs\r\ndest=C:\\OUT\\\r\n"));
    job.OneRequete(QStringLiteral("1"));

    const QString final = dated(QStringLiteral("C:\\OUT\\"), QStringLiteral("Docs.zip"));
    EXPECT_EQ(job.run.finalArchive, final);
    EXPECT_EQ(entries(final), (QStringList{QStringLiteral("Data\\Docs\\Sub\\c.txt"), QStringLiteral("Data\\Docs\\a.txt"),
                                           QStringLiteral("Data\\Docs\\b.txt")}));
    QProcess unzip;
    // unzip -t reads the host form of the path; patient() lengthens the 30-second wait.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), kvr::platform::nativePath(final)});
    ASSERT_TRUE(unzip.waitForFinished(kvr::test::patient(30000)));
    EXPECT_EQ(unzip.exitCode(), 0);

    EXPECT_EQ(report.queries, QList<JobKind>{JobKind::OneQuery});
    EXPECT_TRUE(report.questionsAsked().isEmpty());
    EXPECT_TRUE(report.errors.isEmpty());
    // A single query gives exactly one result, and it is not a summary.
    ASSERT_EQ(report.results.size(), 1);
    EXPECT_FALSE(report.results.first().failed());
    EXPECT_FALSE(report.results.first().summary);
    EXPECT_EQ(report.results.first().finalArchive, final);
    EXPECT_TRUE(report.log.contains(QStringLiteral("  Inclusion filter : C:\\Data\\Docs\\*.*")));
    EXPECT_EQ(report.log.last(), QStringLiteral("-DATA saving finished : Ok"));

    // The steps come in the order of the road.
    QList<JobStep> order;
    // Progress-bar steps are dropped and consecutive repeats collapsed, so each phase shows once.
    // The three ZipFile steps become one entry in order, while count still sees all three.
    for (const kvr::backup::JobProgress& p : report.steps) {
        const bool bar = p.step == JobStep::ZipBar || p.step == JobStep::ZipTotals || p.step == JobStep::ZipBatchEnd;
        if (!bar && (order.isEmpty() || order.last() != p.step))
            order << p.step;
    }
    EXPECT_EQ(order, (QList<JobStep>{JobStep::JobStart, JobStep::Names, JobStep::Zipping, JobStep::ZipFile, JobStep::Zipped,
                                     JobStep::Statistics, JobStep::Copying, JobStep::Copied, JobStep::JobEnd}));
    EXPECT_EQ(report.count(JobStep::ZipFile), 3);
}

TEST_F(JobRun, WithoutStoredPathsNamesCountFromTheDataFolder)
{
    // Only *.txt, minus b.txt, without stored paths: names count from the data folder, and the
    // sub-folder's file is still taken.
    productIni(QStringLiteral("[1]\r\ndata=C:\\Data\\Docs\r\nfilter=*.txt\r\nexclu=|b.txt\r\narch=Flat\r\ndest=C:\\OUT\\\r\nstorepath=0\r\n"));
    job.OneRequete(QStringLiteral("1"));
    EXPECT_EQ(entries(job.run.finalArchive), (QStringList{QStringLiteral("Sub\\c.txt"), QStringLiteral("a.txt")}));
    EXPECT_FALSE(report.results.value(0).failed());
}

// The query file's [add] lines carry flags after "<>", and "(app)" stands for the PatchExeKvr
// folder C:\\Prog. Entry 2 takes no sub-folders, so Deep\\old.txt is left out.
TEST_F(JobRun, QueryFileEntriesTakeTheirFlagsAndTheApplicationFolder)
{
    machine.writeFile(QStringLiteral("C:\\Prog\\SAVE\\state.txt"), QByteArray("state\n"));
    machine.writeFile(QStringLiteral("C:\\Prog\\SAVE\\Deep\\old.txt"), QByteArray("old\n"));
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\docs.kvr"),
                      "[divers]\r\narch=Mixed\r\ndest=C:\\OUT\\\r\neject=0\r\n"
                      "[add]\r\n1=C:\\Data\\Docs\\*.txt<>00\r\n2=(app)\\SAVE\\*.*\r\n3=C:\\Data\\Docs\\Sub\\*.*<>11\r\n"
                      "[application]\r\nNameExeKvr=prog.exe\r\nPatchExeKvr=C:\\Prog\r\n");
    productIni(QStringLiteral("[general]\r\n"));
    // The argument has no extension; the job reads docs.kvr.
    job.FichierKvr(QStringLiteral("C:\\Kelvaris\\Kvr\\docs"));
    // Entry 1 flat, entry 2 takes its flags (no paths, no sub-folders), entry 3 its own.
    EXPECT_EQ(entries(job.run.finalArchive), (QStringList{QStringLiteral("Data\\Docs\\Sub\\c.txt"), QStringLiteral("a.txt"),
                                                          QStringLiteral("b.txt"), QStringLiteral("state.txt")}));
    EXPECT_EQ(report.queries, QList<JobKind>{JobKind::QueryFile});
    EXPECT_TRUE(report.log.contains(QStringLiteral("-DATA saving finished : Ok")));
    // The archive is written once for the three entries, not once more for each.
    EXPECT_EQ(report.count(JobStep::ZipBatchEnd), 1);
    EXPECT_EQ(report.count(JobStep::ZipFile), 4);
}

// A query file without include lines runs no add: it says only that the run made no archive.
TEST_F(JobRun, AQueryFileWithoutIncludeLinesRunsNoAdd)
{
    // The [add] section is present but empty.
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\empty.kvr"), "[divers]\r\narch=Empty\r\ndest=C:\\OUT\\\r\neject=0\r\n[add]\r\n");
    productIni(QStringLiteral("[general]\r\n"));
    job.FichierKvr(QStringLiteral("C:\\Kelvaris\\Kvr\\empty"));
    EXPECT_TRUE(report.log.contains(QStringLiteral("Archive NOT copied: this run made no archive."))) << report.log.join(u'\n').toStdString();
    EXPECT_FALSE(report.log.contains(QStringLiteral("Archive NOT created."))) << report.log.join(u'\n').toStdString();
    EXPECT_EQ(report.count(JobStep::ZipBatchEnd), 0);
}

TEST_F(JobRun, NoMediumAndCancelFallsBackToC)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    productIni(QStringLiteral("[1]\r\ndata=C:\\Data\\Docs\r\narch=Docs\r\ndest=A:\\\r\n"));
    report.answer(MsgResult::Cancel);
    job.OneRequete(QStringLiteral("1"));
    ASSERT_EQ(report.questionsAsked().size(), 1);
    EXPECT_TRUE(report.questionsAsked().first().startsWith(QStringLiteral("Put  a medium  in the unit : A:\\")));
    EXPECT_EQ(report.texts(JobStep::DestinationChanged), QStringList{QStringLiteral("C:\\")});
    EXPECT_TRUE(report.log.contains(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\")));
    EXPECT_TRUE(kvr::platform::fileExists(dated(QStringLiteral("C:\\"), QStringLiteral("Docs.zip"))));
    EXPECT_FALSE(report.results.value(0).failed());
}

TEST_F(JobRun, AnArchiveTooBigForTheFloppyAbandonedFails)
{
    // Fills 60000 bytes with varying values and asks for level 0, giving an archive far larger
    // than the 20000 given for drive A. The queued Abort answers the size question, so the run
    // fails and leaves no final archive.
    QByteArray noise(60000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) >> 3 ^ i * 31);
    machine.writeFile(QStringLiteral("C:\\Data\\Docs\\noise.bin"), noise);
    machine.addDrive(u'A', QStringLiteral("removable"), 20000);
    productIni(QStringLiteral("[1]\r\ndata=C:\\Data\\Docs\r\narch=Docs\r\ndest=A:\\\r\nlevel=0\r\n"));
    report.answer(MsgResult::Abort);
    job.OneRequete(QStringLiteral("1"));
    ASSERT_EQ(report.questionsAsked().size(), 1);
    EXPECT_TRUE(report.questionsAsked().first().startsWith(QStringLiteral("The size of your file [ ")));
    EXPECT_EQ(report.errors, QStringList{QStringLiteral("Split rejection or cancel by user.")});
    ASSERT_EQ(report.results.size(), 1);
    EXPECT_TRUE(report.results.first().failed());
    EXPECT_TRUE(report.log.contains(QStringLiteral("-DATA Saving uncomplet : Error(s) detected")));
    EXPECT_FALSE(kvr::platform::fileExists(job.run.finalArchive));
}

// Section 2's folder is missing, so only section 1 runs. The run reports one summary result rather
// than one result per query and logs no per-job "finished" line.
TEST_F(JobRun, AllQueriesReportOneSummary)
{
    productIni(QStringLiteral("[1]\r\ndata=C:\\Data\\Docs\r\narch=Docs\r\ndest=C:\\OUT\\\r\n"
                              "[2]\r\ndata=C:\\Missing\r\narch=Gone\r\ndest=C:\\OUT\\\r\n"));
    job.AllArchives();
    EXPECT_EQ(report.queries, QList<JobKind>{JobKind::AllQueries});
    ASSERT_EQ(report.results.size(), 1);
    EXPECT_TRUE(report.results.first().summary);
    EXPECT_FALSE(report.results.first().failed());
    EXPECT_TRUE(kvr::platform::fileExists(dated(QStringLiteral("C:\\OUT\\"), QStringLiteral("Docs.zip"))));
    EXPECT_FALSE(report.log.contains(QStringLiteral("-DATA saving finished : Ok")));
}
