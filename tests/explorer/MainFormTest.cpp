// The archive window as a real widget: the grid sorts by value and keeps its totals row last,
// stays alive while a large archive fills it, takes dropped files, runs the operations of its
// pages with scripted answers, and keeps its settings. Screenshots of each page.
#include "explorer/ArchiveJob.h"
#include "explorer/ArchiveModel.h"
#include "explorer/ExplAboutBox.h"
#include "explorer/MainForm.h"
#include "package/controls/FormControls.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/explorer/ExplorerTestSupport.h"
#include "tests/support/FormTest.h"

#include "ui_ExplAboutBox.h"
#include "ui_MainForm.h"
#include "tests/support/Patience.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <zip.h>

#include <future>
#include <utility>

using namespace kvr;
using namespace kvr::explorer;
using kvr::THemisphereButton;

namespace {

class MainFormTest : public test::FormTest {
protected:
    QString c = machine.driveFolder(u'C');

    QString ini() const { return programFolder() + QStringLiteral("/KVR_EXPL.INI"); }

    // Files of distinct sizes, times and letter cases, zipped by Info-ZIP into C:\grid.zip.
    void gridArchive()
    {
        const QDateTime base(QDate(2023, 6, 1), QTime(12, 0));
        const struct {
            const char* name;
            int size;
            int daysOld;
        } files[] = {{"b.txt", 100, 3}, {"A.txt", 9, 1}, {"c.TXT", 10, 4}, {"sub/D.bin", 2000, 2}, {"e.dat", 0, 5}};
        for (const auto& f : files) {
            const QString path = c + QStringLiteral("/g/") + QLatin1String(f.name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(f.size, 'x'));
            file.flush();
            file.setFileTime(base.addDays(-f.daysOld), QFileDevice::FileModificationTime);
        }
        ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("../grid.zip"), QStringLiteral(".")},
                             c + QStringLiteral("/g")).exitCode, 0);
    }
    static QStringList column(const TMainForm& form, int col)
    {
        QStringList out;
        const QAbstractItemModel* m = form.sortModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    static void clickHeader(TMainForm& form, int col)
    {
        QHeaderView* h = form.form()->StringGrid1->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(col) + 4, h->height() / 2));
    }
    static void showForm(TMainForm& form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, kvr::test::patient(30000)));
    }
    // The archive's directory is read on a worker thread: the grid is complete once `listed` came.
    static void waitListed(TMainForm& form)
    {
        if (!form.model()->filling())
            return;
        QSignalSpy listed(&form, &TMainForm::listed);
        ASSERT_TRUE(listed.wait(kvr::test::patient(120000)));
    }
    static void showListed(TMainForm& form)
    {
        showForm(form);
        waitListed(form);
    }
    // C:\large.zip: `count` empty entries over 97 folders, file000000.txt onwards.
    void largeArchive(int count)
    {
        int ze = 0;
        zip_t* za = zip_open(QFile::encodeName(c + QStringLiteral("/large.zip")).constData(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
        ASSERT_NE(za, nullptr);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = QStringLiteral("dir%1/file%2.txt").arg(i % 97).arg(i, 6, 10, QLatin1Char('0')).toUtf8();
            zip_source_t* src = zip_source_buffer(za, nullptr, 0, 0);
            ASSERT_GE(zip_file_add(za, name.constData(), src, 0), 0);
        }
        ASSERT_EQ(zip_close(za), 0);
    }
};

