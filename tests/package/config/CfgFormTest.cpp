// The queries management window in the test process: opening, saving, changing, deleting and
// closing queries, the questions it asks, and the administrator lock.
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/CfgUnit1.h"
#include "package/config/ChoixRep.h"
#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/ChildReport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FormTest.h"
#include "tests/support/IniSections.h"
#include "tests/support/StrayKeys.h"
#include "tests/support/TextEditorDesktop.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/Patience.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace kvr::config {
namespace {

using platform::Dialogs;

// Key under the local machine root where the scheduler's start command is written while automation
// is on and removed when it is off.
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// The window with its dialogs, created as its host creates them.
struct Window : kvr::test::WindowDriver<Window> {
    // The arguments are those of the window's command line, such as the number of the query to
    // open.
    explicit Window(const QStringList& arguments = {})
        : form(std::make_unique<TCfgForm1>(&sfx, &exclu, &chooser, arguments))
    {
    }

    // The three dialogs are declared before form, so they are built before the window that
    // receives their addresses and destroyed after it. Declaring form above them would hand it
    // pointers to members not yet built.
    TCfgSFX sfx;
    TCfgExcluFilter exclu;
    TChoixRepDlg chooser;
    std::unique_ptr<TCfgForm1> form;
};

// Returns one section's raw text, from its header through the CRLF of the blank line before the
// next header, or to the end of the file when the section is last. An absent section gives an
// empty string.
QString section(const QByteArray& ini, const QString& name)
{
    const QString text = QString::fromUtf8(ini);
    const qsizetype start = text.indexOf(u'[' + name + u']');
    if (start < 0)
        return {};
    // Searching from start + 1 skips the section's own header. end points at the CRLF before the
    // next "[", and the +2 keeps that CRLF, so "[1]\r\na=1\r\n\r\n[2]" gives "[1]\r\na=1\r\n\r\n".
    const qsizetype end = text.indexOf(QStringLiteral("\r\n["), start + 1);
    return text.mid(start, end < 0 ? -1 : end - start + 2);
}

// Each test runs on its own simulated machine, with the program folder and INI that the fixture
// provides.
class CfgForm : public test::FormTest {
protected:
    CfgForm()
    {
        // The file makes C:\Data\Work exist, so a query using it as its data folder passes the
        // folder check.
        machine.writeFile(QStringLiteral("C:\\Data\\Work\\a.txt"), "a");
    }
};

// arguments is the command line and answers the scripted replies to dialogs. modifyPage says
// whether the window opens on its change page, and number is the query it shows.
struct OpenCase {
    QStringList arguments;
    QStringList answers;
    bool modifyPage;
    int number;
};

TEST_F(CfgForm, OpensTheQueryOfItsArgumentOrANewOne)
{
    // Queries 1 and 7 exist, so a new query takes 2, the lowest free number, not 8.
    writeIni("[1]\r\ndata=C:\\Data\r\narch=One\r\n[7]\r\ndata=C:\\Data\\Work\r\narch=Seven\r\n");
    const QString warning = QStringLiteral("ok");
    const OpenCase cases[] = {
        {{}, {}, false, 2},
        {{QStringLiteral("7")}, {}, true, 7},
        {{QStringLiteral("7x")}, {warning}, false, 2},
        {{QStringLiteral("152")}, {warning}, false, 2},
        {{QStringLiteral("0")}, {warning}, false, 2},
    };
    // "7x", "152" and "0" each give one warning, answered by "ok", and fall back to a new query.
    // The empty pending list proves the warning was shown and nothing more was asked.
    for (const OpenCase& c : cases) {
        Dialogs::pushAnswers(c.answers);
        Window w(c.arguments);
        EXPECT_EQ(w.get<QTabWidget>("PageControl1")->currentWidget()->objectName(),
                  c.modifyPage ? QStringLiteral("TabDel") : QStringLiteral("TabAdd"))
            << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(w.form->currentNumber(), c.number) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    }
    Window seven({QStringLiteral("7")});
    EXPECT_EQ(seven.text("EdArchiveName"), QStringLiteral("Seven"));
    EXPECT_EQ(seven.text("EdRepertoire"), QStringLiteral("C:\\Data\\Work"));
    // Filling the controls from the stored query does not count as a user change.
    EXPECT_FALSE(seven.form->ChgInRq);
}

TEST_F(CfgForm, ANewQueryIsSavedWithEveryKeyInOrderAndItsSchedule)
{
    // With no query in the file, the new one is number 1.
    writeIni("[general]\r\nbstartsav=0\r\n");
    Window w;
    ASSERT_EQ(w.form->currentNumber(), 1);
    w.run({QStringLiteral("set:EdRepertoire=C:\\Data\\Work\\"), QStringLiteral("set:ComboWildCar=*.txt"),
           QStringLiteral("set:EdArchiveName=Work"), QStringLiteral("set:ComboPath=C:\\Out\\"),
           QStringLiteral("check:CBPassWord=1"), QStringLiteral("set:EdTxComp=6"), QStringLiteral("set:EdArchAge=3"),
           QStringLiteral("set:EditComment=weekly"), QStringLiteral("check:CbEject=0"),
           QStringLiteral("check:GbSchedule=1"), QStringLiteral("check:RBttnAtDayWeek=1"),
           QStringLiteral("check:CheckBox1=1"), QStringLiteral("check:CheckBox5=1"), QStringLiteral("set:EdHour1=8"),
           QStringLiteral("set:EdMinu1=30"), QStringLiteral("click:Bttn3dAdd"),
           QStringLiteral("yes"),  // C:\Out\ does not exist: create it
           QStringLiteral("ok"),   // saved
           QStringLiteral("click:Quitter")});
    EXPECT_TRUE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Out")).exists());
    // Every key of a query is written in this fixed order, with defaults for the keys the script
    // did not touch, and the section ends with a blank line.
    EXPECT_EQ(section(readIni(), QStringLiteral("1")),
              QStringLiteral("[1]\r\ndata=C:\\Data\\Work\\\r\nfilter=*.txt\r\nexclu=\r\narch=Work\r\ndest=C:\\Out\\\r\n"
                             "sfx=0\r\ndate=1\r\nsubdir=1\r\nstorepath=1\r\npass=1\r\nupdate=1\r\nlevel=6\r\nmaxfile=3\r\n"
                             "note=weekly\r\nqw95=0\r\nautoclose=1\r\neject=0\r\nspath=C:\\\r\nrunfile=0\r\nscmd=\r\n"
                             "msgsfx=0\r\nsmsg=\r\niboxmsg=1\r\nstitre=\r\niconame=\r\nicoIndex=1\r\nsow=0\r\n"
                             "endmsg=0\r\nautorun=0\r\nchglst=0\r\n\r\n"));
    // CheckBox1 and CheckBox5 with 08:30 give this value, stored in RunService under the query's
    // number.
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadString(QStringLiteral("RunService"), QStringLiteral("1"), {}),
              QStringLiteral("A S J= L   V   P 08:30             NN 1"));
}

