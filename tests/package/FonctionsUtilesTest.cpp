/*
 * Checks the utility routines against a TestMachine that maps drive letters onto folders and can
 * add or remove media. The tests cover size texts, folder sizes, counts and deletion, copying and
 * recycling, drive states, names and dates, time texts, and the event-dispatching delay.
 * LocaleGuard fixes the locale for texts that use it, and setClock fixes the current date.
 */
#include "package/FonctionsUtiles.h"

#include "package/Clock.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/OwnFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>
#include <unistd.h>

namespace kvr {
namespace {

using platform::fileExists;
using platform::directoryExists;

// Sets a default locale for one scope. The destructor puts back the one in force before, so the
// locale set by one test does not reach later tests.
class LocaleGuard {
public:
    // m_saved takes the current default in the member initialiser, before the body replaces it.
    explicit LocaleGuard(const QLocale& locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// ---- sizes ----

struct SizeCase {
    qint64 bytes;
    const char* expected;  // '.' stands for the user's decimal separator
};

class GetKb : public ::testing::TestWithParam<SizeCase> {};

TEST_P(GetKb, GeneralFormatWithThreeDigits)
{
    // US English fixes '.' as the decimal separator the expectations use.
    const LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(getkb(GetParam().bytes), QString::fromUtf8(GetParam().expected)) << GetParam().bytes;
}

// Values keep three significant digits: 1536/1024 gives 1.5 Ko, and 1000 Ko is shown as 1E03.
// 1048575 bytes is 1023.999 Ko, which rounds to 1.02E03. 1234567 bytes is 1.177 Mo, shown as 1.18.
// Negative sizes, and sizes from 1073741824 bytes up, give empty text.
INSTANTIATE_TEST_SUITE_P(Cases, GetKb,
    ::testing::Values(SizeCase{-1, ""}, SizeCase{0, "0 b"}, SizeCase{1023, "1023 b"}, SizeCase{1024, "1 Ko"},
                      SizeCase{1536, "1.5 Ko"}, SizeCase{10 * 1024 + 512, "10.5 Ko"}, SizeCase{1000 * 1024, "1E03 Ko"},
                      SizeCase{1040000, "1.02E03 Ko"}, SizeCase{1048575, "1.02E03 Ko"}, SizeCase{1048576, "1 Mo"},
                      SizeCase{1234567, "1.18 Mo"}, SizeCase{123456789, "118 Mo"}, SizeCase{1073741823, "1.02E03 Mo"},
                      SizeCase{1073741824, ""}, SizeCase{5000000000LL, ""}));

TEST(FonctionsUtiles, GetKbUsesTheUsersDecimalSeparator)
{
    const LocaleGuard french(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(getkb(1536), QStringLiteral("1,5 Ko"));
}

TEST(FonctionsUtiles, GetSizeTexts)
{
    // Zero has its own text. 1 to 1023 are shown in "o", exactly 1024 gives empty text, and 1025
    // gives "1 Kb".
    EXPECT_EQ(getsize(0), QStringLiteral(" ( 0 Ko )"));
    EXPECT_EQ(getsize(1), QStringLiteral("1 o"));
    EXPECT_EQ(getsize(1023), QStringLiteral("1023 o"));
    EXPECT_EQ(getsize(1024), QString());
    EXPECT_EQ(getsize(1025), QStringLiteral("1 Kb"));
    EXPECT_EQ(getsize(4096), QStringLiteral("4 Kb"));
    EXPECT_EQ(getsize(-5), QString());
}

TEST(FonctionsUtiles, FileSizesAndTheirTexts)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\s\\a2047.bin"), QByteArray(2047, 'x'));
    machine.writeFile(QStringLiteral("C:\\s\\a2048.bin"), QByteArray(2048, 'x'));
    machine.writeFile(QStringLiteral("C:\\s\\big.bin"), QByteArray(5000, 'x'));
    machine.writeFile(QStringLiteral("C:\\s\\.hidden"), QByteArray(7, 'x'));
    struct Case {
        const char* path;
        qint64 size;
        const char* text;
    } cases[] = {
        {"C:\\s\\a2047.bin", 2047, "2047 Octets"}, {"C:\\s\\a2048.bin", 2048, "2 Ko"},
        {"C:\\S\\BIG.BIN", 5000, "4 Ko"},          {"C:\\s\\.hidden", 7, "7 Octets"},
        {"C:\\s\\missing.bin", 0, " ? "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TailleFichier(QString::fromUtf8(c.path)), c.size) << c.path;
        EXPECT_EQ(sTailleFichier(QString::fromUtf8(c.path)), QString::fromUtf8(c.text)) << c.path;
    }
    // The file is made read-only, and its size must still be read.
    QFile::setPermissions(machine.driveFolder(u'C') + QStringLiteral("/s/a2047.bin"), QFileDevice::ReadOwner);
    EXPECT_EQ(TailleFichier(QStringLiteral("C:\\s\\a2047.bin")), 2047);  // read-only counts too
}

TEST(FonctionsUtiles, PlaceLibreDiskOfASimulatedMedium)
{
    test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.writeFile(QStringLiteral("A:\\x.bin"), QByteArray(10000, 'x'));
    const qint64 free = platform::drives().freeBytes(u'A');
    // Drive A's free space is taken from the drive table after a file was written, so the
    // expectation follows whatever the table reports.
    EXPECT_EQ(PlaceLibreDisk(u'a'), QStringLiteral("(%1 Ko)").arg(free / 1024));
    machine.addDrive(u'D', QStringLiteral("removable"), 50000000);
    // An empty 50,000,000-byte medium is shown in Mo: 50000000/1048576 = 47.68, cut to 47.
    EXPECT_EQ(PlaceLibreDisk(u'D'), QStringLiteral("(47 Mo)"));
    machine.addDrive(u'E', QStringLiteral("removable"), 2000000);  // exactly 2,000,000 is not above
    // 2,000,000 bytes stays in Ko: 2000000/1024 = 1953.125, cut to 1953.
    EXPECT_EQ(PlaceLibreDisk(u'E'), QStringLiteral("(1953 Ko)"));
}

// ---- folders ----

TEST(FonctionsUtiles, TailleRepertoireSumsFilesAndMatchingSubFolders)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\T\\ten.txt"), QByteArray(10, 'x'));
    machine.writeFile(QStringLiteral("C:\\T\\Sub\\twenty.txt"), QByteArray(20, 'x'));
    machine.writeFile(QStringLiteral("C:\\T\\Sub\\five.dat"), QByteArray(5, 'x'));
    machine.writeFile(QStringLiteral("C:\\T\\Notes.txt\\inner.txt"), QByteArray(100, 'x'));
    machine.writeFile(QStringLiteral("C:\\T\\Notes.txt\\inner.bin"), QByteArray(1000, 'x'));
    struct Case {
        const char* folder;
        const char* mask;
        qint64 expected;
    } cases[] = {
        {"C:\\T", "*.*", 1135},
        {"C:\\T\\", "*.*", 1135},
        {"C:\\T", "*.txt", 110},  // Sub is not entered, Notes.txt is (and only its *.txt count)
        {"C:\\T", "*.dat", 0},
        {"C:\\T\\Sub", "*.*", 25},
        {"C:\\Missing", "*.*", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TailleRepertoire(QString::fromUtf8(c.folder), QString::fromUtf8(c.mask)), c.expected)
            << c.folder << " " << c.mask;
    // GetDirectorySize matches the *.* total of TailleRepertoire.
    EXPECT_EQ(GetDirectorySize(QStringLiteral("C:\\T")), 1135);
}

TEST(FonctionsUtiles, TailleRepertoireOfTenAndTwentyBytes)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\D\\a.bin"), QByteArray(10, 'x'));
    machine.writeFile(QStringLiteral("C:\\D\\Sub\\b.bin"), QByteArray(20, 'x'));
    // Files in the sub-folder are counted too: 10 + 20 = 30.
    EXPECT_EQ(TailleRepertoire(QStringLiteral("C:\\D"), QStringLiteral("*.*")), 30);
}

TEST(FonctionsUtiles, FolderCountsAndEmptiness)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\F\\A\\A1\\x.txt"), "x");
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/F/B"));
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/F/.git/objects"));
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/E/Empty/Deeper"));
    // F holds A, B and .git. The direct count is 2, and counting below gives 3 (A, A1, B), which
    // leaves .git and its objects out.
    EXPECT_EQ(Dir_CountDir(QStringLiteral("C:\\F"), false), 2);
    EXPECT_EQ(Dir_CountDir(QStringLiteral("C:\\F"), true), 3);
    EXPECT_EQ(Dir_CountDir(QStringLiteral("C:\\Missing"), true), 0);

