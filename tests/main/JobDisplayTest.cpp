/*
 * Drives the main window TForm1 through its destination path field, splitter, free-space label,
 * explorer and format buttons, and several job display routines. The fixture swaps the window's
 * program launcher for one that records each command line. Tests likewise swap FormatDisk and
 * FindZip100Drive, so nothing outside the test machine runs. Message boxes get queued answers
 * through Dialogs::pushAnswer and are read back through questions(). Turning off a perms flag
 * disables its feature, and the control's hint then reads kFeatureDeactivated. MainUnit settings
 * such as ini, logPath, workDirectory and iniPath are set for one test and cleared at its end.
 */
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "main/MainUnit.h"
#include "package/Clock.h"
#include "package/backup/LogRun.h"
#include "main/SplitIt.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/FormTest.h"
#include "main/Unit1.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QPlainTextEdit>

using namespace kvr;
using namespace kvr::mainprog;
using kvr::platform::Dialogs;
using kvr::platform::MsgButtons;
using kvr::platform::MsgResult;
using kvr::platform::MsgType;

namespace {

class JobDisplay : public kvr::test::FormTest {
protected:
    TForm1 form;
    QStringList started;

    void SetUp() override
    {
        // Returning 0 reports success to the window, and started keeps each command line in call
        // order.
        form.WinExecAndWait32 = [this](const QString& commandLine, int, bool) {
            started << commandLine;
            return 0;
        };
    }
    QString resourceFile(const QString& name) const { return programFolder() + u'/' + name; }
    // The message boxes the window asked.
    static QList<kvr::platform::AskedQuestion> questions() { return kvr::test::askedMessageBoxes(); }

    void setPath(const QString& text) { form.ComboPath->setEditText(text); }
    QString logText() const { return form.memolog->toPlainText(); }
    // Each character goes as a key press to the field's line edit, so the window's key filtering
    // and edit handling run as they would for real typing.
    void type(const QString& keys)
    {
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(form.ComboPath->lineEdit(), &press);
        }
    }
};

// ---- path field ----

TEST_F(JobDisplay, PathFieldAcceptsOnlyPathCharacters)
{
    // Backspace and carriage return are accepted along with letters, digits, space, the drive
    // colon, the backslash and some punctuation.
    for (QChar c : QStringLiteral("AZaz09 !#$&*-:\\_~@\b\r"))
        EXPECT_TRUE(TForm1::ComboPathAcceptsChar(c)) << QString(c).toStdString();
    // Dot, comma, slash, the separators, brackets, quotes and the two control characters are all
    // refused.
    for (QChar c : QStringLiteral(".,;/?\"<>|%()+=\x16\x03"))
        EXPECT_FALSE(TForm1::ComboPathAcceptsChar(c)) << int(c.unicode());
    EXPECT_FALSE(TForm1::ComboPathAcceptsChar(QChar(0xE9)));  // accented letters are refused too
}

TEST_F(JobDisplay, TypingADotOrACommaInsertsNothing)
{
    setPath(QString());
    // The refused dot and comma are dropped, and the other characters land in order.
    type(QStringLiteral("C:\\a.b,c"));
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("C:\\abc"));
}

TEST_F(JobDisplay, ComboPathChangeTakesTheTextWithATrailingBackslash)
{
    // The destination always ends with a backslash, which is added only when missing. An empty
    // field stands for C:\.
    setPath(QStringLiteral("C:\\DATA"));
    form.ComboPathChange();
    EXPECT_EQ(form.queryJob->run.destination, QStringLiteral("C:\\DATA\\"));
    setPath(QStringLiteral("C:\\DATA\\"));
    form.ComboPathChange();
    EXPECT_EQ(form.queryJob->run.destination, QStringLiteral("C:\\DATA\\"));
    setPath(QString());
    form.ComboPathChange();
    EXPECT_EQ(form.queryJob->run.destination, QStringLiteral("C:\\"));
}

