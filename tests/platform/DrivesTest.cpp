#include "platform/Drives.h"

#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace kvr::platform;

TEST(Drives, TableFromTheEnvironment)
{
    kvr::test::TestMachine m;
    // The arguments are the letter, the type, the capacity in bytes, the label, and a flag; where
    // it is false (E here, and A in the next test), the drive starts with no medium.
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("KVR-3-2"));
    m.addDrive(u'E', QStringLiteral("cdrom"), -1, {}, false);
    const DriveTable& t = drives();
    // Letters are accepted in lower case, and C exists without being added, since the test machine
    // supplies it.
    EXPECT_EQ(t.type(u'a'), DriveType::Removable);
    EXPECT_EQ(t.type(u'C'), DriveType::Fixed);
    EXPECT_EQ(t.type(u'E'), DriveType::CdRom);
    // A letter with no drive reports NoRootDir rather than an error.
    EXPECT_EQ(t.type(u'Q'), DriveType::NoRootDir);
    // Bit n stands for the letter 'A' + n, so A, C and E give 1 + 4 + 16 = 21.
    EXPECT_EQ(t.logicalDriveMask(), (1u << 0) | (1u << 2) | (1u << 4));
    EXPECT_EQ(t.volumeLabel(u'A').value_or(QStringLiteral("?")), QStringLiteral("KVR-3-2"));
}

// Walks a removable drive through no disk, a ready empty disk, an unformatted disk and an ejected
// disk. A free space of -1 marks a drive whose medium cannot be read.
TEST(Drives, FourStatesOfASimulatedRemovableDrive)
{
    kvr::test::TestMachine m;
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    DriveTable& t = drives();
    EXPECT_EQ(t.mediumState(u'A'), MediumState::NoDisk);
    EXPECT_EQ(t.freeBytes(u'A'), -1);
    EXPECT_FALSE(t.volumeLabel(u'A').has_value());

    m.insertMedium(u'A');
    EXPECT_EQ(t.mediumState(u'A'), MediumState::Ready);
    EXPECT_EQ(QDir(a).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);  // empty disk

    m.writeFile(QStringLiteral("A:\\x.bin"), QByteArray(1000, 'x'));
    // Free space is the simulated capacity minus the bytes written: 1457664 - 1000 = 1456664,
    // whatever room the host disk has.
    EXPECT_EQ(t.freeBytes(u'A'), 1457664 - 1000);  // capacity-limited free space
    EXPECT_EQ(t.totalBytes(u'A'), 1457664);

    m.insertUnformattedMedium(u'A');
    EXPECT_EQ(t.mediumState(u'A'), MediumState::Unformatted);
    EXPECT_EQ(t.freeBytes(u'A'), -1);
    m.insertMedium(u'A');
    // A file is written on the freshly inserted medium so that ejecting it has data to set aside.
    m.writeFile(QStringLiteral("A:\\x.bin"), QByteArray(1000, 'x'));
    EXPECT_TRUE(t.ejectMedium(u'A').ok());
    EXPECT_EQ(t.mediumState(u'A'), MediumState::NoDisk);
    // Ejecting moves the medium's content to a sibling folder named after the drive folder with
    // ".ejected" added.
    EXPECT_TRUE(QFile::exists(a + QStringLiteral(".ejected/x.bin")));  // the data is kept aside
}

TEST(Drives, LabelWrittenIsReadBackAndKeptInTheTable)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    ASSERT_TRUE(drives().setVolumeLabel(u'A', QStringLiteral("KVR-1-3")).ok());
    EXPECT_EQ(drives().volumeLabel(u'A').value_or(QString()), QStringLiteral("KVR-1-3"));
    // After the rebuild the label is still there, so setVolumeLabel stores it somewhere the
    // environment reload reads, not only in the table in memory.
    reloadDrivesFromEnvironment();
    EXPECT_EQ(drives().volumeLabel(u'A').value_or(QString()), QStringLiteral("KVR-1-3"));
    EXPECT_TRUE(drives().serialNumber(u'A').has_value());
}