    platform::FileEntry entry;
    entry.name = QStringLiteral("Sub");
    entry.attributes = platform::attr::Directory;
    EXPECT_TRUE(IsChildDir(entry));
    entry.name = QStringLiteral(".git");
    // ".git" is refused even though it carries the directory attribute.
    EXPECT_FALSE(IsChildDir(entry));
    entry.name = QStringLiteral("file");
    entry.attributes = platform::attr::Archive;
    EXPECT_FALSE(IsChildDir(entry));

    EXPECT_FALSE(CeRepertoireEtSousRepEstVide(QStringLiteral("C:\\F")));
    // E holds only empty folders, but those folders still make it non-empty.
    EXPECT_FALSE(CeRepertoireEtSousRepEstVide(QStringLiteral("C:\\E")));  // sub-folders count
    EXPECT_TRUE(CeRepertoireEtSousRepEstVide(QStringLiteral("C:\\E\\Empty\\Deeper")));

    EXPECT_TRUE(IsDirectoryEmpty(QStringLiteral("C:\\F\\B")));
    EXPECT_FALSE(IsDirectoryEmpty(QStringLiteral("C:\\F\\A")));
    // A missing folder throws EDirectoryNotFound with a French message naming the path.
    try {
        IsDirectoryEmpty(QStringLiteral("C:\\Nowhere"));
        FAIL() << "no exception";
    } catch (const EDirectoryNotFound& e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Le répertoire \"C:\\Nowhere\" n'existe pas"));
    }
    // A missing folder counts as locked.
    EXPECT_TRUE(IsDirectoryLocked(QStringLiteral("C:\\Nowhere")));
    EXPECT_FALSE(IsDirectoryLocked(QStringLiteral("C:\\F")));
    EXPECT_FALSE(IsDirectoryInUse(QStringLiteral("C:\\F")));
}

