// The cut-into-volumes and restore windows of the main program on a throw-away machine: the
// estimate, the size field, the disk questions, the log lines, the list of first volumes, and the
// main window's SpanFile and Restore. Questions are answered through the dialog service.
#include "tests/support/FileBytes.h"
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/cut/FormCut.h"
#include "main/FormRest.h"
#include "main/Unit1.h"

#include "archive/BackupFile.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "tests/support/FormTest.h"
#include "tests/support/StoredZip.h"
#include "tests/support/AskedQuestions.h"
#include "platform/gui/Dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <unistd.h>

using namespace kvr;
using namespace kvr::mainprog;
using kvr::platform::Dialogs;
namespace fs = kvr::platform;
using kvr::test::noise;

namespace {

// Tests that drive the cut and restore windows of the main program on the fixture's machine, which
// the base fixture provides. Files are written through machine and read back with readDos,
// questions are answered in order from answers queued on Dialogs, and results are read from the
// main form's log memo (logLines) and error list (errors). Each test starts from a fresh TForm1,
// created after both windows' unit state is reset, so static accessors such as TFormCut::Result or
// TFormRest::FirstVolumes begin clean. The helpers build a cut window over a source, switch it to
// a size in kilobytes, cut volume sets with the archive component directly, and point a restore
// window at C:\Vols and C:\Out.
QByteArray readDos(const QString& path) { return kvr::test::readAll(fs::nativePath(path)); }

// Fixture owning the main form; every window under test is created with this form as its parent.
class CutRestoreTest : public kvr::test::FormTest {
protected:
    void SetUp() override
    {
        // Both resets run before the form exists, so state kept by the two windows' units from an
        // earlier test cannot leak into this one.
        TFormCut::ResetUnitState();
        TFormRest::ResetUnitState();
        form = std::make_unique<TForm1>();
        // Only the program name. Tests that append "1" run as a job, and in that mode Cancel also
        // puts its message into the error list.
        form->arguments = {QStringLiteral("kelvaris")};
    }
    void TearDown() override
    {
        // The main form is destroyed before the base class tears down, so it goes while the
        // fixture's machine is still in place.
        form.reset();
        FormTest::TearDown();
    }

    // Empty lines are skipped, so an untouched memo gives an empty list and the comparisons stay
    // exact.
    QStringList logLines() const { return form->memolog->toPlainText().split(u'\n', Qt::SkipEmptyParts); }
    QStringList errors() const
    {
        // Entries of the main form's error list, in the order they were added.
        QStringList list;
        for (int i = 0; i < form->ListBox1->count(); ++i)
            list << form->ListBox1->item(i)->text();
        return list;
    }

    // A cut window over the file, to a folder, without SETUP.EXE and staying open.
    std::unique_ptr<TFormCut> cutWindow(const QString& source, const QString& destination)
    {
        // Parented to the main form. Unchecking CBSetup keeps the cut from copying SETUP.EXE;
        // unchecking auto-close leaves the window open so its title and fields can still be
        // checked after Cut.
        auto w = std::make_unique<TFormCut>(form.get());
        w->CBSetup->setChecked(false);
        w->CBCutAutoClose->setChecked(false);
        // Setting the source text is enough to refresh the estimate in LbInfoSpan, as the estimate
        // test shows.
        w->EdSourceFile->setText(source);
        w->ComboDestCut->setEditText(destination);
        return w;
    }

    static void useKilobytes(TFormCut& w, const QString& kb)
    {
        // The radio button is clicked before the text is set, so the field's value is what counts;
        // clicking rgDiskSizeItem0 later goes back to 1,400,000 bytes.
        w.rgDiskSizeItem1->click();
        w.edtFreeSize->setText(kb);
    }

    // Volumes name.001... of the data, cut by the component itself into the folder.
    void makeVolumes(const QString& folder, const QString& name, const QByteArray& data, qint32 maxSize)
    {
        // The source is written as C:\Src\<name>.zip and the first volume is folder + name +
        // ".001", so folder must end with a backslash.
        machine.writeFile(QStringLiteral("C:\\Src\\") + name + QStringLiteral(".zip"), data);
        kvr::archive::TBackupFile backup;
        // Without compression the volumes carry the source bytes as they are, which lets the
        // damage test flip a byte of a stored entry.
        backup.setCompressionLevel(kvr::archive::clNone);
        backup.setMaxSize(maxSize);
        // An empty handler that leaves its flag untouched, so cutting into a hard-disk folder
        // raises no question.
        backup.OnNeedDisk = [](kvr::archive::TBackupFile*, quint16, bool&) {};
        // A failed ASSERT here ends only this helper; the calling test carries on after it
        // returns.
        ASSERT_TRUE(fs::forceDirectories(folder));
        ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\Src\\") + name + QStringLiteral(".zip")},
                                  folder + name + QStringLiteral(".001")));
    }

    // The restore window set to restore the volumes in C:\Vols into C:\Out, staying open.
    static void restoreVolsToOut(TFormRest& w)
    {
        // Each Change handler is called right after its edit, so the first-volume list and the
        // destination are read from the new text.
        w.CBCutAutoClose->setChecked(false);
        w.ComboBoxPath001->setEditText(QStringLiteral("C:\\Vols\\"));
        w.ComboBoxPath001Change();
        w.RestoreDest->setEditText(QStringLiteral("C:\\Out\\"));
        w.RestoreDestChange();
    }

    static void sendKey(QWidget* w, int key, const QString& text)
    {
        // Only a press is sent, no release. The text carries the character that the field's key
        // filter checks, whatever the key code is.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }

    std::unique_ptr<TForm1> form;
};

