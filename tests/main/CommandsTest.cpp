// The main window's commands driven as a person would: real key presses, clicks on the popup
// menu's items, the buttons and labels, on the launcher started the way the program starts it.
// The outside programs are copies of the test child in the program folder, which report their
// name and arguments; a text editor (the test child again) is the desktop's program for text
// files, so opened documents show up there too.
#include "main/MainUnit.h"
#include "main/ProgramServices.h"
#include "main/Unit1.h"
#include "package/FonctionsUtiles.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowCaptions.h"
#include "tests/support/ChildReport.h"
#include "tests/support/FormTest.h"
#include "tests/support/TextEditorDesktop.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

namespace kvr::test {
namespace {

using mainprog::TForm1;
using platform::Dialogs;

// The test child program is copied under each outside program's name. Each copy reports its name
// and arguments to reportFile when it runs.
const QString kChild = QStringLiteral(KVR_TEST_CHILD);
// The hint a refused command puts on the control that was used.
const QString kDeactivated = QStringLiteral("Feature DEactivated by your administrator.");

class Commands : public FormTest {
protected:
    // EXPECT rather than ASSERT, so a failed copy is reported but the constructor finishes.
    Commands()
    {
        for (const char* program : {"configkvr", "kvr_pro", "kvr_admin", "kvr_run"})
            EXPECT_TRUE(QFile::copy(kChild, programFolder() + u'/' + QLatin1String(program)));
        // A floppy drive with a disk, and a ZIP-100 drive right after C:.
        machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
        // A 100,000,000-byte removable D:, placed right after C:, which the format panel finds and
        // shows as "D:".
        machine.addDrive(u'D', QStringLiteral("removable"), 100000000);
        machine.writeFile(QStringLiteral("A:\\old.txt"), "old");
    }
    // The window is destroyed in the destructor body, before any member or the FormTest base, so
    // it never outlives the machine or the editor desktop.
    ~Commands() override { form.reset(); }

    // Truncates the file, so its whole content is text afterwards. ASSERT_TRUE only leaves this
    // helper.
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString reportFile() const { return machine.root() + QStringLiteral("/report.txt"); }
    QString nativeProgramFile(const QString& name) const { return programFolder() + u'/' + name; }

    // The launcher as `kelvaris [arguments]` starts it.
    TForm1& launcher(const QByteArray& ini = {}, const QStringList& arguments = {})
    {
        // The steps must come in this order. The INI has to exist before the main unit is
        // initialised. Services are connected before StartUp. arguments[0] is the program file in
        // the program folder, and the remaining arguments follow it.
        writeIni(ini);
        mainprog::initialiseMainUnit();
        form = std::make_unique<TForm1>();
        mainprog::connectProgramServices(*form);
        form->arguments = QStringList{nativeProgramFile(QStringLiteral("kelvaris"))} + arguments;
        // StartUp must return true. The window must then become active within the patience limit,
        // or key presses would miss it.
        EXPECT_TRUE(form->StartUp());
        QApplication::setActiveWindow(form.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), kvr::test::patient(30000)));
        return *form;
    }

    // A key pressed where the focus is, as the user types it.
    void press(Qt::Key key, Qt::KeyboardModifiers shift = Qt::NoModifier)
    {
        // If focus lies outside the form, for example in a menu, the key goes to the form itself.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target && target->window() == form.get() ? target : form.get(), key, shift);
    }

