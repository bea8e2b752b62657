// The folder window as a real widget on a throw-away machine: its start-up from the settings
// file, the name rule on its labels, a job run by its Zip button and drawn from what the job
// reports, the failure report, and the quit sequence that writes the settings and the log.
#include "explorer/SaveForm1Unit.h"

#include "ui_SaveForm1Unit.h"

#include "package/Clock.h"
#include "package/backup/LogRun.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FormTest.h"
#include "tests/zip/ZipTestSupport.h"

#include "platform/Drives.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QTimer>

using namespace kvr;
using namespace kvr::explorer;

namespace {

class SaveForm1 : public test::FormTest {
protected:
    SaveForm1()
    {
        // The clock is pinned to 14 December 2026 at 10:30, so every date prefix below is
        // predictable: day-month gives 1412 and month-day gives 1214.
        setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); });
        // D: is added as a fixed drive, so the eject box ticked before quitting has no drive to
        // act on.
        machine.addDrive(u'D', QStringLiteral("fixed"));
        machine.writeFile(QStringLiteral("C:\\Data\\Letters\\Readme.TXT"), QByteArray("top level\r\n").repeated(300));
        for (int i = 0; i < 40; ++i)
            machine.writeFile(QStringLiteral("C:\\Data\\Letters\\year %1\\letter.txt").arg(2000 + i),
                              QByteArray("Dear reader,\n").repeated(200 + i));
    }
    // Passes an empty clock to clear the fixed time set in the constructor.
    ~SaveForm1() override { setClock({}); }

    // Turns a DOS-style path into a host path that an external tool such as unzip can open.
    QString native(const QString& dos) const { return platform::nativePath(dos); }
    // Lists the files left in the Sas_Zip work folder under the program folder; after every job
    // these tests expect it to be empty.
    QStringList workFiles() const { return QDir(programFolder() + QStringLiteral("/Sas_Zip")).entryList(QDir::Files); }
    // Collects the row texts in display order so a whole list can be compared with one
    // expectation.
    static QStringList items(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
};

} // namespace