// ---- cut window ----

TEST_F(CutRestoreTest, BothWindowsOpenFromTheirFormsWithEveryComponentName)
{
    // A stack window parented to the main form; every listed component must exist as a named
    // child.
    TFormCut cut(form.get());
    EXPECT_EQ(cut.objectName(), QStringLiteral("FormCut"));
    for (const char* name : {"GroupBox3", "LbInfoSpan", "GroupBox1", "FileLabel1", "BttnBrowse", "rgDiskSize", "edtFreeSize",
                             "GroupBox2", "ComboDestCut", "Bttn3DDelComboPath", "CBSetup", "CBCutAutoClose", "Cut", "Cancel",
                             "Label2", "Label1", "ProgressBar1", "EdSourceFile", "ListBox1"})
        EXPECT_NE(cut.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // These two must also have the program's own widget types, not just any QWidget.
    EXPECT_NE(cut.findChild<kvr::TFileLabel*>(QStringLiteral("FileLabel1")), nullptr);
    EXPECT_NE(cut.findChild<kvr::THemisphereButton*>(QStringLiteral("Bttn3DDelComboPath")), nullptr);
    EXPECT_EQ(cut.edtFreeSize->focusPolicy(), Qt::ClickFocus);
    // The window's own list and progress bar start hidden.
    EXPECT_TRUE(cut.ListBox1->isHidden());
    EXPECT_TRUE(cut.ProgressBar1->isHidden());

    TFormRest rest(form.get());
    EXPECT_EQ(rest.objectName(), QStringLiteral("FormRest"));
    EXPECT_EQ(rest.windowTitle(), QStringLiteral("Splitted file(s) restoration"));
    EXPECT_EQ(rest.size(), QSize(323, 226));
    for (const char* name : {"GroupBox3", "LbInfoSpan", "GroupBox4", "Label1", "Label2", "Bttn3dDelHist", "ComboBoxPath001",
                             "ComboBox1", "BttnBrowse001", "GroupBox5", "Bttn3DDelComboPath", "RestoreDest", "CBCutAutoClose",
                             "CBRunAfterRestore", "BttnRestore", "BttnQuit", "Label4", "ProgressBar1"})
        EXPECT_NE(rest.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    // Its hint is kept but not shown.
    EXPECT_EQ(hintOf(rest.ComboBox1), QStringLiteral("Detected *.001 file list."));
    // The hint string is stored, but the tooltip stays empty.
    EXPECT_TRUE(rest.ComboBox1->toolTip().isEmpty());
}

TEST_F(CutRestoreTest, CutWindowShowsItsComponentsAsCreated)
{
    TFormCut w(form.get());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Cutting out files"));
    EXPECT_EQ(w.size(), QSize(324, 236));
    EXPECT_EQ(w.LbInfoSpan->text(), QStringLiteral("Choose a file to cut."));
    // The field starts as "   720" with leading spaces, yet the 1,44 Mo choice is selected, so the
    // maximum part size is 1,400,000 bytes.
    EXPECT_EQ(w.edtFreeSize->text(), QStringLiteral("   720"));
    EXPECT_TRUE(w.rgDiskSizeItem0->isChecked());
    EXPECT_EQ(w.rgDiskSizeItem0->text(), QStringLiteral("1,44 Mo    "));
    EXPECT_EQ(w.rgDiskSizeItem1->text(), QStringLiteral("99999 Ko"));
    EXPECT_EQ(w.CBSetup->text(), QStringLiteral("Copy SETUP.EXE on Disk N\u00B01 ."));
    EXPECT_TRUE(w.CBSetup->isChecked());
    EXPECT_TRUE(w.CBCutAutoClose->isChecked());
    EXPECT_EQ(w.ComboDestCut->count(), 3);
    EXPECT_EQ(hintOf(w.rgDiskSize), QStringLiteral("MAXIMUM split size. The size of final splitted files\r"
                                                   "may be inferior in order to optimize the segmentation."));
    EXPECT_EQ(hintOf(w.Bttn3DDelComboPath), QStringLiteral("|Del history."));
    EXPECT_EQ(TFormCut::MaxPartSize(), 1400000);
    // The global FormCut points at the window most recently created.
    EXPECT_EQ(FormCut, &w);
}

TEST_F(CutRestoreTest, ThreeMillionBytesAreEstimatedAtThreeFloppies)
{
    // At 1,400,000 bytes per part: 3,000,000 / (1,400,000 - 16,384) = 2.17, which truncates to 2,
    // plus 1 gives 3.
    machine.writeFile(QStringLiteral("C:\\Data\\big.zip"), QByteArray(3000000, 'x'));
    TFormCut w(form.get());
    w.EdSourceFile->setText(QStringLiteral("C:\\Data\\big.zip"));
    EXPECT_EQ(w.LbInfoSpan->text(), QStringLiteral("[ big.zip ] will be distributed on 3 file(s)"));
    EXPECT_EQ(w.FileLabel1->FileName(), QStringLiteral("big.zip"));
    EXPECT_EQ(hintOf(w.FileLabel1), QStringLiteral("C:\\Data\\big.zip"));
    // 1000 KB: 3,000,000 / (1,024,000 - 16,384) gives 2, plus 1.
    useKilobytes(w, QStringLiteral("1000"));
    EXPECT_EQ(w.LbInfoSpan->text(), QStringLiteral("[ big.zip ] will be distributed on 3 file(s)"));
    // 500 KB: 3,000,000 / (512,000 - 16,384) = 6.05, which truncates to 6, plus 1 gives 7.
    useKilobytes(w, QStringLiteral("500"));
    EXPECT_EQ(w.LbInfoSpan->text(), QStringLiteral("[ big.zip ] will be distributed on 7 file(s)"));
    // Going back to the floppy choice restores the 1,400,000 byte maximum and the estimate of 3.
    w.rgDiskSizeItem0->click();
    EXPECT_EQ(TFormCut::MaxPartSize(), 1400000);
    EXPECT_EQ(w.LbInfoSpan->text(), QStringLiteral("[ big.zip ] will be distributed on 3 file(s)"));
}

TEST_F(CutRestoreTest, AKilobyteValueOfZeroShowsXXAndCutsOneVolume)
{
    // With 0 KB no count can be estimated, yet the cut still writes big.001 alone and logs file
    // number 0.
    const QByteArray data = noise(300000, 1);
    machine.writeFile(QStringLiteral("C:\\Data\\big.zip"), data);
    auto w = cutWindow(QStringLiteral("C:\\Data\\big.zip"), QStringLiteral("C:\\Out"));
    useKilobytes(*w, QStringLiteral("0"));
    EXPECT_EQ(w->LbInfoSpan->text(), QStringLiteral("[ big.zip ] will be distributed on XX file(s)"));
    w->Cut->click();
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\Out\\big.001")));
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\Out\\big.002")));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Segmentation on several disk ---> OK  File number : 0")});
}