TEST_F(JobDisplay, DriveRootPutsTheCaretAtItsEnd)
{
    setPath(QStringLiteral("C:\\"));
    form.ComboPath->lineEdit()->setCursorPosition(0);
    form.ComboPathChange();
    // 3 is the length of C:\, so the caret sits after the backslash.
    EXPECT_EQ(form.ComboPath->lineEdit()->cursorPosition(), 3);
}

TEST_F(JobDisplay, UserEditRunsComboPathChange)
{
    setPath(QStringLiteral("C:\\"));
    type(QStringLiteral("X"));
    EXPECT_EQ(form.queryJob->run.destination, QStringLiteral("C:\\X\\"));
}

TEST_F(JobDisplay, EnterAddsTheBackslashAndTheItem)
{
    setPath(QStringLiteral("C:\\"));
    const int before = form.ComboPath->count();
    form.ComboPath->setEditText(QStringLiteral("C:"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form.ComboPath->lineEdit(), &enter);
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("C:\\"));
    EXPECT_EQ(form.ComboPath->count(), before + 1);
}

TEST_F(JobDisplay, EnterWithoutPermissionNDoesNothing)
{
    form.perms.n = false;
    setPath(QStringLiteral("C:\\NEW"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form.ComboPath->lineEdit(), &enter);
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("C:\\NEW"));
    // Without the n permission the text stays as typed, and no question about creating the folder
    // comes up.
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(JobDisplay, CreerRepertoireAsksThenCreatesAndLogs)
{
    // The line's date is the package clock's, in the log's date form.
    const QDateTime pinned(QDate(2024, 2, 29), QTime(23, 59, 58));
    // The pinned clock fixes the date that CreerRepertoire writes in the log line.
    kvr::setClock([pinned] { return pinned; });
    setPath(QStringLiteral("C:\\Backups\\Daily"));
    Dialogs::pushAnswer(QStringLiteral("yes"));
    form.CreerRepertoire();
    // The clock is restored before the assertions, so a failing ASSERT cannot leave it pinned for
    // later tests.
    kvr::setClock({});
    ASSERT_EQ(questions().size(), 1);
    EXPECT_EQ(questions()[0].text, QStringLiteral("[ C:\\Backups\\Daily ] Create this directory ?"));
    EXPECT_EQ(questions()[0].type, MsgType::Warning);
    EXPECT_EQ(questions()[0].buttons, MsgButtons::YesNo);
    // The folder is made inside the host folder that stands for C:.
    EXPECT_TRUE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Backups/Daily")).exists());
    EXPECT_TRUE(logText().endsWith(kvr::backup::DateTimeToStr(pinned) + QStringLiteral(" Create new dir : C:\\Backups\\Daily ---> OK ")))
        << logText().toStdString();

    setPath(QStringLiteral("C:\\Other"));
    Dialogs::pushAnswer(QStringLiteral("no"));
    // Answering no creates nothing.
    form.CreerRepertoire();
    EXPECT_FALSE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Other")).exists());
}

TEST_F(JobDisplay, CreerRepertoireAsksNothingForExistingOrShortPaths)
{
    setPath(QStringLiteral("C:\\"));
    // A drive root asks nothing, and neither does C:\Here, which writeFile has already made.
    form.CreerRepertoire();
    machine.writeFile(QStringLiteral("C:\\Here\\x.txt"), "x");
    setPath(QStringLiteral("C:\\Here"));
    form.CreerRepertoire();
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(JobDisplay, CreerRepertoireRefusedWithoutPermissionN)
{
    form.perms.n = false;
    setPath(QStringLiteral("C:\\Backups\\Daily"));
    form.CreerRepertoire();
    EXPECT_TRUE(questions().isEmpty());
    // Without the permission, the field's hint shows the deactivated text instead.
    EXPECT_EQ(hintOf(form.ComboPath), kFeatureDeactivated);
}

TEST_F(JobDisplay, HistoryButtonReplacesTheItemsByTheDriveRoots)
{
    // 1457664 is the size given to A:. Only the order and text of the roots matter here.
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.addDrive(u'D', QStringLiteral("fixed"));
    form.ComboPath->addItem(QStringLiteral("C:\\Old\\"));
    form.Bttn3DDelComboPathClick();
    QStringList items;
    for (int i = 0; i < form.ComboPath->count(); ++i)
        items << form.ComboPath->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("A:\\"), QStringLiteral("C:\\"), QStringLiteral("D:\\")}));
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("C:\\"));

    form.perms.d = false;
    form.ComboPath->addItem(QStringLiteral("C:\\Old\\"));
    form.Bttn3DDelComboPathClick();
    // With d off nothing is replaced, so the three roots and the added item stay.
    EXPECT_EQ(form.ComboPath->count(), 4);
    EXPECT_EQ(hintOf(form.Bttn3DDelComboPath), kFeatureDeactivated);
}

