// `setup` as a process on a throw-away machine: volumes in its current folder, the destination
// from its argument, questions answered through KVR_ANSWERS.

#include "tests/archive/ArchiveTestSupport.h"
#include "archive/BackupFile.h"
#include "platform/DosPath.h"
#include "tests/support/ReadOnlyDisk.h"
#include "tests/support/StoredZip.h"
#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

    // `descriptors`: the limit of open files setup runs under (prlimit), 0 for this process's.
    SetupRun runSetup(const QStringList& arguments, const QString& answers, bool scripted = true, int descriptors = 0)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (scripted)
            env.insert(QStringLiteral("KVR_ANSWERS"), answers);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(fs::nativePath(QStringLiteral("C:\\disk")));
        if (descriptors > 0)
            p.start(QStringLiteral("prlimit"), QStringList{QStringLiteral("--nofile=%1").arg(descriptors), QStringLiteral("--"),
                                                           QStringLiteral(KVR_SETUP)} + arguments);
        else
            p.start(QStringLiteral(KVR_SETUP), arguments);
        EXPECT_TRUE(p.waitForFinished(kvr::test::patient(60000)));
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

// More files than setup may hold open (`ulimit -n 64`): every one is restored, none failing with
// "Too many open files".
TEST_F(SetupTest, EveryFileIsRestoredUnderTheDescriptorLimit)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(writeDos(QStringLiteral("C:\\src\\sub%1\\file%2.txt").arg(i % 7).arg(i), QByteArray("file ") + QByteArray::number(i), kDate));
    TBackupFile backup;
    backup.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\disk")));
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\src\\*.* /s")}, QStringLiteral("C:\\disk\\data.001")));
    ASSERT_FALSE(fs::fileExists(QStringLiteral("C:\\disk\\data.002")));
    const SetupRun run = runSetup({QStringLiteral("D:\\Target")}, QStringLiteral("yes,ok"), true, 64);
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.left(2000).toStdString();
    EXPECT_EQ(QDir(machine.driveFolder(QChar(u'D')) + QStringLiteral("/Target")).entryList(QDir::Files).size(), kFiles);
    EXPECT_EQ(readDos(QStringLiteral("D:\\Target\\file299.txt")), QByteArray("file 299"));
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

// A read-only file where a file is to be restored is replaced only after a Yes to its question;
// a No keeps it and the rest is restored.
TEST_F(SetupTest, AReadOnlyFileIsReplacedOnlyAfterItsQuestion)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    makeVolumes();
    ASSERT_TRUE(writeDos(QStringLiteral("D:\\T\\file1.bin"), "mine"));
    ASSERT_TRUE(fs::setReadOnly(QStringLiteral("D:\\T\\file1.bin"), true));
    // Restore: yes; file1.bin is read-only, replace it: no; disk 2: ok; the end: ok. Without the
    // question the "no" would meet the disk question and the run would end with status 3.
    SetupRun run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,no,ok,ok"));
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\file1.bin")), QByteArray("mine"));
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\file2.bin")), contents.at(2));

    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,yes,ok,ok"));
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\file1.bin")), contents.at(1));

    // Its text names the file.
    ASSERT_TRUE(fs::setReadOnly(QStringLiteral("D:\\T\\file0.bin"), true));
    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes"));
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("[ D:\\T\\file0.bin ] is read-only.\nDo you want to replace it ?")), -1)
        << run.stdErr.toStdString();
    EXPECT_EQ(run.exitCode, 3);
}

// A destination that cannot be written (a write-protected disk) is named with the reason in the
// error box, and the run fails.
TEST_F(SetupTest, ADestinationThatCannotBeWrittenIsNamed)
{
    const QString d = machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    kvr::test::ReadOnlyDisk disk(d + QStringLiteral("/T"));
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a read-only tmpfs needs root";
    makeVolumes();
    // The error box left unanswered: its text comes on stderr.
    SetupRun run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes"));
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("Cannot write file \"D:\\T\\file0.bin\": Read-only file system")), -1)
        << run.stdErr.toStdString();
    EXPECT_EQ(run.stdErr.indexOf(QStringLiteral("Cannot read file")), -1) << run.stdErr.toStdString();
    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok,ok"));
    EXPECT_EQ(run.exitCode, 1) << run.stdErr.toStdString();
}

