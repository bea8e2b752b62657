// The query-file manager's keys, popup menu and close: F12 lists the query files again, Alt+F12
// opens the current one in the text editor, the date-prefix and hint items are written at once,
// and closing always starts the scheduler.
#include "platform/IniFile.h"
#include "tests/querymanager/KvrProWindow.h"
#include "tests/support/ChildReport.h"
#include "tests/support/FormTest.h"
#include "tests/support/TextEditorDesktop.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

using test::Window;

// Path of the test child program, given by KVR_TEST_CHILD. It serves both as the scheduler copy
// and as the desktop's text editor, and each start is recorded in reportFile for waitForChildren
// to read.
const QString kChild = QStringLiteral(KVR_TEST_CHILD);

class KvrProKeys : public kvr::test::FormTest {
protected:
    // Each test starts with an INI holding bstartsav=0 and with Daily.kvr as the only query file,
    // so the file combo starts with one entry.
    KvrProKeys()
    {
        writeIni("[general]\r\nbstartsav=0\r\n");
        machine.writeFile(programDosFolder() + QStringLiteral("Kvr\\Daily.kvr"), "[divers]\r\narch=Daily\r\n");
        // The test child stands in for the scheduler.
        QFile::copy(kChild, programFolder() + QStringLiteral("/kvr_run"));
    }
    QString reportFile() const { return machine.root() + QStringLiteral("/report.txt"); }
    // Sends one key click, with modifiers, to the given widget; the int key is cast to Qt::Key for
    // QTest.
    static void press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(w, Qt::Key(key), modifiers);
    }

    // Registers the child as the text editor with "%f" as its argument pattern, so the opened file
    // arrives as its only argument.
    kvr::test::TextEditorDesktop desktop{machine, kChild, "%f", reportFile()};
};

TEST_F(KvrProKeys, F12ListsTheQueryFilesAgainAndAltF12OpensTheCurrentOneInTheTextEditor)
{
    Window w({programDosFolder() + QStringLiteral("Kvr\\Daily.kvr")});
    w.form->show();
    auto* files = w.get<QComboBox>("ComboKvrFile");
    ASSERT_EQ(files->count(), 1);
    // Weekly.kvr is written after the window opened, so it appears only once F12 lists the folder
    // again (count 1 to 2).
    machine.writeFile(programDosFolder() + QStringLiteral("Kvr\\Weekly.kvr"), "[divers]\r\narch=Weekly\r\n");
    // The keys reach the window whatever control has the focus.
    press(w.get<QWidget>("EditComment"), Qt::Key_F12);
    EXPECT_EQ(files->count(), 2);
    press(w.get<QWidget>("EdArchiveName"), Qt::Key_F12, Qt::AltModifier);
    const QList<kvr::test::StartedProgram> started = kvr::test::waitForChildren(reportFile(), 1);
    ASSERT_EQ(started.size(), 1);
    // The editor receives Daily.kvr in the program folder's forward-slash form, not the DOS path
    // the window was opened with.
    EXPECT_EQ(started.first().arguments,
              QStringList{programFolder() + QStringLiteral("/Kvr/Daily.kvr")});
}

// Alt+F11 opens the product INI in the program the desktop has for it (here its text editor).
TEST_F(KvrProKeys, AltF11OpensTheProductIni)
{
    Window w({programDosFolder() + QStringLiteral("Kvr\\Daily.kvr")});
    w.form->show();
    // F11 alone, or with another modifier besides Alt, opens nothing.
    press(w.get<QWidget>("EditComment"), Qt::Key_F11);
    press(w.get<QWidget>("EditComment"), Qt::Key_F11, Qt::AltModifier | Qt::ControlModifier);
    press(w.get<QWidget>("EdArchiveName"), Qt::Key_F11, Qt::AltModifier);
    const QList<kvr::test::StartedProgram> started = kvr::test::waitForChildren(reportFile(), 1);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().arguments, QStringList{programFolder() + QStringLiteral("/kelvaris.ini")});
}

