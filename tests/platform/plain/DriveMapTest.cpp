// The drive table as the stand-alone programs read it without Qt: the same file, defaults and
// case-blind resolution as the Qt table, checked side by side on the same machine.

#include "platform/Drives.h"
#include "platform/plain/DriveMap.h"
#include "tests/support/DiskService.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

using kvr::plain::DriveKind;
using kvr::plain::DriveMap;
namespace fs = kvr::platform;

namespace {

std::string native(const QString& dos) { return QFile::encodeName(fs::nativePath(dos)).toStdString(); }

} // namespace

TEST(DriveMap, ResolvesEveryPathAsTheQtTableDoes)
{
    kvr::test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.addDrive(u'D', QStringLiteral("cdrom"));
    machine.writeFile(QStringLiteral("C:\\Data\\Report.DOC"), "r");
    machine.writeFile(QStringLiteral("C:\\Data\\Sub Folder\\été.txt"), "e");
    machine.writeFile(QStringLiteral("C:\\Twins\\abc"), "1");
    machine.writeFile(QStringLiteral("C:\\Twins\\ABC"), "2");
    machine.writeFile(QStringLiteral("C:\\plain"), "a file in the middle of a path");
    const DriveMap map = DriveMap::fromEnvironment();

    const char* const paths[] = {
        "C:\\",          "c:",                     "C:\\data\\report.doc",   "C:\\DATA\\SUB FOLDER\\ÉTÉ.TXT",
        "C:\\Data\\New\\x.txt", "C:\\data\\new\\", "C:\\Data\\..\\..\\Data", "C:\\.\\Data\\.\\Report.doc",
        "C:/Data/report.doc",   "C:\\twins\\abc",  "C:\\twins\\Abc",         "C:\\PLAIN\\below",
        "A:\\",          "a:\\Disk\\x",            "D:\\",                   "Q:\\unknown",
        "/tmp/as\\it/is", "relative\\path",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(map.toNative(path), native(QString::fromUtf8(path)));
    }
    for (const QString& linuxPath : {machine.driveFolder(u'C') + QStringLiteral("/Data/Report.DOC"), machine.driveFolder(u'A'),
                                 QStringLiteral("/nowhere/at/all")}) {
        SCOPED_TRACE(linuxPath.toStdString());
        EXPECT_EQ(map.toDos(QFile::encodeName(linuxPath).toStdString()), fs::dosPath(linuxPath).toStdString());
    }
    EXPECT_EQ(map.kind('A'), DriveKind::Removable);
    EXPECT_EQ(map.kind('d'), DriveKind::CdRom);
    EXPECT_EQ(map.kind('C'), DriveKind::Fixed);
    EXPECT_EQ(map.kind('Q'), DriveKind::NoRootDir);
    // The floppy's room: what its capacity leaves beside the files on it.
    machine.writeFile(QStringLiteral("A:\\Disk\\x"), QByteArray(1000, 'x'));
    EXPECT_EQ(map.simulatedFreeBytes(native(QStringLiteral("A:\\Disk\\y"))), 1457664 - 1000);
    EXPECT_EQ(map.simulatedFreeBytes(native(QStringLiteral("C:\\x"))), -1);
}

