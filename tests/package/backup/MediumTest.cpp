// The destination's medium: the write test, the weekday label's write count and the copy onto a
// simulated medium that fills up.
#include "package/backup/Medium.h"

#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kvr::backup;

TEST(Medium, WritingCountTextAndWriteTest)
{
    kvr::test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("KVR-12-3"));
    EXPECT_EQ(WritingCountText(QStringLiteral("A:\\")), QStringLiteral("12 writing on this unit."));
    EXPECT_EQ(WritingCountText(QStringLiteral("C:\\")), QString());
    EXPECT_FALSE(TestWriteDisk(u'A'));
    EXPECT_FALSE(QFileInfo::exists(machine.driveFolder(u'A') + QStringLiteral("/a.dat")));
    // A medium that takes no file (one without a file system: permissions would not stop root).
    machine.insertUnformattedMedium(u'A');
    EXPECT_TRUE(TestWriteDisk(u'A'));
}

TEST(Medium, CopyToAFullMediumFailsAndLeavesNothing)
{
    kvr::test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 20000);
    QByteArray data(60000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7919) >> 3);
    machine.writeFile(QStringLiteral("C:\\big.bin"), data);
    EXPECT_EQ(copyToMedium(QStringLiteral("C:\\big.bin"), QStringLiteral("A:\\big.bin")), -2);
    EXPECT_TRUE(QDir(machine.driveFolder(u'A')).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(copyToMedium(QStringLiteral("C:\\missing.bin"), QStringLiteral("A:\\m.bin")), -3);

    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    ASSERT_EQ(copyToMedium(QStringLiteral("C:\\big.bin"), QStringLiteral("A:\\big.bin")), 0);
    QFile copy(machine.driveFolder(u'A') + QStringLiteral("/big.bin"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), data);
    EXPECT_EQ(QDir(machine.driveFolder(u'A')).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});

    // A drive with the real file system's figures, over an older copy.
    machine.writeFile(QStringLiteral("C:\\OUT\\big.bin"), QByteArray("older"));
    ASSERT_EQ(copyToMedium(QStringLiteral("C:\\big.bin"), QStringLiteral("C:\\OUT\\big.bin")), 0);
    QFile onC(machine.driveFolder(u'C') + QStringLiteral("/OUT/big.bin"));
    ASSERT_TRUE(onC.open(QIODevice::ReadOnly));
    EXPECT_EQ(onC.readAll(), data);
    EXPECT_EQ(QDir(machine.driveFolder(u'C') + QStringLiteral("/OUT")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("big.bin")});
}

struct LabelCase {
    const char* label;
    bool diskSet;
    const char* current;
    const char* newLabel;
    int weekday;
};

TEST(Medium, WeekdayLabelOnAWednesday)
{
    const LabelCase cases[] = {
        {" ", true, "KVR-0-0", "KVR-1-4", 4},        // a new floppy joins the set as today's disk
        {"KVR-3-2", true, "KVR-3-2", "KVR-4-2", 2},  // Monday's disk: not today's
        {"KVR-3-2", false, "KVR-3-2", "KVR-4-2", 4}, // without the set every disk is today's
        {"kvr-9-7", true, "kvr-9-7", "KVR-10-7", 7},
        {"KVR-x-y", true, "KVR-0-0", "KVR-1-4", 4},  // unreadable numbers: a new medium
        {"KVR-1-9", true, "KVR-0-0", "KVR-1-4", 4},  // no such weekday
    };
    for (const LabelCase& c : cases) {
        MediumState state;
        readVolumeLabel(state, QString::fromLatin1(c.label), 4, c.diskSet);
        EXPECT_EQ(state.currentLabel, QString::fromLatin1(c.current)) << c.label;
        EXPECT_EQ(state.newLabel, QString::fromLatin1(c.newLabel)) << c.label;
        EXPECT_EQ(state.diskWeekday, c.weekday) << c.label;
    }
}
