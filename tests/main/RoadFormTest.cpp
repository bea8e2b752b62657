// The main window's road in process: the medium checks and the weekday set, the copy, the zip
// messages, the in-use test, the report and screenshots of the window during and after a run.
#include "package/Clock.h"
#include "package/Encryp.h"
#include "package/controls/FileLabel.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/Admini.h"
#include "package/controls/FormControls.h"
#include "main/MainUnit.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/FormTest.h"
#include "main/Unit1.h"

#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>

using namespace kvr;
using namespace kvr::mainprog;
using kvr::settings::admini::administratorDigest;
using kvr::platform::Dialogs;
using kvr::platform::MsgButtons;
using kvr::platform::MsgResult;
using kvr::platform::MsgType;

namespace {

// Fixture for the main window's tests. Each call to make builds a fresh TForm1 and replaces the
// one held in form, so a test that makes several forms in turn keeps only the last one alive.
class RoadForm : public kvr::test::FormTest {
protected:
    // Program folder of the test machine. Tests set it as the current folder and look for Sas_Zip
    // archives under it.
    QString prog = programFolder();
    // Owns the window under test. The reference returned by make dangles once make or the Esc
    // test's run lambda stores a new form here, so earlier references are not used after the next
    // make.
    std::unique_ptr<TForm1> form;
    // The texts of the message boxes the job asked.
    static QStringList asked() { return kvr::test::askedMessageTexts(); }

    // The window is destroyed before the base fixture's own teardown runs. The clock is cleared so
    // a fixed day set by one test does not reach the next.
    void TearDown() override
    {
        form.reset();
        kvr::setClock({});
        FormTest::TearDown();
    }

    // Hands the ini text to writeIni as UTF-8 bytes, so the CRLF line ends written by the callers
    // stay as they are.
    void ini(const QString& text) { writeIni(text.toUtf8()); }

    // Initialises the main unit before each window is built, so every form starts from state set
    // up afresh. The arguments (program name, then a query number, TOUS or a query file path) are
    // set before the caller runs StartUp.
    TForm1& make(const QStringList& arguments)
    {
        initialiseMainUnit();
        form = std::make_unique<TForm1>();
        form->arguments = arguments;
        return *form;
    }

    // Gives the queries two small files to zip: 300 lines of "alpha\n" make 1800 bytes, and 300
    // lines of "beta\n" make 1500 bytes.
    void writeDocs()
    {
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), QByteArray("alpha\n").repeated(300));
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\b.txt"), QByteArray("beta\n").repeated(300));
    }

    static QString query(const QString& data, const QString& dest, const QString& extra = {})
    {
        return QStringLiteral("[general]\r\nwav=0\r\n") + extra + QStringLiteral("[1]\r\ndata=") + data
            + QStringLiteral("\r\narch=Docs\r\ndest=") + dest + QStringLiteral("\r\neject=0\r\n");
    }
};

// A Wednesday: weekday 4 of the disk set.
const QDateTime kWednesday(QDate(2026, 12, 16), QTime(10, 0));

} // namespace

// One row of the weekday table: the label on the medium in A:, whether DskTurnGame is on, whether
// the job must ask for a medium, and the label the job plans to write.
struct DiskCase {
    const char* label;  // empty: a new floppy
    bool diskSet;
    bool asked;
    // Checked only when no question is asked; rows that ask leave it empty.
    const char* newLabel;
};