// The first volume is the destination + the source's name with .001: a part of another tool's set
// cut into its own folder, or into a folder where that name is a hard link to it, would be written
// over. The cut refuses before it writes anything, says why, and the source stays as it was.
TEST_F(CutRestoreTest, AVolumeThatWouldBeTheSourceItselfIsRefusedAndTheSourceKept)
{
    struct Row {
        const char* destination;
        bool hardLink;
    };
    // Row one cuts into the source's own folder; row two cuts into another folder whose
    // movie.7z.001 is a hard link to the source.
    for (const Row& row : {Row{"C:\\Data\\", false}, Row{"C:\\Linked\\", true}}) {
        SCOPED_TRACE(row.destination);
        const QByteArray data = noise(300000, 41);
        // Rewritten on every row, so each row starts from the same bytes.
        const QString source = machine.writeFile(QStringLiteral("C:\\Data\\movie.7z.001"), data);
        if (row.hardLink) {
            ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\Linked")));
            const QString link = fs::nativePath(QStringLiteral("C:\\Linked\\movie.7z.001"));
            // Clears any file left at the link's path so that link() can create it.
            QFile::remove(link);
            // POSIX link() makes a second name for the same file, so writing through
            // C:\Linked\movie.7z.001 would change the source.
            ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(link).constData()), 0);
        }
        // Cleared each row, so the checks below see only this row's log and error lines.
        form->memolog->clear();
        form->ListBox1->clear();
        // The source movie.7z.001 loses its last suffix and gets .001 back, giving movie.7z.001
        // again in the destination, which is the source itself or its link.
        auto w = cutWindow(QStringLiteral("C:\\Data\\movie.7z.001"), QLatin1String(row.destination));
        useKilobytes(*w, QStringLiteral("100"));
        w->Cut->click();
        // The source bytes must be exactly as written.
        EXPECT_EQ(readDos(QStringLiteral("C:\\Data\\movie.7z.001")), data);
        EXPECT_FALSE(TFormCut::Result());
        EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Segmentation on several disk ---> ERRORS !0")});
        EXPECT_EQ(errors(), QStringList{QStringLiteral("[ C:\\Data\\movie.7z.001 ] is not cut: its volume ") + QLatin1String(row.destination)
                                        + QStringLiteral("movie.7z.001 would be written over it. Choose another destination folder.")});
        // No second volume was started either.
        EXPECT_FALSE(fs::fileExists(QLatin1String(row.destination) + QStringLiteral("movie.7z.002")));
    }
}