// Two refused saves, for an empty name and for a name with a colon, write nothing and leave the
// edits in the controls.
TEST_F(CfgForm, ARefusedSaveWritesNothingAndKeepsTheEntries)
{
    writeIni("[general]\r\nbstartsav=0\r\n[3]\r\ndata=C:\\Data\r\narch=Three\r\n");
    const QStringList before = platform::TIniFile(iniPath()).ReadSectionValues(QStringLiteral("3"));
    Window w({QStringLiteral("3")});
    w.run({QStringLiteral("set:EditComment=kept"), QStringLiteral("set:EdArchiveName="), QStringLiteral("click:Bttn3dAdd"),
           QStringLiteral("ok"),  // no name
           QStringLiteral("set:EdArchiveName=A:B"), QStringLiteral("click:Bttn3DModifCmd"),
           QStringLiteral("ok"),  // forbidden characters
           QStringLiteral("cancel"), QStringLiteral("no")});  // closed without saving
    // Comparing ReadSectionValues before and after covers every key of section 3.
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadSectionValues(QStringLiteral("3")), before);
    EXPECT_EQ(w.text("EditComment"), QStringLiteral("kept"));
    EXPECT_EQ(w.text("EdArchiveName"), QStringLiteral("A:B"));
}

// The INI without the histories the window and its dialogs keep whatever the query becomes.
QStringList withoutHistories(const QString& iniPath)
{
    // These sections are written when the window or its dialogs close, whether or not the query is
    // saved, so the comparisons leave them out.
    return test::iniSectionsWithout(iniPath, {QStringLiteral("HistoryCfgDir"), QStringLiteral("HWC"),
                                              QStringLiteral("HistoryExclu")});
}