TEST(FonctionsUtiles, DelAllFileDeletesMatchingFilesAndEmptiedFolders)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\L\\a.lnk"), "a");
    machine.writeFile(QStringLiteral("C:\\L\\b.LNK"), "b");
    machine.writeFile(QStringLiteral("C:\\Keep\\a.lnk"), "a");
    machine.writeFile(QStringLiteral("C:\\Keep\\notes.txt"), "n");
    machine.writeFile(QStringLiteral("C:\\Tree\\x.txt"), "x");
    machine.writeFile(QStringLiteral("C:\\Tree\\Sub\\y.txt"), "y");

    // The mask ignores letter case, so b.LNK goes too. The folder left empty is removed.
    DelAllFile(QStringLiteral("C:\\L"), QStringLiteral("*.lnk"));
    EXPECT_FALSE(directoryExists(QStringLiteral("C:\\L")));

    // Notes.txt does not match, so the folder stays.
    DelAllFile(QStringLiteral("C:\\Keep\\"), QStringLiteral("*.lnk"));
    EXPECT_FALSE(fileExists(QStringLiteral("C:\\Keep\\a.lnk")));
    EXPECT_TRUE(fileExists(QStringLiteral("C:\\Keep\\notes.txt")));

    DelAllFile(QStringLiteral("C:\\Tree"), QStringLiteral("*.*"));
    EXPECT_FALSE(directoryExists(QStringLiteral("C:\\Tree")));

    // A drive root is emptied but stays.
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.writeFile(QStringLiteral("A:\\old.zip"), "z");
    // A drive root keeps existing after it is emptied, so CheckForDisk reports an empty medium.
    DelAllFile(QStringLiteral("A:\\"), QStringLiteral("*.*"));
    EXPECT_EQ(CheckForDisk(u'A'), DS_EMPTY);
    DelAllFile(QStringLiteral("C:\\Missing"), QStringLiteral("*.*"));  // nothing to do, no failure
}

