// `kelvaris _REST_A` as a process: the restore window opens, restores the volumes of a hard-disk
// folder as scripted through KVR_ANSWERS, closes by itself, and the program ends with it.
#include "tests/e2e/ProgramMachine.h"

#include "archive/BackupFile.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

namespace fs = kvr::platform;

namespace {

// C:\Src\week.zip (400,000 random bytes) cut into C:\Vols\week.001 to .003; its contents.
QByteArray cutIntoThreeVolumes(kvr::test::ProgramMachine& m)
{
    QByteArray data(400000, Qt::Uninitialized);
    QRandomGenerator gen(122);
    for (char& c : data)
        c = char(gen.generate() & 0xff);
    m.writeFile(QStringLiteral("C:\\Src\\week.zip"), data);
    kvr::archive::TBackupFile cut;
    cut.setCompressionLevel(kvr::archive::clNone);
    cut.setMaxSize(150000);
    cut.OnNeedDisk = [](kvr::archive::TBackupFile*, quint16, bool&) {};
    fs::forceDirectories(QStringLiteral("C:\\Vols"));
    EXPECT_TRUE(cut.Backup({QStringLiteral("C:\\Src\\week.zip")}, QStringLiteral("C:\\Vols\\week.001")));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\week.003")));
    return data;
}

// The restore window's answers: the volumes of C:\Vols\ into C:\Out\, nothing run after.
const QString kRestoreVolumes = QStringLiteral(
    "set:ComboBoxPath001=C:\\Vols\\,set:RestoreDest=C:\\Out\\,check:CBRunAfterRestore=0,click:BttnRestore");

} // namespace

TEST(RestoreCommandWord, RestoresThroughTheRestoreWindowAndEnds)
{
    kvr::test::ProgramMachine m;
    const QByteArray data = cutIntoThreeVolumes(m);

    const kvr::test::RunResult r = m.run({QStringLiteral("_REST_A")}, kRestoreVolumes, 30000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    QFile restored(fs::nativePath(QStringLiteral("C:\\Out\\week.zip")));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), data);
}

TEST(RestoreCommandWord, QuitEndsTheProgram)
{
    kvr::test::ProgramMachine m;
    const kvr::test::RunResult r = m.run({QStringLiteral("_REST_A")}, QStringLiteral("click:BttnQuit"), 30000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
}

// A volume cut short: the window says ERRORS, leaves no partial file, and the program ends with
// the failure status.
TEST(RestoreCommandWord, ADamagedVolumeFailsWithoutAPartialFile)
{
    kvr::test::ProgramMachine m;
    cutIntoThreeVolumes(m);
    QFile last(fs::nativePath(QStringLiteral("C:\\Vols\\week.003")));
    ASSERT_TRUE(last.resize(last.size() / 2));

    // The component's error box, then the window closes by itself.
    const kvr::test::RunResult r = m.run({QStringLiteral("_REST_A")}, kRestoreVolumes + QStringLiteral(",ok"), 30000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\Out\\week.zip")));
    EXPECT_TRUE(m.log().contains(QStringLiteral("-Splitted files restoration ---> ERRORS !"))) << m.log().toStdString();
}
