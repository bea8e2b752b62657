#include "platform/Drives.h"

#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace kvr::platform;

TEST(Drives, TableFromTheEnvironment)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("KVR-3-2"));
    m.addDrive(u'E', QStringLiteral("cdrom"), -1, {}, false);
    const DriveTable& t = drives();
    EXPECT_EQ(t.type(u'a'), DriveType::Removable);
    EXPECT_EQ(t.type(u'C'), DriveType::Fixed);
    EXPECT_EQ(t.type(u'E'), DriveType::CdRom);
    EXPECT_EQ(t.type(u'Q'), DriveType::NoRootDir);
    EXPECT_EQ(t.logicalDriveMask(), (1u << 0) | (1u << 2) | (1u << 4));
    EXPECT_EQ(t.volumeLabel(u'A').value_or(QStringLiteral("?")), QStringLiteral("KVR-3-2"));
}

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
    EXPECT_EQ(t.freeBytes(u'A'), 1457664 - 1000);  // capacity-limited free space
    EXPECT_EQ(t.totalBytes(u'A'), 1457664);

    m.insertUnformattedMedium(u'A');
    EXPECT_EQ(t.mediumState(u'A'), MediumState::Unformatted);
    EXPECT_EQ(t.freeBytes(u'A'), -1);
    m.insertMedium(u'A');
    m.writeFile(QStringLiteral("A:\\x.bin"), QByteArray(1000, 'x'));
    EXPECT_TRUE(t.ejectMedium(u'A'));
    EXPECT_EQ(t.mediumState(u'A'), MediumState::NoDisk);
    EXPECT_TRUE(QFile::exists(a + QStringLiteral(".ejected/x.bin")));  // the data is kept aside
}

TEST(Drives, LabelWrittenIsReadBackAndKeptInTheTable)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    ASSERT_TRUE(drives().setVolumeLabel(u'A', QStringLiteral("KVR-1-3")));
    EXPECT_EQ(drives().volumeLabel(u'A').value_or(QString()), QStringLiteral("KVR-1-3"));
    reloadDrivesFromEnvironment();
    EXPECT_EQ(drives().volumeLabel(u'A').value_or(QString()), QStringLiteral("KVR-1-3"));
    EXPECT_TRUE(drives().serialNumber(u'A').has_value());
}

struct ResolveCase {
    const char* dos;
    const char* native;  // relative to the drive folder of C:
};

TEST(Drives, CaseInsensitiveResolution)
{
    kvr::test::TestMachine m;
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
    for (const ResolveCase& c : cases)
        EXPECT_EQ(nativePath(QString::fromUtf8(c.dos)), QString(m.driveFolder(u'C') + QString::fromUtf8(c.native))) << c.dos;
    EXPECT_EQ(nativePath(QStringLiteral("Q:\\x")), QString());
    EXPECT_EQ(nativePath(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
    EXPECT_EQ(nativePath(QStringLiteral("/tmp/Desktop\\Backup\\")), QStringLiteral("/tmp/Desktop/Backup/"));
}

TEST(Drives, WindowsFormOfLinuxPaths)
{
    kvr::test::TestMachine m;
    m.addDrive(u'Z', QStringLiteral("fixed"));
    DriveTable t = drives();
    t.add({QChar(u'Y'), QStringLiteral("/"), DriveType::Fixed, -1, {}, {}, false});
    EXPECT_EQ(t.toDos(m.driveFolder(u'C') + QStringLiteral("/Data/x.txt")), QStringLiteral("C:\\Data\\x.txt"));
    EXPECT_EQ(t.toDos(m.driveFolder(u'C')), QStringLiteral("C:\\"));
    EXPECT_EQ(t.toDos(QStringLiteral("/usr/share")), QStringLiteral("Y:\\usr\\share"));
}

TEST(Drives, DefaultsMapHomeAndRoot)
{
    kvr::test::TestMachine m;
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