// The work folder may hold what someone else put there under names the tree holds: a link to a
// folder or a file of the user's, a folder of their own. Links go as links, what they point to
// stays; the other user's folder is not entered.
TEST(FonctionsUtiles, DelAllFileNeverFollowsALinkNorEntersAnotherUsersFolder)
{
    // Three links are placed in the work folder: one to the documents folder at top level, one to
    // it inside a sub-folder, and one to a single file.
    test::TestMachine machine;
    const QString letter = machine.writeFile(QStringLiteral("C:\\Documents\\letter.txt"), "mine");
    machine.writeFile(QStringLiteral("C:\\Documents\\Sub\\deep.txt"), "deep");
    machine.writeFile(QStringLiteral("C:\\Work\\Docs.zip"), "work");
    machine.writeFile(QStringLiteral("C:\\Work\\Old\\Cut.zip"), "work");
    const QString work = machine.driveFolder(u'C') + QStringLiteral("/Work/");
    const QString documents = machine.driveFolder(u'C') + QStringLiteral("/Documents");
    for (const auto& [link, target] : {std::pair{QStringLiteral("Cut-4194400"), documents},
                                       std::pair{QStringLiteral("Old/Documents"), documents},
                                       std::pair{QStringLiteral("note.txt"), letter}})
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(work + link).constData()), 0);

    DelAllFile(QStringLiteral("C:\\Work"), QStringLiteral("*.*"));
    EXPECT_FALSE(directoryExists(QStringLiteral("C:\\Work")));
    // The links are removed, but everything they point to is left in place.
    EXPECT_EQ(test::filesBelow(documents), (QStringList{QStringLiteral("Sub/deep.txt"), QStringLiteral("letter.txt")}));

    // Another user's folder (the user running stands for someone else here) is left as it is.
    machine.writeFile(QStringLiteral("C:\\Work\\Theirs\\x.txt"), "theirs");
    machine.writeFile(QStringLiteral("C:\\Work\\Docs.zip"), "work");
    // Every file is owned by the effective user, so claiming a different running user makes each
    // entry look foreign. Docs.zip is still deleted, but the sub-folder Theirs is not entered.
    platform::setRunningUser(::geteuid() + 1);
    DelAllFile(QStringLiteral("C:\\Work"), QStringLiteral("*.*"));
    // The real running user is restored before the checks so later tests see it.
    platform::setRunningUser(std::nullopt);
    EXPECT_FALSE(fileExists(QStringLiteral("C:\\Work\\Docs.zip")));
    EXPECT_TRUE(fileExists(QStringLiteral("C:\\Work\\Theirs\\x.txt")));
}

// The user's command to empty the work folder: a link standing for the work folder itself is
// never followed, and the lock files of the runs' work archives stay, with the folder.
TEST(FonctionsUtiles, EmptyWorkFolderNeverFollowsALinkAndKeepsTheLockFiles)
{
    const struct {
        const char* name;
        bool workIsLink;  // the work folder's name is a link to the user's documents
        bool lockFile;    // a run's lock file is in it
        bool emptied;
        bool folderStays;
    } cases[] = {
        {"Plain", false, false, true, false},
        {"WithALockFile", false, true, true, true},
        {"TheFolderIsALink", true, false, false, true},
    };
    // Each case gets a fresh TestMachine, so one case's links or files do not reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine machine;
        const QString letter = machine.writeFile(QStringLiteral("C:\\Documents\\letter.txt"), "mine");
        const QString documents = machine.driveFolder(u'C') + QStringLiteral("/Documents");
        const QString work = machine.driveFolder(u'C') + QStringLiteral("/Work");
        if (c.workIsLink) {
            ASSERT_EQ(::symlink(QFile::encodeName(documents).constData(), QFile::encodeName(work).constData()), 0);
        } else {
            machine.writeFile(QStringLiteral("C:\\Work\\Docs.zip"), "work");
            machine.writeFile(QStringLiteral("C:\\Work\\Cut-4194400\\Docs.zip"), "work");
        }
        if (c.lockFile)
            machine.writeFile(QStringLiteral("C:\\Work\\.docs.zip.lock"), "");

        // The return value reports whether the folder was emptied. A link standing for the work
        // folder returns false and stays.
        EXPECT_EQ(EmptyWorkFolder(QStringLiteral("C:\\Work\\")), c.emptied);
        EXPECT_EQ(QFileInfo::exists(work), c.folderStays);
        // In every case the documents must still hold only the letter.
        EXPECT_EQ(test::filesBelow(documents), QStringList{QStringLiteral("letter.txt")});
        if (!c.workIsLink) {
            // A lock file survives the emptying, and it keeps the folder in place.
            EXPECT_EQ(test::filesBelow(work), c.lockFile ? QStringList{QStringLiteral(".docs.zip.lock")} : QStringList{});
        }
    }
}

