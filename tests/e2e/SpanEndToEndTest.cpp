// kvr_span end to end: the spreading program run as the folder window runs it, its cut window
// driven by scripted answers, its verdict read where the folder window reads it (the exit status
// and the failure marker beside the programs).
#include "tests/e2e/ProgramMachine.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallDisk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kvr::test {
namespace {

QString marker(const ProgramMachine& m) { return m.programFolder() + QStringLiteral("/SpanFileError.txt"); }

// The cut window's own size takes five digits (99999 KB, as its item shows): 2,100,000 KB pasted
// in is refused instead of turning into tiny volumes, and the largest size it takes finds the
// archive too small to cut.
TEST(SpanEndToEnd, AVolumeSizeBeyondTheFieldIsRefusedAndTheLargestFindsTheCutUnuseful)
{
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Vols\\1412Data.Zip"), noise(200 * 1024, 3));
    const RunResult r = m.runProgram(QStringLiteral("kvr_span"), {QStringLiteral("C:\\Vols\\1412Data.Zip<>C:\\Set\\")},
                                     QStringLiteral("check:rgDiskSizeItem1=1,set:edtFreeSize=2100000,click:Cut,"
                                                    "set:edtFreeSize=99999,click:Cut,ok,click:Cancel"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_TRUE(QDir(m.driveFolder(u'C') + QStringLiteral("/Set")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(readAll(marker(m)).contains("Split rejection or cancel by user.")) << r.stderrText.toStdString();
}

// A floppy smaller than the drive table says: the first volume cannot be written whole. The
// partial volume goes, and the marker (all the folder window learns) says what failed and why.
TEST(SpanEndToEnd, AVolumeThatCannotBeWrittenIsNamedWithItsCauseInTheMarker)
{
    ProgramMachine m;
    SmallDisk floppy(m.floppyFolder(), 256 * 1024);
    if (!floppy.mounted())
        GTEST_SKIP() << floppy.error().toStdString();
    m.writeFile(QStringLiteral("C:\\Vols\\1412Data.Zip"), noise(1500 * 1024, 4));
    // 1,000 KB volumes without the restore program; the component's own error box is answered.
    const RunResult r = m.runProgram(QStringLiteral("kvr_span"), {QStringLiteral("C:\\Vols\\1412Data.Zip<>A:\\")},
                                     QStringLiteral("check:CBSetup=0,check:rgDiskSizeItem1=1,set:edtFreeSize=1000,click:Cut,ok"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_TRUE(QDir(m.floppyFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    const QByteArray why = readAll(marker(m));
    EXPECT_TRUE(why.contains("Cannot write to archive A:\\1412Data.001: No space left on device")) << why.constData();
    EXPECT_FALSE(why.contains("cancel by user")) << why.constData();
}

// A cut and a restore killed while they wrote left the hidden temporary files of a volume and of
// the restored archive (900 KB each). The next cut and the next restore of those files remove them
// before they write, and what they write is whole.
TEST(SpanEndToEnd, TheNextCutAndRestoreRemoveWhatKilledOnesLeft)
{
    ProgramMachine m;
    const QString c = m.driveFolder(u'C');
    m.writeFile(QStringLiteral("C:\\Data\\Big\\noise.bin"), noise(150000, 7));
    QDir().mkpath(c + QStringLiteral("/Vols"));
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                          QStringLiteral("cd '%1/Data' && zip -qr ../Vols/1412Data.zip Big").arg(c)}),
              0);
    const QString killedVolume = m.writeFile(QStringLiteral("C:\\Set\\.1412Data.001.kvr-0a1b2c3d.part"), QByteArray(900 * 1024, 'k'));
    const QString killedRestore = m.writeFile(QStringLiteral("C:\\Restored\\.1412Data.zip.kvr-00c0ffee.part"), QByteArray(900 * 1024, 'k'));

    const RunResult cut = m.runProgram(QStringLiteral("kvr_span"), {QStringLiteral("C:\\Vols\\1412Data.zip<>C:\\Set\\")},
                                       QStringLiteral("check:rgDiskSizeItem1=1,set:edtFreeSize=100,click:Cut"));
    ASSERT_TRUE(cut.ended);
    ASSERT_EQ(cut.exitCode, 0) << cut.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killedVolume));
    EXPECT_EQ(QDir(c + QStringLiteral("/Set")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("1412Data.001"), QStringLiteral("1412Data.002"), QStringLiteral("SETUP.EXE")}));

    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVR_DRIVES"), m.drivesFile());
    env.insert(QStringLiteral("KVR_TESTING"), QStringLiteral("1"));
    env.insert(QStringLiteral("KVR_ANSWERS"), QStringLiteral("yes,ok,ok"));  // restore? disk 2, the end
    setup.setProcessEnvironment(env);
    setup.setWorkingDirectory(c + QStringLiteral("/Set"));
    setup.start(c + QStringLiteral("/Set/SETUP.EXE"), {QStringLiteral("C:\\Restored")});
    ASSERT_TRUE(setup.waitForFinished(60000));
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(killedRestore));
    EXPECT_EQ(QDir(c + QStringLiteral("/Restored")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1412Data.zip")});
    const QString restored = c + QStringLiteral("/Restored/1412Data.zip");
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), restored}), 0);
    const QString out = m.root() + QStringLiteral("/unzipped");
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-d"), out, restored}), 0);
    EXPECT_EQ(ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), c + QStringLiteral("/Data/Big"), out + QStringLiteral("/Big")}), 0);
}

} // namespace
} // namespace kvr::test
