// The zip component's Extract and Test on archives of the peers: WinZip AES of 7z, permission
// bits, empty folders, duplicate names and backslashes in Unix names of zip and Python's zipfile,
// overlapping entries, and the questions: a password asked once and not again after Cancel,
// failures the user can silence or stop at. Checked with the peers and diff -r.
#include "platform/Drives.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestMachine.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/ZipMaster.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::readAll;
using kvr::test::Recorder;
using kvr::test::runTool;
using platform::AskedQuestion;
using platform::Dialogs;

namespace {

class ZipExtract : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec.attach(z);
        z.Unattended = true;
        QDir().mkpath(native(QStringLiteral("C:\\Src")));
        QDir().mkpath(native(QStringLiteral("C:\\Out")));
    }

    QString native(const QString& dos) const { return platform::nativePath(dos); }

    // Runs a command through the shell in C:\ (peers making the fixtures).
    int shell(const QString& command) const
    {
        return runTool(QStringLiteral("sh"), {QStringLiteral("-c"), command}, native(QStringLiteral("C:\\"))).exitCode;
    }

    int extractAll(const QString& archive, ExtrOpts options = ExtrOpts(ExtrDirNames) | ExtrOverWrite)
    {
        z.SetFileName(archive);
        z.ExtrBaseDir = QStringLiteral("C:\\Out");
        z.ExtrOptions = options;
        z.FSpecArgs.clear();
        return z.Extract();
    }

    int diffWithSource(const QString& sub = QStringLiteral("Src")) const
    {
        const auto d = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), native(QStringLiteral("C:\\Src")),
                                                        native(QStringLiteral("C:\\Out")) + u'/' + sub});
        EXPECT_EQ(d.exitCode, 0) << d.output.toStdString();
        return d.exitCode;
    }

    static mode_t modeOf(const QString& path)
    {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    }

    test::TestMachine m;
    TZipMaster z;
    Recorder rec;
};

// 7z's AES archives (AE-2, which records no CRC): the right password extracts them, a wrong one
// is said to be wrong, and a changed byte is damage, never a wrong password.
TEST_F(ZipExtract, WinZipAesOf7zExtractsWithItsPassword)
{
    QByteArray numbers;
    for (int i = 0; i < 30000; ++i)
        numbers += QByteArray::number(i * 7919 % 100003) + '\n';
    m.writeFile(QStringLiteral("C:\\Src\\numbers.txt"), numbers);
    m.writeFile(QStringLiteral("C:\\Src\\sub\\small.txt"), "small");
    ASSERT_EQ(shell(QStringLiteral("7z a -tzip -mem=AES256 -pPASS aes.zip Src >/dev/null")), 0);
    z.Password = QStringLiteral("PASS");
    EXPECT_EQ(extractAll(QStringLiteral("C:\\aes.zip")), 0) << rec.errors().first().text.toStdString();
    EXPECT_TRUE(rec.errors().isEmpty());
    EXPECT_EQ(z.SuccessCnt(), 2);
    diffWithSource();
    EXPECT_EQ(z.Test(), 0);

    rec.events.clear();
    z.Password = QStringLiteral("pass");
    z.Test();
    EXPECT_EQ(rec.errors().size(), 2);
    for (const auto& e : rec.errors())
        EXPECT_EQ(e.type, msg::PasswordWrong) << e.text.toStdString();
    EXPECT_EQ(rec.errors().first().text, QStringLiteral("Wrong password for Src\\numbers.txt"));

    // A byte of the encrypted data changed: its authentication code fails, the password does not.
    QByteArray bytes = readAll(native(QStringLiteral("C:\\aes.zip")));
    bytes[2000] = static_cast<char>(bytes[2000] ^ 0x20);
    m.writeFile(QStringLiteral("C:\\changed.zip"), bytes);
    rec.events.clear();
    z.Password = QStringLiteral("PASS");
    z.SetFileName(QStringLiteral("C:\\changed.zip"));
    z.Test();
    ASSERT_EQ(rec.errors().size(), 1);
    EXPECT_EQ(rec.errors().first().type, msg::DamagedEntry) << rec.errors().first().text.toStdString();
}