    // Opens the popup menu as the options button does and clicks the item (through its
    // submenu for the log items).
    void clickMenuItem(QAction* item)
    {
        QMenu* menu = form->PopupMenu1;
        // The menu opens at 40,40 in form coordinates, and the test waits until it is exposed
        // before clicking.
        menu->popup(form->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, kvr::test::patient(30000)));
        // Items of the LOG submenu are reached by first clicking LOG's entry in the popup, then
        // waiting until the submenu shows.
        if (form->LOG->actions().contains(item)) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form->LOG->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitFor([this] { return form->LOG->isVisible(); }, kvr::test::patient(30000)));
            menu = form->LOG;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        // A zero wait lets queued events run, so the item's effect and the menu's closing are done
        // before the checks.
        QTest::qWait(0);
        EXPECT_FALSE(form->PopupMenu1->isVisible());
        // The offscreen platform leaves a closed submenu the active window.
        QApplication::setActiveWindow(form.get());
    }

    // The programs started so far, once `count` of them have ended.
    QList<StartedProgram> started(int count) const { return waitForChildren(reportFile(), count); }
    QString iniValue(const char* section, const char* key) const
    {
        return platform::TIniFile(iniPath()).ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
    QStringList log() const { return form->logLines(); }

    // The test child is the desktop's program for text files, called with the "%f" form. It
    // reports to the same file as the outside programs, so opened documents count in started().
    TextEditorDesktop desktop{machine, kChild, "%f", reportFile()};
    std::unique_ptr<TForm1> form;
};

// ---- the outside programs ----

TEST_F(Commands, QueriesStartTheSettingsProgramFromKeyMenuButtonAndLabel)
{
    // Four routes are tried: Ctrl+R, the menu item, the button and the label. Each starts
    // configkvr once with no arguments, and each adds both log lines once.
    TForm1& w = launcher();
    press(Qt::Key_R, Qt::ControlModifier);
    clickMenuItem(w.Editerlefichierinidesparamtrages1);
    QTest::mouseClick(w.Button3DRequete, Qt::LeftButton);
    QTest::mouseClick(w.Label3Requete, Qt::LeftButton);
    const QList<StartedProgram> programs = started(4);
    ASSERT_EQ(programs.size(), 4);
    for (const StartedProgram& s : programs) {
        EXPECT_EQ(s.program, QStringLiteral("configkvr"));
        EXPECT_EQ(s.arguments, QStringList());
    }
    const QStringList lines = log();
    EXPECT_EQ(lines.count(QStringLiteral("-Open Add/Modify query : ")), 4);
    EXPECT_EQ(lines.count(QStringLiteral("  C:\\Kelvaris\\configkvr.exe ")), 4);
}

TEST_F(Commands, QueriesOfAQueryFileStartTheQueryFileManagerWithIt)
{
    // A query file whose path has a blank, so the log line must quote it.
    machine.writeFile(QStringLiteral("C:\\Kvr\\Daily backup.kvr"), "[divers]\r\narch=daily\r\n");
    writeIni({});
    mainprog::initialiseMainUnit();
    // The window a query-file run leaves open: its commands work there too.
    form = std::make_unique<TForm1>();
    mainprog::connectProgramServices(*form);
    form->arguments = {nativeProgramFile(QStringLiteral("kelvaris")), QStringLiteral("C:\\Kvr\\Daily backup.kvr")};
    // FormCreate is called in place of StartUp because a query-file argument leaves this window
    // open for commands.
    form->FormCreate();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kvr::test::patient(30000)));
    press(Qt::Key_R, Qt::ControlModifier);
    const QList<StartedProgram> programs = started(1);
    ASSERT_EQ(programs.size(), 1);
    EXPECT_EQ(programs.first().program, QStringLiteral("kvr_pro"));
    // With a query file, Ctrl+R starts kvr_pro instead of configkvr and passes the file as one
    // argument.
    EXPECT_EQ(programs.first().arguments, QStringList{QStringLiteral("C:\\Kvr\\Daily backup.kvr")});
    EXPECT_TRUE(log().contains(QStringLiteral("  C:\\Kelvaris\\kvr_pro.exe \"C:\\Kvr\\Daily backup.kvr\"")));

    // Alt+F11 opens that query file in the desktop's editor.
    press(Qt::Key_F11, Qt::AltModifier);
    const QList<StartedProgram> opened = started(2);
    ASSERT_EQ(opened.size(), 2);
    // The editor, the second program started, gets the file's native path on the machine's C:
    // folder.
    EXPECT_EQ(opened.last().arguments, QStringList{machine.driveFolder(u'C') + QStringLiteral("/Kvr/Daily backup.kvr")});
}