TEST(FonctionsUtiles, CopyFiles32CopiesIntoFoldersAndCreatesThem)
{
    test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.writeFile(QStringLiteral("C:\\Prog\\SETUP.EXE"), "setup");
    machine.writeFile(QStringLiteral("C:\\Prog\\Data\\one.txt"), "1");
    machine.writeFile(QStringLiteral("C:\\Prog\\Data\\Sub\\two.txt"), "22");
    machine.writeFile(QStringLiteral("A:\\SETUP.EXE"), "old");

    // An existing target is overwritten: the old 3-byte file becomes 5 bytes.
    CopyFiles32(QStringLiteral("C:\\Prog\\SETUP.EXE"), QStringLiteral("A:\\SETUP.EXE"));
    EXPECT_EQ(TailleFichier(QStringLiteral("A:\\SETUP.EXE")), 5);
    // A target ending in a backslash is treated as a folder and created with all its parents.
    CopyFiles32(QStringLiteral("C:\\Prog\\SETUP.EXE"), QStringLiteral("C:\\New\\Deep\\"));
    EXPECT_TRUE(fileExists(QStringLiteral("C:\\New\\Deep\\SETUP.EXE")));
    CopyFiles32(QStringLiteral("C:\\Prog\\Data"), QStringLiteral("C:\\Copy"));
    // A folder source is copied with its sub-folders: 1 + 2 = 3 bytes.
    EXPECT_EQ(TailleRepertoire(QStringLiteral("C:\\Copy"), QStringLiteral("*.*")), 3);
    // A masked source copies the matching files into the target folder.
    CopyFiles32(QStringLiteral("C:\\Prog\\Data\\*.txt"), QStringLiteral("C:\\Masked"));
    EXPECT_TRUE(fileExists(QStringLiteral("C:\\Masked\\one.txt")));

    CopyFile(QStringLiteral("C:\\Prog\\SETUP.EXE"), QStringLiteral("C:\\plain.exe"));
    EXPECT_EQ(TailleFichier(QStringLiteral("C:\\plain.exe")), 5);
}

TEST(FonctionsUtiles, RecycleGoesToTheTrash)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\bin\\old.txt"), "old");
    // A missing file cannot be recycled and returns false.
    EXPECT_FALSE(RecycleFile(QStringLiteral("C:\\bin\\none.txt")));
    EXPECT_TRUE(RecycleFile(QStringLiteral("C:\\bin\\old.txt")));
    EXPECT_FALSE(fileExists(QStringLiteral("C:\\bin\\old.txt")));
    // The file is moved to the Trash under the machine's data folder.
    EXPECT_TRUE(QDir(machine.root() + QStringLiteral("/data/Trash/files")).exists());
}

TEST(FonctionsUtiles, TestZipFileHeaderLooksAtTheLast2048Bytes)
{
    test::TestMachine machine;
    const QByteArray sig("PK\x05\x06", 4);
    auto fileWithSigAt = [&](const QString& name, qsizetype size, qsizetype posFromTailStart) {
        QByteArray data(size, 'x');
        if (posFromTailStart >= 0)
            data.replace(size - 2048 + posFromTailStart, 4, sig);
        machine.writeFile(name, data);
        return TestZipFileHeader(name);
    };
    // Offset 2026 starts 22 bytes before the end and is found. Offset 2027 leaves only 21 bytes
    // and is not.
    EXPECT_TRUE(fileWithSigAt(QStringLiteral("C:\\a.zip"), 4000, 2026));
    EXPECT_FALSE(fileWithSigAt(QStringLiteral("C:\\b.zip"), 4000, 2027));
    EXPECT_TRUE(fileWithSigAt(QStringLiteral("C:\\c.zip"), 2048, 0));
    EXPECT_FALSE(fileWithSigAt(QStringLiteral("C:\\d.zip"), 4000, -1));
    machine.writeFile(QStringLiteral("C:\\short.zip"), sig + QByteArray(100, 'x'));
    // A file shorter than 2048 bytes is refused even with the signature at its start. A missing
    // file is refused too.
    EXPECT_FALSE(TestZipFileHeader(QStringLiteral("C:\\short.zip")));
    EXPECT_FALSE(TestZipFileHeader(QStringLiteral("C:\\none.zip")));
}