// The exclusions stay in the window until the query is saved: a new query abandoned unsaved
// leaves none in its free section for the next new query to inherit.
TEST_F(CfgForm, AnAbandonedNewQueryLeavesNoExclusionsForTheNext)
{
    // Query 1 exists, so the abandoned new query is number 2.
    writeIni("[general]\r\nbstartsav=0\r\n[1]\r\ndata=C:\\Data\r\narch=One\r\n");
    const QStringList before = withoutHistories(iniPath());
    {
        Window w;
        ASSERT_EQ(w.form->currentNumber(), 2);
        // Lb3dTMP opens the exclusions dialog and Button1 confirms it. The window is then closed
        // with "no" to saving.
        w.run({QStringLiteral("set:EdRepertoire=C:\\Data\\Work\\"), QStringLiteral("click:Lb3dTMP"),
               QStringLiteral("set:ComboExclu=*.bak"), QStringLiteral("click:Lb3DAddexclu"), QStringLiteral("click:Button1"),
               QStringLiteral("click:Quitter"), QStringLiteral("no")});
    }
    // Apart from the histories the file is unchanged, and no section 2 was written.
    EXPECT_EQ(withoutHistories(iniPath()), before);
    EXPECT_FALSE(platform::TIniFile(iniPath()).SectionExists(QStringLiteral("2")));

    // The next new query takes number 2 again. It is saved first, then the exclusions dialog is
    // cancelled and the query saved again.
    Window next;
    ASSERT_EQ(next.form->currentNumber(), 2);
    next.run({QStringLiteral("set:EdRepertoire=C:\\Data\\Work\\"), QStringLiteral("click:Bttn3dAdd"), QStringLiteral("ok"),
              QStringLiteral("click:Lb3dTMP"), QStringLiteral("set:ComboExclu=*.tmp"), QStringLiteral("click:Lb3DAddexclu"),
              QStringLiteral("click:Button2"),  // cancelled: nothing changes
              QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    const platform::TIniFile ini(iniPath());
    EXPECT_EQ(ini.ReadString(QStringLiteral("2"), QStringLiteral("exclu"), QStringLiteral("<none>")), QString());

    // Saved with the query, the exclusions are kept.
    Window kept({QStringLiteral("2")});
    kept.run({QStringLiteral("click:Lb3dTMP"), QStringLiteral("set:ComboExclu=*.tmp"), QStringLiteral("click:Lb3DAddexclu"),
              QStringLiteral("click:Button1"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
              QStringLiteral("click:Quitter")});
    // The saved exclusion list begins with its separator, "|".
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadString(QStringLiteral("2"), QStringLiteral("exclu"), {}), QStringLiteral("|*.tmp"));
}

// Cancel in the folder browser is no edit: the target stays, and a save keeps it.
TEST_F(CfgForm, CancelInTheFolderBrowserKeepsTheTarget)
{
    machine.writeFile(QStringLiteral("C:\\Out\\keep"), "");
    writeIni("[general]\r\nbstartsav=0\r\n[3]\r\ndata=C:\\Data\r\narch=Three\r\ndest=C:\\Out\\\r\n");
    Window w({QStringLiteral("3")});
    // "cancel" closes the folder browser without a choice.
    w.run({QStringLiteral("click:Bttn3dBrowseFolder"), QStringLiteral("cancel"), QStringLiteral("click:Quitter")});
    EXPECT_EQ(w.get<QComboBox>("ComboPath")->currentText(), QStringLiteral("C:\\Out\\"));
    Window again({QStringLiteral("3")});
    again.run({QStringLiteral("click:Bttn3dBrowseFolder"), QStringLiteral("cancel"), QStringLiteral("click:Bttn3DModifCmd"),
               QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    // Saving after the cancelled browser writes the stored destination back unchanged.
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadString(QStringLiteral("3"), QStringLiteral("dest"), {}), QStringLiteral("C:\\Out\\"));
}

// The window starts on 1 and the comment is edited. Moving next and answering no drops the edit
// and shows 4. After a second edit, moving back and answering yes saves 4 before showing 1. The
// end button then goes to 4, the last query.
TEST_F(CfgForm, NavigationAsksBeforeUnsavedChangesAreDropped)
{
    writeIni("[general]\r\nbstartsav=0\r\n[1]\r\ndata=C:\\Data\r\narch=One\r\n[4]\r\ndata=C:\\Data\r\narch=Four\r\n");
    Window w({QStringLiteral("1")});
    w.run({QStringLiteral("set:EditComment=dropped"), QStringLiteral("click:Bttn3dIncCmd"), QStringLiteral("no"),
           QStringLiteral("set:EditComment=saved"), QStringLiteral("click:Bttn3dDecCmd"), QStringLiteral("yes"),
           QStringLiteral("ok"), QStringLiteral("click:Bttn3dEndCmd"), QStringLiteral("click:Quitter")});
    const platform::TIniFile ini(iniPath());
    EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("note"), {}), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("4"), QStringLiteral("note"), {}), QStringLiteral("saved"));
    EXPECT_EQ(w.form->currentNumber(), 4);
}

