// `kelvaris _REST_A` as a process: the restore window opens, restores the volumes of a hard-disk
// folder as scripted through KVR_ANSWERS, closes by itself, and the program ends with it.
#include "tests/e2e/ProgramMachine.h"

#include "archive/BackupFile.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tests/support/FileBytes.h"
#include "tests/support/StoredZip.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace fs = kvr::platform;

namespace {

// Cuts the files of the spec into volumes in C:\Vols\ of at most maxSize bytes, 0 for one volume
// (stored blocks).
void cutIntoVolumes(const QString& spec, const QString& firstVolume, qint32 maxSize)
{
    kvr::archive::TBackupFile cut;
    cut.setCompressionLevel(kvr::archive::clNone);
    cut.setMaxSize(maxSize);
    cut.OnNeedDisk = [](kvr::archive::TBackupFile*, quint16, bool&) {};
    fs::forceDirectories(QStringLiteral("C:\\Vols"));
    EXPECT_TRUE(cut.Backup({spec}, firstVolume));
}

// C:\Src\week.zip (400,000 random bytes) cut into C:\Vols\week.001 to .003; its contents.
QByteArray cutIntoThreeVolumes(kvr::test::ProgramMachine& m)
{
    QByteArray data(400000, Qt::Uninitialized);
    QRandomGenerator gen(122);
    for (char& c : data)
        c = char(gen.generate() & 0xff);
    m.writeFile(QStringLiteral("C:\\Src\\week.zip"), data);
    cutIntoVolumes(QStringLiteral("C:\\Src\\week.zip"), QStringLiteral("C:\\Vols\\week.001"), 150000);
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

namespace {

// C:\Src\set.zip, two stored files made by zip, cut into C:\Vols\set.001 onward by 60,000 bytes.
void cutStoredZip()
{
    kvr::test::storedZip(fs::nativePath(QStringLiteral("C:\\Src")),
                         {{QStringLiteral("first.bin"), kvr::test::noise(50000, 1)},
                          {QStringLiteral("second.bin"), kvr::test::noise(50000, 2)}});
    cutIntoVolumes(QStringLiteral("C:\\Src\\set.zip"), QStringLiteral("C:\\Vols\\set.001"), 60000);
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\set.002")));
}

QByteArray readNative(const QString& dosPath)
{
    QFile f(fs::nativePath(dosPath));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A damaged volume restored over an earlier good archive: the good one stays as it was, the
// damaged one is kept beside it, the message says which is which, and the run fails.
TEST(RestoreCommandWord, ADamagedRestoreKeepsTheGoodArchiveOfItsName)
{
    kvr::test::ProgramMachine m;
    cutStoredZip();
    const QString src = fs::nativePath(QStringLiteral("C:\\Src\\set.zip"));
    // The good archive of an earlier restore.
    const QByteArray good = readNative(QStringLiteral("C:\\Src\\set.zip"));
    m.writeFile(QStringLiteral("C:\\Out\\set.zip"), good);
    // One changed byte inside the second file's stored data, in the second volume.
    QByteArray volume = readNative(QStringLiteral("C:\\Vols\\set.002"));
    volume[20000] = char(volume.at(20000) ^ 0x01);
    m.writeFile(QStringLiteral("C:\\Vols\\set.002"), volume);

    // The warning about the damage, then the window closes by itself.
    const kvr::test::RunResult r = m.run({QStringLiteral("_REST_A")}, kRestoreVolumes + QStringLiteral(",ok"), 30000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_EQ(readNative(QStringLiteral("C:\\Out\\set.zip")), good);
    EXPECT_EQ(kvr::test::unzipTest(fs::nativePath(QStringLiteral("C:\\Out\\set.zip"))), 0);
    const QString damaged = fs::nativePath(QStringLiteral("C:\\Out\\set (damaged).zip"));
    EXPECT_NE(kvr::test::unzipTest(damaged), 0);
    EXPECT_EQ(QFileInfo(damaged).size(), QFileInfo(src).size());
    EXPECT_TRUE(m.log().contains(QStringLiteral(
        " [ C:\\Out\\set.zip ] The restored zip archive is damaged: second.bin. It is kept as C:\\Out\\set (damaged).zip: "
        "its other entries are good and can be extracted. C:\\Out\\set.zip is the file that was there before, left as it was.")))
        << m.log().toStdString();
    EXPECT_TRUE(m.log().contains(QStringLiteral("-Splitted files restoration ---> ERRORS !"))) << m.log().toStdString();
}

// "Run the file after restitution" opens the restored file as one argument, whatever its name
// holds: a quote in it never makes a command line that starts a program beside it.
TEST(RestoreCommandWord, TheRestoredFileIsOpenedWholeWhateverItsNameHolds)
{
    kvr::test::ProgramMachine m;
    const QString name = QStringLiteral("go\" \"hello");
    m.writeFile(QStringLiteral("C:\\Src\\") + name, "restored");
    cutIntoVolumes(QStringLiteral("C:\\Src\\*.*"), QStringLiteral("C:\\Vols\\go.001"), 0);
    // A program the name, split as a command line, would start with the argument "hello".
    const QString go = m.writeFile(QStringLiteral("C:\\Out\\go"), "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    ASSERT_TRUE(QFile::setPermissions(go, QFile::permissions(go) | QFile::ExeOwner));

    const kvr::test::RunResult r = m.run(
        {QStringLiteral("_REST_A")},
        QStringLiteral("set:ComboBoxPath001=C:\\Vols\\,set:RestoreDest=C:\\Out\\,click:BttnRestore,ok"), 30000);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QString restored = fs::nativePath(QStringLiteral("C:\\Out\\") + name);
    EXPECT_EQ(readNative(QStringLiteral("C:\\Out\\") + name), QByteArray("restored"));
    EXPECT_TRUE(m.journal().split(u'\n').contains(QStringLiteral("open-document ") + restored)) << m.journal().toStdString();
    EXPECT_FALSE(QFileInfo::exists(fs::nativePath(QStringLiteral("C:\\Out\\started"))));
    EXPECT_TRUE(m.log().contains(QStringLiteral(" Run : C:\\Out\\") + name)) << m.log().toStdString();
}