// ---- drives ----

TEST(FonctionsUtiles, CheckForDiskOnASimulatedFloppy)
{
    test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("KVR-1-2"), false);
    // Without a medium the label text is a single space.
    EXPECT_EQ(CheckForDisk(u'A'), DS_NO_DISK);
    EXPECT_EQ(GetVolInfo(QStringLiteral("A:\\")), QStringLiteral(" "));
    machine.insertMedium(u'A');
    // The drive letter is accepted in lower case.
    EXPECT_EQ(CheckForDisk(u'a'), DS_EMPTY);
    EXPECT_EQ(GetVolInfo(QStringLiteral("A:\\")), QStringLiteral("KVR-1-2"));
    machine.writeFile(QStringLiteral("A:\\backup.zip"), "zip");
    EXPECT_EQ(CheckForDisk(u'A'), DS_WITH_FILES);
    machine.removeMedium(u'A');
    EXPECT_EQ(CheckForDisk(u'A'), DS_NO_DISK);
    EXPECT_EQ(CheckForDisk(u'Q'), DS_NO_DISK);  // a letter the table does not hold
    EXPECT_EQ(CheckForDisk(u'C'), DS_EMPTY);
    // Drive C is readable but has no label, so the text is empty rather than a space.
    EXPECT_EQ(GetVolInfo(QStringLiteral("C:\\")), QString());  // readable, without a label
}

TEST(FonctionsUtiles, CheckForDiskOnAMediumWithoutFileSystemIsUnformatted)
{
    test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.insertUnformattedMedium(u'A');
    EXPECT_EQ(CheckForDisk(u'A'), DS_UNFORMATTED);
    EXPECT_EQ(GetVolInfo(QStringLiteral("A:\\")), QStringLiteral(" "));
}

TEST(FonctionsUtiles, GetLongPathNameUsesTheListedNames)
{
    test::TestMachine machine;
    machine.writeFile(QStringLiteral("C:\\Program Files\\App\\x.txt"), "x");
    // Each part of the path takes the case of its listed name.
    EXPECT_EQ(GetLongPathName(QStringLiteral("C:\\PROGRAM FILES\\APP")), QStringLiteral("C:\\Program Files\\App"));
    // The drive letter keeps its typed case.
    EXPECT_EQ(GetLongPathName(QStringLiteral("c:\\program files\\app\\X.TXT")),
              QStringLiteral("c:\\Program Files\\App\\x.txt"));
    EXPECT_EQ(GetLongPathName(QStringLiteral("C:\\Program Files\\App\\")), QStringLiteral("C:\\Program Files\\App"));
    // A part that is not found keeps its typed text after the corrected parent.
    EXPECT_EQ(GetLongPathName(QStringLiteral("C:\\PROGRAM FILES\\NotThere")),
              QStringLiteral("C:\\Program Files\\NotThere"));
    // A root loses its backslash: "C:\\" becomes "C:".
    EXPECT_EQ(GetLongPathName(QStringLiteral("C:\\")), QStringLiteral("C:"));
    EXPECT_EQ(GetLongPathName(QStringLiteral("C:")), QStringLiteral("C:"));
}

// ---- names and dates ----