TEST_F(KvrProKeys, TheDatePrefixAndHintItemsAreWrittenAtOnce)
{
    Window w({programDosFolder() + QStringLiteral("Kvr\\Daily.kvr")});
    auto* jjmm = w.form->findChild<QAction*>(QStringLiteral("JJMM"));
    auto* mmjj = w.form->findChild<QAction*>(QStringLiteral("MMJJ"));
    ASSERT_TRUE(jjmm && mmjj);
    // JJMM starts out checked; the two actions exclude each other.
    EXPECT_TRUE(jjmm->isChecked());
    const QString dayFirst = w.get<QLabel>("LbDateZip")->text();
    mmjj->trigger();
    EXPECT_FALSE(jjmm->isChecked());
    EXPECT_TRUE(mmjj->isChecked());
    const platform::TIniFile ini(iniPath());
    // The default passed is true, so reading false proves MMJJ wrote dm=false at once, with no
    // save.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("general"), QStringLiteral("dm"), true));
    // The date label swaps its first two characters with the rest; for example "3112" becomes
    // "1231".
    EXPECT_EQ(w.get<QLabel>("LbDateZip")->text(), dayFirst.mid(2) + dayFirst.left(2));
    jjmm->trigger();
    EXPECT_TRUE(jjmm->isChecked());
    EXPECT_FALSE(mmjj->isChecked());
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("general"), QStringLiteral("dm"), false));
    EXPECT_EQ(w.get<QLabel>("LbDateZip")->text(), dayFirst);
    auto* hints = w.form->findChild<QAction*>(QStringLiteral("AffichageHint"));
    hints->trigger();
    // The default here is false, so true proves AffichageHint wrote vhint as soon as it was
    // triggered.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("general"), QStringLiteral("vhint"), false));
}

TEST_F(KvrProKeys, ClosingStartsTheSchedulerAndKeepsTheHistories)
{
    Window w({programDosFolder() + QStringLiteral("Kvr\\Daily.kvr")});
    w.run({QStringLiteral("set:ComboPath=C:\\Backups\\"), QStringLiteral("click:Quitter"),
           QStringLiteral("no")});  // the target changed: not saved
    const QList<kvr::test::StartedProgram> started = kvr::test::waitForChildren(reportFile(), 1);
    ASSERT_EQ(started.size(), 1);
    // Whatever the answer, closing starts the copy named kvr_run.
    EXPECT_EQ(started.first().program, QStringLiteral("kvr_run"));
    const platform::TIniFile ini(iniPath());
    // The histories are written at close: KvrFile/last holds the file shown and HWC/last holds
    // "*.*".
    EXPECT_EQ(ini.ReadString(QStringLiteral("KvrFile"), QStringLiteral("last"), {}),
              programDosFolder() + QStringLiteral("Kvr\\Daily.kvr"));
    EXPECT_EQ(platform::TIniFile(programDosFolder() + QStringLiteral("Kvr\\Daily.kvr")).ReadSection(QStringLiteral("divers")),
              QStringList{QStringLiteral("arch")});
    EXPECT_EQ(ini.ReadString(QStringLiteral("HWC"), QStringLiteral("last"), {}), QStringLiteral("*.*"));
}

TEST_F(KvrProKeys, TypingAFileNameAddsTheExtensionBehindTheCursorAndCtrlClickEmptiesTheList)
{
    Window w({programDosFolder() + QStringLiteral("Kvr\\Daily.kvr")});
    w.form->show();
    auto* files = w.get<QComboBox>("ComboKvrFile");
    files->lineEdit()->clear();
    QTest::keyClicks(files->lineEdit(), QStringLiteral("C:\\Kelvaris\\Kvr\\Daily"));
    // Typing a name without an extension appends ".KVR" in upper case and loads that file, so the
    // archive name becomes Daily.
    EXPECT_EQ(files->currentText(), QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.KVR"));
    EXPECT_EQ(w.text("EdArchiveName"), QStringLiteral("Daily"));
    // Ctrl+click on the combo's edit field empties its list but leaves the typed text in place.
    QTest::mouseClick(files->lineEdit(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(files->count(), 0);
    EXPECT_EQ(files->currentText(), QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.KVR"));
}

} // namespace
} // namespace kvr::querymanager