TEST_F(Commands, AdministratorProgramFromKeyAndMenu)
{
    TForm1& w = launcher();
    press(Qt::Key_A, Qt::ControlModifier);  // the path field has the focus: its select-all gives way
    clickMenuItem(w.admini);
    const QList<StartedProgram> programs = started(2);
    ASSERT_EQ(programs.size(), 2);
    for (const StartedProgram& s : programs) {
        EXPECT_EQ(s.program, QStringLiteral("kvr_admin"));
        EXPECT_TRUE(s.arguments.isEmpty());
    }
    // Each route adds its own log line.
    EXPECT_EQ(log().count(QStringLiteral("-Open personnalization/limitation module.C:\\Kelvaris\\KVR_ADMIN.EXE")), 2);
}

TEST_F(Commands, AutomationBoxWritesItsKeyClosesTheSchedulerAndStartsIt)
{
    // automate=0, so the box starts unchecked. Each click is followed by a message that the queued
    // "ok" answers.
    TForm1& w = launcher("[general]\r\nautomate=0\r\n");
    ASSERT_FALSE(w.CbAutomation->isChecked());
    answer({QStringLiteral("ok")});
    QTest::mouseClick(w.CbAutomation, Qt::LeftButton);
    EXPECT_EQ(iniValue("general", "automate"), QStringLiteral("1"));
    // The first click writes automate=1 and starts kvr_run.
    ASSERT_EQ(started(1).size(), 1);
    EXPECT_EQ(started(1).first().program, QStringLiteral("kvr_run"));

    // A scheduler window is running: switching off closes it, then starts the scheduler, which
    // ends at once.
    bool closed = false;
    // A window caption KVR_RUN is registered whose close callback sets closed. Switching off must
    // close that window before starting the scheduler again.
    const int scheduler = platform::WindowCaptions::registerCaption(QStringLiteral("KVR_RUN"), [&] { closed = true; });
    answer({QStringLiteral("ok")});
    QTest::mouseClick(w.CbAutomation, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, kvr::test::patient(30000)));
    platform::WindowCaptions::unregisterCaption(scheduler);
    EXPECT_EQ(iniValue("general", "automate"), QStringLiteral("0"));
    // The second program started is kvr_run again, started after the close.
    const QList<StartedProgram> programs = started(2);
    ASSERT_EQ(programs.size(), 2);
    EXPECT_EQ(programs.last().program, QStringLiteral("kvr_run"));
}

TEST_F(Commands, AProgramThatCannotBeStartedIsSaid)
{
    TForm1& w = launcher();
    // configkvr is removed after startup, so the click can only fail. The queued "ok" must be used
    // by the message that says so.
    QFile::remove(nativeProgramFile(QStringLiteral("configkvr")));
    answer({QStringLiteral("ok")});
    QTest::mouseClick(w.Button3DRequete, Qt::LeftButton);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
}

// ---- the popup menu's toggles ----

struct Toggle {
    const char* item;
    const char* key;
    Qt::Key shortcut;  // Qt::Key_unknown: none
};