TEST_F(CutRestoreTest, BackspaceAndLettersInTheKilobyteFieldAreDropped)
{
    TFormCut w(form.get());
    w.edtFreeSize->setText(QStringLiteral("72"));
    w.edtFreeSize->end(false);
    // Backspace at the end of "72" is dropped, not applied.
    sendKey(w.edtFreeSize, Qt::Key_Backspace, QStringLiteral("\b"));
    EXPECT_EQ(w.edtFreeSize->text(), QStringLiteral("72"));
    sendKey(w.edtFreeSize, Qt::Key_A, QStringLiteral("a"));
    sendKey(w.edtFreeSize, Qt::Key_Minus, QStringLiteral("-"));
    EXPECT_EQ(w.edtFreeSize->text(), QStringLiteral("72"));
    // A digit is accepted, giving "725".
    sendKey(w.edtFreeSize, Qt::Key_5, QStringLiteral("5"));
    EXPECT_EQ(w.edtFreeSize->text(), QStringLiteral("725"));
    // 725 KB is 725 × 1024 = 742,400 bytes.
    EXPECT_EQ(TFormCut::MaxPartSize(), 725 * 1024);
    // At most five typed characters.
    for (const char* digit : {"1", "2", "3"})
        sendKey(w.edtFreeSize, Qt::Key_1, QLatin1String(digit));
    EXPECT_EQ(w.edtFreeSize->text(), QStringLiteral("72512"));
    // The filter can be called directly: false rejects the character, true lets it through.
    EXPECT_FALSE(w.edtFreeSizeKeyPress(u'\b'));
    EXPECT_TRUE(w.edtFreeSizeKeyPress(u'0'));
}

TEST_F(CutRestoreTest, AnEmptyKilobyteFieldMakesTheCutButtonDoNothing)
{
    machine.writeFile(QStringLiteral("C:\\Data\\big.zip"), noise(300000, 2));
    auto w = cutWindow(QStringLiteral("C:\\Data\\big.zip"), QStringLiteral("C:\\Out\\"));
    // An empty string stands for a cleared kilobyte field.
    useKilobytes(*w, QString());
    w->Cut->click();
    // Nothing happened: the destination folder was never created and nothing was logged.
    EXPECT_FALSE(fs::directoryExists(QStringLiteral("C:\\Out")));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(CutRestoreTest, AFileSmallerThanOneVolumeOrMissingIsNotCut)
{
    // 1000 bytes fits in one volume. The second source in the loop was never written.
    machine.writeFile(QStringLiteral("C:\\Data\\small.zip"), noise(1000, 3));
    for (const QString& source : {QStringLiteral("C:\\Data\\small.zip"), QStringLiteral("C:\\Data\\gone.zip")}) {
        auto w = cutWindow(source, QStringLiteral("C:\\Out\\"));
        // Exactly one message is expected each time; the emptied queue shows that it was asked.
        Dialogs::pushAnswer(QStringLiteral("ok"));  // "Split unuseful or file does not exist !"
        w->Cut->click();
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    }
    EXPECT_FALSE(fs::directoryExists(QStringLiteral("C:\\Out")));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(CutRestoreTest, AHardDiskFolderTakesTheVolumesSideBySideWithoutAQuestion)
{
    // The "0412" name shows that a leading number in the name is kept in the volume names.
    const QByteArray data = noise(3000000, 4);
    machine.writeFile(QStringLiteral("C:\\Data\\0412Backup.zip"), data);
    auto w = cutWindow(QStringLiteral("C:\\Data\\0412Backup.zip"), QStringLiteral("C:\\Vols"));
    // 3,000,000 / (1,024,000 - 16,384) gives 2, plus 1: three volumes, each at most 1000 × 1024
    // bytes.
    useKilobytes(*w, QStringLiteral("1000"));
    w->Cut->click();
    for (const char* ext : {"001", "002", "003"}) {
        const QString volume = QStringLiteral("C:\\Vols\\0412Backup.") + QLatin1String(ext);
        EXPECT_TRUE(fs::fileExists(volume)) << ext;
        EXPECT_LE(fs::fileSize(volume), 1000 * 1024) << ext;
    }
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\Vols\\0412Backup.004")));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Segmentation on several disk ---> OK  File number : 3")});
    // The window stays open, so the title it shows at the end can be read.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("- End of copy process."));
    // After the cut, ArchivePath holds the path of the first volume.
    EXPECT_EQ(TFormCut::ArchivePath(), QStringLiteral("C:\\Vols\\0412Backup.001"));

    // A later cut that needs no further volume ends its line with 0.
    useKilobytes(*w, QStringLiteral("0"));
    // A new folder, so the earlier volumes in C:\Vols do not affect this cut.
    w->ComboDestCut->setEditText(QStringLiteral("C:\\One\\"));
    w->Cut->click();
    EXPECT_EQ(logLines().last(), QStringLiteral("-Segmentation on several disk ---> OK  File number : 0"));
}

TEST_F(CutRestoreTest, ACancelledDiskQuestionCutsNothingAndTheNextCutStartsAtOnce)
{
    // A removable 1,457,664 byte drive A: that already holds a 1,000,000 byte file.
    const QString floppy = machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.writeFile(QStringLiteral("A:\\old.txt"), QByteArray(1000000, 'o'));
    machine.writeFile(QStringLiteral("C:\\Data\\big.zip"), noise(3000000, 5));
    auto w = cutWindow(QStringLiteral("C:\\Data\\big.zip"), QStringLiteral("A:\\"));
    // Cancelling the first disk question ends the cut before anything is written to the floppy.
    Dialogs::pushAnswer(QStringLiteral("cancel"));  // "Insert a formatted disk."
    w->Cut->click();
    EXPECT_FALSE(TFormCut::DiskReady());
    EXPECT_TRUE(QDir(floppy).entryList(QDir::Files) == QStringList{QStringLiteral("old.txt")});
    // A cancel at this question adds no log line.
    EXPECT_TRUE(logLines().isEmpty());

    w->ComboDestCut->setEditText(QStringLiteral("C:\\Vols\\"));
    // 1400 KB: 3,000,000 / (1,433,600 - 16,384) = 2.11, which truncates to 2, plus 1 gives three
    // volumes, so big.003 must exist.
    useKilobytes(*w, QStringLiteral("1400"));
    w->Cut->click();
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\big.003")));
    // Only this second cut's line appears, so the cancelled cut left no log entry behind.
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Segmentation on several disk ---> OK  File number : 3")});
}