TEST_F(JobDisplay, DoubleClickWithCtrlFillsTheDriveRoots)
{
    form.ComboPath->clear();
    form.ComboPathDblClick(false);
    EXPECT_EQ(form.ComboPath->count(), 0);
    // Only a double click with Ctrl fills the list.
    form.ComboPathDblClick(true);
    EXPECT_EQ(form.ComboPath->count(), 1);  // the test machine has C: alone
}

// ---- splitter ----

TEST_F(JobDisplay, SplitterAtTheStartPositionGivesTheFreshLayout)
{
    TForm1 fresh;
    // 197 is where the fresh window puts the splitter. Moving it to 260 and back must rebuild the
    // same geometry for every widget named.
    form.SplitIt1Split(260);
    form.SplitIt1Split(197);
    for (const char* name : {"Lb3dExplo", "BvlExplo", "ComboPath", "Bttn3DDelComboPath", "SplitIt1"})
        EXPECT_EQ(form.findChild<QWidget*>(QLatin1String(name))->geometry(),
                  fresh.findChild<QWidget*>(QLatin1String(name))->geometry())
            << name;
}

TEST_F(JobDisplay, SplitterMovesLabelBevelFieldAndButton)
{
    // At 150, the label and bevel end 20 pixels before the split, the button sits 5 pixels after
    // it and the field starts 20 pixels after it. The field's width is the panel width less the
    // label's 130 and another 50.
    form.SplitIt1Split(150);
    EXPECT_EQ(form.Lb3dExplo->width(), 130);
    EXPECT_EQ(form.BvlExplo->width(), 130);
    EXPECT_EQ(form.ComboPath->x(), 170);
    EXPECT_EQ(form.Bttn3DDelComboPath->x(), 155);
    EXPECT_EQ(form.SplitIt1->x(), 150);
    EXPECT_EQ(form.ComboPath->width(), form.PnExplo->width() - 130 - 50);
}

TEST_F(JobDisplay, SplitterDragWritesThePosition)
{
    const QString iniFile = machine.writeFile(QStringLiteral("C:\\kvr\\kelvaris.ini"), "[general]\r\n");
    // The main unit's ini is pointed at a file on the test machine so the drag writes there. It is
    // reset at the end so later tests do not write to it.
    MainUnit& unit = mainUnit();
    unit.ini = std::make_unique<kvr::platform::TIniFile>(iniFile);
    // Emitting the splitter's signal, as a drag would, both moves the layout and stores split in
    // [general].
    Q_EMIT form.SplitIt1->OnSplit(230);
    EXPECT_EQ(form.SplitIt1->x(), 230);
    EXPECT_EQ(kvr::platform::TIniFile(iniFile).ReadInteger(QStringLiteral("general"), QStringLiteral("split"), 0), 230);
    unit.ini.reset();
}

// ---- free-space label ----