TEST_F(SaveForm1, StartUpReadsTheSettingsAndShowsTheNames)
{
    // sfx=1 makes the extension ".Exe", date=0 leaves the date label empty, level=5 sets the spin
    // box, and close=1 ticks the auto-close box. The history entry deliberately lacks a trailing
    // backslash.
    writeIni("[explo]\r\nsfx=1\r\ndate=0\r\nlevel=5\r\nclose=1\r\n[HistoryShelDir]\r\nn0=D:\\Backup\r\nlast=D:\\Backup\r\n");
    // The trailing backslash on the folder is dropped, so the archive name is just "Letters".
    TSaveForm1 w(QStringLiteral("C:\\Data\\Letters\\"));
    ASSERT_TRUE(w.shown());
    Ui::TSaveForm1* ui = w.form();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Daily Data Saving and compression tool."));
    EXPECT_EQ(w.clientSize(), QSize(400, 300));
    EXPECT_EQ(ui->EdArchiveName->text(), QStringLiteral("Letters"));
    EXPECT_EQ(ui->LbZipExt->text(), QStringLiteral(".Exe"));
    EXPECT_EQ(ui->LbDateZip->text(), QString());
    EXPECT_EQ(ui->UpTxComp->value(), 5);
    EXPECT_TRUE(ui->AuToClose->isChecked());
    EXPECT_TRUE(ui->CbSubDir->isChecked());
    EXPECT_EQ(ui->ComboWildCar->currentText(), QStringLiteral("*.*"));
    // A history without a closing backslash still names a folder.
    EXPECT_EQ(ui->LbFileDest->FileName(), QStringLiteral("D:\\Backup\\Letters.Exe"));
    EXPECT_EQ(ui->LbFileRep2Sav->FileName(), QStringLiteral("C:\\Data\\Letters\\*.*"));
    // Start-up appends an opening marker to the log and puts an empty line right before it.
    EXPECT_TRUE(w.logLines().last().endsWith(QStringLiteral("Open KVR_EXPLO         ------------")));
    EXPECT_EQ(w.logLines().at(w.logLines().size() - 2), QString());

    // The popup menu: the password item (its shortcut works on the whole window), the date
    // format submenu and the hints switch.
    EXPECT_EQ(ui->PopupMenu1->actions(),
              (QList<QAction*>{ui->StorePassword, ui->FormatDate->menuAction(), ui->AffichageHint}));
    EXPECT_EQ(ui->FormatDate->title(), QStringLiteral("Change Date-prefix format"));
    EXPECT_EQ(ui->FormatDate->actions(), (QList<QAction*>{ui->JJMM, ui->MMJJ}));
    EXPECT_EQ(ui->StorePassword->text(), QStringLiteral("Store / Change Permanent Zip Password "));
    EXPECT_EQ(ui->StorePassword->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(w.actions().contains(ui->StorePassword));

    // The date prefix and the format follow their controls.
    ui->CBDatePrefix->click();
    EXPECT_EQ(ui->LbFileDest->FileName(), QStringLiteral("D:\\Backup\\1412Letters.Exe"));
    w.FormatDateClick();
    EXPECT_EQ(ui->MMJJ->text(), QStringLiteral("MonthDayArchive.zip -> 1214MyDatas.zip"));
    // Choosing month-day gives 1214, and the choice reaches the settings file at once as dm=0,
    // before any quit.
    ui->MMJJ->trigger();
    EXPECT_EQ(ui->LbFileDest->FileName(), QStringLiteral("D:\\Backup\\1214Letters.Exe"));
    EXPECT_TRUE(readIni().contains("dm=0"));
}

TEST_F(SaveForm1, ADriveRootOrAMissingFolderEndsWithAMessage)
{
    // Both bad starts show one message, so one "ok" is queued before each window is built. A drive
    // root ends with status 0, while a missing folder ends with a nonzero status.
    answer({QStringLiteral("ok")});
    TSaveForm1 root(QStringLiteral("C:\\"));
    EXPECT_FALSE(root.shown());
    EXPECT_EQ(root.endStatus(), 0);
    answer({QStringLiteral("ok")});
    TSaveForm1 missing(QStringLiteral("C:\\Nowhere"));
    EXPECT_FALSE(missing.shown());
    EXPECT_NE(missing.endStatus(), 0);
}

// Cancel in the folder browser leaves the target as it was; a folder chosen becomes it.
TEST_F(SaveForm1, CancelInTheFolderBrowserKeepsTheTarget)
{
    writeIni("[explo]\r\nsfx=0\r\ndate=0\r\n[HistoryShelDir]\r\nn0=D:\\Backup\\\r\nlast=D:\\Backup\\\r\n");
    TSaveForm1 w(QStringLiteral("C:\\Data\\Letters"));
    Ui::TSaveForm1* ui = w.form();
    ASSERT_EQ(ui->LbFileDest->FileName(), QStringLiteral("D:\\Backup\\Letters.Zip"));
    // Cancel leaves both the path box and the target name as they were.
    answer({QStringLiteral("cancel")});
    w.Bttn3dBrowseFolderClick();
    EXPECT_EQ(ui->ComboPath->currentText(), QStringLiteral("D:\\Backup\\"));
    EXPECT_EQ(ui->LbFileDest->FileName(), QStringLiteral("D:\\Backup\\Letters.Zip"));
    // The chosen folder comes back without a backslash; the window adds one, so the target becomes
    // C:\Data\Letters.Zip.
    answer({QStringLiteral("text:C:\\Data")});
    w.Bttn3dBrowseFolderClick();
    EXPECT_EQ(ui->ComboPath->currentText(), QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(ui->LbFileDest->FileName(), QStringLiteral("C:\\Data\\Letters.Zip"));
}

TEST_F(SaveForm1, TheNameFieldsTakeOnlyTheNameKeySet)
{
    // Backspace and carriage return are accepted along with the visible characters. On a failure
    // the code point is printed, because control characters cannot be read in the output.
    for (QChar c : QStringLiteral("aZ09 !#$&*-:@\\_~\b\r"))
        EXPECT_TRUE(TSaveForm1::nameKeyAccepted(c)) << int(c.unicode());
    // Dot, question mark, slash, quotes, angle brackets, pipe, percent and the accented e are all
    // refused.
    for (QChar c : QStringLiteral(".?/\"'<>|%\u00e9"))
        EXPECT_FALSE(TSaveForm1::nameKeyAccepted(c)) << int(c.unicode());
    TSaveForm1 w(QStringLiteral("C:\\Data\\Letters"));
    w.form()->EdArchiveName->setFocus();
    // A refused dot and an accepted x are sent as real key presses, so only the x reaches the
    // field.
    QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    QApplication::sendEvent(w.form()->EdArchiveName, &dot);
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(w.form()->EdArchiveName, &x);
    EXPECT_EQ(w.form()->EdArchiveName->text(), QStringLiteral("Lettersx"));
}

TEST_F(SaveForm1, AJobRunByTheZipButtonIsDrawnAndTheQuitSavesEverything)
{
    // With no [explo] section the defaults apply: a .Zip extension with the date prefix on, which
    // the quit later writes as date=1 and level=1.
    writeIni("[HistoryShelDir]\r\nn0=D:\\Backup\\\r\nlast=D:\\Backup\\\r\n");
    TSaveForm1 w(QStringLiteral("C:\\Data\\Letters"));
    Ui::TSaveForm1* ui = w.form();
    saveScreenshot(w, QStringLiteral("folder_window_before.png"));
    // The window in the middle of the job, as the zip component reports file after file.
    bool during = false;
    // A zero-interval timer fires only while the Zip click processes events. The flag makes it
    // capture the window once, after ten files are listed, to check the taller 330-pixel height
    // and the visible progress bar.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (!during && ui->ListBox3->count() >= 10) {
            during = true;
            saveScreenshot(w, QStringLiteral("folder_window_during.png"));
            EXPECT_EQ(w.clientSize().height(), 330);
            EXPECT_TRUE(ui->ProgressBar1->isVisible());
        }
    });
    watch.start(0);
    // The click returns only when the job has ended, which is why the timer is stopped right after
    // it.
    ui->ZipButton->click();
    watch.stop();
    EXPECT_TRUE(during);
    saveScreenshot(w, QStringLiteral("folder_window_after.png"));

    const QString finalArchive = QStringLiteral("D:\\Backup\\1412Letters.Zip");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Data saving : End."));
    // After the job the target label keeps the archive name followed by a bracketed suffix.
    EXPECT_TRUE(ui->LbFileDest->FileName().startsWith(finalArchive + QStringLiteral("  [ "))) << ui->LbFileDest->FileName().toStdString();
    // 41 is Readme.TXT plus the 40 letters, and the error list stays empty.
    EXPECT_EQ(ui->ListBox3->count(), 41);
    EXPECT_TRUE(items(ui->ListBox1).isEmpty());
    EXPECT_EQ(ui->ZipButton->InnerBevel(), THemisphereButton::hbLowered);
    // unzip -t exits with 0 only if every entry in the archive tests clean.
    EXPECT_EQ(test::runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), native(finalArchive)}).exitCode, 0);
    EXPECT_TRUE(workFiles().isEmpty());

    ui->CbEject->setChecked(true);  // D: is fixed: nothing is ejected
    ui->Lb3Quit->click();
    EXPECT_FALSE(w.isVisible());
    const QByteArray ini = readIni();
    // The settings are written on quit, including eject=1 from the box ticked just above.
    for (const char* key : {"sfx=0", "subdir=1", "storepath=1", "pass=0", "update=0", "date=1", "eject=1", "close=0", "level=1"})
        EXPECT_TRUE(ini.contains(key)) << key;
    // The log read back must hold the success line and end with the closing marker.
    const QStringList log = backup::loadLogFile(programDosFolder() + QStringLiteral("KVRLogrun.txt"));
    EXPECT_TRUE(log.contains(QStringLiteral("-DATA saving finished : Ok")));
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("Close KVR_EXPLO         ------------")));
    EXPECT_TRUE(machine.journal().isEmpty());
}