// A password asked once serves the other entries; Cancel at the question stops the questions
// for the rest, each entry then named as needing its password.
TEST_F(ZipExtract, ThePasswordIsAskedOnceAndCancelAsksNoMore)
{
    for (int i = 0; i < 4; ++i)
        m.writeFile(QStringLiteral("C:\\Src\\f%1.txt").arg(i), QByteArray("content ").repeated(100 * (i + 1)));
    ASSERT_EQ(shell(QStringLiteral("zip -qr -P s3cret enc.zip Src")), 0);
    z.Unattended = false;
    Dialogs::pushAnswers({QStringLiteral("text:s3cret")});
    EXPECT_EQ(extractAll(QStringLiteral("C:\\enc.zip")), 0);
    EXPECT_EQ(z.SuccessCnt(), 4);
    EXPECT_EQ(Dialogs::askedQuestions().size(), 1);
    diffWithSource();

    QDir(native(QStringLiteral("C:\\Out"))).removeRecursively();
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.Password.clear();
    rec.events.clear();
    // Cancel at the question, then "no" at the first failure's box: nothing more is asked.
    Dialogs::pushAnswers({QStringLiteral("cancel"), QStringLiteral("no")});
    extractAll(QStringLiteral("C:\\enc.zip"));
    EXPECT_EQ(z.SuccessCnt(), 0);
    EXPECT_EQ(Dialogs::askedQuestions().size(), 3);  // the first run's, the password, the first failure
    EXPECT_EQ(rec.messages(msg::PasswordNeeded).size(), 4);
    EXPECT_TRUE(Dialogs::askedQuestions().at(1).text.contains(QStringLiteral("Cancel")));
}

// Permission bits as stored by zip -r, set-id bits aside, as unzip gives them.
TEST_F(ZipExtract, PermissionBitsAreKept)
{
    const struct {
        const char* name;
        mode_t mode;
        mode_t expected;
    } files[] = {{"private.txt", 0600, 0600}, {"group.txt", 0640, 0640}, {"open.txt", 0666, 0666},
                 {"tool", 0750, 0750}, {"setuid", 04755, 0755}};
    for (const auto& f : files) {
        const QString path = m.writeFile(QStringLiteral("C:\\Src\\") + QLatin1String(f.name), f.name);
        ::chmod(QFile::encodeName(path).constData(), f.mode);
    }
    ASSERT_EQ(shell(QStringLiteral("zip -qr modes.zip Src")), 0);
    EXPECT_EQ(extractAll(QStringLiteral("C:\\modes.zip")), 0);
    QDir().mkpath(native(QStringLiteral("C:\\Peer")));
    ASSERT_EQ(shell(QStringLiteral("unzip -q modes.zip -d Peer")), 0);
    for (const auto& f : files) {
        EXPECT_EQ(modeOf(native(QStringLiteral("C:\\Out\\Src")) + u'/' + QLatin1String(f.name)), f.expected) << f.name;
        EXPECT_EQ(modeOf(native(QStringLiteral("C:\\Peer\\Src")) + u'/' + QLatin1String(f.name)), f.expected) << f.name;
    }
}

// Empty folders of zip -r come back; selected files bring only their own folders.
TEST_F(ZipExtract, EmptyFoldersOfForeignArchivesAreMade)
{
    m.writeFile(QStringLiteral("C:\\Src\\docs\\a.txt"), "a");
    QDir().mkpath(native(QStringLiteral("C:\\Src\\empty\\deeper")));
    QDir().mkpath(native(QStringLiteral("C:\\Src\\nothing")));
    ASSERT_EQ(shell(QStringLiteral("zip -qr folders.zip Src")), 0);
    EXPECT_EQ(extractAll(QStringLiteral("C:\\folders.zip")), 0);
    EXPECT_EQ(z.SuccessCnt(), 1);  // folders are not counted as files
    EXPECT_TRUE(QFileInfo(native(QStringLiteral("C:\\Out\\Src\\empty\\deeper"))).isDir());
    EXPECT_TRUE(QFileInfo(native(QStringLiteral("C:\\Out\\Src\\nothing"))).isDir());
    diffWithSource();
    // The listing shows the files only.
    ASSERT_EQ(z.Count(), 1);
    EXPECT_EQ(z.DirEntry(0).FileName, QStringLiteral("Src\\docs\\a.txt"));
}

