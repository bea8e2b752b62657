#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "platform/MachineActions.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <functional>

using namespace kvr::platform;
using kvr::test::TestMachine;

namespace {

TEST(MachineActionsTest, EveryActionIsJournaledInsteadOfCarriedOut)
{
    TestMachine machine;
    const QString floppy = machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    const QString onFloppy = machine.writeFile(QStringLiteral("A:\\Docs.zip"), "zip");
    machine.addDrive(u'B', QStringLiteral("removable"), 1457664, {}, false);
    const QString sound = machine.writeFile(QStringLiteral("C:\\Prog\\sonar.wav"), "RIFF");
    struct Case {
        const char* what;
        std::function<bool()> action;
        bool result;
        QString line;  // empty: no line
    };
    const Case cases[] = {
        {"shutdown", [] { return shutdownMachine(); }, true, QStringLiteral("shutdown")},
        {"saver off", [] { return setScreenSaverActive(false); }, true, QStringLiteral("screensaver off")},
        {"saver on", [] { return setScreenSaverActive(true); }, true, QStringLiteral("screensaver on")},
        {"sound", [] { return playSound(QStringLiteral("C:\\PROG\\SONAR.WAV")); }, true, QStringLiteral("sound ") + sound},
        {"missing sound", [] { return playSound(QStringLiteral("C:\\Prog\\error.wav")); }, false, QString()},
        {"eject A", [] { return ejectMedium(u'a').ok(); }, true, QStringLiteral("eject A:")},
        // The medium stayed: a second eject is journaled as the first.
        {"eject A again", [] { return ejectMedium(u'A').ok(); }, true, QStringLiteral("eject A:")},
        {"eject B empty", [] { return ejectMedium(u'B').ok(); }, false, QStringLiteral("eject B:")},
        {"eject fixed C", [] { return ejectMedium(u'C').ok(); }, false, QStringLiteral("eject C:")},
        {"eject unknown", [] { return ejectMedium(u'R').ok(); }, false, QStringLiteral("eject R:")},
    };
    QString expected;
    for (const Case& c : cases) {
        EXPECT_EQ(c.action(), c.result) << c.what;
        if (!c.line.isEmpty())
            expected += c.line + u'\n';
        EXPECT_EQ(machine.journal(), expected) << c.what;
    }
    // Nothing was carried out: the simulated medium is in its drive with its files, for the next
    // scripted run; the fixed drive is untouched.
    EXPECT_EQ(drives().mediumState(u'A'), MediumState::Ready);
    EXPECT_TRUE(QFileInfo::exists(onFloppy));
    EXPECT_FALSE(QFileInfo::exists(floppy + QStringLiteral(".ejected")));
    EXPECT_TRUE(QFileInfo(machine.driveFolder(u'C')).isDir());
    EXPECT_TRUE(QFileInfo::exists(sound));
}

TEST(MachineActionsTest, ScreenSaverStateFollowsTheJournaledSetting)
{
    TestMachine machine;
    EXPECT_EQ(screenSaverActive(), true);
    ASSERT_TRUE(setScreenSaverActive(false));
    EXPECT_EQ(screenSaverActive(), false);
    ASSERT_TRUE(setScreenSaverActive(true));
    EXPECT_EQ(screenSaverActive(), true);
    EXPECT_EQ(machine.journal(), QStringLiteral("screensaver off\nscreensaver on\n"));
}

TEST(MachineActionsTest, JournalLinesStayWholeLines)
{
    TestMachine machine;
    EXPECT_TRUE(journalEnabled());
    EXPECT_TRUE(appendJournal(QStringLiteral("two\nlines é")));
    EXPECT_EQ(machine.journal(), QStringLiteral("two lines é\n"));
}

TEST(MachineActionsTest, NoJournalWithoutTheVariable)
{
    TestMachine machine;
    qunsetenv("KVR_JOURNAL");
    EXPECT_FALSE(journalEnabled());
    EXPECT_FALSE(appendJournal(QStringLiteral("x")));
    // Only actions that are harmless without a journal are tried here.
    EXPECT_FALSE(playSound(QStringLiteral("C:\\missing.wav")));
    EXPECT_FALSE(ejectMedium(u'Q').ok());
    qputenv("KVR_JOURNAL", QFile::encodeName(machine.journalFile()));
    EXPECT_TRUE(machine.journal().isEmpty());
}

} // namespace
