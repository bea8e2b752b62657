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

TEST(RestoreCommandWord, RestoresThroughTheRestoreWindowAndEnds)
{
    kvr::test::ProgramMachine m;
    QByteArray data(400000, Qt::Uninitialized);
    QRandomGenerator gen(122);
    for (char& c : data)
        c = char(gen.generate() & 0xff);
    m.writeFile(QStringLiteral("C:\\Src\\week.zip"), data);
    kvr::archive::TBackupFile cut;
    cut.setCompressionLevel(kvr::archive::clNone);
    cut.setMaxSize(150000);
    cut.OnNeedDisk = [](kvr::archive::TBackupFile*, quint16, bool&) {};
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\Vols")));
    ASSERT_TRUE(cut.Backup({QStringLiteral("C:\\Src\\week.zip")}, QStringLiteral("C:\\Vols\\week.001")));
    ASSERT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\week.003")));

    const kvr::test::RunResult r =
        m.run({QStringLiteral("_REST_A")},
              QStringLiteral("set:ComboBoxPath001=C:\\Vols\\,set:RestoreDest=C:\\Out\\,check:CBRunAfterRestore=0,"
                             "click:BttnRestore"),
              30000);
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