TEST_F(JobDisplay, DriveRootShowsTheFreeSpaceInMo)
{
    machine.addDrive(u'E', QStringLiteral("fixed"), 5 * 1048576);
    // 5 Mo less 614400 bytes leaves 4628480 bytes, which the label shows rounded to 4.
    machine.writeFile(QStringLiteral("E:\\big.bin"), QByteArray(614400, 'x'));  // 4.41 Mo left
    setPath(QStringLiteral("E:\\"));
    form.UpdateLbExplo();
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Free space on E:\\ ( 4 Mo )"));
    // The hint copies the caption.
    EXPECT_EQ(hintOf(form.Lb3dExplo), form.Lb3dExplo->text());
    machine.writeFile(QStringLiteral("E:\\more.bin"), QByteArray(1048576 + 100000, 'x'));  // 3.36 Mo left
    // UpdateLbExplo reads the free space anew on each call.
    form.UpdateLbExplo();
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Free space on E:\\ ( 3 Mo )"));
}

TEST_F(JobDisplay, FreeSpaceRoundsToTheNearestMo)
{
    machine.addDrive(u'E', QStringLiteral("fixed"), 3 * 1048576);
    // 3 Mo less 400000 bytes leaves 2745728 bytes, which rounds up to 3 rather than down to 2.
    machine.writeFile(QStringLiteral("E:\\half.bin"), QByteArray(400000, 'x'));  // 2.62 Mo left
    // A path of just the drive letter and colon also counts as the drive root, and the caption
    // repeats it as typed.
    setPath(QStringLiteral("E:"));
    form.UpdateLbExplo();
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Free space on E: ( 3 Mo )"));
}

TEST_F(JobDisplay, FolderShowsItsSize)
{
    // Files of 10 and 20 bytes give 30 b, so the size counts files in subfolders too.
    machine.writeFile(QStringLiteral("C:\\DATA\\a.txt"), QByteArray(10, 'a'));
    machine.writeFile(QStringLiteral("C:\\DATA\\Sub\\b.txt"), QByteArray(20, 'b'));
    setPath(QStringLiteral("C:\\DATA"));
    form.UpdateLbExplo();
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Occupy (30 b)"));
    // Adding 1506 bytes makes 1536, which is 1.5 Ko at 1024 bytes to the Ko, written with the
    // locale's decimal sign.
    machine.writeFile(QStringLiteral("C:\\DATA\\c.bin"), QByteArray(1536 - 30, 'c'));
    form.UpdateLbExplo();
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Occupy (") + QLocale().toString(1.5) + QStringLiteral(" Ko)"));
}

TEST_F(JobDisplay, MissingFolderOccupiesNothingAndALowerCaseOrUnknownDriveGivesNoFigure)
{
    // A missing folder gives a size of 0. A lower-case letter or a drive the machine lacks leaves
    // the caption without a figure but keeps its trailing space.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("C:\\Nothing"), QStringLiteral("Occupy (0 b)")},
        {QStringLiteral("c:\\"), QStringLiteral("Free space on c:\\ ")},
        {QStringLiteral("Q:\\"), QStringLiteral("Free space on Q:\\ ")},
    };
    for (const auto& [path, caption] : cases) {
        setPath(path);
        form.UpdateLbExplo();
        EXPECT_EQ(form.Lb3dExplo->text(), caption) << path.toStdString();
    }
}

TEST_F(JobDisplay, EmptyOrOneCharacterPathKeepsTheCaption)
{
    setPath(QStringLiteral("C:\\"));
    form.UpdateLbExplo();
    const QString before = form.Lb3dExplo->text();
    // An empty or one-character path changes neither the caption nor the label's enabled state.
    for (const QString& t : {QString(), QStringLiteral("C")}) {
        setPath(t);
        form.UpdateLbExplo();
        EXPECT_EQ(form.Lb3dExplo->text(), before);
        EXPECT_TRUE(form.Lb3dExplo->isEnabled());
    }
}