TEST(DriveMap, ReadsTheFileAsTheSettingsReaderDoes)
{
    kvr::test::TestMachine machine;
    QFile file(machine.drivesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Sections and keys in any case, comments, CR LF, a second section of a letter ignored, a
    // section that is no letter, and a drive without a path.
    file.write("; drives\r\n[c]\r\nPATH = /tmp/kvr-c/\r\nType=Removable\r\ncapacity= 5000 \r\n[C]\r\npath=/other\r\n"
               "[AB]\r\npath=/ab\r\n[E]\r\ntype=remote\r\n[F]\r\npath=/tmp//f/./g/..\r\ntype=floppy\r\n");
    file.close();
    const DriveMap map = DriveMap::fromFile(QFile::encodeName(machine.drivesFile()).toStdString());
    ASSERT_EQ(map.drives().size(), 2u);
    EXPECT_EQ(map.drives()[0].letter, 'C');
    EXPECT_EQ(map.drives()[0].folder, "/tmp/kvr-c");
    EXPECT_EQ(map.drives()[0].kind, DriveKind::Removable);
    EXPECT_EQ(map.drives()[0].capacity, 5000);
    EXPECT_EQ(map.drives()[1].folder, "/tmp/f");
    EXPECT_EQ(map.drives()[1].kind, DriveKind::Fixed);
    const fs::DriveTable table = fs::DriveTable::fromFile(machine.drivesFile());
    ASSERT_EQ(table.drives().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(map.drives()[std::size_t(i)].folder, table.drives().at(i).folder.toStdString());
        EXPECT_EQ(int(map.drives()[std::size_t(i)].kind), int(table.drives().at(i).type));
        EXPECT_EQ(map.drives()[std::size_t(i)].capacity, table.drives().at(i).capacity);
    }
}

// A table file saved by an editor in UTF-8 behind its byte order mark, or in UTF-16: both tables
// read every drive of it.
// Also a file with a line in another encoding: the mark stays a mark, each line reads alone.
TEST(DriveMap, ReadsUnicodeFilesAsTheSettingsReaderDoes)
{
    kvr::test::TestMachine machine;
    const QString text = QStringLiteral("[C]\r\npath=/tmp/kvr-\u00e9t\u00e9\r\n[D]\r\npath=/tmp/d\r\ntype=cdrom\r\n");
    const auto utf16 = [](const QString& t) { return QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2); };
    const QByteArray strayLine("; caf\xE9\r\n");  // typed in a Latin-1 editor
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 LE", QByteArray("\xFF\xFE") + utf16(text)},
        {"UTF-8 with a Latin-1 line", strayLine + text.toUtf8()},
        {"UTF-8 with its mark and a stray byte", QByteArray("\xEF\xBB\xBF") + text.toUtf8() + strayLine},
        {"UTF-16 LE with half a surrogate pair", QByteArray("\xFF\xFE") + utf16(text) + QByteArray("\x3D\xD8", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(machine.drivesFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const DriveMap map = DriveMap::fromFile(QFile::encodeName(machine.drivesFile()).toStdString());
        const fs::DriveTable table = fs::DriveTable::fromFile(machine.drivesFile());
        ASSERT_EQ(table.drives().size(), 2);
        ASSERT_EQ(map.drives().size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(map.drives()[std::size_t(i)].letter, table.drives().at(i).letter.toLatin1());
            EXPECT_EQ(map.drives()[std::size_t(i)].folder, table.drives().at(i).folder.toStdString());
            EXPECT_EQ(int(map.drives()[std::size_t(i)].kind), int(table.drives().at(i).type));
        }
        EXPECT_EQ(map.drives()[0].folder, "/tmp/kvr-\xC3\xA9t\xC3\xA9");
    }
}

// The kernel writes a blank, tab, line end or backslash of a field as an octal escape: each is
// read back, once (a folder named "BK\\040" stays so).
TEST(DriveMap, TheMountTableUnescapesEveryOctalEscape)
{
    const std::string table = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                              "/dev/sdb1 /media/u/BK\\134UP vfat rw 0 0\n"
                              "/dev/sdc1 /media/u/MY\\040STICK exfat rw 0 0\n"
                              "/dev/sdd1 /media/u/TAB\\011AND\\012LINE ext4 rw 0 0\n"
                              "/dev/sde1 /media/u/BK\\134040 ext4 rw 0 0\n"
                              "/dev/disk\\040one /run/media/u/\\303\\251t\\303\\251 fuse\\040x rw 0 0\n"
                              "/dev/sdf1 /media/u/kept\\9\\04 ext4 rw 0 0\n";
    const std::vector<kvr::plain::MountLine> lines = kvr::plain::mountTableOf(table);
    const std::vector<std::vector<std::string>> expected = {
        {"/dev/sda1", "/", "ext4"},
        {"/dev/sdb1", "/media/u/BK\\UP", "vfat"},
        {"/dev/sdc1", "/media/u/MY STICK", "exfat"},
        {"/dev/sdd1", "/media/u/TAB\tAND\nLINE", "ext4"},
        {"/dev/sde1", "/media/u/BK\\040", "ext4"},
        {"/dev/disk one", "/run/media/u/\xC3\xA9t\xC3\xA9", "fuse x"},
        {"/dev/sdf1", "/media/u/kept\\9\\04", "ext4"},
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i][1]);
        EXPECT_EQ((std::vector<std::string>{lines[i].device, lines[i].mountPoint, lines[i].fileSystem}), expected[i]);
    }
}