// A backslash in a name made on Unix is a character of it: a spec without a folder matches the
// whole name, not what follows the backslash.
TEST_F(ZipExtract, SpecsMatchANameHoldingABackslashAsOneName)
{
    m.writeFile(QStringLiteral("C:\\make.py"), "import zipfile\n"
                                                "with zipfile.ZipFile('unix.zip', 'w') as z:\n"
                                                "    for name in ('back\\\\slash.txt', 'dir/inner.txt', 'top.txt'):\n"
                                                "        z.writestr(name, name)\n");
    ASSERT_EQ(shell(QStringLiteral("python3 make.py")), 0);
    const struct {
        const char* spec;
        QStringList extracted;
    } cases[] = {
        {"slash.txt", {}},
        {"back\\slash.txt", {QStringLiteral("back\\slash.txt")}},
        {"BACK\\SLASH.TXT", {QStringLiteral("back\\slash.txt")}},
        {"inner.txt", {QStringLiteral("inner.txt")}},
        {"*.txt", {QStringLiteral("back\\slash.txt"), QStringLiteral("inner.txt"), QStringLiteral("top.txt")}},
    };
    for (const auto& c : cases) {
        QDir(native(QStringLiteral("C:\\Out"))).removeRecursively();
        QDir().mkpath(native(QStringLiteral("C:\\Out")));
        z.SetFileName(QStringLiteral("C:\\unix.zip"));
        z.ExtrBaseDir = QStringLiteral("C:\\Out");
        z.ExtrOptions = {};
        z.FSpecArgs = QStringList{QString::fromLatin1(c.spec)};
        z.Extract();
        EXPECT_EQ(test::filesBelow(native(QStringLiteral("C:\\Out"))), c.extracted) << c.spec;
    }
    ASSERT_EQ(z.Count(), 3);
    EXPECT_EQ(z.DirEntry(0).Name(), u"back\\slash.txt");
    EXPECT_TRUE(z.DirEntry(0).Folder().isEmpty());
    EXPECT_EQ(z.DirEntry(1).Name(), u"inner.txt");
    EXPECT_EQ(z.DirEntry(1).Folder(), u"dir\\");
}

// Duplicate names are extracted in archive order: overwriting, the last one wins, every time;
// asking, the question comes for the second copy.
TEST_F(ZipExtract, DuplicateNamesFollowTheOverwriteRuleInArchiveOrder)
{
    m.writeFile(QStringLiteral("C:\\make.py"), "import zipfile, warnings\n"
                                                "warnings.simplefilter('ignore')\n"
                                                "with zipfile.ZipFile('dup.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                "    z.writestr('same.txt', 'first ' * 200000)\n"
                                                "    for i in range(30):\n"
                                                "        z.writestr('f%d.txt' % i, 'x' * 5000)\n"
                                                "    z.writestr('same.txt', 'last')\n");
    ASSERT_EQ(shell(QStringLiteral("python3 make.py")), 0);
    for (int round = 0; round < 5; ++round) {
        QFile::remove(native(QStringLiteral("C:\\Out\\same.txt")));
        EXPECT_EQ(extractAll(QStringLiteral("C:\\dup.zip")), 0);
        EXPECT_EQ(readAll(native(QStringLiteral("C:\\Out\\same.txt"))), QByteArray("last")) << round;
    }
    QDir(native(QStringLiteral("C:\\Out"))).removeRecursively();
    QDir().mkpath(native(QStringLiteral("C:\\Out")));
    z.Unattended = false;
    Dialogs::pushAnswers({QStringLiteral("no")});
    EXPECT_EQ(extractAll(QStringLiteral("C:\\dup.zip"), ExtrDirNames), 0);
    ASSERT_EQ(test::askedMessageTexts().size(), 1);
    EXPECT_EQ(test::askedMessageTexts().first(), messageText(msg::AskOverwrite).arg(QStringLiteral("C:\\Out\\same.txt")));
    EXPECT_TRUE(readAll(native(QStringLiteral("C:\\Out\\same.txt"))).startsWith("first first"));
}