// ---- explorer and format buttons ----

TEST_F(JobDisplay, ExplorerOpensThePathAndLogsIt)
{
    setPath(QStringLiteral("C:\\"));
    form.Lb3dExploClick();
    // The explorer gets the path as its root, and the click also logs it.
    EXPECT_EQ(started, QStringList{QStringLiteral("explorer.exe /e,/idlist,/root,C:\\")});
    EXPECT_EQ(logText(), QStringLiteral("-Open explorer : C:\\"));
    form.OpenExplorer(false);  // the F12 key: no log line
    // The second launch happens without a log line.
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(logText(), QStringLiteral("-Open explorer : C:\\"));
}

TEST_F(JobDisplay, ExplorerRefusedWithoutPermissionE)
{
    form.perms.e = false;
    form.Lb3dExploClick();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(hintOf(form.Lb3dExplo), kFeatureDeactivated);
    // A refused click neither launches the explorer nor logs.
    EXPECT_TRUE(logText().isEmpty());
}

TEST_F(JobDisplay, FloppyFormatLogsAndPointsThePathAtA)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    QList<QChar> drives;
    int result = 0;
    // The hook gets the caption kelvaris.exe and the drive letter, and its return value is the
    // format result.
    form.FormatDisk = [&](const QString& caption, QChar drive) {
        EXPECT_EQ(caption, QStringLiteral("kelvaris.exe"));
        drives << drive;
        return result;
    };
    form.Bttn3DForDskClick();
    EXPECT_EQ(drives, QList<QChar>{u'A'});
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("A:\\"));
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Free space on A:\\ ( 1 Mo )"));
    result = 6;  // cancelled
    form.Bttn3DForDskClick();
    // A result of 0 logs OK and a result of 6 logs ERRORS, each on its own line.
    EXPECT_EQ(logText(), QStringLiteral("-Format a disk ---> OK \n-Format a disk ---> ERRORS !"));
}

TEST_F(JobDisplay, ZipFormatUsesTheFoundDrive)
{
    QList<QChar> drives;
    form.FormatDisk = [&](const QString&, QChar drive) {
        drives << drive;
        return 0;
    };
    // A space stands for no drive found. The format is still called with it, but the path is left
    // at C:\.
    QChar found = u' ';
    form.FindZip100Drive = [&] { return found; };
    setPath(QStringLiteral("C:\\"));
    form.Bttn3dForZipClick();
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("C:\\"));
    found = u'D';
    form.Bttn3dForZipClick();
    EXPECT_EQ(drives, (QList<QChar>{u' ', u'D'}));
    // With D found, the format gets D and the path moves to D:\.
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("D:\\"));
}

TEST_F(JobDisplay, FormatRefusedWithoutPermissionF)
{
    form.perms.f = false;
    bool formatted = false;
    form.FormatDisk = [&](const QString&, QChar) {
        formatted = true;
        return 0;
    };
    form.Bttn3DForDskClick();
    form.Bttn3dForZipClick();
    EXPECT_FALSE(formatted);
    EXPECT_EQ(hintOf(form.Bttn3DForDsk), kFeatureDeactivated);
    EXPECT_EQ(hintOf(form.Bttn3dForZip), kFeatureDeactivated);
    // Refused formats write nothing to the log.
    EXPECT_TRUE(logText().isEmpty());
}

// ---- job display routines ----

TEST_F(JobDisplay, PutMouseOnControlTakesTheControlOffsetInTheClientArea)
{
    form.show();
    // The window takes the label's own x and y, which are relative to its group, as if they were
    // form coordinates, and adds half the label's size.
    const QPoint at = form.PutMouseOnControl(form.Lb3dRep);
    const QPoint expected = form.mapToGlobal(QPoint(form.Lb3dRep->x() + form.Lb3dRep->width() / 2,
                                                    form.Lb3dRep->y() + form.Lb3dRep->height() / 2));
    EXPECT_EQ(at, expected);
    // The label's own position is relative to its group, so the pointer lands at that offset.
    EXPECT_NE(at, form.Lb3dRep->mapToGlobal(form.Lb3dRep->rect().center()));
}