TEST_F(CutRestoreTest, AUsedFloppyIsErasedAfterOkAndYes)
{
    // The floppy is in use: one megabyte sits in a subfolder.
    const QString floppy = machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    machine.writeFile(QStringLiteral("A:\\old\\old.txt"), QByteArray(1000000, 'o'));
    machine.writeFile(QStringLiteral("C:\\Data\\big.zip"), noise(2000000, 6));
    auto w = cutWindow(QStringLiteral("C:\\Data\\big.zip"), QStringLiteral("A:\\"));
    // The disk question, the erase question, then the question for volume 2 (the same full disk).
    Dialogs::pushAnswers({QStringLiteral("ok"), QStringLiteral("yes"), QStringLiteral("cancel")});
    w->Cut->click();
    // Volume 1 went onto the erased floppy; the question for volume 2 was cancelled.
    EXPECT_FALSE(fs::fileExists(QStringLiteral("A:\\old\\old.txt")));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("A:\\big.001")));
    // 1,440,000 bytes is the most the first volume may take here.
    EXPECT_LE(fs::fileSize(QStringLiteral("A:\\big.001")), 1440000);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral(" Erasure of old file(s) on disk ---> OK "),
                                       QStringLiteral(" Cancel : no medium insertion( N\u00B0: 2 )"),
                                       QStringLiteral("-Segmentation on several disk ---> ERRORS !2")}));
    // The user's cancel is reported once in the error list.
    EXPECT_EQ(errors(), QStringList{QStringLiteral("Split rejection or cancel by user.")});
    // The number of the volume that was asked for last: 2.
    EXPECT_EQ(TFormCut::LastVolumeAsked(), 2);
    // Only the floppy's root files are listed; big.001 is the only one left there.
    EXPECT_EQ(QDir(floppy).entryList(QDir::Files), QStringList{QStringLiteral("big.001")});
}

TEST_F(CutRestoreTest, CancelSavesTheHistoryAndReportsARunningJob)
{
    // Runs as a job, so Cancel puts its message into the error list.
    form->arguments << QStringLiteral("1");
    auto w = cutWindow(QString(), QStringLiteral("C:\\Vols\\"));
    // The key handler adds the typed folder to the combo's history.
    w->ComboDestCutKeyPress();
    EXPECT_NE(w->ComboDestCut->findText(QStringLiteral("C:\\Vols\\")), -1);
    w->Cancel->click();
    EXPECT_EQ(errors(), QStringList{QStringLiteral("Split rejection or cancel by user.")});
    // Cancel has saved the last destination under cutdir in the program's ini file.
    fs::TIniFile ini(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("cutdir"), QStringLiteral("last"), QString()), QStringLiteral("C:\\Vols\\"));
}

TEST_F(CutRestoreTest, CancelDuringACutAsksThenStopsItAndReportsItThreeTimesInARun)
{
    form->arguments << QStringLiteral("1");
    machine.writeFile(QStringLiteral("C:\\Data\\big.zip"), noise(3000000, 12));
    auto w = cutWindow(QStringLiteral("C:\\Data\\big.zip"), QStringLiteral("C:\\Vols\\"));
    useKilobytes(*w, QStringLiteral("1000"));
    // The user presses Cancel while the first blocks are written: first No (the cut goes on),
    // then Yes.
    int presses = 0;
    // The window's own handler is kept and called first, so the cut's normal progress handling
    // still runs under the wrapper.
    const auto progress = w->BackupFile1->OnProgress;
    // Captures presses and w by reference; these live until the end of the test, after the last
    // call of this handler.
    w->BackupFile1->OnProgress = [&](kvr::archive::TBackupFile* s, const QString& f, int p, bool& c) {
        progress(s, f, p, c);
        // The first press comes after 10 percent and the second after 20, both while the first
        // volume is written (1000 KB of 3,000,000 bytes is over a third).
        if (presses < 2 && p > 10 * (presses + 1)) {
            ++presses;
            w->Cancel->click();
        }
    };
    // The first Cancel is answered No and the cut goes on; the second is answered Yes and it
    // stops.
    Dialogs::pushAnswers({QStringLiteral("no"), QStringLiteral("yes")});
    w->Cut->click();
    EXPECT_EQ(presses, 2);
    // Stopped before the last volume.
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\Vols\\big.003")));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("Split rejection or cancel by user."));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("-Segmentation on several disk ---> ERRORS !")));
    EXPECT_EQ(errors(), QStringList(3, QStringLiteral("Split rejection or cancel by user.")));
}