// The expected labels show the rule. With the set on, Wednesday's "KVR-7-4" becomes "KVR-8-4": the
// first number grows by one and the second stays the weekday. With the set off, Monday's "KVR-3-2"
// becomes "KVR-4-2". A blank label, an unreadable one or any other name becomes "KVR-1-4".
TEST_F(RoadForm, WeekdayDiskSetChecksTheMediumsLabel)
{
    const DiskCase cases[] = {
        {"", true, false, "KVR-1-4"},         // a new floppy joins the set as today's disk
        {"KVR-3-2", true, true, ""},          // Monday's disk on a Wednesday
        {"KVR-3-2", false, false, "KVR-4-2"}, // without the set every disk passes
        {"KVR-7-4", true, false, "KVR-8-4"},  // Wednesday's disk
        {"KVR-x-y", true, false, "KVR-1-4"},  // unreadable numbers: taken for a new medium
        {"BACKUP", true, false, "KVR-1-4"},
    };
    // Fixed to Wednesday so every case is judged against weekday 4.
    kvr::setClock([] { return kWednesday; });
    for (const DiskCase& c : cases) {
        // The A: drive is set up again each round with that case's label before a new form reads
        // it.
        machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QString::fromLatin1(c.label));
        ini(QStringLiteral("[general]\r\nDskTurnGame=") + (c.diskSet ? u'1' : u'0') + QStringLiteral("\r\n"));
        TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
        f.LoadGlobalSet();
        // Setting the destination directly lets the medium check run alone, without running a
        // whole query.
        f.queryJob->run.destination = QStringLiteral("A:\\");
        // asked() keeps every question of the test. Only those after this mark belong to the
        // current case.
        const qsizetype before = asked().size();
        if (c.asked)
            Dialogs::pushAnswer(QStringLiteral("cancel"));
        f.queryJob->VerifPresenceDskSinonDD();
        const QStringList now = asked().mid(before);
        // The label is streamed so a failure names the case that broke.
        ASSERT_EQ(!now.isEmpty(), c.asked) << c.label;
        if (c.asked) {
            EXPECT_TRUE(now.first().startsWith(QStringLiteral("Put disk of Wednesday or a new medium in the unit : A:\\")))
                << now.first().toStdString();
            // Cancelling the question sends the backup to the hard disk and writes that choice
            // into the log.
            EXPECT_EQ(f.queryJob->run.destination, QStringLiteral("C:\\"));
            EXPECT_TRUE(f.memolog->toPlainText().contains(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\")));
        } else {
            EXPECT_EQ(f.queryJob->run.medium.newLabel, QString::fromLatin1(c.newLabel)) << c.label;
            EXPECT_EQ(f.queryJob->run.destination, QStringLiteral("A:\\"));
        }
    }
}

TEST_F(RoadForm, NoMediumAsksForAMediumAndOkChecksAgain)
{
    // The trailing false leaves drive A: with no medium in it, which leads to the "Put  a medium"
    // question with its double spaces.
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    ini(QStringLiteral("[general]\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    f.LoadGlobalSet();
    f.queryJob->run.destination = QStringLiteral("A:\\");
    // OK without a medium asks again; the second answer (Cancel) falls back to C:\.
    Dialogs::pushAnswers({QStringLiteral("ok"), QStringLiteral("cancel")});
    f.queryJob->VerifPresenceDskSinonDD();
    // Two questions: the OK answer makes the job check again, finds still no medium and asks a
    // second time.
    ASSERT_EQ(asked().size(), 2);
    EXPECT_TRUE(asked().first().startsWith(QStringLiteral("Put  a medium  in the unit : A:\\")));
    EXPECT_EQ(f.queryJob->run.destination, QStringLiteral("C:\\"));
}

// Zip message codes as the form handles them. Code 0 adds nothing to the error list. Code 767
// turns "File not found <path>" into "<path> nonexistent". Code 852237 becomes "Archive NOT
// created.". Any other code shows its text followed by the number.
TEST_F(RoadForm, ZipMessagesFillTheErrorListAndTheLog)
{
    ini(QStringLiteral("[general]\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    // Starting a job first gives the error line in ListBox3 the spec it names.
    f.queryJob->zip.startJob(QStringLiteral("C:\\Data\\*.*"));
    f.queryJob->zip.ZipMaster1Message(0, QStringLiteral("information"));
    EXPECT_EQ(f.ListBox1->count(), 0);
    f.queryJob->zip.ZipMaster1Message(767, QStringLiteral("File not found C:\\Data\\gone.txt"));
    f.queryJob->zip.ZipMaster1Message(852237, QStringLiteral("whatever"));
    f.queryJob->zip.ZipMaster1Message(12, QStringLiteral("Disk full"));
    ASSERT_EQ(f.ListBox1->count(), 3);
    EXPECT_EQ(f.ListBox1->item(0)->text(), QStringLiteral("C:\\Data\\gone.txt nonexistent"));
    EXPECT_EQ(f.ListBox1->item(1)->text(), QStringLiteral("Archive NOT created."));
    EXPECT_EQ(f.ListBox1->item(2)->text(), QStringLiteral("Disk full 12"));
    // The last nonzero code is kept: 12, not the earlier 852237.
    EXPECT_EQ(f.queryJob->zip.lastZipCode, 12);
    const QString log = f.memolog->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("C:\\Data\\gone.txt nonexistent")));
    EXPECT_TRUE(log.contains(QStringLiteral("Archive NOT created.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Disk full 12")));  // every error reaches the log
    // ListBox3 carries one error line for the job, naming the spec given to startJob.
    EXPECT_EQ(f.ListBox3->item(0)->text(), QStringLiteral(" ERROR ! with C:\\Data\\*.*"));
}

TEST_F(RoadForm, InUseFileMakesTheRunAWarning)
{
    writeDocs();
    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    const QString held = machine.driveFolder(u'C') + QStringLiteral("/Data/Docs/a.txt");
    QProcess holder;
    // The shell opens the file on descriptor 3 and keeps it open by replacing itself with sleep.
    // The held path arrives as $0 because it follows the -c script.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo ready; exec sleep 30"), held});
    // Waiting for "ready" makes sure the descriptor is open before the run starts.
    ASSERT_TRUE(holder.waitForReadyRead(kvr::test::patient(10000)));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(f.StartUp());
    // The holder is killed only after StartUp returns, so the file stays in use for the whole run.
    holder.kill();
    holder.waitForFinished();
    ASSERT_EQ(f.ListBox2->count(), 1);
    EXPECT_EQ(f.ListBox2->item(0)->text(), QStringLiteral("C:\\Data\\Docs\\a.txt"));
    EXPECT_EQ(f.Lb3dFinalInfos->text(), QStringLiteral(" WARNING...File(s) used by an other software."));
    // A run with a file in use leaves auto-close unchecked, so the window stays open.
    EXPECT_FALSE(f.CbAutoClose->isChecked());
}

TEST_F(RoadForm, MinimisedStartShowsTheWindowOnlyWhenTheRunDoesNotCloseItself)
{
    writeDocs();
    // Both auto-close settings run the same query. The window is shown only when auto-close is
    // off, and the close timer runs in both cases.
    for (const bool autoClose : {true, false}) {
        ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")) + QStringLiteral("autoclose=")
            + (autoClose ? u'1' : u'0') + QStringLiteral("\r\n"));
        TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
        // Set after make, because make calls initialiseMainUnit again; set before StartUp, which
        // then runs with this show mode.
        mainUnit().showMode = 6;
        ASSERT_TRUE(f.StartUp());
        EXPECT_EQ(f.LabelInfo->text(), QStringLiteral("Data saving finished.")) << autoClose;
        EXPECT_EQ(f.isVisible(), !autoClose);
        EXPECT_TRUE(f.CloseTimer->isActive());
    }
}

TEST_F(RoadForm, AutoCloseCountsDownInTheCaption)
{
    ini(QStringLiteral("[general]\r\ntimeoutsec=3\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    // Cleared before LoadGlobalSet so the countdown behaves as on a watched screen.
    f.unwatched = false;  // a window on a screen
    f.LoadGlobalSet();
    f.CbAutoClose->setChecked(true);
    // With timeoutsec=3, the first tick already shows 2 s, and each further tick takes one second
    // off.
    f.CloseTimerTimer();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("End of data saving process. AutoClose in : 2 s"));
    f.CloseTimerTimer();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("End of data saving process. AutoClose in : 1 s"));
    // Once auto-close is unchecked, a tick leaves the caption at the last count.
    f.CbAutoClose->setChecked(false);
    f.CloseTimerTimer();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("End of data saving process. AutoClose in : 1 s"));
}

TEST_F(RoadForm, WithoutAScreenEveryRunEndsAfterItsCountdown)
{
    ini(QStringLiteral("[general]\r\ntimeoutsec=5\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(f.unwatched);  // the tests' offscreen platform
    f.LoadGlobalSet();
    f.CbAutoClose->setChecked(false);  // as a failed run leaves it
    // Two ticks from timeoutsec=5 leave 3 s, even though auto-close is unchecked, because the form
    // has no screen.
    f.CloseTimerTimer();
    f.CloseTimerTimer();
    // It counts down all the same (the end itself is shown by the programs' end-to-end runs).
    EXPECT_EQ(f.windowTitle(), QStringLiteral("End of data saving process. AutoClose in : 3 s"));
}

// All nine restriction keys start at 0. The right password lifts e, f, c, a, z, r and l; d and n
// stay off. No query argument is given, so the launcher stays visible with no close timer running.
TEST_F(RoadForm, CorrectAdministratorPasswordLiftsSevenRestrictions)
{
    ini(QStringLiteral("[admini]\r\ne=0\r\nf=0\r\nc=0\r\na=0\r\nd=0\r\nn=0\r\nz=0\r\nr=0\r\nl=0\r\npassw=")
        + administratorDigest(QStringLiteral("boss")) + QStringLiteral("\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris")});
    // The answers are used in order: type "boss" into MaskEdit1, press Ok on the password dialog,
    // then answer ok to the message saying the restrictions are adjourned.
    Dialogs::pushAnswers({QStringLiteral("set:MaskEdit1=boss"), QStringLiteral("click:Ok"), QStringLiteral("ok")});
    ASSERT_TRUE(f.StartUp());
    ASSERT_EQ(asked(), QStringList{QStringLiteral("Entrance restrictions adjourned this cession.")});
    EXPECT_TRUE(f.perms.e && f.perms.f && f.perms.c && f.perms.a && f.perms.z && f.perms.r && f.perms.l);
    EXPECT_FALSE(f.perms.d);
    EXPECT_FALSE(f.perms.n);
    EXPECT_TRUE(f.PswTime->isEnabled());
    EXPECT_FALSE(f.CloseTimer->isActive());
    EXPECT_EQ(f.ListBox3->count(), 2);
    EXPECT_TRUE(f.isVisible());
}

TEST_F(RoadForm, WrongAdministratorPasswordKeepsTheRestrictions)
{
    // Only e and z are restricted here. A wrong guess must leave e off and the password timer
    // disabled.
    ini(QStringLiteral("[admini]\r\ne=0\r\nz=0\r\npassw=") + administratorDigest(QStringLiteral("boss")) + QStringLiteral("\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris")});
    Dialogs::pushAnswers({QStringLiteral("set:MaskEdit1=guess"), QStringLiteral("click:Ok")});
    ASSERT_TRUE(f.StartUp());
    // A wrong password shows no message at all.
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_FALSE(f.perms.e);
    EXPECT_FALSE(f.PswTime->isEnabled());
}

TEST_F(RoadForm, ScreenshotsOfTheLauncherARunningJobAndBothReports)
{
    writeDocs();
    // Forty files of 2000 five-byte lines (10000 bytes each) make the zip slow enough to catch a
    // frame at the twentieth file.
    for (int i = 0; i < 40; ++i)
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\many\\f%1.txt").arg(i), QByteArray("line\n").repeated(2000));
    // Each saved image is read back and must have the widget's own size.
    auto save = [](QWidget& w, const QString& name) {
        EXPECT_EQ(QPixmap(saveScreenshot(w, name)).size(), w.size()) << name.toStdString();
    };

    ini(QStringLiteral("[general]\r\nwav=0\r\n"));
    // With only the program name, StartUp opens the launcher and runs no query.
    TForm1& launcher = make({QStringLiteral("kelvaris")});
    ASSERT_TRUE(launcher.StartUp());
    save(launcher, QStringLiteral("road-launcher.png"));

    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")));
    TForm1& ok = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    bool running = false;
    // The form's own progress handler is kept and called first, so the frame shows the window as
    // updated for that file.
    auto progress = ok.queryJob->zip.ZipMaster1.OnProgress;
    ok.queryJob->zip.ZipMaster1.OnProgress = [&](kvr::zip::TProgressType type, const QString& name, qint64 size) {
        progress(type, name, size);
        // The running flag limits the screenshot to a single one, taken when the twentieth file
        // starts.
        if (type == kvr::zip::NewFile && ok.queryJob->zip.filesDone == 20 && !running) {
            running = true;
            save(ok, QStringLiteral("road-running.png"));
        }
    };
    ASSERT_TRUE(ok.StartUp());
    EXPECT_TRUE(running);
    EXPECT_EQ(ok.windowTitle(), QStringLiteral("Data saving : End."));
    EXPECT_EQ(ok.LabelInfo->text(), QStringLiteral("Data saving finished."));
    // The destination label ends with the archive name and its size as sTailleFichier formats the
    // final archive.
    EXPECT_TRUE(ok.LbFileDest->FileName().endsWith(QStringLiteral("Docs.zip  [ ") + kvr::sTailleFichier(ok.queryJob->run.finalArchive) + QStringLiteral(" ]")));
    save(ok, QStringLiteral("road-success.png"));

    // C:\Nothing is never written, so this run fails.
    ini(query(QStringLiteral("C:\\Nothing"), QStringLiteral("C:\\OUT\\")));
    TForm1& failed = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(failed.StartUp());
    EXPECT_EQ(failed.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    EXPECT_FALSE(failed.CbAutoClose->isChecked());
    // A failed run widens the window to wideWidth.
    EXPECT_EQ(failed.width(), failed.wideWidth());
    EXPECT_GT(failed.ListBox1->count(), 0);
    EXPECT_TRUE(failed.memolog->toPlainText().contains(QStringLiteral("-DATA Saving uncomplet : Error(s) detected")));
    save(failed, QStringLiteral("road-failure.png"));

    // With voirzip off the process list stands where the zipped files are shown.
    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\"), QStringLiteral("voirzip=0\r\n")));
    TForm1& listed = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(listed.StartUp());
    EXPECT_TRUE(listed.VisuZippage->isHidden());
    EXPECT_FALSE(listed.ListBox3->isHidden());
    EXPECT_GT(listed.ListBox3->count(), 0);
    save(listed, QStringLiteral("road-process-list.png"));
}

namespace {
// The whole text of a label lies inside it, and the label inside the box that holds it.
std::string rectText(const QRect& r)
{
    // Formats a rectangle as "WxH at X,Y" for the failure messages below.
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

// Lays the text out in the label's contents rectangle with its own alignment and wrapping. The
// text must fit there, and, moved by the label's position, inside its parent box less a one-pixel
// border.
void expectShownWhole(const QLabel& label)
{
    SCOPED_TRACE(label.text().toStdString());
    const QRect room = label.contentsRect();
    // Without TextWordWrap, boundingRect would measure a wrapping label as one long line and
    // report room it does not need.
    const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect needed = label.fontMetrics().boundingRect(room, flags, label.text());
    EXPECT_TRUE(room.contains(needed)) << "needs " << rectText(needed) << " in " << rectText(room);
    const QWidget* box = label.parentWidget();
    // The one-pixel inset keeps the text off the box's frame line.
    const QRect inside = box->rect().adjusted(1, 1, -1, -1);
    EXPECT_TRUE(inside.contains(needed.translated(label.pos())))
        << "needs " << rectText(needed.translated(label.pos())) << " in " << box->objectName().toStdString() << " " << rectText(inside);
}
} // namespace

// The bold last word of a run under the zipped files, at the scale this process runs at (the
// test below runs it again at twice the scale).
TEST_F(RoadForm, TheFinalInfosShowWholeAfterARun)
{
    writeDocs();
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\")));
    TForm1& ok = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(ok.StartUp());
    // The ratio is the process's QT_SCALE_FACTOR, or 1 when none is set, so the same test checks
    // both scales.
    EXPECT_EQ(ok.devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    EXPECT_EQ(ok.Lb3dFinalInfos->text(), QStringLiteral("WARNING...Make a new data saving on REMOVABLE medium."));
    expectShownWhole(*ok.Lb3dFinalInfos);
    // The file name carries the ratio, giving separate x1 and x2 images.
    saveScreenshot(ok, QStringLiteral("road-removable-warning-x%1.png").arg(ok.devicePixelRatio()));

    ini(query(QStringLiteral("C:\\Nothing"), QStringLiteral("C:\\OUT\\")));
    TForm1& failed = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(failed.StartUp());
    EXPECT_TRUE(failed.Lb3dFinalInfos->text().startsWith(QStringLiteral("- Error(s) detected !")));
    expectShownWhole(*failed.Lb3dFinalInfos);

    // The label's other texts, in the same place.
    for (const char* text : {"- End of process.    You may quit.", "WARNING... Error on storage unit. Make a new data saving !",
                             " WARNING...File(s) used by an other software.", "- Error(s) detected ! incomplete archive.",
                             "- Error(s) detected ! nonexistent archive ! ", "Press [ CTRL+S ] to identify corrupt data archive."}) {
        // Each text is set on the failed window, so it is measured in the same label and box as
        // the real messages.
        failed.Lb3dFinalInfos->setText(QLatin1String(text));
        expectShownWhole(*failed.Lb3dFinalInfos);
    }
}

// The scale is read when the application starts: the test above in a process of its own.
TEST(RoadFormScaled, TheFinalInfosShowWholeAtTwiceTheScale)
{
    // A process already given a scale runs the fixture test at that scale itself and needs no
    // child.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        GTEST_SKIP() << "this process runs at a chosen scale already";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    // The folder of an earlier test may be gone.
    child.setWorkingDirectory(QCoreApplication::applicationDirPath());
    // Both output streams are merged so a failure message shows the child's whole report.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter runs only the fixture test in the child process.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RoadForm.TheFinalInfosShowWholeAfterARun")});
    ASSERT_TRUE(child.waitForFinished(kvr::test::patient(300000)));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: a filter that matched nothing would also exit 0. The "1
    // test" line confirms the test actually ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

namespace {
// A window whose user presses Esc as the job reaches some of its steps.
class EscapingForm : public TForm1 {
public:
    // Steps at which Esc is pressed.
    QList<kvr::backup::JobStep> at;
    // Steps already pressed. Steps reported many times, such as ZipFile once per file, get one Esc
    // each.
    QList<kvr::backup::JobStep> pressed;
    // The base handler runs first. The key is then sent synchronously, so the cancel question is
    // asked from inside this progress call.
    void progress(const kvr::backup::JobProgress& p) override
    {
        TForm1::progress(p);
        if (at.contains(p.step) && !pressed.contains(p.step)) {
            pressed << p.step;
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(this, &esc);
        }
    }
};
} // namespace

TEST_F(RoadForm, EscWhileTheJobRunsAsksBeforeItStops)
{
    using kvr::backup::JobStep;
    writeDocs();
    const QString cancel = QStringLiteral("Cancel this compression process ?");
    // Builds an EscapingForm in place of make and hands it to form, which owns it. Each run must
    // press Esc at every listed step in order, and the returned reference stays valid until the
    // next run.
    const auto run = [&](const QString& destination, const QList<JobStep>& at, const QStringList& answers) -> EscapingForm& {
        ini(query(QStringLiteral("C:\\Data\\Docs"), destination));
        initialiseMainUnit();
        auto f = std::make_unique<EscapingForm>();
        f->arguments = {QStringLiteral("kelvaris"), QStringLiteral("1")};
        f->at = at;
        Dialogs::pushAnswers(answers);
        EscapingForm& made = *f;
        form = std::move(f);
        EXPECT_TRUE(made.StartUp());
        EXPECT_EQ(made.pressed, at);
        return made;
    };
    // True when the archive the run reports as final exists on disk.
    const auto copied = [&](const TForm1& f) { return QFileInfo::exists(kvr::platform::nativePath(f.queryJob->run.finalArchive)); };

    // No, as the search starts, while the files are added and as the copy starts: the job goes on.
    EscapingForm& kept = run(QStringLiteral("C:\\OUT\\"), {JobStep::Zipping, JobStep::ZipFile, JobStep::Copying}, {QStringLiteral("no"), QStringLiteral("no"), QStringLiteral("no")});
    // Three "no" answers mean three questions, and the run still ends normally and copies its
    // archive.
    EXPECT_EQ(asked(), QStringList(3, cancel));
    EXPECT_EQ(kept.windowTitle(), QStringLiteral("Data saving : End."));
    EXPECT_TRUE(copied(kept));

    // Yes as the copy starts: nothing reaches the destination, and the run says why.
    EscapingForm& stopped = run(QStringLiteral("C:\\OUT2\\"), {JobStep::Copying}, {QStringLiteral("yes")});
    // asked() spans both runs: three questions before, one now.
    EXPECT_EQ(asked(), QStringList(4, cancel));
    EXPECT_FALSE(copied(stopped));
    EXPECT_EQ(stopped.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    EXPECT_TRUE(stopped.ListBox1->findItems(QStringLiteral("Copy on medium cancelled by user."), Qt::MatchExactly).size() == 1);
    EXPECT_TRUE(stopped.memolog->toPlainText().contains(QStringLiteral("Premature cancel by user.")));
}

TEST_F(RoadForm, LogLinesKeepTheirEmptyLines)
{
    ini(QStringLiteral("[general]\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    EXPECT_TRUE(f.logLines().isEmpty());
    f.Log(QStringLiteral("\r\nheader"));
    f.Log(QStringLiteral("step"));
    f.Log(QString());
    f.Log(QStringLiteral("\r\nnext"));
    // The expected lines come from this trace: "\r\nheader" adds an empty line and "header";
    // "step" adds one line; an empty string adds an empty line; "\r\nnext" adds an empty line and
    // "next". That makes six lines.
    EXPECT_EQ(f.logLines(), (QStringList{QString(), QStringLiteral("header"), QStringLiteral("step"), QString(), QString(),
                                         QStringLiteral("next")}));
    // After clearing, empty strings still count as lines of their own.
    f.setLogLines({});
    f.Log(QString());
    f.Log(QString());
    f.Log(QStringLiteral("x"));
    EXPECT_EQ(f.logLines(), (QStringList{QString(), QString(), QStringLiteral("x")}));
}

TEST_F(RoadForm, PermanentPasswordEncryptsWithoutAsking)
{
    writeDocs();
    QString cipher;
    // The cipher text from kvr::Encryption, stored as [div] dateinstall with pass=1, is what the
    // run uses as the archive password without asking.
    kvr::Encryption(QStringLiteral("perm4nent"), QString(), true, cipher);
    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")) + QStringLiteral("pass=1\r\n[div]\r\ndateinstall=")
        + cipher + QStringLiteral("\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(f.StartUp());
    EXPECT_TRUE(asked().isEmpty());
    // Built from the C: drive folder plus the file name of the final archive in OUT.
    const QString archive = machine.driveFolder(u'C') + QStringLiteral("/OUT/") + QFileInfo(kvr::platform::nativePath(f.queryJob->run.finalArchive)).fileName();
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("perm4nent"), QStringLiteral("-t"), archive});
    ASSERT_TRUE(unzip.waitForFinished(kvr::test::patient(30000)));
    EXPECT_EQ(unzip.exitCode(), 0);
    // The same process is reused with a wrong password, which must fail the test.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("other"), QStringLiteral("-t"), archive});
    ASSERT_TRUE(unzip.waitForFinished(kvr::test::patient(30000)));
    EXPECT_NE(unzip.exitCode(), 0);
}

TEST_F(RoadForm, DifferentPasswordsMakeTheArchiveWithoutEncryption)
{
    writeDocs();
    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")) + QStringLiteral("pass=1\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    // Answers in order: yes to protecting the archive, then two different passwords, then ok to
    // the mismatch message.
    Dialogs::pushAnswers({QStringLiteral("yes"), QStringLiteral("text:one"), QStringLiteral("text:two"), QStringLiteral("ok")});
    ASSERT_TRUE(f.StartUp());
    // Only two messages count: the yes/no question and the mismatch notice. The password inputs
    // are not among them.
    ASSERT_EQ(asked().size(), 2);
    EXPECT_EQ(asked().at(1), QStringLiteral("Input different !! Password securisation canceled..."));
    EXPECT_TRUE(f.memolog->toPlainText().contains(QStringLiteral(" Wrong password. Abandon...")));
    EXPECT_FALSE(f.queryJob->zip.ZipMaster1.AddOptions.testFlag(kvr::zip::AddEncrypt));
    EXPECT_TRUE(f.queryJob->zip.ZipMaster1.Password.isEmpty());
}

TEST_F(RoadForm, ASectionWithoutDataZipsNothingAndFails)
{
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\private.txt"), QByteArray("not to be zipped"));
    // The ini has only section [1], while the run asks for query 7.
    ini(QStringLiteral("[general]\r\nwav=0\r\n[1]\r\ndata=C:\\Data\r\n"));
    // Current folder set to the program folder, where the Sas_Zip check below looks.
    QDir::setCurrent(prog);
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("7")});
    ASSERT_TRUE(f.StartUp());
    EXPECT_GT(f.ListBox1->count(), 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    // Jour(true, true) gives the date prefix of today's archive names.
    EXPECT_FALSE(QFileInfo::exists(machine.driveFolder(u'C') + u'/' + kvr::Jour(true, true) + QStringLiteral("NoName.zip")));
    EXPECT_FALSE(QFileInfo::exists(prog + QStringLiteral("/Sas_Zip/NoName.zip")));
}

TEST_F(RoadForm, AllQueriesWithAnErrorShowsTheFailureAndDoesNotClose)
{
    writeDocs();
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/Empty"));
    ini(QStringLiteral("[general]\r\nwav=0\r\n[1]\r\ndata=C:\\Data\\Docs\r\narch=Docs\r\ndest=C:\\OUT\\\r\n"
                       "[2]\r\ndata=C:\\Empty\r\narch=Empty\r\ndest=C:\\OUT\\\r\n"));
    // TOUS runs every section. Query 2 zips an empty folder and fails, while query 1 still makes
    // its archive.
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("TOUS")});
    ASSERT_TRUE(f.StartUp());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ALL Data saving : Error(s)..."));
    EXPECT_EQ(f.Lb3dFinalInfos->text(), QStringLiteral("Press [ CTRL+S ] to identify corrupt data archive."));
    EXPECT_EQ(f.LabelInfo->text(), QStringLiteral("Incomplete backup."));
    EXPECT_FALSE(f.CbAutoClose->isChecked());
    // The close timer runs, but with auto-close unchecked it does not close the window.
    EXPECT_TRUE(f.CloseTimer->isActive());
    EXPECT_TRUE(QFileInfo::exists(machine.driveFolder(u'C') + QStringLiteral("/OUT/") + kvr::Jour(true, true) + QStringLiteral("Docs.zip")));
}

TEST_F(RoadForm, QueryFileFindsItsApplicationFolderAndRemembersIt)
{
    machine.writeFile(QStringLiteral("C:\\Programs\\Tool\\tool.exe"), QByteArray("program"));
    machine.writeFile(QStringLiteral("C:\\Programs\\Tool\\SAVE\\state.txt"), QByteArray("state\n"));
    const QString kvrFile = machine.writeFile(
        QStringLiteral("C:\\Kelvaris\\Kvr\\tool.kvr"),
        QByteArray("[divers]\r\narch=Tool\r\ndest=C:\\OUT\\\r\neject=0\r\n[add]\r\n1=(app)\\SAVE\\*.*\r\n"
                   "[application]\r\nNameExeKvr=tool.exe\r\n"));
    ini(QStringLiteral("[general]\r\nwav=0\r\n"));
    // The argument uses an upper-case .KVR while the file was written as .kvr, and the run still
    // finds it.
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("C:\\Kelvaris\\Kvr\\tool.KVR")});
    ASSERT_TRUE(f.StartUp());
    // The folder of tool.exe, named by NameExeKvr, is found and used for the (app) entry.
    EXPECT_EQ(f.job.patchExeKvr, QStringLiteral("C:\\Programs\\Tool"));
    // The found folder is written back into the query file as PatchExeKvr.
    EXPECT_EQ(kvr::platform::TIniFile(QStringLiteral("C:\\Kelvaris\\Kvr\\tool.kvr"))
                  .ReadString(QStringLiteral("application"), QStringLiteral("PatchExeKvr"), QString()),
              QStringLiteral("C:\\Programs\\Tool"));
    EXPECT_EQ(f.ListBox1->count(), 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Data saving : End."));
    EXPECT_TRUE(QFileInfo::exists(machine.driveFolder(u'C') + QStringLiteral("/OUT/") + kvr::Jour(true, true) + QStringLiteral("Tool.zip")));
    Q_UNUSED(kvrFile);
}

// The report names an include entry that is nowhere, as the log does; the others are backed up.
TEST_F(RoadForm, AQueryFileEntryThatIsNowhereIsNamedInTheReport)
{
    writeDocs();
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Kvr\\docs.kvr"),
                      QByteArray("[divers]\r\narch=Docs\r\ndest=C:\\OUT\\\r\neject=0\r\n[add]\r\n"
                                 "1=C:\\Data\\Docs\\gone.txt<>11\r\n2=C:\\Data\\Docs\\a.txt\r\n"));
    ini(QStringLiteral("[general]\r\nwav=0\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("C:\\Kelvaris\\Kvr\\docs.kvr")});
    ASSERT_TRUE(f.StartUp());
    // Only the missing entry is reported; a.txt still goes into the archive.
    ASSERT_EQ(f.ListBox1->count(), 1);
    EXPECT_EQ(f.ListBox1->item(0)->text(), QStringLiteral("C:\\Data\\Docs\\gone.txt nonexistent"));
    EXPECT_EQ(f.Lb3dFinalInfos->text(), QStringLiteral("- Error(s) detected ! incomplete archive."));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    EXPECT_TRUE(QFileInfo::exists(machine.driveFolder(u'C') + QStringLiteral("/OUT/") + kvr::Jour(true, true) + QStringLiteral("Docs.zip")));
}

TEST_F(RoadForm, AFailedZipRotatesNothingAway)
{
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/Empty"));
    // Archives of the three days before.
    QStringList names;
    // Names for the three days before today, taken from the real date because this test sets no
    // clock.
    for (int back = 3; back >= 1; --back)
        names << kvr::Jour(true, true, QDate::currentDate().addDays(-back)) + QStringLiteral("Docs.zip");
    for (const QString& name : names)
        machine.writeFile(QStringLiteral("C:\\OUT\\") + name, QByteArray("good archive"));
    // maxfile=1 would allow older archives to be rotated away, but the empty data folder makes the
    // zip fail first.
    ini(QStringLiteral("[general]\r\nwav=0\r\n[1]\r\ndata=C:\\Empty\r\narch=Docs\r\ndest=C:\\OUT\\\r\nmaxfile=1\r\nupdate=0\r\neject=0\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(f.StartUp());
    EXPECT_FALSE(f.queryJob->run.archiveMade);
    // Sorted to match the name order entryList returns.
    names.sort();
    EXPECT_EQ(QDir(machine.driveFolder(u'C') + QStringLiteral("/OUT")).entryList(QDir::Files, QDir::Name), names);
    EXPECT_FALSE(f.memolog->toPlainText().contains(QStringLiteral(" Erasure of : ")));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
}

TEST_F(RoadForm, SelfExtractorSettingsComeFromTheQuery)
{
    writeDocs();
    // Each row maps query keys to the self-extractor message, caption and overwrite setting
    // expected after the run.
    const struct {
        const char* keys;
        QString message;
        QString caption;
        bool hideOverwrite;
    } cases[] = {
        {"msgsfx=1\r\niboxmsg=2\r\nsmsg=Go on?\r\n", QString(QChar(1)) + QStringLiteral("Go on?"),
         QStringLiteral("KELVARIS : archives restoration ."), false},
        {"msgsfx=1\r\niboxmsg=3\r\nsmsg=Sure?\r\nstitre=My title\r\n", QString(QChar(2)) + QStringLiteral("Sure?"),
         QStringLiteral("My title"), false},
        {"msgsfx=1\r\niboxmsg=1\r\nsmsg=Hello\r\nstitre=   \r\nsow=1\r\n", QStringLiteral("Hello"),
         QStringLiteral("KELVARIS : archives restoration ."), true},
        {"msgsfx=0\r\niboxmsg=2\r\nsmsg=Unused\r\n", QString(), QStringLiteral("KELVARIS : archives restoration ."), false},
    };
    // In these cases, iboxmsg 2 and 3 put QChar(1) and QChar(2) before the message, and 1 puts
    // nothing. A blank stitre keeps the default caption. sow=1 hides the overwrite box and sets
    // OvrAlways. msgsfx=0 leaves the message empty.
    for (const auto& c : cases) {
        ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")) + QStringLiteral("sfx=1\r\n")
            + QString::fromLatin1(c.keys));
        TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
        ASSERT_TRUE(f.StartUp());
        EXPECT_EQ(f.queryJob->zip.ZipMaster1.SFXMessage, c.message) << c.keys;
        EXPECT_EQ(f.queryJob->zip.ZipMaster1.SFXCaption, c.caption) << c.keys;
        EXPECT_EQ(f.queryJob->zip.ZipMaster1.SFXOptions.testFlag(kvr::zip::SFXHideOverWriteBox), c.hideOverwrite) << c.keys;
        EXPECT_EQ(f.queryJob->zip.ZipMaster1.SFXOverWriteMode, c.hideOverwrite ? kvr::zip::OvrAlways : kvr::zip::OvrConfirm);
    }
}

TEST_F(RoadForm, SelfExtractingUpdateKeepsAZipAndUpdatesItNextTime)
{
    writeDocs();
    ini(query(QStringLiteral("C:\\Data\\Docs"), QStringLiteral("C:\\OUT\\")) + QStringLiteral("sfx=1\r\nupdate=1\r\n"));
    {
        TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
        ASSERT_TRUE(f.StartUp());
        // The first run finds no kept zip, so it does not update.
        EXPECT_FALSE(f.queryJob->zip.ZipMaster1.AddOptions.testFlag(kvr::zip::AddUpdate));
    }
    // The self-extracting run keeps a plain zip in Sas_Zip for the next run.
    EXPECT_TRUE(QFileInfo::exists(prog + QStringLiteral("/Sas_Zip/Docs.zip")));
    TForm1& again = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    ASSERT_TRUE(again.StartUp());
    // With the kept zip present, the second run adds in update mode and still produces the dated
    // exe.
    EXPECT_TRUE(again.queryJob->zip.ZipMaster1.AddOptions.testFlag(kvr::zip::AddUpdate));
    EXPECT_EQ(again.windowTitle(), QStringLiteral("Data saving : End."));
    EXPECT_TRUE(QFileInfo::exists(machine.driveFolder(u'C') + QStringLiteral("/OUT/") + kvr::Jour(true, true) + QStringLiteral("Docs.exe")));
}

TEST_F(RoadForm, NoAdministratorPasswordIsAskedWhenNoneIsSet)
{
    // An empty digest and ReferenceDigest are both treated as no password set.
    for (const QString& passw : {QString(), QString::fromLatin1(kvr::settings::admini::ReferenceDigest)}) {
        ini(QStringLiteral("[admini]\r\ne=0\r\npassw=") + passw + QStringLiteral("\r\n"));
        TForm1& f = make({QStringLiteral("kelvaris")});
        ASSERT_TRUE(f.StartUp());  // an unscripted dialog would fail the test
        EXPECT_TRUE(asked().isEmpty());
        EXPECT_FALSE(f.perms.e);
    }
}

TEST_F(RoadForm, QuitDuringTheZipOffersToCancelIt)
{
    // Thirty files give the zip enough steps to quit at the third one.
    for (int i = 0; i < 30; ++i)
        machine.writeFile(QStringLiteral("C:\\Data\\Many\\f%1.txt").arg(i), QByteArray("line\n").repeated(1000));
    ini(query(QStringLiteral("C:\\Data\\Many"), QStringLiteral("C:\\OUT\\")) + QStringLiteral("update=0\r\n"));
    TForm1& f = make({QStringLiteral("kelvaris"), QStringLiteral("1")});
    auto progress = f.queryJob->zip.ZipMaster1.OnProgress;
    bool quitAsked = false;
    f.queryJob->zip.ZipMaster1.OnProgress = [&](kvr::zip::TProgressType type, const QString& name, qint64 size) {
        progress(type, name, size);
        // Quit is pressed once, as the third file starts, with yes queued for the cancel question.
        if (type == kvr::zip::NewFile && f.queryJob->zip.filesDone == 3 && !quitAsked) {
            quitAsked = true;
            Dialogs::pushAnswer(QStringLiteral("yes"));
            f.BtQuitter3DClick();
        }
    };
    ASSERT_TRUE(f.StartUp());
    ASSERT_TRUE(quitAsked);
    EXPECT_EQ(asked().value(0), QStringLiteral("Cancel this compression process ?"));
    EXPECT_TRUE(f.queryJob->run.cancelled);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    EXPECT_TRUE(f.memolog->toPlainText().endsWith(QStringLiteral("Premature cancel by user.")));
    // The log ends with the cancel notice and has no closing line, so quitting stopped the zip
    // without closing the program.
    EXPECT_FALSE(f.memolog->toPlainText().contains(QStringLiteral("CLose KELVARIS")));
}