TEST_F(JobDisplay, GifShownOnlyWithTheMenuItemChecked)
{
    form.GifImageShow(QStringLiteral("ZipRun.gif"), true);
    EXPECT_TRUE(form.Image1->pictureFile().isEmpty());
    form.Gif->setChecked(true);
    form.GifImageShow(QStringLiteral("ZipRun.gif"), true);
    EXPECT_EQ(form.Image1->pictureFile(), resourceFile(QStringLiteral("ZipRun.gif")));
    EXPECT_TRUE(form.Image1->animating());
    EXPECT_TRUE(form.gifAnimate);
    form.GifImageShow(QStringLiteral("ZipRun.gif"), false);
    EXPECT_FALSE(form.Image1->animating());
    EXPECT_FALSE(form.gifAnimate);
    // Stopping the animation keeps a frame on screen.
    EXPECT_FALSE(form.Image1->movie()->currentPixmap().isNull());
}

TEST_F(JobDisplay, MissingGifChangesNothing)
{
    form.Gif->setChecked(true);
    form.GifImageShow(QStringLiteral("ZipErr.gif"), true);
    // ZipErr.gif is shipped and starts animating. The missing Nowhere.gif, asked with animation
    // off, neither replaces that picture nor stops it.
    form.GifImageShow(QStringLiteral("Nowhere.gif"), false);
    EXPECT_EQ(form.Image1->pictureFile(), resourceFile(QStringLiteral("ZipErr.gif")));
    EXPECT_TRUE(form.Image1->animating());
    EXPECT_TRUE(form.gifAnimate);
}

TEST_F(JobDisplay, ShippedAnimationsRun)
{
    form.Gif->setChecked(true);
    for (const QString& name : {QStringLiteral("ZipRun.gif"), QStringLiteral("ZipErr.gif")}) {
        form.GifImageShow(name, true);
        ASSERT_EQ(form.Image1->pictureFile(), resourceFile(name));
        // Each shipped file has more than one frame, and its frames are 40 by 40 pixels.
        EXPECT_GT(form.Image1->movie()->frameCount(), 1) << name.toStdString();
        EXPECT_EQ(form.Image1->movie()->currentPixmap().size(), QSize(40, 40));
    }
}

TEST_F(JobDisplay, FormShowPicksTheSelfExtractorIcon)
{
    // With sfx set, FormShow picks index 1 of icones.dll and writes it back into the job.
    form.queryJob->run.options.sfx = true;
    form.FormShow();
    EXPECT_EQ(form.job.iconIndex, QStringLiteral("1"));
    const QIcon one = ExtractIcon(resourceFile(QStringLiteral("icones.dll")), 1);
    EXPECT_EQ(imageIcon(form.Image2).pixmap(32, 32).toImage(), one.pixmap(32, 32).toImage());

    // With sfx off and the index 9999, FormShow sets 0 and shows icon 0 of icones.dll.
    form.job.iconIndex = QStringLiteral("9999");
    form.queryJob->run.options.sfx = false;
    form.FormShow();
    EXPECT_EQ(form.job.iconIndex, QStringLiteral("0"));
    const QIcon zero = ExtractIcon(resourceFile(QStringLiteral("icones.dll")), 0);
    EXPECT_EQ(imageIcon(form.Image2).pixmap(32, 32).toImage(), zero.pixmap(32, 32).toImage());
}