// Closing with unsaved changes: Esc and the close button on the question do nothing (it has no
// Cancel), so a stray key drops nothing; the Yes pressed after them saves.
TEST_F(CfgForm, AStrayEscapeOnTheSaveQuestionAtCloseDropsNothing)
{
    writeIni("[general]\r\nbstartsav=0\r\n[1]\r\ndata=C:\\Data\r\narch=One\r\n");
    // StrayKeys watches for the box with this text and sends it Escape and a window close before
    // the scripted answer is given.
    test::StrayKeys keys(QStringLiteral("WARNING, save your recent modifications ?"));
    Window w({QStringLiteral("1")});
    w.run({QStringLiteral("set:EditComment=kept"), QStringLiteral("click:Quitter"), QStringLiteral("yes"),
           QStringLiteral("ok")});  // saved
    // One box recorded means neither key dismissed it or brought up a second question.
    ASSERT_EQ(keys.boxes.size(), 1);
    EXPECT_TRUE(keys.boxes[0].shownAfterEscape);
    EXPECT_TRUE(keys.boxes[0].shownAfterClose);
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadString(QStringLiteral("1"), QStringLiteral("note"), {}), QStringLiteral("kept"));
}

// Deleting a scheduled query removes both its section and its entry under RunService.
TEST_F(CfgForm, DeletingFreesTheNumberAndItsSchedule)
{
    writeIni("[general]\r\nbstartsav=0\r\n[5]\r\ndata=C:\\Data\r\narch=Five\r\n[RunService]\r\n5=A T J= LMMJVSD P 08:30             NN 5\r\n");
    Window w({QStringLiteral("5")});
    // The stored schedule checks the schedule group on load.
    EXPECT_TRUE(w.get<QGroupBox>("GbSchedule")->isChecked());
    w.run({QStringLiteral("click:Bttn3dDelCmd"), QStringLiteral("yes"), QStringLiteral("click:Quitter")});
    const platform::TIniFile ini(iniPath());
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("5")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("RunService"), QStringLiteral("5")));
    // After deletion the controls are cleared.
    EXPECT_EQ(w.text("EdArchiveName"), QString());
    EXPECT_FALSE(w.get<QGroupBox>("GbSchedule")->isChecked());
}

// The INI is made read-only through its permissions, so every save attempt is refused, and the
// file must stay byte for byte as it was.
TEST_F(CfgForm, AReadOnlyIniIsNeverHalfWrittenAndTheWindowSaysSo)
{
    writeIni("[general]\r\nbstartsav=0\r\n[2]\r\ndata=C:\\Data\r\narch=Two\r\n");
    const QString file = programFolder() + QStringLiteral("/kelvaris.ini");
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = readIni();
    // This answer is consumed while the window is built, before run, so it is pushed before the
    // window exists.
    Dialogs::pushAnswers({QStringLiteral("ok")});  // read-only: shown, not saved
    Window w({QStringLiteral("2")});
    // Each refused save leaves the window on query 2 with the edit in place. At Quitter, the last
    // "yes" closes the window and drops the edits.
    w.run({QStringLiteral("set:EditComment=mine"), QStringLiteral("click:Bttn3DModifCmd"),
           QStringLiteral("ok"),  // could not be saved
           QStringLiteral("click:Bttn3dTopCmd"), QStringLiteral("yes"), QStringLiteral("ok"),  // still not saved: stays
           QStringLiteral("click:Quitter"), QStringLiteral("yes"), QStringLiteral("ok"),
           QStringLiteral("yes")});  // close and lose them
    // The file is compared whole, so no partial write passes.
    EXPECT_EQ(readIni(), before);
    EXPECT_EQ(w.form->currentNumber(), 2);
    EXPECT_EQ(w.text("EditComment"), QStringLiteral("mine"));
}