// Thirty entries pointing at one stream (a zip bomb): refused with a message naming each, as
// unzip refuses them; the test says so too.
TEST_F(ZipExtract, EntriesSharingOneStreamAreRefused)
{
    m.writeFile(QStringLiteral("C:\\make.py"),
                "import struct, zlib\n"
                "data = b'A' * 1000000\n"
                "comp = zlib.compress(data, 9)[2:-4]\n"
                "crc = zlib.crc32(data)\n"
                "local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(comp), len(data), 8, 0) + b'bomb.txt' + comp\n"
                "cd = b''\n"
                "for i in range(30):\n"
                "    n = b'bomb%02d.txt' % i\n"
                "    cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 0x31e, 20, 0, 8, 0, 0x21, crc, len(comp), len(data), len(n), 0, 0, 0, 0, 0o100644 << 16, 0) + n\n"
                "end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 30, 30, len(cd), len(local), 0)\n"
                "open('bomb.zip', 'wb').write(local + cd + end)\n");
    ASSERT_EQ(shell(QStringLiteral("python3 make.py")), 0);
    EXPECT_NE(extractAll(QStringLiteral("C:\\bomb.zip")), 0);
    EXPECT_EQ(z.SuccessCnt(), 1);
    const auto errors = rec.errors();
    ASSERT_EQ(errors.size(), 29);
    EXPECT_EQ(errors.last().type, msg::DamagedEntry);
    EXPECT_TRUE(errors.last().text.contains(QStringLiteral("bomb29.txt")));
    EXPECT_TRUE(errors.last().text.contains(QStringLiteral("overlap"))) << errors.last().text.toStdString();
    EXPECT_EQ(QDir(native(QStringLiteral("C:\\Out"))).entryList(QDir::Files).size(), 1);
    rec.events.clear();
    z.Test();
    EXPECT_EQ(z.SuccessCnt(), 1);
    EXPECT_EQ(rec.errors().size(), 29);
}

// Extracting onto a full simulated floppy: the file that does not fit is named in a write error
// and leaves nothing, neither under its name nor under a temporary one; the file that
// fits comes whole, with its permission bits and time.
TEST_F(ZipExtract, AFileThatDoesNotFitTheFloppyLeavesNothing)
{
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    QByteArray noise(2 * 1024 * 1024, '\0');
    quint32 x = 7;
    for (char& c : noise)
        c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    m.writeFile(QStringLiteral("C:\\Src\\big.bin"), noise);
    const QString small = m.writeFile(QStringLiteral("C:\\Src\\small.sh"), "echo small\n");
    ::chmod(QFile::encodeName(small).constData(), 0750);
    ASSERT_EQ(shell(QStringLiteral("touch -d '2021-05-06 07:08:10' Src/small.sh && zip -qrX0 full.zip Src/big.bin Src/small.sh")), 0);
    z.SetFileName(QStringLiteral("C:\\full.zip"));
    z.ExtrBaseDir = QStringLiteral("A:\\");
    z.ExtrOptions = ExtrOpts(ExtrDirNames) | ExtrOverWrite;
    z.FSpecArgs.clear();
    EXPECT_NE(z.Extract(), 0);
    EXPECT_EQ(z.SuccessCnt(), 1);
    const auto errors = rec.errors();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.first().text.contains(QStringLiteral("big.bin"))) << errors.first().text.toStdString();
    EXPECT_EQ(test::filesBelow(a), QStringList{QStringLiteral("Src/small.sh")});
    EXPECT_EQ(QDir(a + QStringLiteral("/Src")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(readAll(a + QStringLiteral("/Src/small.sh")), QByteArray("echo small\n"));
    EXPECT_EQ(modeOf(a + QStringLiteral("/Src/small.sh")), mode_t(0750));
    EXPECT_EQ(QFileInfo(a + QStringLiteral("/Src/small.sh")).lastModified(), QFileInfo(small).lastModified());
}

} // namespace