TEST_F(Commands, TogglesWriteTheirKeyAtOnceFromMenuAndShortcut)
{
    // Five toggles, only the first two of which have shortcuts.
    const Toggle toggles[] = {
        {"Voirleprocessusdesauvegarde1", "voirzip", Qt::Key_S},
        {"DskTurn", "DskTurnGame", Qt::Key_J},
        {"SaveLog", "log", Qt::Key_unknown},
        {"Gif", "gif", Qt::Key_unknown},
        {"AffichageHint", "vhint", Qt::Key_unknown},
    };
    TForm1& w = launcher();
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.item);
        auto* item = w.findChild<QAction*>(QLatin1String(t.item));
        // The menu click flips the item and writes the new state at once. The shortcut flips it
        // back and writes again, so toggles with shortcuts end the loop as they began.
        const bool before = item->isChecked();
        clickMenuItem(item);
        EXPECT_EQ(item->isChecked(), !before);
        EXPECT_EQ(iniValue("general", t.key), before ? QStringLiteral("0") : QStringLiteral("1"));
        if (t.shortcut != Qt::Key_unknown) {
            press(t.shortcut, Qt::ControlModifier);
            EXPECT_EQ(item->isChecked(), before);
            EXPECT_EQ(iniValue("general", t.key), before ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }
    // Their effects: the hints of the application, the zipped-files group or the process list,
    // the job's disk set.
    EXPECT_FALSE(platform::Application::instance()->showHint());
    clickMenuItem(w.Voirleprocessusdesauvegarde1);
    EXPECT_FALSE(w.VisuZippage->isVisible());
    EXPECT_TRUE(w.ListBox3->isVisible());
    clickMenuItem(w.DskTurn);
    EXPECT_TRUE(w.queryJob->settings.diskSet);
    clickMenuItem(w.AffichageHint);
    EXPECT_TRUE(platform::Application::instance()->showHint());
}

// ---- the log menu ----