TEST_F(MainFormTest, GridSortsByValueAndKeepsTheTotalsRowLast)
{
    gridArchive();
    TMainForm form(QStringLiteral("-!C:\\grid.zip"));
    showListed(form);
    EXPECT_EQ(form.form()->PageControl1->currentWidget(), form.form()->TabExtract);
    EXPECT_EQ(form.form()->lb3dZipFileName->text(), QStringLiteral("C:\\grid.zip"));
    // Opened sorted by name, letter case ignored.
    EXPECT_EQ(column(form, ColFiles), (QStringList{QStringLiteral("A.txt"), QStringLiteral("b.txt"), QStringLiteral("c.TXT"),
                                                   QStringLiteral("D.bin"), QStringLiteral("e.dat"), QStringLiteral("Total")}));
    EXPECT_EQ(column(form, ColBefore).last(), QStringLiteral("2119"));
    const QModelIndex total = form.sortModel()->index(5, ColFiles);
    EXPECT_TRUE(total.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(total.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(column(form, ColRate).at(4), QStringLiteral("0% "));

    // The first click flips the direction: sizes descending, as numbers; the next click ascending.
    clickHeader(form, ColBefore);
    EXPECT_EQ(column(form, ColBefore), (QStringList{QStringLiteral("2000"), QStringLiteral("100"), QStringLiteral("10"),
                                                    QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("2119")}));
    clickHeader(form, ColBefore);
    EXPECT_EQ(column(form, ColBefore), (QStringList{QStringLiteral("0"), QStringLiteral("9"), QStringLiteral("10"),
                                                    QStringLiteral("100"), QStringLiteral("2000"), QStringLiteral("2119")}));
    EXPECT_EQ(form.form()->StringGrid1->horizontalHeader()->sortIndicatorSection(), ColBefore);
    // Dates as dates: newest first when descending.
    clickHeader(form, ColDate);
    EXPECT_EQ(column(form, ColFiles), (QStringList{QStringLiteral("A.txt"), QStringLiteral("D.bin"), QStringLiteral("b.txt"),
                                                   QStringLiteral("c.TXT"), QStringLiteral("e.dat"), QStringLiteral("Total")}));
    clickHeader(form, ColType);
    EXPECT_EQ(column(form, ColType), (QStringList{QStringLiteral(".bin"), QStringLiteral(".dat"), QStringLiteral(".txt"),
                                                  QStringLiteral(".txt"), QStringLiteral(".txt"), QString()}));
    // The grid's hint in the status bar.
    EXPECT_TRUE(form.form()->StringGrid1->statusTip().contains(QStringLiteral(" / 5 File(s) / Reduction : ")))
        << form.form()->StringGrid1->statusTip().toStdString();
}

// Info-ZIP on Linux stores a backslash as a character of a name: `back\slash.txt` is a file at
// the top, shown and handled under its whole name; a Windows archiver's backslashes still
// separate folders.
TEST_F(MainFormTest, BackslashInANameMadeOnUnixIsNoFolderOfTheGrid)
{
    const QString tree = c + QStringLiteral("/bs");
    const QList<std::pair<QString, QByteArray>> files = {{QStringLiteral("back\\slash.txt"), "a backslash\n"},
                                                         {QStringLiteral("dir/inner.txt"), "inside\n"},
                                                         {QStringLiteral("top.txt"), "at the top\n"}};
    for (const auto& [name, bytes] : files) {
        QDir().mkpath(QFileInfo(tree + u'/' + name).absolutePath());
        QFile f(tree + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString archive = c + QStringLiteral("/bs.zip");
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-qr"), archive, QStringLiteral(".")}, tree).exitCode, 0);
    // An entry of a Windows archiver (host FAT), its folders separated by backslashes.
    int ze = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), 0, &ze);
    ASSERT_NE(za, nullptr);
    static const char kOld[] = "from windows\r\n";
    const zip_int64_t added = zip_file_add(za, "win\\sub\\old.txt", zip_source_buffer(za, kOld, sizeof kOld - 1, 0), 0);
    ASSERT_GE(added, 0);
    ASSERT_EQ(zip_file_set_external_attributes(za, zip_uint64_t(added), 0, ZIP_OPSYS_DOS, 0x20), 0);
    ASSERT_EQ(zip_close(za), 0);

    TMainForm form(QStringLiteral("-!C:\\bs.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    const auto rows = [&] {
        QStringList out;
        const QAbstractItemModel* m = form.sortModel();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, ColFiles).data().toString() + u'|' + m->index(r, ColPath).data().toString() + u'|'
                       + m->index(r, ColType).data().toString();
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("back\\slash.txt||.txt"), QStringLiteral("inner.txt|dir\\|.txt"),
                                   QStringLiteral("old.txt|win\\sub\\|.txt"), QStringLiteral("top.txt||.txt"),
                                   QStringLiteral("Total||")}));
    // Sorted by folder, descending at the first click: the two top-level files last.
    clickHeader(form, ColPath);
    QStringList atTheTop = column(form, ColFiles).mid(2, 2);
    atTheTop.sort();
    EXPECT_EQ(atTheTop.join(u'|').toStdString(), "back\\slash.txt|top.txt");
    form.StringGrid1ClickSort(ColFiles);

    // Extracted alone, with folder names: one file of that name, as unzip makes it.
    const QString unzipped = c + QStringLiteral("/unzipped");
    // unzip warns (status 1) of the Windows entry's backslashes, which it takes as separators too.
    const int unzipStatus = test::peer(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), unzipped}).exitCode;
    ASSERT_TRUE(unzipStatus == 0 || unzipStatus == 1) << unzipStatus;
    ASSERT_TRUE(QFileInfo::exists(unzipped + QStringLiteral("/win/sub/old.txt")));
    ui->CBSelectedFiles->setChecked(true);
    ui->CBUsePathName->setChecked(true);
    ui->StringGrid1->selectRow(0);
    ui->ComboExtractPath->setEditText(QStringLiteral("C:\\One"));
    answer({QStringLiteral("yes"), QStringLiteral("ok")});
    QTest::mouseClick(ui->Bttn3dExtr, Qt::LeftButton);
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/One")), QStringList{QStringLiteral("back\\slash.txt")});
    EXPECT_EQ(test::peer(QStringLiteral("cmp"), {unzipped + QStringLiteral("/back\\slash.txt"), c + QStringLiteral("/One/back\\slash.txt")}).exitCode, 0);
    EXPECT_EQ(platform::Dialogs::askedQuestions().last().text, QStringLiteral("1 files extracted."));

    // Tested with the others, then deleted alone.
    answer({QStringLiteral("ok")});
    QTest::mouseClick(ui->Btn3DTEST, Qt::LeftButton);
    EXPECT_TRUE(platform::Dialogs::askedQuestions().last().text.startsWith(QStringLiteral("ALL files are ckecked and good")))
        << platform::Dialogs::askedQuestions().last().text.toStdString();
    ui->CbAskDel->setChecked(false);
    ui->StringGrid1->selectRow(0);
    answer({QStringLiteral("ok")});
    QTest::keyClick(ui->StringGrid1, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(column(form, ColFiles), (QStringList{QStringLiteral("inner.txt"), QStringLiteral("old.txt"),
                                                   QStringLiteral("top.txt"), QStringLiteral("Total")}));
    QStringList left = test::peer(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output.split(u'\n', Qt::SkipEmptyParts);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("dir/"), QStringLiteral("dir/inner.txt"), QStringLiteral("top.txt"),
                                 QStringLiteral("win\\sub\\old.txt")}));
}