TEST(FonctionsUtiles, JourOnTheFifthOfMarch)
{
    const QDate fifthOfMarch(2026, 3, 5);
    // With the first flag set, the day comes before the month. With the second flag cleared, the
    // text is empty. On 5 March this gives 0503 or 0305.
    EXPECT_EQ(Jour(true, true, fifthOfMarch), QStringLiteral("0503"));
    EXPECT_EQ(Jour(false, true, fifthOfMarch), QStringLiteral("0305"));
    EXPECT_EQ(Jour(true, false, fifthOfMarch), QString());
    EXPECT_EQ(Jour(false, true, QDate(2026, 12, 24)), QStringLiteral("1224"));

    // The injected clock sets the date 23:59 on 5 March. An empty clock brings back the real date.
    setClock([] { return QDateTime(QDate(2027, 3, 5), QTime(23, 59)); });
    EXPECT_EQ(Jour(true, true), QStringLiteral("0503"));
    EXPECT_EQ(Jour(false, true), QStringLiteral("0305"));
    EXPECT_EQ(Jour(false, false), QString());
    setClock({});
    EXPECT_EQ(Jour(true, true), Jour(true, true, QDate::currentDate()));
}

struct ArchCase {
    const char* name;
    bool sfx;
    bool withExt;
    const char* expected;
};

class MakeArchNameCases : public ::testing::TestWithParam<ArchCase> {};

TEST_P(MakeArchNameCases, FromPathOrQueryFile)
{
    // Each case runs on a fresh machine in which C:\\Data exists.
    test::TestMachine machine;
    // UK English keeps IsFrench false, so the empty name becomes NoName.
    const LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    machine.writeFile(QStringLiteral("C:\\Data\\x.txt"), "x");
    const ArchCase& c = GetParam();
    EXPECT_EQ(MakeArchName(QString::fromUtf8(c.name), c.sfx, c.withExt), QString::fromUtf8(c.expected)) << c.name;
}

// A drive root becomes Dsk_ and its letter. A .kvr file loses its leading '!' and its extension.
// Other extensions are kept, and .exe is appended for a self-extractor. An existing folder takes
// its listed case, and a missing folder uses its last part.
INSTANTIATE_TEST_SUITE_P(Cases, MakeArchNameCases,
    ::testing::Values(ArchCase{"", false, true, "NoName.zip"}, ArchCase{"", true, true, "NoName.exe"},
                      ArchCase{"", false, false, "NoName"}, ArchCase{"A:\\", false, true, "Dsk_A.zip"},
                      ArchCase{"a:", true, true, "Dsk_A.exe"}, ArchCase{"C:\\Kvr\\!backup.kvr", false, true, "backup.zip"},
                      ArchCase{"C:\\Kvr\\Daily.KVR", true, true, "Daily.exe"}, ArchCase{"archive.ZIP", false, true, "archive.ZIP"},
                      ArchCase{"archive.ZIP", true, true, "archive.ZIP.exe"}, ArchCase{"C:\\Data\\", false, true, "Data.zip"},
                      ArchCase{"c:\\DATA", false, true, "Data.zip"}, ArchCase{"C:\\Missing\\Folder\\", false, true, "Folder.zip"},
                      ArchCase{"C:\\x\\setup.exe", true, true, "setup.exe"}, ArchCase{"C:\\Data\\", false, false, "Data"}));

TEST(FonctionsUtiles, MakeArchNameOfTheEmptyNameOnAFrenchSystem)
{
    const LocaleGuard french(QLocale(QLocale::French, QLocale::France));
    // A French locale switches the empty name to SansNom.
    EXPECT_TRUE(IsFrench());
    EXPECT_EQ(MakeArchName(QString(), false, true), QStringLiteral("SansNom.zip"));
}

TEST(FonctionsUtiles, IsFrenchFollowsTheLocale)
{
    {
        // The French language counts whatever the country, here Canada.
        const LocaleGuard canada(QLocale(QLocale::French, QLocale::Canada));
        EXPECT_TRUE(IsFrench());
    }
    const LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_FALSE(IsFrench());
}