TEST_F(JobDisplay, FormShowWithAChosenIconAndANonNumberIndex)
{
    form.job.iconFile = QStringLiteral("default.ico");
    form.job.iconIndex = QStringLiteral("abc");
    // With an icon file chosen, the index that is not a number is left as is, and icon 0 of
    // default.ico is shown.
    form.FormShow();
    EXPECT_EQ(form.job.iconIndex, QStringLiteral("abc"));
    const QIcon ico = ExtractIcon(resourceFile(QStringLiteral("default.ico")), 0);
    EXPECT_EQ(imageIcon(form.Image2).pixmap(32, 32).toImage(), ico.pixmap(32, 32).toImage());
}

TEST_F(JobDisplay, ShowingTheWindowRunsFormShow)
{
    form.queryJob->run.options.sfx = true;
    // show() triggers FormShow, so the icon index is set without calling FormShow directly.
    form.show();
    EXPECT_EQ(form.job.iconIndex, QStringLiteral("1"));
    EXPECT_FALSE(imageIcon(form.Image2).isNull());
}

TEST_F(JobDisplay, BoxTypeChecksExactlyOneKind)
{
    // Only 1 and 2 select Ok and OkEsc, and any other text, numeric or not, checks YesNo. The last
    // case shows that returning to 1 clears YesNo again.
    const struct {
        const char* text;
        bool ok, okEsc, yesNo;
    } cases[] = {{"1", true, false, false}, {"2", false, true, false}, {"3", false, false, true},
                 {"7", false, false, true}, {"0", false, false, true}, {"x", false, false, true}, {"1", true, false, false}};
    for (const auto& c : cases) {
        form.edTypeboiteInt->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(form.CbOk->isChecked(), c.ok) << c.text;
        EXPECT_EQ(form.CbOkEsc->isChecked(), c.okEsc) << c.text;
        EXPECT_EQ(form.CbYesNo->isChecked(), c.yesNo) << c.text;
    }
}

TEST_F(JobDisplay, ErrorListClickWithoutSelectionDoesNothing)
{
    form.ListBox1->addItem(QStringLiteral("C:\\PROG"));
    // With no current row, the click asks nothing.
    form.ListBox1Click();
    EXPECT_TRUE(questions().isEmpty());
}

TEST_F(JobDisplay, ErrorListClickForAQueryFileChoosesTheApplicationFolder)
{
    // A second argument naming a .kvr file makes the click a choice of application folder.
    form.arguments = {QStringLiteral("kelvaris"), QStringLiteral("C:\\Kvr\\Game.kvr")};
    form.ListBox1->addItems({QStringLiteral("C:\\PROG"), QStringLiteral("D:\\GAMES\\PROG")});
    form.ListBox1->setCurrentRow(1);
    mainUnit().applicationFolderChosen = false;
    // Cancel still copies the path into patchExeKvr but does not mark the folder as chosen.
    Dialogs::pushAnswer(QStringLiteral("cancel"));
    form.ListBox1Click();
    ASSERT_EQ(questions().size(), 1);
    EXPECT_EQ(questions()[0].text, QStringLiteral("D:\\GAMES\\PROG\rAbove path selected. \r\rOk to continue, Esc to change."));
    EXPECT_EQ(questions()[0].type, MsgType::Information);
    EXPECT_EQ(questions()[0].buttons, MsgButtons::OkCancel);
    EXPECT_EQ(form.job.patchExeKvr, QStringLiteral("D:\\GAMES\\PROG"));
    EXPECT_FALSE(mainUnit().applicationFolderChosen);

    // OK both stores the path and marks the folder as chosen.
    Dialogs::pushAnswer(QStringLiteral("ok"));
    form.ListBox1->setCurrentRow(0);
    form.ListBox1Click();
    EXPECT_EQ(form.job.patchExeKvr, QStringLiteral("C:\\PROG"));
    EXPECT_TRUE(mainUnit().applicationFolderChosen);
}