// C: is the home folder in every program, also for one started without HOME (a service), where
// it is the user database's home folder.
TEST(DriveMap, DefaultsAreTheHomeFolderAndTheRoot)
{
    // Both tables list the media mounted now: none comes or goes from a test of real media meanwhile.
    const kvr::test::DiskService::MediaLock media;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    const std::string userHome = kvr::plain::cleanPath(pw->pw_dir);
    const struct {
        const char* home;  // nullptr: unset
        std::string c;
    } cases[] = {{"/tmp/kvr-some/home/", "/tmp/kvr-some/home"}, {nullptr, userHome}, {"", userHome}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home ? c.home : "(unset)");
        if (c.home)
            qputenv("HOME", c.home);
        else
            qunsetenv("HOME");
        qunsetenv("XDG_CONFIG_HOME");
        const DriveMap map = DriveMap::defaults();
        const fs::DriveTable table = fs::DriveTable::defaults();
        ASSERT_EQ(map.drives().size(), std::size_t(table.drives().size()));
        for (std::size_t i = 0; i < map.drives().size(); ++i) {
            EXPECT_EQ(map.drives()[i].letter, table.drives().at(qsizetype(i)).letter.toLatin1());
            EXPECT_EQ(map.drives()[i].folder, QFile::encodeName(table.drives().at(qsizetype(i)).folder).toStdString());
        }
        ASSERT_NE(map.find('C'), nullptr);
        EXPECT_EQ(map.find('C')->folder, c.c);
        EXPECT_EQ(map.find('Z')->folder, "/");
        EXPECT_EQ(kvr::plain::userDriveTableFile(), c.c + "/.config/kelvaris/drives.ini");
    }
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

// The kinds' names as the table file gives them, read alike by both tables and written back as
// the Qt table writes them.
TEST(DriveMap, KindNamesReadAlikeInBothTables)
{
    const struct {
        const char* name;
        std::optional<DriveKind> kind;
    } cases[] = {
        {"fixed", DriveKind::Fixed},          {"Removable", DriveKind::Removable}, {" CDROM\t", DriveKind::CdRom},
        {"remote", DriveKind::Remote},        {"RamDisk", DriveKind::RamDisk},     {"floppy", std::nullopt},
        {"", std::nullopt},                   {"fixed drive", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvr::plain::driveKindFromName(c.name), c.kind);
        EXPECT_EQ(fs::driveTypeFromName(QString::fromUtf8(c.name)), c.kind);
        if (c.kind) {
            EXPECT_EQ(fs::driveTypeFromName(fs::driveTypeName(*c.kind)), c.kind);
        }
    }
    EXPECT_EQ(fs::driveTypeName(DriveKind::CdRom), QStringLiteral("cdrom"));
    EXPECT_EQ(fs::driveTypeName(DriveKind::NoRootDir), QStringLiteral("unknown"));
}

// A name written in another case is found by both tables alike, by the simple case folding:
// letters with two lower-case forms or none of their own fold together, and a folding that
// would take two letters (ß to ss) or a dotted capital İ to i finds nothing.
TEST(DriveMap, FoldsCaseAsTheQtTableDoes)
{
    kvr::test::TestMachine machine;
    const struct {
        const char* onDisk;
        const char* written;
        bool found;
    } cases[] = {
        {"λογος", "ΛΟΓΟΣ", true},     // final sigma
        {"ΛΟΓΟΣ", "λογος", true},
        {"σας", "ΣΑΣ", true},
        {"ſtore", "STORE", true},     // long s
        {"store", "ſtore", true},
        {"\u212Aelvin", "kelvin", true},  // Kelvin sign
        {"kelvin", "\u212AELVIN", true},
        {"\u00B5m", "\u039CM", true},  // micro sign and capital mu
        {"straße", "STRAẞE", true},   // capital sharp s
        {"straße", "STRASSE", false},
        {"istanbul", "İSTANBUL", false},
        {"ıd", "ID", false},          // dotless i
        {"Ǆ", "ǅ", true},             // title case
        {"\u13A0", "\uAB70", true},   // Cherokee folds to its capitals
    };
    const QString c = machine.driveFolder(u'C');
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.onDisk) + " written " + k.written);
        const QString folder = c + QStringLiteral("/t") + QString::number(&k - cases);
        ASSERT_TRUE(QDir().mkpath(folder + u'/' + QString::fromUtf8(k.onDisk)));
        const QString dos = QStringLiteral("C:\\t") + QString::number(&k - cases) + u'\\' + QString::fromUtf8(k.written);
        const QString expected = folder + u'/' + QString::fromUtf8(k.found ? k.onDisk : k.written);
        fs::reloadDrivesFromEnvironment();
        EXPECT_EQ(fs::nativePath(dos), expected);
        EXPECT_EQ(fs::nativePath(dos + QStringLiteral("\\x.txt")), expected + QStringLiteral("/x.txt"));
        const DriveMap map = DriveMap::fromEnvironment();
        EXPECT_EQ(map.toNative(dos.toStdString()), expected.toStdString());
        EXPECT_EQ(map.toNative((dos + QStringLiteral("\\x.txt")).toStdString()), (expected + QStringLiteral("/x.txt")).toStdString());
    }
}