// One resolution case: a DOS path and the native path expected for it, given relative to C's drive
// folder.
struct ResolveCase {
    const char* dos;
    const char* native;  // relative to the drive folder of C:
};

TEST(Drives, CaseInsensitiveResolution)
{
    kvr::test::TestMachine m;
    // Data and Sub exist beforehand, so the cases can check both names found on disk and names
    // that do not exist yet.
    QDir().mkpath(m.driveFolder(u'C') + QStringLiteral("/Data/Sub"));
    m.writeFile(QStringLiteral("C:\\Data\\Report.DOC"), "x");
    const ResolveCase cases[] = {
        {"C:\\DATA", "/Data"},
        {"c:\\data\\report.doc", "/Data/Report.DOC"},
        {"C:\\data\\SUB\\new\\Folder\\f.txt", "/Data/Sub/new/Folder/f.txt"},  // new names as written
        {"C:/Data/sub", "/Data/Sub"},
        {"C:\\", ""},
        {"C:", ""},
        {"C:\\..\\..\\etc", "/etc"},  // never above the drive's root
        {"C:\\Data\\.\\Sub\\..\\report.doc", "/Data/Report.DOC"},
    };
    // Existing components take their case from disk, missing ones keep the case as typed, forward
    // slashes count as separators, and "." and ".." are collapsed, with ".." clamped at the
    // drive's root.
    for (const ResolveCase& c : cases)
        EXPECT_EQ(nativePath(QString::fromUtf8(c.dos)), QString(m.driveFolder(u'C') + QString::fromUtf8(c.native))) << c.dos;
    // An unmapped letter resolves to an empty string, while a Linux path passes through, with its
    // backslashes turned into slashes.
    EXPECT_EQ(nativePath(QStringLiteral("Q:\\x")), QString());
    EXPECT_EQ(nativePath(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
    EXPECT_EQ(nativePath(QStringLiteral("/tmp/Desktop\\Backup\\")), QStringLiteral("/tmp/Desktop/Backup/"));
}

// Resolution keeps folder listings; whatever changes a folder afterwards, by this process or
// behind its back, the next resolution sees it.
TEST(Drives, ResolutionSeesEveryChangeToAFolder)
{
    kvr::test::TestMachine m;
    const QString data = m.driveFolder(u'C') + QStringLiteral("/Data");
    QDir().mkpath(data + QStringLiteral("/Old"));
    m.writeFile(QStringLiteral("C:\\Data\\Old\\Kept.txt"), "k");
    // A folder last changed long ago: its listing is kept while its stamp holds.
    for (const QString& f : {data, data + QStringLiteral("/Old")}) {
        // Both folders are dated an hour back, so any later change to them moves their stamp
        // visibly away from the one seen when they were first listed.
        const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(f).constData(), hourAgo, 0), 0);
    }
    EXPECT_EQ(nativePath(QStringLiteral("C:\\DATA\\OLD\\KEPT.TXT")), data + QStringLiteral("/Old/Kept.txt"));
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\old\\new.txt")), data + QStringLiteral("/Old/new.txt"));

    // Made by someone else, in a listed folder.
    QFile(data + QStringLiteral("/Old/New.TXT")).open(QIODevice::WriteOnly);
    // The file was made outside the resolver's knowledge, yet the next resolution finds its real
    // case.
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\old\\new.txt")), data + QStringLiteral("/Old/New.TXT"));
    // Removed and made again in another case, at once.
    QFile::remove(data + QStringLiteral("/Old/New.TXT"));
    QFile(data + QStringLiteral("/Old/NEW.txt")).open(QIODevice::WriteOnly);
    // A removal and a re-creation in another case, done at once, still resolve to the new case.
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\old\\new.txt")), data + QStringLiteral("/Old/NEW.txt"));
    // A resolved folder renamed to another case.
    ASSERT_TRUE(QDir().rename(data + QStringLiteral("/Old"), data + QStringLiteral("/OLD")));
    // The renamed folder is found under its new case, and the file inside it still resolves.
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\old\\kept.txt")), data + QStringLiteral("/OLD/Kept.txt"));
    // Names made and removed by this process.
    for (int i = 0; i < 50; ++i) {
        const QString made = data + QStringLiteral("/OLD/Made%1.txt").arg(i);
        ASSERT_TRUE(QFile(made).open(QIODevice::WriteOnly));
        // Names made by this process are reported here, so that the resolver learns about them
        // without listing the folder again.
        noteCreated(made);
    }
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\old\\MADE49.TXT")), data + QStringLiteral("/OLD/Made49.txt"));
    QFile::remove(data + QStringLiteral("/OLD/Made49.txt"));
    noteRemoved(data + QStringLiteral("/OLD/Made49.txt"));
    // Once the file is removed and reported, no match is left, so the name comes back with the
    // case it was asked in.
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\old\\MADE49.TXT")), data + QStringLiteral("/OLD/MADE49.TXT"));
}

