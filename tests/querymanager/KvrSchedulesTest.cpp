// The query files' schedules in the product INI: which entry belongs to a file, and the rewrite
// at each save.
#include "platform/IniFile.h"
#include "querymanager/KvrSchedules.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

// Builds a schedule entry with a fixed prefix, the time, fixed padding and then the path last, so
// the cases below differ only in time and path.
QString entry(const QString& time, const QString& path)
{
    return QStringLiteral("A T J= LMMJVSD P ") + time + QStringLiteral("             NN ") + path;
}

// Matching goes by the path. Another drive letter and another letter case still match. Another
// file name, or the same name with more after it, does not. A UNC path without a drive letter
// matches not even itself, and text that is no entry matches nothing.
TEST(KvrSchedules, AnEntryBelongsToTheFileWhateverTheDriveAndLetterCase)
{
    struct Case {
        QString entry;
        QString path;
        bool belongs;
    };
    const Case cases[] = {
        {entry("08:30", "C:\\Kvr\\Daily.kvr"), "C:\\Kvr\\Daily.kvr", true},
        {entry("08:30", "C:\\Kvr\\Daily.kvr"), "D:\\KVR\\DAILY.KVR", true},
        {entry("08:30", "C:\\Kvr\\Daily.kvr"), "C:\\Kvr\\Weekly.kvr", false},
        {entry("08:30", "C:\\Kvr\\Daily.kvr"), "C:\\Kvr\\Daily.kvr.bak", false},
        {entry("08:30", "\\\\server\\Kvr\\Daily.kvr"), "\\\\server\\Kvr\\Daily.kvr", false},
        {QStringLiteral("garbage"), "C:\\Kvr\\Daily.kvr", false},
    };
    // The entry and path streamed after the check name the failing case in the message.
    for (const Case& c : cases)
        EXPECT_EQ(scheduleBelongsTo(c.entry, c.path), c.belongs) << c.entry.toStdString() << " / " << c.path.toStdString();
}

// Each test writes the product INI on a throw-away machine and rewrites it through one TIniFile.
// It then reads the section back through a separate TIniFile, as "key=value" lines.
class Rewrite : public ::testing::Test {
protected:
    test::TestMachine machine;
    QString ini() const { return QStringLiteral("C:\\kelvaris.ini"); }
    void write(const QByteArray& text) { machine.writeFile(ini(), text); }
    QStringList section() const { return platform::TIniFile(ini()).ReadSectionValues(QStringLiteral("RunServiceKvr")); }
};

TEST_F(Rewrite, ASecondScheduledSaveReplacesTheEntryAndAnUnscheduledOneRemovesIt)
{
    write("[RunServiceKvr]\r\nn0=" + entry("07:00", "C:\\Kvr\\A.kvr").toUtf8() + "\r\n");
    platform::TIniFile file(ini());
    const QString daily = QStringLiteral("C:\\Kvr\\Daily.kvr");
    // The first scheduled save adds Daily as n1 after A at n0. The second finds Daily's entry and
    // replaces it, so n1 now holds 09:00 and no n2 appears.
    rewriteKvrSchedules(file, daily, entry("08:30", daily), true);
    rewriteKvrSchedules(file, daily, entry("09:00", daily), true);
    EXPECT_EQ(section(), (QStringList{"n0=" + entry("07:00", "C:\\Kvr\\A.kvr"), "n1=" + entry("09:00", daily)}));
    // Off: the file's entry goes and the others are numbered from n0 again.
    rewriteKvrSchedules(file, QStringLiteral("C:\\Kvr\\A.kvr"), entry("07:00", "C:\\Kvr\\A.kvr"), false);
    // Removing A's entry at n0 moves Daily from n1 down to n0.
    EXPECT_EQ(section(), (QStringList{"n0=" + entry("09:00", daily)}));
    // Another drive, the same path: the same entry.
    rewriteKvrSchedules(file, QStringLiteral("D:\\Kvr\\Daily.kvr"), entry("10:00", "D:\\Kvr\\Daily.kvr"), true);
    // The D: path matches the C: entry, so the 10:00 entry takes its place rather than standing
    // beside it.
    EXPECT_EQ(section(), (QStringList{"n0=" + entry("10:00", "D:\\Kvr\\Daily.kvr")}));
}

TEST_F(Rewrite, AnUnscheduledSaveNeverAddsAnEntry)
{
    // The INI has no RunServiceKvr section at all, so neither unscheduled save may create one.
    write("[general]\r\nautomate=1\r\n");
    platform::TIniFile file(ini());
    rewriteKvrSchedules(file, QStringLiteral("C:\\Kvr\\Daily.kvr"), entry("08:30", "C:\\Kvr\\Daily.kvr"), false);
    // A path without drive letter matches nothing; unscheduled it must not be added either.
    rewriteKvrSchedules(file, QStringLiteral("\\\\server\\Daily.kvr"), entry("08:30", "\\\\server\\Daily.kvr"), false);
    EXPECT_TRUE(section().isEmpty());
}

// The numbered keys are taken in number order, n0 before n2 whatever their order in the file, and
// renumbered without the gap. The key "mine" follows them as n2, and the newly scheduled file
// takes n3.
TEST_F(Rewrite, EntriesUnderOtherNamesAreKeptAfterTheNumberedOnes)
{
    // Edited by hand: numbers out of order, a gap, and a key of another name.
    write("[RunServiceKvr]\r\nn2=" + entry("12:00", "C:\\Kvr\\C.kvr").toUtf8() + "\r\nmine=" +
          entry("13:00", "C:\\Kvr\\M.kvr").toUtf8() + "\r\nn0=" + entry("10:00", "C:\\Kvr\\A.kvr").toUtf8() + "\r\n");
    platform::TIniFile file(ini());
    rewriteKvrSchedules(file, QStringLiteral("C:\\Kvr\\New.kvr"), entry("14:00", "C:\\Kvr\\New.kvr"), true);
    EXPECT_EQ(section(), (QStringList{"n0=" + entry("10:00", "C:\\Kvr\\A.kvr"), "n1=" + entry("12:00", "C:\\Kvr\\C.kvr"),
                                      "n2=" + entry("13:00", "C:\\Kvr\\M.kvr"), "n3=" + entry("14:00", "C:\\Kvr\\New.kvr")}));
}

TEST_F(Rewrite, AReadOnlyProductIniRaisesAndKeepsItsSection)
{
    const QByteArray text = "[RunServiceKvr]\r\nn0=" + entry("07:00", "C:\\Kvr\\A.kvr").toUtf8() + "\r\n";
    write(text);
    platform::TIniFile file(ini());
    // ASSERT, so that if write permission cannot be dropped the test stops before the throw check
    // is read.
    ASSERT_TRUE(QFile::setPermissions(file.nativeFileName(), QFile::ReadOwner));
    // An empty entry with scheduling off asks for A's entry to be removed. The write fails with
    // IniWriteError, and the section read back afterwards is unchanged.
    EXPECT_THROW(rewriteKvrSchedules(file, QStringLiteral("C:\\Kvr\\A.kvr"), QString(), false), platform::IniWriteError);
    EXPECT_EQ(section(), (QStringList{"n0=" + entry("07:00", "C:\\Kvr\\A.kvr")}));
}

} // namespace
} // namespace kvr::querymanager