// A destination on a drive letter the drive table lacks says why it cannot be written.
TEST_F(SetupTest, ADestinationOnNoDriveSaysSo)
{
    makeVolumes();
    // The error box left unanswered: its text comes on stderr.
    SetupRun run = runSetup({QStringLiteral("Q:\\")}, QStringLiteral("yes"));
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("Cannot write file \"Q:\\file0.bin\": Q: is on no drive of this computer")), -1)
        << run.stdErr.toStdString();
    run = runSetup({QStringLiteral("q:\\Target")}, QStringLiteral("yes"));
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("Cannot write file \"q:\\Target\\file0.bin\": Q: is on no drive of this computer")),
              -1)
        << run.stdErr.toStdString();
    run = runSetup({QStringLiteral("Q:\\")}, QStringLiteral("yes,ok,ok"));
    EXPECT_EQ(run.exitCode, 1) << run.stdErr.toStdString();
}

namespace {

// Cuts the file into volumes of 60,000 bytes as the cut window does (stored blocks).
void cut(const QString& dosFile, const QString& firstVolume)
{
    TBackupFile backup;
    backup.setCompressionLevel(clNone);
    backup.setMaxSize(60000);
    backup.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    ASSERT_TRUE(fs::forceDirectories(kvr::platform::dosParent(firstVolume)));
    ASSERT_TRUE(backup.Backup({dosFile}, firstVolume));
}

} // namespace

// The volumes have no checksum of their own, but what they carry is a zip archive, whose entries
// setup tests once restored: a changed byte inside a stored block, or a volume of another cut of
// an archive of the same size, is a damaged restore (status 1) that names the damaged entries
// and keeps the file.
TEST_F(SetupTest, ARestoredZipArchiveIsTestedAndADamagedOneReported)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    const QString src = fs::nativePath(QStringLiteral("C:\\src"));
    // Three volumes: the first file and the start of the second; the second's middle; its end
    // and the directory.
    kvr::test::storedZip(src, {{QStringLiteral("first.bin"), noise(20000, 1)}, {QStringLiteral("second.bin"), noise(100000, 2)}});
    const QString other = fs::nativePath(QStringLiteral("C:\\other"));
    kvr::test::storedZip(other, {{QStringLiteral("first.bin"), noise(20000, 3)}, {QStringLiteral("second.bin"), noise(100000, 4)}});
    cut(QStringLiteral("C:\\src\\set.zip"), QStringLiteral("C:\\disk\\set.001"));
    cut(QStringLiteral("C:\\other\\set.zip"), QStringLiteral("C:\\shelf\\set.001"));
    ASSERT_TRUE(fs::fileExists(QStringLiteral("C:\\disk\\set.003")));
    ASSERT_FALSE(fs::fileExists(QStringLiteral("C:\\disk\\set.004")));
    const QString restored = fs::nativePath(QStringLiteral("D:\\T\\set.zip"));

    // Whole, it restores and tests good.
    SetupRun run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok,ok"));
    EXPECT_EQ(run.exitCode, 0) << run.stdErr.toStdString();
    EXPECT_EQ(kvr::test::unzipTest(restored), 0);

    // A byte changed inside the first file's stored data.
    const QString first = fs::nativePath(QStringLiteral("C:\\disk\\set.001"));
    QByteArray volume = readDos(QStringLiteral("C:\\disk\\set.001"));
    volume[2000] = char(volume.at(2000) ^ 0x10);
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(volume);
    f.close();
    // The good archive of the first restore is there: it stays, and the damaged one is kept
    // beside it, the message saying which is which.
    const QByteArray good = readDos(QStringLiteral("D:\\T\\set.zip"));
    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok"));  // the last box unanswered: its text on stderr
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("[ D:\\T\\set.zip ] The restored zip archive is damaged: first.bin.\n"
                                                "It is kept as D:\\T\\set (damaged).zip: its other entries are good and "
                                                "can be extracted.\nD:\\T\\set.zip is the file that was there before, left "
                                                "as it was.")),
              -1)
        << run.stdErr.toStdString();
    EXPECT_EQ(run.stdErr.indexOf(QStringLiteral("End of restoration : OK")), -1);
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\set.zip")), good);
    EXPECT_EQ(kvr::test::unzipTest(restored), 0);
    const QString damaged = fs::nativePath(QStringLiteral("D:\\T\\set (damaged).zip"));
    EXPECT_NE(kvr::test::unzipTest(damaged), 0);
    EXPECT_EQ(QFileInfo(damaged).size(), QFileInfo(src + QStringLiteral("/set.zip")).size());
    // Another damaged restore takes the next name; without a file of its name it takes its own.
    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok,ok"));
    EXPECT_EQ(run.exitCode, 1) << run.stdErr.toStdString();
    EXPECT_EQ(readDos(QStringLiteral("D:\\T\\set.zip")), good);
    EXPECT_TRUE(fs::fileExists(QStringLiteral("D:\\T\\set (damaged 2).zip")));
    ASSERT_TRUE(QFile::remove(restored));
    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok"));
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("[ D:\\T\\set.zip ] The restored zip archive is damaged: first.bin.\n"
                                                "The file is kept: its other entries are good and can be extracted.")),
              -1)
        << run.stdErr.toStdString();
    EXPECT_NE(kvr::test::unzipTest(restored), 0);
    EXPECT_EQ(QFileInfo(restored).size(), QFileInfo(src + QStringLiteral("/set.zip")).size());
    EXPECT_FALSE(fs::fileExists(QStringLiteral("D:\\T\\set (damaged 3).zip")));

    // The second volume of the other cut in place of this one's.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    volume[2000] = char(volume.at(2000) ^ 0x10);
    f.write(volume);
    f.close();
    ASSERT_TRUE(QFile::remove(fs::nativePath(QStringLiteral("C:\\disk\\set.002"))));
    ASSERT_TRUE(QFile::copy(fs::nativePath(QStringLiteral("C:\\shelf\\set.002")), fs::nativePath(QStringLiteral("C:\\disk\\set.002"))));
    run = runSetup({QStringLiteral("D:\\T")}, QStringLiteral("yes,ok,ok"));
    EXPECT_NE(run.stdErr.indexOf(QStringLiteral("The restored zip archive is damaged: second.bin.")), -1) << run.stdErr.toStdString();
}