TEST_F(CutRestoreTest, EscClosesTheCutWindowAsCancelDoes)
{
    auto w = cutWindow(QString(), QStringLiteral("C:\\Esc\\"));
    // Shown first, so isVisible afterwards proves that Esc closed it.
    w->show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &esc);
    EXPECT_FALSE(w->isVisible());
    fs::TIniFile ini(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
    // Esc has saved the cut history the same way Cancel does.
    EXPECT_EQ(ini.ReadString(QStringLiteral("cutdir"), QStringLiteral("last"), QString()), QStringLiteral("C:\\Esc\\"));
}

// ---- restore window ----

TEST_F(CutRestoreTest, RestoreWindowShowsItsComponentsAsCreated)
{
    TFormRest w(form.get());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Splitted file(s) restoration"));
    EXPECT_EQ(w.size(), QSize(323, 226));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("+  Name of first part 001 "));
    EXPECT_EQ(w.CBCutAutoClose->text(), QStringLiteral("AutoClose after restitution."));
    EXPECT_EQ(w.CBRunAfterRestore->text(), QStringLiteral("Run the file after restitution."));
    // Running the restored file is on by default, so restores that leave it on get one more
    // question.
    EXPECT_TRUE(w.CBRunAfterRestore->isChecked());
    EXPECT_EQ(hintOf(w.ComboBoxPath001), QStringLiteral("Localisation of 001 file"));
    EXPECT_EQ(hintOf(w.BttnBrowse001), QStringLiteral("Browse..."));
    // Fewer than two remembered folders: the drive roots.
    EXPECT_EQ(w.RestoreDest->itemText(0), QStringLiteral("C:\\"));
    EXPECT_EQ(FormRest, &w);
}

TEST_F(CutRestoreTest, FirstVolumesAreListedByNameAndAFolderNamedLikeOneIsNot)
{
    // a.002 is a later volume and must not be listed; the b set is written first, so the list's
    // order cannot come from creation order.
    machine.writeFile(QStringLiteral("C:\\Vols\\b.001"), "b");
    machine.writeFile(QStringLiteral("C:\\Vols\\a.001"), "a");
    machine.writeFile(QStringLiteral("C:\\Vols\\a.002"), "a");
    // A folder named like a first volume, which must be left out of the list.
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\Vols\\0.001")));
    TFormRest w(form.get());
    w.ComboBoxPath001->setEditText(QStringLiteral("C:\\Vols"));
    // The folder is typed without a trailing backslash.
    w.ComboBoxPath001Change();
    EXPECT_EQ(TFormRest::FirstVolumes(), (QStringList{QStringLiteral("a.001"), QStringLiteral("b.001")}));
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("a.001"));
    EXPECT_EQ(TFormRest::FirstVolumePath(), QStringLiteral("C:\\Vols\\a.001"));
    EXPECT_EQ(w.LbInfoSpan->text(), QStringLiteral("Your selection --> a.001"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("C:\\Vols\\a.001"));
    // Label2 is hidden while there is a first volume to restore.
    EXPECT_TRUE(w.Label2->isHidden());

    // Browsing to b.001 selects it, though a.001 sorts first.
    Dialogs::pushAnswer(QStringLiteral("text:C:\\Vols\\b.001"));
    w.BttnBrowse001->click();
    // The folder part goes to the path combo with a trailing backslash added.
    EXPECT_EQ(w.ComboBoxPath001->currentText(), QStringLiteral("C:\\Vols\\"));
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("b.001"));
    EXPECT_EQ(TFormRest::FirstVolumePath(), QStringLiteral("C:\\Vols\\b.001"));

    // A missing folder keeps the list; a folder without first volumes empties it.
    w.ComboBoxPath001->setEditText(QStringLiteral("C:\\Nowhere"));
    w.ComboBoxPath001Change();
    // The missing folder left the two entries from before in place.
    EXPECT_EQ(w.ComboBox1->count(), 2);
    // Creates C:\Empty holding only a folder x.001, so it has no first volume.
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\Empty\\x.001")));
    w.ComboBoxPath001->setEditText(QStringLiteral("C:\\Empty"));
    w.ComboBoxPath001Change();
    EXPECT_EQ(w.ComboBox1->count(), 0);
    EXPECT_TRUE(w.ComboBox1->currentText().isEmpty());
    // With no first volume, Label2 is shown again.
    EXPECT_FALSE(w.Label2->isHidden());
}

// Two sets side by side: the one browsed to is restored, whichever sorts first, and the other is
// left alone.
TEST_F(CutRestoreTest, TheSetBrowsedToIsRestoredBesideAnotherThatSortsFirst)
{
    const QByteArray a = noise(150000, 42);
    const QByteArray b = noise(170000, 43);
    // Both sets sit in one folder: a.001 sorts before b.001.
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("a"), a, 60000);
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("b"), b, 60000);
    // "B.001" checks that the browsed name is matched without regard to case and still picks the b
    // set.
    for (const char* chosen : {"b.001", "B.001", "a.001"}) {
        SCOPED_TRACE(chosen);
        ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\Out")));
        TFormRest w(form.get());
        w.CBCutAutoClose->setChecked(false);
        // Unchecked, so no question to run the file follows the restore.
        w.CBRunAfterRestore->setChecked(false);
        w.RestoreDest->setEditText(QStringLiteral("C:\\Out\\"));
        w.RestoreDestChange();
        Dialogs::pushAnswer(QStringLiteral("text:C:\\Vols\\") + QLatin1String(chosen));
        w.BttnBrowse001->click();
        w.BttnRestore->click();
        const bool wantB = QLatin1String(chosen).compare(QLatin1String("b.001"), Qt::CaseInsensitive) == 0;
        EXPECT_EQ(fs::fileExists(QStringLiteral("C:\\Out\\a.zip")), !wantB);
        EXPECT_EQ(fs::fileExists(QStringLiteral("C:\\Out\\b.zip")), wantB);
        EXPECT_EQ(readDos(wantB ? QStringLiteral("C:\\Out\\b.zip") : QStringLiteral("C:\\Out\\a.zip")), wantB ? b : a);
        EXPECT_TRUE(TFormRest::Result());
        // C:\Out is removed after each round, so the existence checks see only that round's file.
        QDir(fs::nativePath(QStringLiteral("C:\\Out"))).removeRecursively();
    }
}