// With automate=1, closing registers the scheduler, starts it and adds an autostart entry. With
// automate=0, closing removes them.
TEST_F(CfgForm, ClosingKeepsHistoriesAndRegistersTheSchedulerWhileAutomationIsOn)
{
    // In place of the scheduler, a program that reports its start.
    const QString report = machine.root() + QStringLiteral("/kvr_run.txt");
    // The child program, placed as kvr_run in the program folder, writes to the file named by
    // KVR_TEST_REPORT when started.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_CHILD), programFolder() + QStringLiteral("/kvr_run")));
    qputenv("KVR_TEST_REPORT", QFile::encodeName(report));
    writeIni("[general]\r\nbstartsav=0\r\nautomate=1\r\n[RunService]\r\n3=A T J= LMMJVSD P 08:30             NN 3\r\n");
    {
        Window w;
        w.run({QStringLiteral("set:ComboWildCar=*.doc"), QStringLiteral("click:Quitter"), QStringLiteral("no")});
    }
    const platform::TIniFile ini(iniPath());
    // Closing writes the last filter and the last folder into the history sections, even though
    // the query was not saved.
    EXPECT_EQ(ini.ReadString(QStringLiteral("HWC"), QStringLiteral("last"), {}), QStringLiteral("*.doc"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("HistoryCfgDir"), QStringLiteral("last"), {}), QStringLiteral("C:\\"));
    const platform::Registry registry;
    // The value holds the quoted program path, read under the local machine root.
    const auto value = registry.readValue(platform::RegistryRoot::LocalMachine, kRunKey, QStringLiteral("KVR Scheduler"));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, QStringLiteral("\"C:\\Kelvaris\\KVR_Run.exe\""));
    const QStringList entries = QDir(machine.root() + QStringLiteral("/config/autostart")).entryList({QStringLiteral("*.desktop")});
    ASSERT_EQ(entries.size(), 1);
    // desktop-file-validate exits with 0 for a valid desktop entry.
    EXPECT_EQ(QProcess::execute(QStringLiteral("desktop-file-validate"),
                                {machine.root() + QStringLiteral("/config/autostart/") + entries.first()}),
              0);
    // The scheduler was started.
    QDeadlineTimer deadline(kvr::test::patient(10000));
    // Polls every 20 ms until the child has written its "end" line or the deadline passes.
    while (!test::readAll(report).contains("end\n") && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(test::readAll(report).contains("end\n"));

    // Automation off: the value and its autostart entry go.
    writeIni("[general]\r\nbstartsav=0\r\nautomate=0\r\n");
    {
        Window w;
        w.run({QStringLiteral("click:Quitter")});
    }
    // Closing with automation off removes the registry value and the autostart entry.
    EXPECT_FALSE(registry.valueExists(platform::RegistryRoot::LocalMachine, kRunKey, QStringLiteral("KVR Scheduler")));
    EXPECT_TRUE(QDir(machine.root() + QStringLiteral("/config/autostart")).entryList({QStringLiteral("*.desktop")}).isEmpty());
    qunsetenv("KVR_TEST_REPORT");
}

// Alt+F11 opens the product INI in the text editor, whatever control has the focus.
TEST_F(CfgForm, AltF11OpensTheProductIniInTheTextEditor)
{
    const QString report = machine.root() + QStringLiteral("/editor.txt");
    // Registers the child program as the desktop's text editor, taking the file as %f and writing
    // what it was started with into report.
    const test::TextEditorDesktop desktop(machine, QStringLiteral(KVR_TEST_CHILD), "%f", report);
    writeIni("[general]\r\nbstartsav=0\r\n[2]\r\ndata=C:\\Data\r\narch=Two\r\n");
    Window w({QStringLiteral("2")});
    w.form->show();
    // F11 without Alt must start nothing, so only the Alt click starts the editor and exactly one
    // start is expected.
    QTest::keyClick(w.get<QWidget>("EdArchiveName"), Qt::Key_F11);  // not without Alt
    QTest::keyClick(w.get<QWidget>("EditComment"), Qt::Key_F11, Qt::AltModifier);
    const QList<test::StartedProgram> started = test::waitForChildren(report, 1);
    ASSERT_EQ(started.size(), 1);
    // The editor receives the INI's local path as its only argument.
    EXPECT_EQ(started.first().arguments, QStringList{programFolder() + QStringLiteral("/kelvaris.ini")});
}