TEST_F(Commands, ResetLogLeavesTheSystemLineAndShowLogOpensTheSavedFile)
{
    TForm1& w = launcher();
    w.Log(QStringLiteral("a line of the view"));
    clickMenuItem(w.DelLog);
    QFile file(programFolder() + QStringLiteral("/KVRLogrun.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // After DelLog, the file holds only the system details line followed by CR LF.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString(GetSysPhysDetails() + QStringLiteral("\r\n")));
    file.close();

    w.Log(QStringLiteral("seen in the editor"));
    // Ctrl+L and the menu's ViewLog each open the log file in the editor. The file then ends with
    // the line logged just before, so the view was written to it.
    press(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(started(1).size(), 1);
    clickMenuItem(w.ViewLog);
    const QList<StartedProgram> opened = started(2);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.first().arguments, QStringList{file.fileName()});
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("seen in the editor\r\n"));
}

TEST_F(Commands, AltF9OpensTheLogFileWithoutSavingTheView)
{
    launcher();
    // The window writes its log file as lines come; without it nothing could be opened, which
    // is said.
    ASSERT_TRUE(QFile::remove(programFolder() + QStringLiteral("/KVRLogrun.txt")));
    answer({QStringLiteral("ok")});
    press(Qt::Key_F9, Qt::AltModifier);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());

    form->Log(QStringLiteral("kept in the view"));
    // The file on disk differs from the view. Alt+F9 must open it as it is and leave it unchanged,
    // with no save.
    writeFile(programFolder() + QStringLiteral("/KVRLogrun.txt"), "on disk\r\n");
    press(Qt::Key_F9, Qt::AltModifier);
    const QList<StartedProgram> opened = started(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().arguments, QStringList{programFolder() + QStringLiteral("/KVRLogrun.txt")});
    QFile file(programFolder() + QStringLiteral("/KVRLogrun.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("on disk\r\n"));
}

// ---- keys ----

TEST_F(Commands, F9TogglesTheWidthWithAnyShiftStateButAltAlone)
{
    TForm1& w = launcher();
    // The width starts at 573, and each accepted F9 toggles it: 573, 400, 573, 400, 573. Only Alt
    // alone is ignored.
    EXPECT_EQ(w.width(), 573);
    press(Qt::Key_F9);
    EXPECT_EQ(w.width(), 400);
    EXPECT_GE(w.PlRequete->x(), w.width());  // the right-hand column is cut off
    press(Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(w.width(), 573);
    press(Qt::Key_F9, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.width(), 400);
    press(Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(w.width(), 573);
    EXPECT_TRUE(w.PlRequete->isVisible());
}

TEST_F(Commands, FormatKeysFormatTheFloppyAndTheZipDisk)
{
    TForm1& w = launcher();
    answer({QStringLiteral("ok")});
    // Ctrl+F5 formats A: after "ok". The old file is gone, the path box shows A:\, and the log
    // ends with the OK line.
    press(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_FALSE(QFile::exists(machine.driveFolder(u'A') + QStringLiteral("/old.txt")));
    EXPECT_EQ(w.ComboPath->currentText(), QStringLiteral("A:\\"));
    EXPECT_EQ(log().last(), QStringLiteral("-Format a disk ---> OK "));
    // Alt alone: nothing.
    press(Qt::Key_F5, Qt::AltModifier);
    // Alt+F5 adds no second OK line.
    EXPECT_EQ(log().count(QStringLiteral("-Format a disk ---> OK ")), 1);

    machine.writeFile(QStringLiteral("D:\\zip.txt"), "on the zip disk");
    answer({QStringLiteral("ok")});
    // The ZIP button formats D:, moves the path box there, and keeps its "D:" caption.
    QTest::mouseClick(w.Bttn3dForZip, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(machine.driveFolder(u'D') + QStringLiteral("/zip.txt")));
    EXPECT_EQ(w.ComboPath->currentText(), QStringLiteral("D:\\"));
    EXPECT_EQ(w.Bttn3dForZip->text(), QStringLiteral("D:"));
    // Cancelled: the error line.
    answer({QStringLiteral("cancel")});
    // A format cancelled with "cancel" logs the ERRORS line.
    press(Qt::Key_F6);
    EXPECT_EQ(log().last(), QStringLiteral("-Format a disk ---> ERRORS !"));
}

TEST_F(Commands, F12OpensTheFileManagerWithoutALogLine)
{
    TForm1& w = launcher();
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/Backups"));
    // A native path in the box. F12 opens the matching folder of the machine, and the log stays
    // exactly as before.
    w.ComboPath->setEditText(QStringLiteral("C:\\Backups"));
    const QStringList before = log();
    press(Qt::Key_F12);
    EXPECT_EQ(machine.journal(), QStringLiteral("open-folder ") + machine.driveFolder(u'C') + QStringLiteral("/Backups\n"));
    EXPECT_EQ(log(), before);
}

TEST_F(Commands, F7OpensTheCutWindowAndF8TheRestoreWindow)
{
    launcher();
    // F7's cut window closes with Cancel, and Shift+F8's restore window closes with BttnQuit. Both
    // queues must be empty afterwards.
    answer({QStringLiteral("click:Cancel")});
    press(Qt::Key_F7);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    // With no job archive to copy, the list box stays empty.
    EXPECT_EQ(form->ListBox1->count(), 0);  // no archive of a job to copy: no error
    answer({QStringLiteral("click:BttnQuit")});
    press(Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
}

TEST_F(Commands, AltF10EmptiesTheWorkFolderAfterYesAndKeepsItAfterNo)
{
    launcher();
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\left.zip"), "zip");
    // "no" keeps the file. "yes" removes the whole Sas_Zip folder and logs OK.
    answer({QStringLiteral("no")});
    press(Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("/Sas_Zip/left.zip")));
    answer({QStringLiteral("yes")});
    press(Qt::Key_F10, Qt::AltModifier);
    EXPECT_FALSE(QDir(programFolder() + QStringLiteral("/Sas_Zip")).exists());
    EXPECT_TRUE(log().last().endsWith(QStringLiteral(" Erasure of SAS archives directory on hard disk :  ---> OK ")));
    // F10 with another shift state is no command.
    press(Qt::Key_F10, Qt::ControlModifier);

    // A read-only file stays, and so does its folder: the line says the erasure failed.
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\kept\\locked.zip"), "zip");
    // The read-only file survives, and with it its folder, so the erasure line reports ERRORS.
    ASSERT_TRUE(platform::setReadOnly(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\kept\\locked.zip"), true));
    answer({QStringLiteral("yes")});
    press(Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("/Sas_Zip/kept/locked.zip")));
    EXPECT_TRUE(log().last().endsWith(QStringLiteral(" Erasure of SAS archives directory on hard disk :  ---> ERRORS !")));
}

// A run holds the lock file of its work archive: F10 empties the folder around it.
TEST_F(Commands, AltF10LeavesTheLockFilesOfTheRuns)
{
    launcher();
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\left.zip"), "zip");
    // A lock file is named "." plus the archive name plus ".lock". It is kept while the other
    // files go, and the line still says OK.
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\.0412docs.zip.lock"), "");
    answer({QStringLiteral("yes")});
    press(Qt::Key_F10, Qt::AltModifier);
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("/Sas_Zip/left.zip")));
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("/Sas_Zip/.0412docs.zip.lock")));
    EXPECT_TRUE(log().last().endsWith(QStringLiteral(" Erasure of SAS archives directory on hard disk :  ---> OK ")));
}

// A link someone put in the work folder, to a folder of the user's: F10 removes the link, never
// what it points to.
TEST_F(Commands, AltF10RemovesALinkInTheWorkFolderAndLeavesItsTarget)
{
    launcher();
    const QString letter = machine.writeFile(QStringLiteral("C:\\Documents\\letter.txt"), "mine");
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\left.zip"), "zip");
    const QString documents = QFileInfo(letter).absolutePath();
    // A symbolic link inside Sas_Zip points at a folder of the user's. After "yes" the whole
    // Sas_Zip is gone, yet the target's file still reads "mine".
    ASSERT_TRUE(QFile::link(documents, programFolder() + QStringLiteral("/Sas_Zip/Cut-4194400")));
    answer({QStringLiteral("yes")});
    press(Qt::Key_F10, Qt::AltModifier);
    EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("/Sas_Zip")));
    QFile kept(letter);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}

