// Pictures of the window for a person to look at: the launcher, a running job, a finished job
// and a failed one. Saved as test output (build/tests/screenshots), not committed.
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "tests/main_form/ProgramFolder.h"
#include "tests/support/TestMachine.h"
#include "main/Unit1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>

using namespace kvr;
using namespace kvr::mainprog;

namespace {

// Each test puts a TForm1 into one display state and saves a picture of it; the checks confirm
// only that a non-empty file of the form's size was written, not what it shows.
class Screenshot : public ::testing::Test {
protected:
    kvr::test::TestMachine machine;
    TForm1 form;

    void SetUp() override
    {
        // Puts a 3000-byte file under the job's source folder C:\Data\Letters.
        machine.writeFile(QStringLiteral("C:\\Data\\Letters\\a.txt"), QByteArray(3000, 'a'));
        form.FormCreate();
        form.Gif->setChecked(true);
        form.CbAutoClose->setChecked(true);
        form.CbEject->setChecked(true);
    }

    void save(const QString& name)
    {
        form.show();
        // Processes pending events so that layout and painting are done before grab.
        QApplication::processEvents();
        const QString path = kvr::test::screenshotPath(name);
        const QPixmap picture = form.grab();
        ASSERT_TRUE(picture.save(path));
        EXPECT_EQ(picture.size(), form.size());
        EXPECT_TRUE(QFileInfo(path).size() > 0);
    }

    // Fills the source and target labels and the path box, then calls ComboPathChange directly
    // once the text is set.
    void job(const QString& source, const QString& target)
    {
        form.LbFileRep2Sav->setFileName(source);
        form.LbFileDest->setFileName(target);
        form.ComboPath->setEditText(QStringLiteral("C:\\"));
        form.ComboPathChange();
    }
};

TEST_F(Screenshot, Launcher)
{
    form.ListBox3->addItems({QStringLiteral("ABOUT Box / OPTIONS --> RIGHT Mouse click."),
                             QStringLiteral("DATA Saving --> [Start]+[Data saving] Windows menu.")});
    form.ShowLauncherLayout();
    form.ShowLongHint(QStringLiteral("|Auto close of KELVARIS program."));
    // The launcher layout is expected to be 573 wide, the same width the failed job checks after
    // WidenForm.
    EXPECT_EQ(form.width(), 573);
    save(QStringLiteral("launcher.png"));
}

TEST_F(Screenshot, RunningJob)
{
    job(QStringLiteral("C:\\Data\\Letters\\*.*"), QStringLiteral("C:\\Backups\\Archives\\1412Letters.zip"));
    form.setWindowTitle(QStringLiteral("3/12"));
    form.LabelInfo->setText(QStringLiteral("Compression / Update..."));
    form.GifImageShow(QStringLiteral("ZipRun.gif"), true);
    form.LbFileBgZipd->setFileName(QStringLiteral("C:\\Data\\Letters\\2026\\December\\Insurance renewal.doc"));
    form.LbFileNbProcess->setText(QStringLiteral("3/12"));
    form.ProgressBar1->setValue(40);
    form.ProgressBar1->show();
    save(QStringLiteral("job_running.png"));
}

TEST_F(Screenshot, SuccessfulJob)
{
    job(QStringLiteral("C:\\Data\\Letters\\*.*"), QStringLiteral("C:\\Backups\\Archives\\1412Letters.zip  [ 2.93 Ko ]"));
    form.setWindowTitle(QStringLiteral("End of data saving process. AutoClose in : 17 s"));
    form.LabelInfo->setText(QStringLiteral("Data saving finished."));
    form.GifImageShow(QStringLiteral("ZipRun.gif"), false);
    form.LbFileNbProcess->clear();
    form.Lb3dFinalInfos->setText(QStringLiteral("- End of process.    You may quit."));
    form.ShowLongHint(QStringLiteral("|Date : 14/12/2026 / 12 Processed files / Reduction : 61% / Time : 0:00:01"));
    save(QStringLiteral("job_success.png"));
}

TEST_F(Screenshot, FailedJob)
{
    job(QStringLiteral("C:\\Data\\Letters\\*.*"), QStringLiteral("C:\\Backups\\Archives\\1412Letters.zip  [ 1.2 Ko ]"));
    form.setWindowTitle(QStringLiteral("Data saving : Failure or Warning message(s)"));
    form.LabelInfo->setText(QString());
    form.GifImageShow(QStringLiteral("ZipErr.gif"), true);
    // Auto close is turned off for the failure picture, although SetUp checked it.
    form.CbAutoClose->setChecked(false);
    form.WidenForm();
    form.ListBox1->addItems({QStringLiteral("C:\\Data\\Letters\\report.doc nonexistent"),
                             QStringLiteral("Read/Write disk error.")});
    form.ListBox2->addItem(QStringLiteral("C:\\Data\\Letters\\open.xls"));
    form.Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! incomplete archive."));
    form.LbFileNbProcess->clear();
    EXPECT_EQ(form.width(), 573);
    save(QStringLiteral("job_failure.png"));
}

TEST_F(Screenshot, ProcessListInsteadOfTheZipDisplay)
{
    job(QStringLiteral("C:\\Data\\Letters\\*.*"), QStringLiteral("A:\\1412Letters.zip"));
    // Hides the zip display and shows ListBox3 in its place, listing the process steps.
    form.VisuZippage->hide();
    form.ListBox3->show();
    form.ListBox3->addItems({QStringLiteral("C:\\Data\\Letters\\*.* --> Data saving in process..."),
                             QStringLiteral("Copying on medium "),
                             QStringLiteral("C:\\Data\\Letters\\*.* --> Data Saving : End.")});
    save(QStringLiteral("job_process_list.png"));
}

} // namespace