TEST_F(CutRestoreTest, VolumesOfAHardDiskRestoreWithoutAnyQuestion)
{
    const QByteArray data = noise(250000, 7);
    // 250,000 bytes in volumes of at most 60,000 bytes need at least five, so arch.005 must exist.
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("arch"), data, 60000);
    ASSERT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\arch.005")));
    TFormRest w(form.get());
    restoreVolsToOut(w);
    w.CBRunAfterRestore->setChecked(false);
    w.BttnRestore->click();
    EXPECT_EQ(readDos(QStringLiteral("C:\\Out\\arch.zip")), data);
    // The restored file keeps the source's name and .zip in the destination folder.
    EXPECT_EQ(TFormRest::LastFileRestored(), QStringLiteral("C:\\Out\\arch.zip"));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Splitted files restoration ---> OK ")});
    EXPECT_EQ(w.windowTitle(), QStringLiteral("- End of copy process."));
    // No question after it: the dialog service would have failed the test.
}

// A restored zip archive is tested: a byte changed inside a stored block of the volumes makes
// the restore fail, names the damaged entry in the log and in a warning, and keeps the file.
TEST_F(CutRestoreTest, ADamagedZipArchiveIsReportedAndKept)
{
    const QString src = fs::nativePath(QStringLiteral("C:\\Src"));
    kvr::test::storedZip(src, {{QStringLiteral("first.bin"), noise(20000, 1)}, {QStringLiteral("second.bin"), noise(50000, 2)}});
    // The volumes are cut from the stored zip's bytes, so they carry its entries byte for byte.
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("set"), kvr::test::readAll(src + QStringLiteral("/set.zip")), 60000);
    QByteArray volume = readDos(QStringLiteral("C:\\Vols\\set.001"));
    // One bit is flipped at offset 3000 of the first volume; the restore then names first.bin as
    // damaged.
    volume[3000] = char(volume.at(3000) ^ 0x01);
    machine.writeFile(QStringLiteral("C:\\Vols\\set.001"), volume);
    TFormRest w(form.get());
    restoreVolsToOut(w);
    // The only question queued; any further question would fail the test.
    Dialogs::pushAnswer(QStringLiteral("ok"));  // the warning; no offer to open the file
    w.BttnRestore->click();
    const QString text = QStringLiteral("[ C:\\Out\\set.zip ] The restored zip archive is damaged: first.bin.\r"
                                        "The file is kept: its other entries are good and can be extracted.");
    EXPECT_EQ(kvr::test::askedMessageTexts(), QStringList{text});
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("-Splitted files restoration ---> ERRORS !"),
                                       QStringLiteral(" ") + QString(text).replace(u'\r', u' ')}));
    EXPECT_FALSE(TFormRest::Result());
    // The damaged file is kept whole: the same size as the zip that was cut.
    EXPECT_EQ(QFileInfo(fs::nativePath(QStringLiteral("C:\\Out\\set.zip"))).size(), QFileInfo(src + QStringLiteral("/set.zip")).size());
}

TEST_F(CutRestoreTest, OpeningTheRestoredFileIsOfferedAndCanBeDeclined)
{
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("arch"), noise(100000, 8), 60000);
    TFormRest w(form.get());
    restoreVolsToOut(w);
    // Run-after-restore is still checked, so opening the file is offered; Cancel declines it.
    Dialogs::pushAnswer(QStringLiteral("cancel"));
    w.BttnRestore->click();
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Splitted files restoration ---> OK ")});
}

TEST_F(CutRestoreTest, AMissingVolumeOnAHardDiskIsAskedForUntilCancelled)
{
    const QByteArray data = noise(150000, 9);
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("arch"), data, 60000);
    // The second of at least three volumes (150,000 bytes at 60,000 each) is removed.
    ASSERT_TRUE(fs::removeFile(QStringLiteral("C:\\Vols\\arch.002")));
    TFormRest w(form.get());
    restoreVolsToOut(w);
    // OK without putting the file there asks again; Cancel ends the restore.
    Dialogs::pushAnswers({QStringLiteral("ok"), QStringLiteral("ok"), QStringLiteral("cancel")});
    w.BttnRestore->click();
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral(" Cancel : no medium insertion( N\u00B0: 2 )"),
                                       QStringLiteral("-Splitted files restoration ---> ERRORS !")}));
    EXPECT_FALSE(TFormRest::Result());
}