// The user's own drives.ini adds its letters to the defaults, replacing only those it names; a
// KVR_DRIVES file is the whole table, so a test machine's table never reaches the real home. Both
// tables read the same letters.
TEST(DriveMap, TheUsersFileAddsToTheDefaultsAndAKvrDrivesFileIsTheWholeTable)
{
    kvr::test::TestMachine machine;  // HOME, XDG_CONFIG_HOME and KVR_DRIVES of its own
    const std::string home = QFile::encodeName(QDir::cleanPath(qEnvironmentVariable("HOME"))).toStdString();
    const std::string root = QFile::encodeName(machine.root()).toStdString();
    const QByteArray kvrDrives = qgetenv("KVR_DRIVES");
    const QString userFile = QFile::decodeName(QByteArray::fromStdString(kvr::plain::userDriveTableFile()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userFile).path()));
    const struct {
        const char* what;
        const char* text;   // the file's text, "<root>" standing for the machine's folder
        bool asKvrDrives;   // named by KVR_DRIVES; else the user's drives.ini
        std::vector<std::pair<char, std::string>> drives;  // every letter and its folder
    } cases[] = {
        {"stick only", "[E]\npath=<root>/stick\ntype=removable\n", false,
         {{'C', home}, {'E', root + "/stick"}, {'Z', "/"}}},
        {"own C", "[c]\npath=<root>/other\n", false, {{'C', root + "/other"}, {'Z', "/"}}},
        {"own Z and D", "[Z]\npath=<root>/z\n[D]\npath=<root>/d\ntype=cdrom\n", false,
         {{'C', home}, {'D', root + "/d"}, {'Z', root + "/z"}}},
        {"no path: the default stays", "[C]\ntype=removable\n", false, {{'C', home}, {'Z', "/"}}},
        {"KVR_DRIVES stick only", "[E]\npath=<root>/stick\ntype=removable\n", true, {{'E', root + "/stick"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.asKvrDrives ? machine.root() + QStringLiteral("/table.ini") : userFile;
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(c.text).replace("<root>", QFile::encodeName(machine.root())));
        f.close();
        if (c.asKvrDrives)
            qputenv("KVR_DRIVES", QFile::encodeName(file));
        else
            qunsetenv("KVR_DRIVES");
        const DriveMap map = DriveMap::fromEnvironment();
        const fs::DriveTable table = fs::DriveTable::fromEnvironment();
        std::vector<std::pair<char, std::string>> plainDrives, qtDrives;
        for (const kvr::plain::DriveEntry& d : map.drives())
            if (d.device.empty())  // media mounted on this computer come and go
                plainDrives.emplace_back(d.letter, d.folder);
        for (const fs::Drive& d : table.drives())
            if (!d.realMount)
                qtDrives.emplace_back(d.letter.toLatin1(), QFile::encodeName(d.folder).toStdString());
        EXPECT_EQ(plainDrives, c.drives);
        EXPECT_EQ(qtDrives, c.drives);
        EXPECT_EQ(table.sourceFile(), file);
        if (map.find('E'))
            EXPECT_EQ(map.kind('E'), DriveKind::Removable);
        QFile::remove(file);
    }
    qputenv("KVR_DRIVES", kvrDrives);
}
