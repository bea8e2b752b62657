// The zip step both jobs share, run without a window: its reports while the component adds, the
// error lines of the component's messages, the log lines of the archive and the statistics.
#include "package/backup/ZipStep.h"

#include "package/backup/OpenFiles.h"
#include "tests/support/RecordingReport.h"
#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "zip/ZipMessages.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

using namespace kvr::backup;
using kvr::test::RecordingReport;

// reductionPercent gives the share of the uncompressed size that was saved, rounded half to even.
// For example, 1000 to 125 saves 87.5% and gives 88, 1000 to 135 saves 86.5% and gives 86, and 200
// to 1 saves 99.5% and gives 100. A zero on either side gives 0, and an archive larger than its
// input gives a negative figure, as 1000 to 1100 gives -10.
TEST(ZipStep, ReductionRoundsHalvesToEven)
{
    const struct {
        qint64 uncompressed, compressed;
        int expected;
    } cases[] = {{1000, 250, 75}, {1000, 1000, 0}, {0, 10, 0}, {10, 0, 0}, {200, 1, 100}, {1000, 125, 88}, {1000, 135, 86},
                 {1000, 1100, -10}};
    for (const auto& c : cases)
        EXPECT_EQ(reductionPercent(c.uncompressed, c.compressed), c.expected) << c.uncompressed << " " << c.compressed;
}

// Both error forms go through the same messages. They differ only in how a code without its own
// wording is laid out: message before code, or code before message.
TEST(ZipStep, MessagesBecomeErrorLinesInTheFormOfEachProgram)
{
    const struct {
        ZipStep::ErrorText form;
        const char* other;
    } cases[] = {{ZipStep::ErrorText::MessageThenCode, "Disk full 12"}, {ZipStep::ErrorText::CodeThenMessage, "12 Disk full"}};
    for (const auto& c : cases) {
        RecordingReport<> report;
        JobOutput out(report);
        ZipStep step(out, c.form);
        step.startJob(QStringLiteral("C:\\Data\\*.*"));
        // Code 0 is an information message and adds no error.
        step.ZipMaster1Message(0, QStringLiteral("information"));
        EXPECT_TRUE(report.errors.isEmpty());
        // A file-not-found message becomes the path it names followed by "nonexistent". The
        // no-archive code gives a fixed line whatever text comes with it.
        step.ZipMaster1Message(kvr::zip::code::FileNotFound, QStringLiteral("File not found C:\\Data\\gone.txt"));
        step.ZipMaster1Message(kvr::zip::code::NoArchiveCreated, QStringLiteral("whatever"));
        step.ZipMaster1Message(12, QStringLiteral("Disk full"));
        EXPECT_EQ(report.errors, (QStringList{QStringLiteral("C:\\Data\\gone.txt nonexistent"), QStringLiteral("Archive NOT created."),
                                              QString::fromLatin1(c.other)}));
        // Every error reaches the log too, so a file that could not be stored is named there.
        EXPECT_EQ(report.log, report.errors);
        // Each error also raises a ZipError step whose text is the file spec given to startJob, so
        // three errors give three such steps.
        EXPECT_EQ(report.texts(JobStep::ZipError), QStringList(3, QStringLiteral("C:\\Data\\*.*")));
        EXPECT_EQ(out.errors(), 3);
        // lastZipCode keeps the code of the most recent message. noArchive stays set after the
        // no-archive code, though a later message followed it.
        EXPECT_EQ(step.lastZipCode, 12);
        EXPECT_TRUE(step.noArchive);
    }
}

// The held file is opened by a real child process, so the snapshot is checked against the system's
// open files rather than against a record kept by the test.
TEST(ZipStep, FilesHeldOpenByAnotherProcessAreSeen)
{
    kvr::test::TestMachine machine;
    const QString held = machine.writeFile(QStringLiteral("C:\\Data\\held.db"), QByteArray("db"));
    const QString free = machine.writeFile(QStringLiteral("C:\\Data\\free.txt"), QByteArray("x"));
    QProcess holder;
    // It shows the file once it holds it open.
    holder.start(QStringLiteral("tail"), {QStringLiteral("-f"), held});
    // tail prints the file's content only after opening it, so output on its stdout is the sign
    // that the file is held.
    ASSERT_TRUE(holder.waitForReadyRead(kvr::test::patient(10000)));
    // take() records which files are open at the moment it runs, and heldOpen answers from that
    // record. This is why it is taken again after the holder ends.
    OpenFilesSnapshot snapshot;
    snapshot.take();
    EXPECT_TRUE(snapshot.heldOpen(held));
    EXPECT_FALSE(snapshot.heldOpen(free));

    // The zip step reports the held file as in use, the other not.
    RecordingReport<> report;
    JobOutput out(report);
    ZipStep step(out, ZipStep::ErrorText::MessageThenCode);
    step.ZipMaster1.SetFileName(QStringLiteral("C:\\Work\\held.zip"));
    step.ZipMaster1.AddOptions = kvr::zip::AddDirNames;
    step.ZipMaster1.FSpecArgs = {QStringLiteral("C:\\Data\\*.*")};
    // The empty file makes the C:\Work folder exist for the archive to be written into.
    machine.writeFile(QStringLiteral("C:\\Work\\keep"), {});
    // The step is driven in this order: startJob, startAdding, add, endAdding.
    step.startJob(QStringLiteral("C:\\Data\\*.*"));
    step.startAdding();
    step.add();
    step.endAdding();
    EXPECT_EQ(report.filesInUse, QStringList{QStringLiteral("C:\\Data\\held.db")});
    EXPECT_EQ(out.filesInUse(), 1);
    // The log names it, and the program holding it: the window's list is gone when the run ends.
    EXPECT_TRUE(report.log.contains(QStringLiteral(" File used by an other software : C:\\Data\\held.db (held open by tail)")))
        << report.log.join(u'\n').toStdString();
    EXPECT_FALSE(report.log.join(u'\n').contains(QStringLiteral("free.txt")));

    // Killing the holder and waiting for it to finish ensures the file is closed before the new
    // snapshot is taken.
    holder.kill();
    holder.waitForFinished();
    snapshot.take();
    EXPECT_FALSE(snapshot.heldOpen(held));
}