TEST_F(Commands, AltF11OpensTheProductIni)
{
    // Alt+F11 opens the product INI, kelvaris.ini in the program folder, in the editor.
    launcher("[general]\r\nwav=0\r\n");
    press(Qt::Key_F11, Qt::AltModifier);
    const QList<StartedProgram> opened = started(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().arguments, QStringList{programFolder() + QStringLiteral("/kelvaris.ini")});
}

// ---- buttons, labels, help, about ----

TEST_F(Commands, AboutBoxFromButtonAndMenuAndTheOptionsButtonOpensTheMenu)
{
    TForm1& w = launcher();
    // One OKButton answer is queued per about box, once from the button and once from the menu.
    answer({QStringLiteral("click:OKButton")});
    QTest::mouseClick(w.Bttn3dAbout, Qt::LeftButton);
    answer({QStringLiteral("click:OKButton")});
    clickMenuItem(w.about);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());

    // The options button opens the popup menu. It is hidden after the screenshot so it does not
    // stay open over the later steps.
    QTest::mouseClick(w.Bttn3dPopMnu, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.PopupMenu1, kvr::test::patient(30000)));
    saveScreenshot(*w.PopupMenu1, QStringLiteral("launcher_popup_menu.png"));
    w.PopupMenu1->hide();
}

TEST_F(Commands, PasswordMenuOpensItsDialog)
{
    TForm1& w = launcher();
    answer({QStringLiteral("click:BttnCancel")});
    press(Qt::Key_P, Qt::ControlModifier);
    answer({QStringLiteral("click:BttnCancel")});
    clickMenuItem(w.PswTime);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
}