namespace {

// `setup` on a pseudo-terminal of its own, without a display and without scripted answers, as a
// person runs it from a text console: the test reads what it prints and types the answers.
class TerminalRun {
public:
    TerminalRun(const QString& folder, const QStringList& arguments)
    {
        // Everything the child needs is made before the fork: after it, only exec.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "KVR_ANSWERS" && name != "KVR_TESTING"
                && name != "QT_QPA_PLATFORM")
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{KVR_SETUP};
        for (const QString& a : arguments)
            args.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray dir = QFile::encodeName(folder);
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (::chdir(dir.constData()) == 0)
                ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~TerminalRun()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }

    bool started() const { return m_pid > 0; }
    // Reads what the program prints until `text` has come after what was already taken; false
    // when it did not within a minute.
    bool waitFor(const std::string& text)
    {
        for (int rounds = 0; rounds < 600; ++rounds) {
            const std::size_t at = m_output.find(text, m_taken);
            if (at != std::string::npos) {
                m_taken = at + text.size();
                return true;
            }
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                m_output.append(buffer, std::size_t(n));
            }
        }
        return false;
    }
    void type(const std::string& line) { EXPECT_EQ(::write(m_master, line.data(), line.size()), ssize_t(line.size())); }
    bool running() const { return ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    int exitStatus()
    {
        int status = 0;
        // Reading on keeps the terminal from filling up while the program ends.
        while (::waitpid(m_pid, &status, WNOHANG) == 0)
            waitFor("\x01never");
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    bool m_ended = false;
    std::string m_output;
    std::size_t m_taken = 0;
};

} // namespace

// Without a display but on a terminal the questions are asked there: the restore, each next disk
// (the run waits until it is answered), the end. Ctrl+D, the terminal's way to close, does not
// answer the restore question, which has no Cancel: it is asked again.
TEST_F(SetupTest, OnATerminalWithoutADisplayTheQuestionsAreAskedThere)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    makeVolumes();
    TerminalRun run(fs::nativePath(QStringLiteral("C:\\disk")), {QStringLiteral("D:\\T")});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("Do you want to restore the file  [ data.001 ] on D:\\T ?")) << run.output();
    ASSERT_TRUE(run.waitFor("(Y)es, (N)o? ")) << run.output();
    run.type("\x04");
    ASSERT_TRUE(run.waitFor("(Y)es, (N)o? ")) << run.output();
    run.type("y\n");
    ASSERT_TRUE(run.waitFor("Insert next disk( N\u00B0: 2 )")) << run.output();
    ASSERT_TRUE(run.waitFor("(O)K, (C)ancel? ")) << run.output();
    // The file that runs on into the second volume is not there before the disk is answered.
    EXPECT_TRUE(run.running());
    EXPECT_FALSE(fs::fileExists(QStringLiteral("D:\\T\\file2.bin")));
    run.type("ok\n");
    ASSERT_TRUE(run.waitFor("End of restoration : OK")) << run.output();
    ASSERT_TRUE(run.waitFor("(O)K? ")) << run.output();
    run.type("\n");
    EXPECT_EQ(run.exitStatus(), 0) << run.output();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readDos(QStringLiteral("D:\\T\\file%1.bin").arg(i)), contents.at(i)) << i;
}