TEST(ZipStep, AddReportsEachFileCountsThemAndLogsTheArchive)
{
    kvr::test::TestMachine machine;
    // Three files of 5000 bytes each of repeated text, so the archive has something to compress
    // and one add call stores all three.
    for (int i = 0; i < 3; ++i)
        machine.writeFile(QStringLiteral("C:\\Data\\f%1.txt").arg(i), QByteArray("some text\n").repeated(500));
    // The empty file makes the C:\Sas_Zip folder exist for the working archive.
    machine.writeFile(QStringLiteral("C:\\Sas_Zip\\keep"), {});
    RecordingReport<> report;
    JobOutput out(report);
    ZipStep step(out, ZipStep::ErrorText::MessageThenCode);
    const QString work = QStringLiteral("C:\\Sas_Zip\\Docs.zip");
    step.ZipMaster1.SetFileName(work);
    step.ZipMaster1.AddOptions = kvr::zip::AddDirNames;
    step.ZipMaster1.FSpecArgs = {QStringLiteral("C:\\Data\\*.txt")};
    step.startJob(QStringLiteral("C:\\Data\\*.txt"));
    step.startAdding();
    EXPECT_EQ(step.add(), 0);
    step.endAdding();

    EXPECT_EQ(report.texts(JobStep::ZipFile),
              (QStringList{QStringLiteral("C:\\Data\\f0.txt"), QStringLiteral("C:\\Data\\f1.txt"), QStringLiteral("C:\\Data\\f2.txt")}));
    // Searches from the end for the latest ZipFile report, which carries the final counts.
    const auto last = std::find_if(report.steps.rbegin(), report.steps.rend(),
                                   [](const JobProgress& p) { return p.step == JobStep::ZipFile; });
    EXPECT_EQ(last->filesDone, 3);
    EXPECT_EQ(last->filesToDo, 3);
    EXPECT_EQ(report.count(JobStep::ZipBatchEnd), 1);
    // percent is back to 0 once endAdding has run, while filesZipped keeps the count for the
    // batch.
    EXPECT_EQ(step.percent, 0);
    EXPECT_EQ(step.filesZipped, 3);

    // The statistics text has the form "[ files / reduction% / mm:ss Sec.]". It is checked by
    // pattern because size and time vary from run to run.
    const ZipStatistics stats = step.statistics(work);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[ 3 / [0-9]+% / [0-9]{2}:[0-9]{2} Sec\\.\\]$")).match(stats.text).hasMatch())
        << stats.text.toStdString();
    EXPECT_TRUE(stats.hint.contains(QStringLiteral(" / 3 Processed files / Reduction : "))) << stats.hint.toStdString();

    EXPECT_TRUE(step.addsSucceeded());
    // logCreation writes a header line naming the folder, then one line for the archive with its
    // statistics, the previous text and OK when the adds succeeded.
    step.logCreation(QStringLiteral("C:\\Sas_Zip\\"), work, QStringLiteral("[ previous ]"), step.addsSucceeded());
    ASSERT_EQ(report.log.size(), 2);
    EXPECT_EQ(report.log.at(0), QStringLiteral("-Archive(s) Creation(s) in Sas_zip dir : C:\\Sas_Zip\\"));
    EXPECT_TRUE(report.log.at(1).startsWith(work + QStringLiteral(" [")));
    EXPECT_TRUE(report.log.at(1).endsWith(QStringLiteral("] [ previous ] ---> OK ")));

    // With success false, the archive line carries no statistics, only the name and the errors
    // mark.
    step.logCreation(QStringLiteral("C:\\Sas_Zip\\"), QStringLiteral("C:\\Sas_Zip\\None.zip"), QString(), false);
    EXPECT_EQ(report.log.last(), QStringLiteral("C:\\Sas_Zip\\None.zip ---> ERRORS !"));
    // An archive this job did not write is no success, though a file of its name is there.
    step.logCreation(QStringLiteral("C:\\Sas_Zip\\"), work, QString(), false);
    EXPECT_EQ(report.log.last(), work + QStringLiteral(" ---> ERRORS !"));
}