// name labels the case and admini is the body of the [admini] section. answers is the script for
// the password dialog, and forbidden is the expected lock result.
struct LockCase {
    const char* name;
    QByteArray admini;
    QStringList answers;
    bool forbidden;
};

TEST_F(CfgForm, TheAdministratorLockAsksOnlyForAStoredPassword)
{
    // The digest of a known password, so that cases can store it and then type either that
    // password or a wrong one.
    const QByteArray digest = settings::admini::administratorDigest(QStringLiteral("secret")).toLatin1();
    // With the reference digest stored, nothing is asked and nothing is locked. A wrong password
    // passes when the c key is absent and is refused with c=0. A lower-case copy of the right
    // digest refuses even the right password.
    const LockCase cases[] = {
        {"no password", "", {}, false},
        {"reference digest", "passw=7E04A1C6 5F3D8E27 C4E85D0F E1728F53 B4D06A9E\r\nc=0\r\n", {}, false},
        {"right password", "passw=" + digest + "\r\nc=0\r\n", {QStringLiteral("set:MaskEdit1=secret"), QStringLiteral("click:Ok")}, false},
        {"wrong password, c true", "passw=" + digest + "\r\n", {QStringLiteral("set:MaskEdit1=nope"), QStringLiteral("click:Ok")}, false},
        {"wrong password, c false", "passw=" + digest + "\r\nc=0\r\n",
         {QStringLiteral("set:MaskEdit1=nope"), QStringLiteral("click:Ok"), QStringLiteral("ok")}, true},
        {"lower-case digest", "passw=" + digest.toLower() + "\r\nc=0\r\n",
         {QStringLiteral("set:MaskEdit1=secret"), QStringLiteral("click:Ok"), QStringLiteral("ok")}, true},
    };
    for (const LockCase& c : cases) {
        // Each case rewrites the INI with only its [admini] section.
        writeIni("[admini]\r\n" + c.admini);
        Dialogs::pushAnswers(c.answers);
        Window w;
        EXPECT_EQ(w.form->forbidden(), c.forbidden) << c.name;
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty()) << c.name;
        // Clears any script left by a case, so the next one starts clean.
        Dialogs::resetScript();
    }

    // While the main program runs, its own lock applies: no question here.
    writeIni("[admini]\r\npassw=" + digest + "\r\nc=0\r\n");
    QProcess kelvaris;
    // A helper window titled KELVARIS marks the main program as running.
    kelvaris.start(QStringLiteral(KVR_GUI_HELPER), {QStringLiteral("title"), QStringLiteral("KELVARIS")});
    ASSERT_TRUE(kelvaris.waitForReadyRead(kvr::test::patient(10000)));
    Window w;
    // No answers are pushed, so a question here would find none, and the lock is not applied.
    EXPECT_FALSE(w.form->forbidden());
    kelvaris.kill();
    kelvaris.waitForFinished();
}