TEST_F(JobDisplay, ErrorListClickOtherwiseShowsTheLine)
{
    // With any other second argument, the click only shows the selected line in an Ok box.
    form.arguments = {QStringLiteral("kelvaris"), QStringLiteral("3")};
    form.ListBox1->addItem(QStringLiteral("report.doc nonexistent"));
    form.ListBox1->setCurrentRow(0);
    Dialogs::pushAnswer(QStringLiteral("ok"));
    form.ListBox1Click();
    ASSERT_EQ(questions().size(), 1);
    EXPECT_EQ(questions()[0].text, QStringLiteral("report.doc nonexistent"));
    EXPECT_EQ(questions()[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(form.job.patchExeKvr.isEmpty());
}

TEST_F(JobDisplay, FormCreateLoadsTheLogAndClearsZipLeftovers)
{
    MainUnit& unit = mainUnit();
    // A log of the original program, in the Windows code page.
    machine.writeFile(QStringLiteral("C:\\kvr\\KVRLogrun.txt"), "first line \x80 10\r\n\r\nsecond line\r\n");
    machine.writeFile(QStringLiteral("C:\\kvr\\Sas_Zip\\ZipTmp1.tmp"), "left over");
    machine.writeFile(QStringLiteral("C:\\kvr\\Sas_Zip\\Daily.zip"), "kept");
    unit.logPath = QStringLiteral("C:\\kvr\\KVRLogrun.txt");
    unit.workDirectory = QStringLiteral("C:\\kvr\\Sas_Zip\\");
    // FormCreate reads the log into memolog, keeping the empty line and dropping the final line
    // break. It also removes the ZipTmp file from the work folder while the other file there
    // stays.
    form.FormCreate();
    EXPECT_EQ(form.memolog->toPlainText(), QStringLiteral("first line € 10\n\nsecond line"));
    EXPECT_FALSE(kvr::platform::fileExists(QStringLiteral("C:\\kvr\\Sas_Zip\\ZipTmp1.tmp")));
    EXPECT_TRUE(kvr::platform::fileExists(QStringLiteral("C:\\kvr\\Sas_Zip\\Daily.zip")));
    // C: alone: the drive roots leave the field empty, which stands for C:\.
    EXPECT_EQ(form.ComboPath->itemText(0), QStringLiteral("C:\\"));
    EXPECT_EQ(form.queryJob->run.destination, QStringLiteral("C:\\"));
    unit.logPath.clear();
    unit.workDirectory.clear();
}

TEST_F(JobDisplay, FormCreateFillsThePathFieldFromItsHistory)
{
    MainUnit& unit = mainUnit();
    machine.writeFile(QStringLiteral("C:\\kvr\\kelvaris.ini"),
                      "[HistoryNOParmDir]\r\nn0=C:\\Backups\\\r\nn1=D:\\\r\nlast=C:\\Backups\\\r\n");
    // The history section lists two folders, and last picks the current one.
    unit.iniPath = QStringLiteral("C:\\kvr\\kelvaris.ini");
    form.FormCreate();
    EXPECT_EQ(form.ComboPath->count(), 2);
    EXPECT_EQ(form.ComboPath->currentText(), QStringLiteral("C:\\Backups\\"));
    EXPECT_EQ(form.queryJob->run.destination, QStringLiteral("C:\\Backups\\"));
    // C:\Backups does not exist on the machine, so the label reports 0 b.
    EXPECT_EQ(form.Lb3dExplo->text(), QStringLiteral("Occupy (0 b)"));

    // The second window is made before the ini is rewritten and D: is added, since FormCreate
    // reads both only when called.
    TForm1 second;
    machine.writeFile(QStringLiteral("C:\\kvr\\kelvaris.ini"), "[HistoryNOParmDir]\r\nn0=C:\\Backups\\\r\n");
    machine.addDrive(u'D', QStringLiteral("fixed"));
    second.FormCreate();  // fewer than two items: the drive roots instead
    EXPECT_EQ(second.ComboPath->count(), 2);
    EXPECT_EQ(second.ComboPath->itemText(1), QStringLiteral("D:\\"));
    unit.iniPath.clear();
}

} // namespace