TEST_F(SaveForm1, AFailureWidensTheWindowAndStaysOpen)
{
    // A floppy too small for the archive and no kvr_span beside the programs.
    machine.addDrive(u'A', QStringLiteral("removable"), 200000);
    machine.writeFile(QStringLiteral("C:\\Big\\noise.bin"), test::noise(400000, 3));
    // close=1 is set, yet the window must stay open because the job fails.
    writeIni("[explo]\r\nclose=1\r\n[HistoryShelDir]\r\nn0=A:\\\r\nlast=A:\\\r\n");
    TSaveForm1 w(QStringLiteral("C:\\Big"));
    answer({QStringLiteral("ok")});
    w.form()->ZipButton->click();
    saveScreenshot(w, QStringLiteral("folder_window_failed.png"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    // The failure widens the client area from 400 to 590 pixels to show the error list.
    EXPECT_EQ(w.clientSize().width(), 590);
    EXPECT_EQ(w.form()->Lb3dFinalInfos->text(), QStringLiteral("- Error(s) detected ! incomplete archive."));
    EXPECT_EQ(items(w.form()->ListBox1), QStringList{QStringLiteral("Multi-diskette archiving process avalaible only with KELVARIS 4.x")});
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(SaveForm1, EscWhileZippingOffersToCancelAndTheJobReportsIt)
{
    writeIni("[HistoryShelDir]\r\nn0=D:\\Backup\\\r\nlast=D:\\Backup\\\r\n");
    TSaveForm1 w(QStringLiteral("C:\\Data\\Letters"));
    bool pressed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        // Esc is sent after three files are listed, so the job is interrupted partway. Three
        // answers are queued just before it: "yes" to the question and "ok" to each of the two
        // stop messages.
        if (!pressed && w.form()->ListBox3->count() >= 3) {
            pressed = true;
            // Yes to the question; the zip component shows its own two messages of the stop.
            answer({QStringLiteral("yes"), QStringLiteral("ok"), QStringLiteral("ok")});
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&w, &esc);
        }
    });
    watch.start(0);
    w.form()->ZipButton->click();
    watch.stop();
    ASSERT_TRUE(pressed);
    // The window stays, and the job is not called a success.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Data saving : Failure or Warning message(s)"));
    EXPECT_GT(w.form()->ListBox1->count(), 0);
    // Even a cancelled job leaves the work folder empty.
    EXPECT_TRUE(workFiles().isEmpty());
}
