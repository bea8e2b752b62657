// `setup` as a process on a throw-away machine: volumes in its current folder, the destination
// from its argument, questions answered through KVR_ANSWERS.

#include "tests/archive/ArchiveTestSupport.h"
#include "archive/BackupFile.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

using namespace kvr::archive;
using namespace kvr::test::archive;
namespace fs = kvr::platform;

namespace {

struct SetupRun {
    int exitCode = -1;
    QString stdErr;
};

class SetupTest : public ::testing::Test {
protected:
    // Writes a two-volume archive data.001/data.002 of three files into C:\disk.
    void makeVolumes(const QString& baseName = QStringLiteral("data"))
    {
        const quint32 dates[] = {kDate, kOlder, kNewer};
        for (int i = 0; i < 3; ++i) {
            contents << (i == 1 ? prose(30000, 70) : noise(40000 + i, quint32(71 + i)));
            ASSERT_TRUE(writeDos(QStringLiteral("C:\\src\\sub%1\\file%1.bin").arg(i), contents.last(), dates[i]));
        }
        TBackupFile backup;
        backup.setMaxSize(60000);
        backup.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
        ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\disk")));
        ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\src\\*.* /s")}, QStringLiteral("C:\\disk\\%1.001").arg(baseName)));
        ASSERT_TRUE(fs::fileExists(QStringLiteral("C:\\disk\\%1.002").arg(baseName)));
        ASSERT_FALSE(fs::fileExists(QStringLiteral("C:\\disk\\%1.003").arg(baseName)));
    }

    SetupRun runSetup(const QStringList& arguments, const QString& answers, bool scripted = true)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (scripted)
            env.insert(QStringLiteral("KVR_ANSWERS"), answers);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(fs::nativePath(QStringLiteral("C:\\disk")));
        p.start(QStringLiteral(KVR_SETUP), arguments);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

    kvr::test::TestMachine machine;
    QList<QByteArray> contents;
};

} // namespace

TEST_F(SetupTest, RestoresBothVolumesToTheFolderOfItsArgument)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    makeVolumes();
    // The restore question, the next disk, the final message.
    const SetupRun run = runSetup({QStringLiteral("D:\\Target")}, QStringLiteral("yes,ok,ok"));
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    EXPECT_EQ(run.stdErr, QString());  // not even the platform's notices
    const quint32 dates[] = {kDate, kOlder, kNewer};
    for (int i = 0; i < 3; ++i) {
        const QString target = QStringLiteral("D:\\Target\\file%1.bin").arg(i);
        EXPECT_EQ(readDos(target), contents.at(i)) << i;
        EXPECT_EQ(fs::fileDosDateTime(target), dates[i]);
    }
    EXPECT_EQ(QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/Target")).entryList(QDir::Files).size(), 3);
}

TEST_F(SetupTest, QuestionNamesTheFirstVolumeAndDriveC)
{
    makeVolumes();
    // Nothing scripted beyond an empty list: the question goes to stderr and is answered No.
    const SetupRun run = runSetup({}, QString());
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("Do you want to restore the file  [ data.001 ] on C:\\ ?")), -1)
        << run.stdErr.toStdString();
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\file0.bin")));
    EXPECT_EQ(run.exitCode, 3);  // a question without an answer
}

TEST_F(SetupTest, AnsweringNoWritesNothing)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    makeVolumes();
    const SetupRun run = runSetup({QStringLiteral("D:\\Target")}, QStringLiteral("no"));
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    EXPECT_FALSE(QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/Target")).exists());
}

TEST_F(SetupTest, CancelAtTheNextDiskKeepsTheWholeFilesLeavesNoPartOneAndFails)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    makeVolumes();
    const SetupRun run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,cancel,ok"));
    EXPECT_EQ(run.exitCode, 1) << run.stdErr.toStdString();
    // file0 and file1 end in the first volume; file2 runs on into the second, which never came.
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\file0.bin")), contents.at(0));
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\file1.bin")), contents.at(1));
    EXPECT_EQ(QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/T")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("file0.bin"), QStringLiteral("file1.bin")}));
}

// Damaged volumes: the run says so, ends with a failure status, and no file takes the name of
// one it could not restore whole.
TEST_F(SetupTest, ADamagedArchiveFailsAndLeavesNoPartialFile)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\src\\1412Floppy.zip"), prose(50000, 90)));
    TBackupFile backup;
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\disk")));
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\src\\1412Floppy.zip")}, QStringLiteral("C:\\disk\\1412Floppy.001")));
    const QString volume = fs::nativePath(QStringLiteral("C:\\disk\\1412Floppy.001"));
    const QByteArray whole = readDos(QStringLiteral("C:\\disk\\1412Floppy.001"));

    // Whole, it restores under its own name, case kept.
    SetupRun run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok"));
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    EXPECT_EQ(QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/T")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("1412Floppy.zip")}));
    QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/T")).removeRecursively();

    QByteArray flipped = whole;
    flipped[whole.size() - 20] = char(flipped.at(whole.size() - 20) ^ 0x01);  // inside the last zlib block
    for (const QByteArray& damaged : {whole.left(whole.size() - 5000), flipped}) {
        QFile f(volume);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok"));
        EXPECT_EQ(run.exitCode, 1) << run.stdErr.toStdString();
        EXPECT_TRUE(QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/T")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(SetupTest, TheSetListedLastIsChosen)
{
    makeVolumes(QStringLiteral("a"));
    makeVolumes(QStringLiteral("b"));
    const SetupRun run = runSetup({QStringLiteral("C:\\out")}, QString());
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("[ b.001 ] on C:\\out ?")), -1) << run.stdErr.toStdString();
}

TEST_F(SetupTest, WarnsWithoutAFirstVolume)
{
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\disk")));
    const SetupRun run = runSetup({}, QString());
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("SETUP.EXE Does not find *.001 file")), -1) << run.stdErr.toStdString();
}

TEST_F(SetupTest, AFolderNamedLikeAVolumeIsNotTaken)
{
    makeVolumes();
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\disk\\zz.001")));
    const SetupRun run = runSetup({QStringLiteral("C:\\out")}, QString());
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("[ data.001 ] on C:\\out ?")), -1) << run.stdErr.toStdString();
}