// Every schedule form here must load, save and come back identical, and the malformed one warns
// once.
TEST_F(CfgForm, AStoredScheduleComesBackUnchangedAndAMalformedOneIsReported)
{
    const char* schedules[] = {
        "A T J= LMMJVSD P 08:30             NN 6",
        "A S J= L   V   P 23:05             RW 6",
        "A M J= 44 mois R 00:01 23:59 00:15 NN 6",
        "  M J= 01 mois R 06:00 18:00 02:30 RN 6",
        "A T J= LMMJVSD R 08:00 18:00 02:00 NN 6",  // an interval of whole hours
    };
    for (const char* schedule : schedules) {
        // Each schedule is stored under query 6 in RunService.
        writeIni(QByteArray("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n[RunService]\r\n6=") + schedule + "\r\n");
        Window w({QStringLiteral("6")});
        // A loaded schedule can be changed at once: the group's controls follow its check box.
        EXPECT_TRUE(w.get<QCheckBox>("CheckBox8")->isEnabled()) << schedule;
        EXPECT_TRUE(w.get<QCheckBox>("CheckBox9")->isEnabled()) << schedule;
        EXPECT_TRUE(w.get<QRadioButton>("RBttnEachTime")->isEnabled()) << schedule;
        w.run({QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
        // Checked both as raw bytes in the file and through readQuerySchedule.
        EXPECT_TRUE(readIni().contains(QByteArray("\r\n6=") + schedule + "\r\n")) << schedule;
        EXPECT_EQ(readQuerySchedule(platform::TIniFile(iniPath()), 6), QString::fromLatin1(schedule));
    }
    // "4x" is not a number, so a single warning is shown and the window opens with RBttnAtPeriod
    // checked.
    writeIni("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n[RunService]\r\n6=A M J= 4x mois P 08:30             NN 6\r\n");
    Dialogs::pushAnswers({QStringLiteral("ok")});
    Window w({QStringLiteral("6")});
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    EXPECT_TRUE(w.get<QRadioButton>("RBttnAtPeriod")->isChecked());
}

// F1 and the help button each open the help page, so the journal holds the same line twice.
TEST_F(CfgForm, TheHelpButtonAndF1OpenTheWindowsHelpTopic)
{
    writeIni("[general]\r\nbstartsav=0\r\n");
    Window w;
    QTest::keyClick(w.get<QWidget>("EditComment"), Qt::Key_F1);
    w.run({QStringLiteral("click:BttnHelp"), QStringLiteral("click:Quitter")});
    const QString page = QStringLiteral("open-document ") + programFolder() + QStringLiteral("/configkvr-help.html\n");
    // journal records each document the machine was asked to open.
    EXPECT_EQ(machine.journal(), page + page);

    // kelvaris.hlp beside the programs comes first, whatever the case of its name.
    QFile hlp(programFolder() + QStringLiteral("/Kelvaris.HLP"));
    // An empty Kelvaris.HLP is enough, and its mixed-case name checks that the lookup ignores
    // case.
    ASSERT_TRUE(hlp.open(QIODevice::WriteOnly));
    hlp.close();
    Window again;
    again.run({QStringLiteral("click:BttnHelp"), QStringLiteral("click:Quitter")});
    EXPECT_TRUE(machine.journal().endsWith(QStringLiteral("/Kelvaris.HLP\n"))) << machine.journal().toStdString();
}

// None of these stored schedules can be shown whole by the controls. Loading warns once, and
// saving another change writes the schedule back verbatim.
TEST_F(CfgForm, AScheduleTheWindowCannotShowWholeIsKeptAsStoredUnlessChanged)
{
    const char* schedules[] = {
        "A T J= LMMJVSD P 12:3              NN 6",  // a minute cut short
        "A T J= LMMJVSD R 08:00 17:00 01:3  NN 6",  // the same in the interval
        "A T J= LMMJVSD R 08:00 18:00 01:3 NN 6",   // the same, the fields after it moved up one place
        "A T J= LMMJVSD R 08:00 17:00 00:00 NN 6",  // an interval that never ends
        "A P 2024/03/15 P 10:20             NN 6",  // once, on a date
        "A S J= LxMJVSD P 10:20             NN 6",  // a weekday flag that is not its letter
        "A T J= LMMJVSD P 10:20             IN 6",  // hidden
        "A T J= LMMJVSD P 10:20",                   // cut short
    };
    for (const char* schedule : schedules) {
        writeIni(QByteArray("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n[RunService]\r\n6=") + schedule
                 + "\r\n");
        // The window says what it cannot show, then a save of another change keeps the schedule.
        Dialogs::pushAnswers({QStringLiteral("ok")});
        Window w({QStringLiteral("6")});
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty()) << schedule;
        // askedQuestions records every dialog text shown, with the warning last.
        ASSERT_FALSE(Dialogs::askedQuestions().isEmpty());
        EXPECT_TRUE(Dialogs::askedQuestions().last().text.contains(QLatin1String("kept as it is stored")))
            << Dialogs::askedQuestions().last().text.toStdString();
        w.run({QStringLiteral("set:EditComment=changed"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
               QStringLiteral("click:Quitter")});
        EXPECT_EQ(readQuerySchedule(platform::TIniFile(iniPath()), 6), QString::fromLatin1(schedule)) << schedule;
        EXPECT_EQ(platform::TIniFile(iniPath()).ReadString(QStringLiteral("6"), QStringLiteral("note"), {}),
                  QStringLiteral("changed"));
    }

    // Changed by the user, the schedule is what the controls show.
    writeIni("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n[RunService]\r\n"
             "6=A T J= LMMJVSD P 12:3              NN 6\r\n");
    Dialogs::pushAnswers({QStringLiteral("ok")});
    Window w({QStringLiteral("6")});
    // Once the user sets the time, the save writes what the controls show, the full 12:30.
    w.run({QStringLiteral("set:EdHour1=12"), QStringLiteral("set:EdMinu1=30"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    EXPECT_EQ(readQuerySchedule(platform::TIniFile(iniPath()), 6), QStringLiteral("A T J= LMMJVSD P 12:30             NN 6"));
}

TEST_F(CfgForm, AFromTimeNotBeforeTheToTimeIsRefusedWhenSavingAndAStoredOneLoadsAsItIs)
{
    writeIni("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n[RunService]\r\n"
             "6=A T J= LMMJVSD R 10:00 09:00 00:30 NN 6\r\n");
    const QByteArray before = readIni();
    // No answers are pushed, so loading the reversed times must ask nothing.
    Window w({QStringLiteral("6")});  // loads without a word
    EXPECT_EQ(w.get<QSpinBox>("EdHour3")->value(), 10);
    EXPECT_EQ(w.get<QSpinBox>("EdHour2")->value(), 9);
    w.run({QStringLiteral("set:EditComment=changed"), QStringLiteral("click:Bttn3DModifCmd"),
           QStringLiteral("ok"),  // refused
           QStringLiteral("set:EdHour3=9"), QStringLiteral("set:EdMinu3=0"), QStringLiteral("click:Bttn3DModifCmd"),
           QStringLiteral("ok"),  // from equal to to: refused too
           QStringLiteral("set:EdHour2=17"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    // The last three questions are the two refusals and the confirmation of the save that
    // succeeded.
    const QList<platform::AskedQuestion> asked = Dialogs::askedQuestions();
    ASSERT_GE(asked.size(), 3);
    EXPECT_EQ(asked.at(asked.size() - 3).text,
              QStringLiteral("The schedule runs each 00:30 from 10:00 to 09:00: its from time must be before its to "
                             "time.\r\nNothing is saved."));
    EXPECT_TRUE(asked.at(asked.size() - 2).text.startsWith(QLatin1String("The schedule runs each 00:30 from 09:00 to 09:00")));
    // The third save, from 09:00 to 17:00, is written, so the file differs from its start.
    EXPECT_EQ(readQuerySchedule(platform::TIniFile(iniPath()), 6), QStringLiteral("A T J= LMMJVSD R 09:00 17:00 00:30 NN 6"));
    EXPECT_NE(readIni(), before);
}

// The interval's minutes start at 1, so a typed 0 becomes 1 and two hours is saved as 02:01. A
// stored 02:00 shows its 0 until the minutes are touched.
TEST_F(CfgForm, TheIntervalOffersMinutesFromOneAndKeepsAStoredWholeHour)
{
    writeIni("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n");
    Window w({QStringLiteral("6")});
    // A new interval schedule gets 00:01 and 23:59 as its from and to times, as the saved value
    // shows.
    w.run({QStringLiteral("check:GbSchedule=1"), QStringLiteral("check:RBttnEachTime=1"), QStringLiteral("set:EdHour4=2"),
           QStringLiteral("set:EdMinu4=0"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    EXPECT_EQ(w.get<QSpinBox>("EdMinu4")->minimum(), 1);
    EXPECT_EQ(readQuerySchedule(platform::TIniFile(iniPath()), 6), QStringLiteral("A T J= LMMJVSD R 00:01 23:59 02:01 NN 6"));

    // A stored 02:00 shows as it is; once its minutes are changed, they go from 1 again.
    writeIni("[general]\r\nbstartsav=0\r\n[6]\r\ndata=C:\\Data\r\narch=Six\r\n[RunService]\r\n"
             "6=A T J= LMMJVSD R 08:00 18:00 02:00 NN 6\r\n");
    Window stored({QStringLiteral("6")});
    EXPECT_EQ(stored.get<QSpinBox>("EdMinu4")->value(), 0);
    // Setting 5 and then 0 clamps the 0 to the minimum of 1, so 02:01 is saved.
    stored.run({QStringLiteral("set:EdMinu4=5"), QStringLiteral("set:EdMinu4=0"), QStringLiteral("click:Bttn3DModifCmd"),
                QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    EXPECT_EQ(readQuerySchedule(platform::TIniFile(iniPath()), 6), QStringLiteral("A T J= LMMJVSD R 08:00 18:00 02:01 NN 6"));
}

} // namespace
} // namespace kvr::config