// The window opens with its first row selected and deletes without asking by default: a keypad
// minus typed into one of its text fields is text there, and the archive keeps every entry, byte
// for byte.
TEST_F(MainFormTest, AKeypadMinusTypedIntoATextFieldIsTextAndDeletesNothing)
{
    gridArchive();
    const QString archive = c + QStringLiteral("/grid.zip");
    const QByteArray before = test::readAll(archive);
    TMainForm form(QStringLiteral("-!C:\\grid.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    ASSERT_FALSE(ui->CbAskDel->isChecked());
    ASSERT_FALSE(ui->StringGrid1->selectionModel()->selectedRows().isEmpty());
    const QStringList rows = column(form, ColFiles);
    for (QLineEdit* field : {ui->ComboExtractPath->lineEdit(), ui->IconEdit}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setText(QStringLiteral("C:\\To"));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_EQ(field->text(), QStringLiteral("C:\\To-"));
        EXPECT_EQ(column(form, ColFiles), rows);
        EXPECT_EQ(test::readAll(archive), before);
    }
    EXPECT_TRUE(platform::Dialogs::askedQuestions().isEmpty());
}

TEST_F(MainFormTest, EmptyArchiveShowsOneEmptyRow)
{
    TMainForm form(QStringLiteral("C:\\nothing.zip"));
    waitListed(form);
    EXPECT_EQ(form.sortModel()->rowCount(), 1);
    EXPECT_EQ(column(form, ColFiles), QStringList{QString()});
    form.StringGrid1ClickSort(ColDate);
    EXPECT_EQ(form.sortModel()->rowCount(), 1);
}

// A large archive fills the grid in slices: the events in between are handled (a header click
// made meanwhile takes effect), and the grid ends complete and sorted.
TEST_F(MainFormTest, LargeArchiveFillsWithoutBlockingTheWindow)
{
    constexpr int kEntries = 100000;
    largeArchive(kEntries);

    TMainForm form(QStringLiteral("C:\\large.zip"));
    QSignalSpy listed(&form, &TMainForm::listed);
    EXPECT_TRUE(form.model()->filling());
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start();
    // A click on the "Files" header while the rows arrive: descending once complete.
    QMetaObject::invokeMethod(&form, [&] { form.StringGrid1ClickSort(ColFiles); }, Qt::QueuedConnection);
    showForm(form);
    ASSERT_TRUE(listed.wait(kvr::test::patient(120000)));
    EXPECT_GT(turns, 10);
    EXPECT_EQ(form.sortModel()->rowCount(), kEntries + 1);
    EXPECT_EQ(form.sortModel()->index(0, ColFiles).data().toString(), QStringLiteral("file099999.txt"));
    EXPECT_EQ(form.sortModel()->index(kEntries, ColFiles).data().toString(), QStringLiteral("Total"));
}

// The directory of an archive is read away from the window: the window shows and handles events
// at once, its operations waiting for the archive, and the rows arrive afterwards. The read is
// held until the test has seen the window answer, as a slow one over many entries would be.
TEST_F(MainFormTest, WindowShowsAndRespondsWhileTheDirectoryIsRead)
{
    constexpr int kEntries = 2000;
    largeArchive(kEntries);
    // Released however the test ends, so that the reading thread never waits for ever.
    struct Release {
        std::promise<void> promise;
        bool done = false;
        void operator()()
        {
            if (!std::exchange(done, true))
                promise.set_value();
        }
        ~Release() { (*this)(); }
    } release;
    ArchiveJob::setReaderHold([held = release.promise.get_future().share()] { held.wait(); });
    TMainForm form(QStringLiteral("C:\\large.zip"));
    ArchiveJob::setReaderHold({});
    QSignalSpy listed(&form, &TMainForm::listed);
    EXPECT_TRUE(form.reading());
    EXPECT_EQ(form.model()->rowCount(), 1);
    int turnsWhileReading = 0;
    bool operationsWaited = true;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (form.reading()) {
            ++turnsWhileReading;
            operationsWaited = operationsWaited && !form.form()->Bttn3dExtr->isEnabled();
        }
    });
    ticker.start();
    showForm(form);
    EXPECT_TRUE(form.isVisible());
    for (int turn = 0; turn < 1000 && turnsWhileReading < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(form.reading());
    EXPECT_GE(turnsWhileReading, 5);
    release();
    ASSERT_TRUE(listed.wait(kvr::test::patient(120000)));
    EXPECT_TRUE(operationsWaited);
    EXPECT_FALSE(form.reading());
    EXPECT_TRUE(form.form()->Bttn3dExtr->isEnabled());
    EXPECT_EQ(form.sortModel()->rowCount(), kEntries + 1);
    EXPECT_EQ(form.sortModel()->index(0, ColFiles).data().toString(), QStringLiteral("file000000.txt"));
}

TEST_F(MainFormTest, DroppedFilesAndFoldersAreAdded)
{
    gridArchive();
    machine.writeFile(QStringLiteral("C:\\drop\\one.txt"), "1");
    machine.writeFile(QStringLiteral("C:\\drop\\Folder\\two.txt"), "22");
    machine.writeFile(QStringLiteral("C:\\drop\\Folder\\Deeper\\three.txt"), "333");
    TMainForm form(QStringLiteral("C:\\grid.zip"));
    showListed(form);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(c + QStringLiteral("/drop/one.txt")), QUrl::fromLocalFile(c + QStringLiteral("/drop/Folder"))});
    const QPoint at = form.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    QStringList names;
    for (const zip::ZipDirEntry& e : form.job().entries())
        names << e.FileName;
    for (const char* n : {"drop\\one.txt", "drop\\Folder\\two.txt", "drop\\Folder\\Deeper\\three.txt"})
        EXPECT_TRUE(names.contains(QLatin1String(n))) << n << ": " << names.join(u' ').toStdString();
    EXPECT_EQ(form.sortModel()->rowCount(), 9);
    EXPECT_EQ(test::peer(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/grid.zip")}).exitCode, 0);
}

TEST_F(MainFormTest, PagesRunTheOperationsWithScriptedAnswers)
{
    gridArchive();
    TMainForm form(QStringLiteral("-!C:\\grid.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();

    // Extract everything into a new folder: created after yes, counted at the end.
    ui->ComboExtractPath->setEditText(QStringLiteral("C:\\Out\\New"));
    EXPECT_EQ(form.extractionFolder(), QStringLiteral("C:\\Out\\New\\"));
    answer({QStringLiteral("yes"), QStringLiteral("ok")});
    QTest::mouseClick(ui->Bttn3dExtr, Qt::LeftButton);
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/Out/New")).size(), 5);
    EXPECT_EQ(ui->Bttn3dExtr->InnerBevel(), THemisphereButton::hbLowered);

    // Delete the selected rows with the keypad's minus key while the list has the focus.
    ui->CbAskDel->setChecked(true);
    ui->StringGrid1->selectRow(1);  // b.txt
    ui->StringGrid1->setFocus();
    answer({QStringLiteral("yes"), QStringLiteral("ok")});
    QTest::keyClick(ui->StringGrid1, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(form.job().entries().size(), 4);
    EXPECT_EQ(column(form, ColFiles).first(), QStringLiteral("A.txt"));
    EXPECT_FALSE(column(form, ColFiles).contains(QStringLiteral("b.txt")));

    // Test, then the round trip through a self-extracting program.
    answer({QStringLiteral("ok")});
    QTest::mouseClick(ui->Btn3DTEST, Qt::LeftButton);
    ui->PageControl1->setCurrentWidget(ui->TABZipExe);
    answer({QStringLiteral("no")});
    QTest::mouseClick(ui->Bttn3dEXE, Qt::LeftButton);
    EXPECT_EQ(ui->lb3dZipFileName->text(), QStringLiteral("C:\\grid.EXE"));
    EXPECT_EQ(form.sortModel()->rowCount(), 5);
    EXPECT_EQ(test::peer(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/grid.exe")}).exitCode, 0);
    answer({QStringLiteral("ok")});
    QTest::mouseClick(ui->Bttn3dZIP, Qt::LeftButton);
    EXPECT_EQ(ui->lb3dZipFileName->text(), QStringLiteral("C:\\grid.ZIP"));
    EXPECT_EQ(test::peer(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bso0"), c + QStringLiteral("/grid.zip")}).exitCode, 0);
}

// A self-extracting program cut short (its archive's end lost) lists the archive's own entries,
// none of the bytes of the stub's code; a double click on a row makes that file the command to
// run, its name as stored and one word however many blanks it holds.
TEST_F(MainFormTest, ACutShortProgramListsItsOwnEntriesAndARowBecomesTheCommand)
{
    const QString tree = c + QStringLiteral("/t");
    QDir().mkpath(tree + QStringLiteral("/My Docs"));
    test::writeAll(tree + QStringLiteral("/My Docs/Set Up.sh"), "#!/bin/sh\n");
    test::writeAll(tree + QStringLiteral("/b.txt"), QByteArray("b\n").repeated(40));
    ASSERT_EQ(test::peer(QStringLiteral("zip"), {QStringLiteral("-qr"), QStringLiteral("../prog.zip"), QStringLiteral(".")}, tree).exitCode, 0);
    zip::TZipMaster z;
    z.Unattended = true;
    z.SFXPath = programFolder() + QStringLiteral("/ZipSFX.bin");
    z.SetFileName(QStringLiteral("C:\\prog.zip"));
    ASSERT_EQ(z.ConvertSFX(), 0);
    const QByteArray whole = test::readAll(c + QStringLiteral("/prog.exe"));
    test::writeAll(c + QStringLiteral("/cut.exe"), whole.left(whole.size() - 10));

    answer({QStringLiteral("ok")});  // the component says the archive cannot be read whole
    TMainForm form(QStringLiteral("-&C:\\cut.exe"));
    showListed(form);
    EXPECT_EQ(column(form, ColFiles), (QStringList{QStringLiteral("b.txt"), QStringLiteral("Set Up.sh"), QStringLiteral("Total")}));
    EXPECT_EQ(column(form, ColPath), (QStringList{QString(), QStringLiteral("My Docs\\"), QString()}));

    Ui::TMainForm* ui = form.form();
    const QRect row = ui->StringGrid1->visualRect(form.sortModel()->index(1, ColFiles));
    QTest::mouseClick(ui->StringGrid1->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(ui->StringGrid1->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(ui->EDCmdLn->text(), QStringLiteral("My Docs\\Set Up.sh"));
    EXPECT_EQ(form.commandToRun(), QStringLiteral("\"><My Docs\\Set Up.sh\""));
}

// An archive holding "a.txt" twice: each row is its own entry. Extracting the selected row of
// the second copy gives its bytes (and asks nothing); Del on the row of the first removes that
// entry alone.
TEST_F(MainFormTest, RowsSharingANameAreToldApartByExtractAndDelete)
{
    machine.writeFile(QStringLiteral("C:\\make.py"), "import zipfile, warnings\n"
                                                     "warnings.simplefilter('ignore')\n"
                                                     "with zipfile.ZipFile('dup.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                     "    z.writestr('a.txt', 'first copy')\n"
                                                     "    z.writestr('a.txt', 'second copy')\n"
                                                     "    z.writestr('b.txt', 'bee')\n");
    ASSERT_EQ(test::peer(QStringLiteral("python3"), {QStringLiteral("make.py")}, c).exitCode, 0);
    const QString archive = c + QStringLiteral("/dup.zip");
    TMainForm form(QStringLiteral("-!C:\\dup.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    // The grid row of the entry at that place in the directory.
    const auto rowOf = [&form](quint64 index) {
        for (int source = 0; source < form.job().entries().size(); ++source)
            if (form.model()->entryAt(source)->Index == index)
                return form.sortModel()->mapFromSource(form.model()->index(source, 0)).row();
        return -1;
    };

    QDir().mkpath(c + QStringLiteral("/Out"));
    ui->ComboExtractPath->setEditText(QStringLiteral("C:\\Out"));
    ui->CBSelectedFiles->setChecked(true);
    ui->CbMsgExtract->setChecked(true);
    ui->StringGrid1->selectRow(rowOf(1));
    answer({QStringLiteral("ok")});  // 1 files extracted.
    QTest::mouseClick(ui->Bttn3dExtr, Qt::LeftButton);
    EXPECT_EQ(test::readAll(c + QStringLiteral("/Out/a.txt")), QByteArray("second copy"));
    EXPECT_EQ(platform::Dialogs::askedQuestions().last().text, QStringLiteral("1 files extracted."));

    ui->StringGrid1->selectRow(rowOf(0));
    answer({QStringLiteral("ok")});  // 1 files deleted.
    QTest::mouseClick(ui->Bttn3dDel, Qt::LeftButton);
    EXPECT_TRUE(platform::Dialogs::askedQuestions().last().text.startsWith(QStringLiteral("1 files deleted.")))
        << platform::Dialogs::askedQuestions().last().text.toStdString();
    const test::Run listing = test::peer(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    EXPECT_EQ(listing.output.split(u'\n', Qt::SkipEmptyParts), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(test::peer(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
    EXPECT_EQ(test::peer(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("a.txt")}).output,
              QStringLiteral("second copy"));
    EXPECT_EQ(form.job().entries().size(), 2);
}

TEST_F(MainFormTest, SettingsAreKeptAtQuitAndAtEachToggleOnly)
{
    gridArchive();
    {
        // Closed by the title bar: nothing written.
        TMainForm form(QStringLiteral("C:\\grid.zip"));
        showListed(form);
        form.close();
        EXPECT_FALSE(QFileInfo::exists(ini()));
    }
    {
        TMainForm form(QStringLiteral("C:\\grid.zip"));
        showListed(form);
        EXPECT_TRUE(form.form()->formTop->isChecked());  // on top unless the user said otherwise
        form.form()->MasquerTxComp1->trigger();
        EXPECT_TRUE(form.form()->StringGrid1->isColumnHidden(ColRate));
        EXPECT_TRUE(platform::TIniFile(ini()).ReadBool(QStringLiteral("explo"), QStringLiteral("mt"), false));
        form.form()->UpTxComp->setValue(7);
        form.form()->ComboExtractPath->setEditText(QStringLiteral("C:\\Kept"));
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    }
    const platform::TIniFile settings(ini());
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("explo"), QStringLiteral("level"), 0), 7);
    EXPECT_TRUE(settings.ValueExists(QStringLiteral("explo"), QStringLiteral("width")));
    EXPECT_EQ(settings.ReadString(QStringLiteral("HistoryExtrDir"), QStringLiteral("last"), {}), QStringLiteral("C:\\Kept"));
    TMainForm again(QStringLiteral("C:\\grid.zip"));
    waitListed(again);
    EXPECT_TRUE(again.form()->StringGrid1->isColumnHidden(ColRate));
    EXPECT_EQ(again.form()->UpTxComp->value(), 7);
    EXPECT_EQ(again.extractionFolder(), QStringLiteral("C:\\Kept"));
}

// A right click on the grid opens its column menu: the four hide items, a separator and the
// window's place; a hide item hides its column from there.
TEST_F(MainFormTest, RightClickOnTheGridOpensTheColumnMenu)
{
    gridArchive();
    TMainForm form(QStringLiteral("C:\\grid.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    auto* menu = form.findChild<QMenu*>(QStringLiteral("PopGridMenu"));
    ASSERT_EQ(menu, ui->PopGridMenu);
    QStringList items;
    for (const QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items, (QStringList{QStringLiteral("Hide Dates"), QStringLiteral("Hide Rate"),
                                  QStringLiteral("Hide size \"Before\""), QStringLiteral("Hide size \" After\""),
                                  QStringLiteral("-"), QStringLiteral("Always on Top.")}));
    EXPECT_EQ(menu->actions().first(), ui->MasquerDates1);
    EXPECT_EQ(menu->actions().last(), ui->formTop);

    QWidget* viewport = ui->StringGrid1->viewport();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &click);
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kvr::test::patient(30000)));
    saveScreenshot(*menu, QStringLiteral("explorer_grid_menu.png"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ui->MasquerDates1).center());
    EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, kvr::test::patient(30000)));
    EXPECT_TRUE(ui->StringGrid1->isColumnHidden(ColDate));
    EXPECT_TRUE(platform::TIniFile(ini()).ReadBool(QStringLiteral("explo"), QStringLiteral("md"), false));
}

TEST_F(MainFormTest, DestinationBoxRefusesOtherKeys)
{
    TMainForm form(QStringLiteral("C:\\x.zip"));
    QLineEdit* edit = form.form()->ComboExtractPath->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("C:\\My.Dir,\"x\"_~1"));
    QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(edit, &accented);
    EXPECT_EQ(edit->text(), QStringLiteral("C:\\MyDirx_~1"));
}

// One picture of the window on each page and of the grid sorted by size, driven by real jobs.
TEST_F(MainFormTest, Screenshots)
{
    gridArchive();
    TMainForm form(QStringLiteral("-&C:\\grid.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    const char* const names[] = {"explorer_page_add.png", "explorer_page_extract.png", "explorer_page_delete.png",
                                 "explorer_page_zip_exe.png", "explorer_page_headers.png"};
    for (int page = 0; page < 5; ++page) {
        ui->PageControl1->setCurrentIndex(page);
        QTest::qWait(50);
        saveScreenshot(form, QLatin1String(names[page]));
    }
    clickHeader(form, ColBefore);
    ui->StringGrid1->selectRow(0);
    saveScreenshot(form, QStringLiteral("explorer_grid_by_size.png"));
}

// Adding a folder from the Add page: the bar follows the batch's bytes while the component works
// (pictured midway), is hidden at the end, and the grid lists the new entries.
TEST_F(MainFormTest, AddShowsItsProgressWhileTheComponentWorks)
{
    gridArchive();
    // Incompressible parts, so that each one moves the bar.
    QRandomGenerator random(7);
    for (int i = 0; i < 8; ++i) {
        QByteArray data(256 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        machine.writeFile(QStringLiteral("C:\\big\\part%1.bin").arg(i), data);
    }
    TMainForm form(QStringLiteral("C:\\grid.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    ui->CBFolderAdd->setChecked(true);
    QList<int> positions;
    QString midway;
    QObject::connect(ui->ProgressBar1, &QProgressBar::valueChanged, &form, [&](int value) {
        if (!ui->ProgressBar1->isVisible())
            return;
        positions << value;
        if (midway.isEmpty() && value >= 25 && value <= 75)
            midway = saveScreenshot(form, QStringLiteral("explorer_add_progress.png"));
    });
    answer({QStringLiteral("text:C:\\big")});
    QTest::mouseClick(ui->Bttn3dAdd, Qt::LeftButton);

    QStringList shown;
    for (const int p : std::as_const(positions))
        shown << QString::number(p);
    EXPECT_FALSE(midway.isEmpty()) << "positions: " << shown.join(u' ').toStdString();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_FALSE(ui->ProgressBar1->isVisible());
    EXPECT_EQ(form.sortModel()->rowCount(), 5 + 8 + 1);
    EXPECT_EQ(ui->Bttn3dAdd->InnerBevel(), THemisphereButton::hbLowered);
    EXPECT_EQ(test::peer(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/grid.zip")}).exitCode, 0);
}

// The add's file dialog: after the user changed folder in it, its next opening is titled
// "Choose a file or a directory"; the icon browse clears the title before it opens.
TEST_F(MainFormTest, AFolderChangeInTheFileDialogTitlesItsNextOpening)
{
    gridArchive();
    machine.writeFile(QStringLiteral("C:\\other\\b.txt"), "b");
    TMainForm form(QStringLiteral("C:\\grid.zip"));
    showListed(form);
    Ui::TMainForm* ui = form.form();
    ui->CBFileAdd->setChecked(true);
    const auto lastChooser = [] { return platform::Dialogs::askedQuestions().last().text; };

    answer({QStringLiteral("text:C:\\other\\b.txt")});  // picked in another folder
    QTest::mouseClick(ui->Bttn3dAdd, Qt::LeftButton);
    EXPECT_TRUE(lastChooser().startsWith(QLatin1String("[] open file in "))) << lastChooser().toStdString();
    EXPECT_EQ(form.sortModel()->rowCount(), 5 + 1 + 1);
    answer({QStringLiteral("cancel")});
    QTest::mouseClick(ui->Bttn3dAdd, Qt::LeftButton);
    EXPECT_TRUE(lastChooser().startsWith(QLatin1String("[Choose a file or a directory] open file in ")))
        << lastChooser().toStdString();

    answer({QStringLiteral("cancel")});
    ui->BrowseIco->click();
    EXPECT_TRUE(lastChooser().startsWith(QLatin1String("[] open file in "))) << lastChooser().toStdString();
}

// The archive window's "&Help" label and its "?" button open the companion's help topic.
TEST_F(MainFormTest, HelpLabelAndButtonOpenTheCompanionsTopic)
{
    gridArchive();
    TMainForm form(QStringLiteral("C:\\grid.zip"));
    showListed(form);
    QTest::mouseClick(form.form()->Lb3dAIDE, Qt::LeftButton);
    QTest::mouseClick(form.form()->Btt3DAide, Qt::LeftButton);
    const QString page = QStringLiteral("open-document ") + programFolder() + QStringLiteral("/kvr_expl-help.html\n");
    EXPECT_EQ(machine.journal(), page + page);
}

// The about box: the program's version from its version block, closed by its button.
TEST_F(MainFormTest, AboutBoxShowsTheVersion)
{
    TEXPL_AboutBox about;
    EXPECT_EQ(about.form()->ProductName->text(), QStringLiteral("KVR_EXPLO 1.5.0.0"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    EXPECT_FALSE(about.form()->ProgramIcon->pixmap().isNull());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about, kvr::test::patient(30000)));
    saveScreenshot(about, QStringLiteral("explorer_about.png"));
    QTest::mouseClick(about.form()->OKButton, Qt::LeftButton);
    EXPECT_EQ(about.result(), QDialog::Accepted);
    // The web page opens through the desktop (journaled here).
    about.LbWebClick();
    EXPECT_TRUE(machine.journal().contains(QStringLiteral("open-url https://"))) << machine.journal().toStdString();
}

} // namespace