TEST_F(CutRestoreTest, TheRestoreButtonDoesNothingWithoutAFirstVolume)
{
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\Empty")));
    TFormRest w(form.get());
    w.ComboBoxPath001->setEditText(QStringLiteral("C:\\Empty"));
    // A folder with no first volume leaves the list empty.
    w.ComboBoxPath001Change();
    w.BttnRestore->click();
    EXPECT_TRUE(logLines().isEmpty());
    // The title is unchanged, so no restore ran.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Splitted file(s) restoration"));
}

TEST_F(CutRestoreTest, QuitSavesBothHistories)
{
    TFormRest w(form.get());
    w.ComboBoxPath001->setEditText(QStringLiteral("C:\\Vols"));
    // Stores "C:\Vols" in the path history; it is saved with a trailing backslash.
    w.ComboBoxPath001KeyPress();
    w.RestoreDest->setEditText(QStringLiteral("C:\\Out\\"));
    // RestoreDest was never pushed through its key handler, yet Quit saves its text too.
    w.BttnQuit->click();
    fs::TIniFile ini(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("001dir"), QStringLiteral("last"), QString()), QStringLiteral("C:\\Vols\\"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("restoredir"), QStringLiteral("last"), QString()), QStringLiteral("C:\\Out\\"));
}

// ---- the main window's hand-over ----

TEST_F(CutRestoreTest, SpanFileCutsTheArchiveWhereTheWindowSaysAndMovesTheFinalArchiveThere)
{
    const QByteArray data = noise(2500000, 10);
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\0412Backup.zip"), data);
    // The user's own file of the archive's name on C:\ is neither overwritten nor deleted.
    machine.writeFile(QStringLiteral("C:\\0412Backup.zip"), "mine");
    form->arguments << QStringLiteral("1");
    form->queryJob->run.workArchive = QStringLiteral("C:\\Kelvaris\\Sas_Zip\\0412Backup.zip");
    form->queryJob->run.finalArchive = QStringLiteral("A:\\0412Backup.zip");
    form->queryJob->run.destination = QStringLiteral("C:\\Vols\\");
    // These answers are applied, in order, to the cut window that SpanFile opens: the kilobyte
    // choice, 1000 KB, no SETUP.EXE, then Cut.
    Dialogs::pushAnswers({QStringLiteral("check:rgDiskSizeItem1=1"), QStringLiteral("set:edtFreeSize=1000"),
                          QStringLiteral("check:CBSetup=0"), QStringLiteral("click:Cut")});
    form->queryJob->SpanFile();
    ASSERT_NE(FormCut, nullptr);
    // The work archive is first copied into Cut-<process id> under Sas_Zip, and that copy is what
    // gets cut.
    const QString copyFolder = QStringLiteral("C:\\Kelvaris\\Sas_Zip\\Cut-") + QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(FormCut->EdSourceFile->text(), copyFolder + QStringLiteral("\\0412Backup.zip"));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\0412Backup.001")));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\Vols\\0412Backup.003")));
    // The copy folder is gone once the cut has finished.
    EXPECT_FALSE(fs::directoryExists(copyFolder));
    EXPECT_EQ(readDos(QStringLiteral("C:\\0412Backup.zip")), QByteArray("mine"));
    // The final archive now points into the window's destination folder, and the main window's
    // path combo shows that folder.
    EXPECT_EQ(form->queryJob->run.finalArchive, QStringLiteral("C:\\Vols\\0412Backup.zip"));
    EXPECT_EQ(form->ComboPath->currentText(), QStringLiteral("C:\\Vols\\"));
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(CutRestoreTest, SpanFileReportsAMissingWorkArchive)
{
    form->queryJob->run.workArchive = QStringLiteral("C:\\Kelvaris\\Sas_Zip\\gone.zip");
    form->queryJob->run.finalArchive = QStringLiteral("A:\\gone.zip");
    // Cancel closes the window that SpanFile opens.
    Dialogs::pushAnswer(QStringLiteral("click:Cancel"));
    form->queryJob->SpanFile();
    // The zip component reports the failed copy too; this step adds its own line.
    EXPECT_TRUE(errors().contains(QStringLiteral("Erreur Span File-3")));
}

TEST_F(CutRestoreTest, RestoreShowsTheRestoreWindowModally)
{
    const QByteArray data = noise(200000, 11);
    makeVolumes(QStringLiteral("C:\\Vols\\"), QStringLiteral("arch"), data, 60000);
    // Scripted answers fill the modal window's fields and press Restore; run-after-restore is
    // turned off so no further question follows.
    Dialogs::pushAnswers({QStringLiteral("set:ComboBoxPath001=C:\\Vols\\"), QStringLiteral("set:RestoreDest=C:\\Out\\"),
                          QStringLiteral("check:CBRunAfterRestore=0"), QStringLiteral("click:BttnRestore")});
    form->Restore();
    EXPECT_EQ(readDos(QStringLiteral("C:\\Out\\arch.zip")), data);
    ASSERT_NE(FormRest, nullptr);
    // Once Restore returns, the window still exists but is hidden.
    EXPECT_FALSE(FormRest->isVisible());
}

} // namespace