TEST(FonctionsUtiles, WorkOnDirStringExpandsTheFirstToken)
{
    test::TestMachine machine;
    // Drive Z is mapped onto the root folder. Reloading makes the drive table read the new row.
    platform::TIniFile(machine.drivesFile()).WriteString(QStringLiteral("Z"), QStringLiteral("path"), QStringLiteral("/"));
    platform::reloadDrivesFromEnvironment();
    EXPECT_EQ(DossierWindows(), QStringLiteral("Z:\\etc"));
    EXPECT_EQ(DossierSystem(), QStringLiteral("Z:\\usr\\lib"));
    const QString base = QStringLiteral("C:\\Prog\\App");
    struct Case {
        const char* entry;
        const char* expected;
    } cases[] = {
        {"1=(.)\\Save\\*.*", "C:\\Prog\\Save\\*.*"},
        {"2=data\\*.dat", "C:\\Prog\\Appdata\\*.dat"},
        {"3=(app)\\Logs\\*.log", "C:\\Prog\\App\\Logs\\*.log"},
        {"4=(win)\\*.ini", "Z:\\etc\\*.ini"},
        {"5=(sys)\\x.so", "Z:\\usr\\lib\\x.so"},
        {"6=(app)\\a(app)\\b", "C:\\Prog\\App\\b"},   // after the last token
        {"7=(.)\\x(app)\\y", "C:\\Prog\\App\\y"},     // (app) is looked for first
        {"no separator", "C:\\Prog\\App"},
        {"a=b=c", "C:\\Prog\\Appc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkOnDirString(base, QString::fromUtf8(c.entry)), QString::fromUtf8(c.expected)) << c.entry;
    // A base without a backslash has an empty parent, so only "\\Save" remains.
    EXPECT_EQ(WorkOnDirString(QStringLiteral("App"), QStringLiteral("1=(.)\\Save")), QStringLiteral("\\Save"));
}

TEST(FonctionsUtiles, TempDirectoryHasItsTrailingBackslash)
{
    test::TestMachine machine;
    platform::TIniFile(machine.drivesFile()).WriteString(QStringLiteral("Z"), QStringLiteral("path"), QStringLiteral("/"));
    platform::reloadDrivesFromEnvironment();
    // The temporary folder is read after drive Z was mapped.
    const QString temp = GetTempDirectory();
    EXPECT_TRUE(temp.endsWith(u'\\'));
    EXPECT_TRUE(directoryExists(temp)) << temp.toStdString();
}

// ---- time texts ----

TEST(FonctionsUtiles, ShowLTime)
{
    struct Case {
        qint64 start, stop;
        const char* expected;
    } cases[] = {
        {1000, 76400, "01:15 Sec."}, {0, 0, "00:00 Sec."}, {0, 999, "00:00 Sec."},
        {0, 59999, "00:59 Sec."},    {0, 60000, "01:00 Sec."}, {0, 100LL * 60000 + 5000, "100:05 Sec."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowLTime(c.start, c.stop), QString::fromUtf8(c.expected)) << c.stop - c.start;
}

TEST(FonctionsUtiles, GetmodShowsLocalShortDateAndTime)
{
    const LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime local(QDate(2026, 3, 5), QTime(14, 7, 33));
    const QString text = getmod(local.toUTC());
    // The UTC time is shown in local time, as short date and short time joined by two spaces.
    EXPECT_EQ(text, QLocale().toString(local.date(), QLocale::ShortFormat) + QStringLiteral("  ")
                        + QLocale().toString(local.time(), QLocale::ShortFormat));
    // The short time format leaves out the seconds.
    EXPECT_FALSE(text.contains(QStringLiteral("33")));
}

// ---- delay ----

TEST(FonctionsUtiles, DelayWaitsAndDispatchesEvents)
{
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    delay(120);
    // 119 rather than 120 allows for timer rounding. The 20 ms single shot must fire during the
    // wait, so the delay dispatches events.
    EXPECT_GE(clock.elapsed(), 119);
    EXPECT_TRUE(fired);
    // Waiting sleeps: the processor time spent is a small part of the time waited.
    const std::clock_t cpuBefore = std::clock();
    delay(300);
    // Less than 0.1 s of processor time over a 300 ms wait shows that the delay sleeps rather than
    // spinning.
    EXPECT_LT(double(std::clock() - cpuBefore) / CLOCKS_PER_SEC, 0.1);
    clock.restart();
    delay(0);
    delay(-5);
    // A zero or negative delay returns at once.
    EXPECT_LT(clock.elapsed(), 100);
}

} // namespace
} // namespace kvr