TEST_F(Commands, HelpLabelAndButtonOpenTheirOwnTopicsOrSayTheHelpIsMissing)
{
    TForm1& w = launcher();
    // "Help" (context 99) the general help, "?" (context 104) the list of shortcut keys.
    QTest::mouseClick(w.Label3DNotice, Qt::LeftButton);
    QTest::mouseClick(w.Button3DNotice, Qt::LeftButton);
    // Both clicks open an HTML help file from the program folder, in click order.
    EXPECT_EQ(machine.journal(), QStringLiteral("open-document ") + programFolder() + QStringLiteral("/kelvaris-help.html\n")
                                     + QStringLiteral("open-document ") + programFolder()
                                     + QStringLiteral("/kelvaris-keys.html\n"));

    // KELVARIS.HLP beside the programs comes first.
    writeFile(programFolder() + QStringLiteral("/KELVARIS.HLP"), "help");
    QTest::mouseClick(w.Button3DNotice, Qt::LeftButton);
    EXPECT_TRUE(machine.journal().endsWith(QStringLiteral("/KELVARIS.HLP\n")));

    QFile::remove(programFolder() + QStringLiteral("/KELVARIS.HLP"));
    QFile::remove(programFolder() + QStringLiteral("/kelvaris-help.html"));
    // With both help files gone, the message that answers "ok" names the missing HTML file.
    answer({QStringLiteral("ok")});
    QTest::mouseClick(w.Label3DNotice, Qt::LeftButton);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    EXPECT_TRUE(Dialogs::askedQuestions().last().text.contains(QLatin1String("kelvaris-help.html")));
}

TEST_F(Commands, AutoCloseBoxStartsAndStopsTheCountdown)
{
    TForm1& w = launcher();
    // The countdown timer runs only while the box is checked.
    EXPECT_FALSE(w.CloseTimer->isActive());
    QTest::mouseClick(w.CbAutoClose, Qt::LeftButton);
    EXPECT_TRUE(w.CloseTimer->isActive());
    QTest::mouseClick(w.CbAutoClose, Qt::LeftButton);
    EXPECT_FALSE(w.CloseTimer->isActive());
}

TEST_F(Commands, EveryKeyRestartsTheAutoCloseCountdown)
{
    launcher();
    for (const Qt::Key key : {Qt::Key_F1, Qt::Key_F9, Qt::Key_X}) {
        // The counter is set to 7 before each key. Any key, whether F1, F9 or a letter, brings it
        // back to 0.
        mainprog::mainUnit().autoCloseCounter = 7;
        press(key);
        EXPECT_EQ(mainprog::mainUnit().autoCloseCounter, 0) << key;
    }
}

TEST_F(Commands, ButtonsSinkUnderThePointerAndTheFormatPanelLooksForTheZipDrive)
{
    TForm1& w = launcher();
    // Away from them all: a corner of the information group.
    const auto away = [&] { QTest::mouseMove(w.InfoProcessus, QPoint(3, 3)); };
    for (THemisphereButton* button : {w.BtQuitter3D, w.Button3DNotice, w.Bttn3DForDsk, w.Bttn3dForZip, w.Button3DRequete}) {
        SCOPED_TRACE(button->objectName().toStdString());
        QTest::mouseMove(button);
        // Each button's inner bevel is lowered while the pointer is over it and returns to none
        // once the pointer moves away.
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->InnerBevel() == THemisphereButton::hbLowered; }, kvr::test::patient(30000)));
        away();
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->InnerBevel() == THemisphereButton::hbNone; }, kvr::test::patient(30000)));
    }
    QTest::mouseMove(w.Lb3dExplo);
    // The explorer label sinks its bevel frame under the pointer and raises it again once the
    // pointer leaves.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.BvlExplo->frameShadow() == QFrame::Sunken; }, kvr::test::patient(30000)));
    away();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.BvlExplo->frameShadow() == QFrame::Raised; }, kvr::test::patient(30000)));

    // A ZIP-100 disk drive found since the start gives its button a caption.
    w.Bttn3dForZip->setText(QString());
    QTest::mouseMove(w.PnFormat, QPoint(w.PnFormat->width() / 2, 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Bttn3dForZip->text() == QStringLiteral("D:"); }, kvr::test::patient(30000)));
}

// ---- the administrator's gates ----