// Of names that differ only in case, the one written is taken; another case finds one of them
// whatever order the folder lists them in.
TEST(Drives, CaseTwinsResolve)
{
    kvr::test::TestMachine m;
    const QString data = m.driveFolder(u'C') + QStringLiteral("/Data");
    QDir().mkpath(data);
    for (const char* name : {"xt_mark.h", "xt_MARK.h"})
        ASSERT_TRUE(QFile(data + u'/' + QLatin1String(name)).open(QIODevice::WriteOnly));
    // When a name matches one of the twins exactly, that twin wins over the other.
    EXPECT_EQ(nativePath(QStringLiteral("C:\\Data\\xt_MARK.h")), data + QStringLiteral("/xt_MARK.h"));
    EXPECT_EQ(nativePath(QStringLiteral("C:\\Data\\xt_mark.h")), data + QStringLiteral("/xt_mark.h"));
    // With neither twin matching exactly, this test expects xt_MARK.h.
    EXPECT_EQ(nativePath(QStringLiteral("C:\\data\\XT_MARK.H")), data + QStringLiteral("/xt_MARK.h"));
}

TEST(Drives, WindowsFormOfLinuxPaths)
{
    kvr::test::TestMachine m;
    m.addDrive(u'Z', QStringLiteral("fixed"));
    DriveTable t = drives();
    t.add({QChar(u'Y'), QStringLiteral("/"), DriveType::Fixed, -1, {}, {}, false});
    EXPECT_EQ(t.toDos(m.driveFolder(u'C') + QStringLiteral("/Data/x.txt")), QStringLiteral("C:\\Data\\x.txt"));
    // The drive folder itself becomes the root, with a trailing backslash.
    EXPECT_EQ(t.toDos(m.driveFolder(u'C')), QStringLiteral("C:\\"));
    // A path outside C's folder falls to Y, the drive mapped at "/".
    EXPECT_EQ(t.toDos(QStringLiteral("/usr/share")), QStringLiteral("Y:\\usr\\share"));
}

TEST(Drives, DefaultsMapHomeAndRoot)
{
    kvr::test::TestMachine m;
    // The default table maps C to the home folder and Z to "/", and any drive taken from a real
    // mount gets a letter from D to Y.
    const DriveTable t = DriveTable::defaults();
    ASSERT_NE(t.find(u'C'), nullptr);
    EXPECT_EQ(t.find(u'C')->folder, QDir::homePath());
    ASSERT_NE(t.find(u'Z'), nullptr);
    EXPECT_EQ(t.find(u'Z')->folder, QStringLiteral("/"));
    for (const Drive& d : t.drives())
        if (d.realMount) {
            EXPECT_TRUE(d.letter >= u'D' && d.letter < u'Z');
        }
}