namespace {

// Draws every icon the library holds onto one sheet with its index underneath, stopping at the
// first null icon.
TEST(IconSheet, EveryIconOfTheLibrary)
{
    const QString library = kvr::test::resourceFile(QStringLiteral("icones.dll"));
    constexpr int kColumns = 10;
    constexpr int kCell = 48;
    // Ten columns by eight rows of 48-pixel cells give 80 slots, enough for the 73 icons expected.
    QPixmap sheet(kColumns * kCell, 8 * kCell);
    sheet.fill(QColor(0xef, 0xef, 0xef));
    QPainter painter(&sheet);
    int count = 0;
    for (int index = 0;; ++index) {
        const QIcon icon = ExtractIcon(library, index);
        if (icon.isNull())
            break;
        // Index 57, for example, sits in column 7 and row 5, at (336, 240).
        const QPoint cell((index % kColumns) * kCell, (index / kColumns) * kCell);
        // The 8-pixel inset centres a 32-pixel icon in a 48-pixel cell (8 + 32 + 8).
        painter.drawPixmap(cell + QPoint(8, 2), icon.pixmap(32, 32));
        // The label strip starts 34 down and is 14 high, ending at the cell's bottom edge of 48.
        painter.drawText(QRect(cell + QPoint(0, 34), QSize(kCell, 14)), Qt::AlignCenter, QString::number(index));
        ++count;
    }
    // Painting ends before the sheet is saved.
    painter.end();
    EXPECT_EQ(count, 73);
    EXPECT_TRUE(sheet.save(kvr::test::screenshotPath(QStringLiteral("icon_library.png"))));
}

TEST(MenuSheet, PopupMenu)
{
    TForm1 form;
    form.show();
    // Opens the popup 20 pixels into the form, mapped to screen coordinates, and processes events
    // so it is drawn before grab.
    form.PopupMenu1->popup(form.mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    EXPECT_TRUE(form.PopupMenu1->grab().save(kvr::test::screenshotPath(QStringLiteral("popup_menu.png"))));
    // Closes the menu so it does not stay open after the test.
    form.PopupMenu1->hide();
}

} // namespace