TEST_F(Commands, RefusedCommandsOnlySetTheirHint)
{
    // Seven flags are cleared. With no password stored, no dialog comes first.
    TForm1& w = launcher("[admini]\r\ne=0\r\nf=0\r\nc=0\r\na=0\r\nz=0\r\nr=0\r\nl=0\r\n");
    const QStringList before = log();
    // Controls that the settings disable.
    for (QAction* item : {w.Editerlefichierinidesparamtrages1, w.PswTime, w.LOG->menuAction()})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    for (QWidget* control : {static_cast<QWidget*>(w.Label3Requete), static_cast<QWidget*>(w.CbAutomation),
                             static_cast<QWidget*>(w.Lb3dFormat), static_cast<QWidget*>(w.Lb3dExplo)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    // Commands tested when used: the control used gets the hint, nothing else happens.
    press(Qt::Key_F7);
    // F7 and F8 set the hint on the form itself; it is cleared between them so the second check
    // proves F8 set it again.
    EXPECT_EQ(hintOf(&w), kDeactivated);
    setHint(&w, QString());
    press(Qt::Key_F8);
    EXPECT_EQ(hintOf(&w), kDeactivated);
    press(Qt::Key_F5);
    EXPECT_EQ(hintOf(w.Bttn3DForDsk), kDeactivated);
    QTest::mouseClick(w.Bttn3dForZip, Qt::LeftButton);
    EXPECT_EQ(hintOf(w.Bttn3dForZip), kDeactivated);
    press(Qt::Key_F12);
    EXPECT_EQ(hintOf(w.Lb3dExplo), kDeactivated);
    QTest::mouseClick(w.Button3DRequete, Qt::LeftButton);
    EXPECT_EQ(hintOf(w.Button3DRequete), kDeactivated);
    // Ctrl+R reaches nothing because its item is disabled. PswTimeClick is called directly to
    // reach the gate inside it.
    press(Qt::Key_R, Qt::ControlModifier);  // the menu item is disabled
    w.PswTimeClick();
    EXPECT_EQ(hintOf(w.PswTime), kDeactivated);

    // Nothing happened: no log line, no journal entry, no started program, and the floppy's file
    // is still there.
    EXPECT_EQ(log(), before);
    EXPECT_TRUE(machine.journal().isEmpty());
    EXPECT_TRUE(started(0).isEmpty());
    EXPECT_TRUE(QFile::exists(machine.driveFolder(u'A') + QStringLiteral("/old.txt")));
}

TEST_F(Commands, RightAdministratorPasswordOpensTheGatesItLifts)
{
    const QByteArray boss = settings::admini::administratorDigest(QStringLiteral("boss")).toLatin1();
    // Answers are queued before launcher() because the password dialog comes during startup: the
    // password, Ok, then "ok" for the message that follows.
    answer({QStringLiteral("set:MaskEdit1=boss"), QStringLiteral("click:Ok"), QStringLiteral("ok")});
    TForm1& w = launcher("[admini]\r\nr=0\r\nc=0\r\npassw=" + boss + "\r\n");
    // The c=0 gate no longer disables the query item once the right password is given.
    EXPECT_TRUE(w.Editerlefichierinidesparamtrages1->isEnabled());
    answer({QStringLiteral("click:Cancel")});
    press(Qt::Key_F7);
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    // The cut window opens, and the form gets no refusal hint.
    EXPECT_TRUE(hintOf(&w).isEmpty());
}

// ---- screenshots and quit (last: the quit ends the application object's run) ----

TEST_F(Commands, ScreenshotsAtBothWidths)
{
    TForm1& w = launcher();
    saveScreenshot(w, QStringLiteral("launcher_wide.png"));
    // The second screenshot is taken after F9 has narrowed the window to 400.
    press(Qt::Key_F9);
    saveScreenshot(w, QStringLiteral("launcher_narrow.png"));
}

TEST_F(Commands, EscQuitsWithAnyShiftStateButAltAlone)
{
    TForm1& w = launcher();
    // Alt+Esc alone leaves the window open. Ctrl+Esc closes it, logs the close line, and ends the
    // application.
    press(Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(w.isVisible());
    press(Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(log().last().contains(QStringLiteral("CLose KELVARIS")));
    EXPECT_TRUE(platform::Application::instance()->terminated());
}

} // namespace
} // namespace kvr::test
