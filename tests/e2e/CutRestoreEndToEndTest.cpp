// End to end on a throw-away machine with a simulated 1.44 MB floppy in A:: an archive too big for
// the floppy is cut onto three disks with SETUP.EXE on the first, then restored from those disks
// through the restore window and through `setup` run as a process. The test is the person at the
// drive: when a next disk is asked for, it puts the disk in before the question is answered.
#include "package/cut/FormCut.h"
#include "main/FormRest.h"
#include "main/Unit1.h"

#include "platform/Drives.h"
#include "tests/support/FileBytes.h"
#include "platform/FileSystem.h"
#include "tests/support/FormTest.h"
#include "tests/support/SetupRun.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>

using namespace kvr::mainprog;
using kvr::TFormCut;
using kvr::platform::Dialogs;
namespace fs = kvr::platform;
using kvr::test::noise;

namespace {

constexpr qint64 kFloppy = 1457664;
const QString kArchive = QStringLiteral("0412Backup");

using kvr::test::holdsOpen;
using kvr::test::openFileSize;

class CutRestoreEndToEnd : public kvr::test::FormTest {
protected:
    void SetUp() override
    {
        // Our restore program as the build makes it.
        installProgram(QStringLiteral("setup"));
        TFormCut::ResetUnitState();
        TFormRest::ResetUnitState();

        floppy = machine.addDrive(u'A', QStringLiteral("removable"), kFloppy);
        // The drive starts empty; the disks lie on the shelf until put in.
        ASSERT_TRUE(QDir(floppy).removeRecursively());
        shelf = machine.root() + QStringLiteral("/shelf");
        QDir().mkpath(shelf);
        archive = noise(3000000, 412);
        workArchive = QStringLiteral("C:\\Kelvaris\\Sas_Zip\\") + kArchive + QStringLiteral(".zip");
        machine.writeFile(workArchive, archive);

        form = std::make_unique<TForm1>();
        form->arguments = {QStringLiteral("kelvaris"), QStringLiteral("1")};
    }
    void TearDown() override
    {
        form.reset();
        FormTest::TearDown();
    }

    // ---- the person at the drive ----
    QString disk(int n) const { return shelf + QStringLiteral("/disk%1").arg(n); }
    void eject(int n)
    {
        ASSERT_TRUE(QDir().rename(floppy, disk(n)));
        inDrive = 0;
    }
    void insert(int n)
    {
        if (!QDir(disk(n)).exists())
            QDir().mkpath(disk(n));
        ASSERT_TRUE(QDir().rename(disk(n), floppy));
        inDrive = n;
    }
    void swapTo(int n)
    {
        if (inDrive == n)
            return;
        if (inDrive != 0)
            eject(inDrive);
        insert(n);
    }
    // A disk that still holds the files of an older backup.
    void usedDisk(int n)
    {
        QDir().mkpath(disk(n) + QStringLiteral("/old"));
        QFile f(disk(n) + QStringLiteral("/old/monday.zip"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1200000, 'm'));
    }
    QStringList filesOn(int n) const { return QDir(disk(n)).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }

    QStringList logLines() const { return form->memolog->toPlainText().split(u'\n', Qt::SkipEmptyParts); }

    // Cuts the work archive onto floppies 1 to 3: disk 1 and disk 2 hold an older backup and are
    // erased after the questions, disk 3 is new.
    void cutOntoThreeFloppies()
    {
        usedDisk(1);
        usedDisk(2);
        insert(1);
        TFormCut w(form.get(), form.get());
        w.EdSourceFile->setText(workArchive);
        w.ComboDestCut->setEditText(QStringLiteral("A:\\"));
        w.show();
        saveScreenshot(w, QStringLiteral("cut_window_ready.png"));
        w.hide();  // shown again, modally, below
        const auto askForDisk = w.BackupFile1->OnNeedDisk;
        w.BackupFile1->OnNeedDisk = [&](kvr::archive::TBackupFile* sender, quint16 n, bool& carryOn) {
            swapTo(n);
            if (n == 3)
                saveScreenshot(w, QStringLiteral("cut_window_cutting.png"));
            askForDisk(sender, n, carryOn);
        };
        // Cut; disk 1 is full: OK, erase it; disk 2 is full: OK, erase it; disk 3 has room.
        Dialogs::pushAnswers({QStringLiteral("click:Cut"), QStringLiteral("ok"), QStringLiteral("yes"),
                              QStringLiteral("ok"), QStringLiteral("yes")});
        Dialogs::execModal(&w);
        EXPECT_FALSE(w.isVisible());
        eject(3);
    }

    std::unique_ptr<TForm1> form;
    QString programDir = programFolder();
    QString floppy;
    QString shelf;
    QByteArray archive;
    QString workArchive;
    int inDrive = 0;
};

TEST_F(CutRestoreEndToEnd, AnArchiveTooBigForAFloppyIsCutOntoThreeWithSetupOnTheFirst)
{
    cutOntoThreeFloppies();
    EXPECT_EQ(filesOn(1), (QStringList{kArchive + QStringLiteral(".001"), QStringLiteral("SETUP.EXE")}));
    EXPECT_EQ(filesOn(2), QStringList{kArchive + QStringLiteral(".002")});
    EXPECT_EQ(filesOn(3), QStringList{kArchive + QStringLiteral(".003")});
    // Volume 1 leaves room for SETUP.EXE; the later ones take a whole floppy.
    EXPECT_LE(QFileInfo(disk(1) + QStringLiteral("/0412Backup.001")).size(), 1300000);
    EXPECT_GT(QFileInfo(disk(2) + QStringLiteral("/0412Backup.002")).size(), 1300000);
    EXPECT_LE(QFileInfo(disk(2) + QStringLiteral("/0412Backup.002")).size(), 1440000);
    const QFileInfo setup(disk(1) + QStringLiteral("/SETUP.EXE"));
    EXPECT_TRUE(setup.isExecutable());
    // Both fit on the first floppy.
    EXPECT_LE(QFileInfo(disk(1) + QStringLiteral("/0412Backup.001")).size() + setup.size(), kFloppy);
    EXPECT_EQ(kvr::test::readAll(setup.filePath()), kvr::test::readAll(programDir + QStringLiteral("/setup")));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral(" Erasure of old file(s) on disk ---> OK "),
                                       QStringLiteral(" Erasure of old file(s) on disk ---> OK "),
                                       QStringLiteral("-Segmentation on several disk ---> OK  File number : 3")}));
    EXPECT_EQ(form->ListBox1->count(), 0);
}

TEST_F(CutRestoreEndToEnd, TheFloppiesRestoreThroughTheRestoreWindow)
{
    cutOntoThreeFloppies();
    insert(1);
    TFormRest r(form.get(), form.get());
    QString shownDuringRestore;
    const auto askForDisk = r.BackupFile1->OnNeedDisk;
    r.BackupFile1->OnNeedDisk = [&](kvr::archive::TBackupFile* sender, quint16 n, bool& carryOn) {
        swapTo(n);
        if (n == 3) {
            saveScreenshot(r, QStringLiteral("restore_window_restoring.png"));
            shownDuringRestore = r.Label1->text();
        }
        askForDisk(sender, n, carryOn);
    };
    // One question per further disk; no question after the restore with CBRunAfterRestore off.
    Dialogs::pushAnswers({QStringLiteral("set:ComboBoxPath001=A:\\"), QStringLiteral("set:RestoreDest=C:\\Restored\\"),
                          QStringLiteral("check:CBRunAfterRestore=0"), QStringLiteral("click:BttnRestore"),
                          QStringLiteral("ok"), QStringLiteral("ok")});
    Dialogs::execModal(&r);
    EXPECT_FALSE(r.isVisible());
    EXPECT_EQ(kvr::test::readAll(fs::nativePath(QStringLiteral("C:\\Restored\\0412Backup.zip"))), archive);
    EXPECT_EQ(logLines().last(), QStringLiteral("-Splitted files restoration ---> OK "));
    // The disk questions took the focus from the folder box: no new search on disk 2 or 3.
    EXPECT_EQ(shownDuringRestore, QStringLiteral("A:\\0412Backup.001"));
}

TEST_F(CutRestoreEndToEnd, RestoreWindowScreenshotWithTheFirstDiskChosen)
{
    cutOntoThreeFloppies();
    insert(1);
    TFormRest r(form.get(), form.get());
    r.ComboBoxPath001->setEditText(QStringLiteral("A:\\"));
    r.ComboBoxPath001Change();
    r.RestoreDest->setEditText(QStringLiteral("C:\\Restored\\"));
    r.show();
    saveScreenshot(r, QStringLiteral("restore_window_ready.png"));
    EXPECT_EQ(r.ComboBox1->currentText(), QStringLiteral("0412Backup.001"));
}

TEST_F(CutRestoreEndToEnd, TheFloppiesRestoreThroughSetupRunFromTheFirstDisk)
{
    cutOntoThreeFloppies();
    insert(1);
    QProcess setup;
    kvr::test::startSetupFromDisk(setup, floppy, QStringLiteral("C:\\SetupOut"), machine.root(), 3);
    ASSERT_TRUE(setup.waitForStarted());

    // The archive is written under a temporary name (an unnamed file the process holds open)
    // and takes its own name, case kept, only once it is whole: not while setup waits for the
    // next disk.
    const QString out = machine.driveFolder(u'C') + QStringLiteral("/SetupOut");
    const qint64 pid = setup.processId();
    qint64 writtenAtAsk[4] = {0, 0, 0, 0};
    bool volumeOpenWhileAsking = false;
    bool finalNameWhileWaiting = false;
    QElapsedTimer clock;
    clock.start();
    while (!setup.waitForFinished(2) && clock.elapsed() < kvr::test::patient(120000)) {
        // setup asks for the next disk once it has read and closed the volume in the drive.
        const int next = inDrive + 1;
        if (next <= 3 && kvr::test::asksForDisk(machine.root(), next)) {
            writtenAtAsk[next] = openFileSize(pid, out + u'/');
            volumeOpenWhileAsking = volumeOpenWhileAsking || holdsOpen(pid, QStringLiteral(".00%1").arg(inDrive));
            finalNameWhileWaiting = finalNameWhileWaiting || QFile::exists(out + QStringLiteral("/0412Backup.zip"));
            swapTo(next);
            kvr::test::sayDiskIn(machine.root(), next);
        }
    }
    ASSERT_EQ(setup.state(), QProcess::NotRunning);
    EXPECT_EQ(setup.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    EXPECT_EQ(inDrive, 3);
    EXPECT_FALSE(volumeOpenWhileAsking);
    EXPECT_GT(writtenAtAsk[2], 0);
    EXPECT_GT(writtenAtAsk[3], writtenAtAsk[2]);
    EXPECT_FALSE(finalNameWhileWaiting);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("0412Backup.zip")});
    EXPECT_EQ(kvr::test::readAll(out + QStringLiteral("/0412Backup.zip")), archive);
}

TEST_F(CutRestoreEndToEnd, TheSameCutToAHardDiskFolderAsksNothing)
{
    form->queryJob->run.workArchive = workArchive;
    form->queryJob->run.finalArchive = QStringLiteral("A:\\") + kArchive + QStringLiteral(".zip");
    form->queryJob->run.destination = QStringLiteral("C:\\Backup\\Vols\\");
    // The copy step's "Yes": the cut window opens on the archive; 1400 KB, Cut, and nothing else.
    Dialogs::pushAnswers({QStringLiteral("check:rgDiskSizeItem1=1"), QStringLiteral("set:edtFreeSize=1400"),
                          QStringLiteral("click:Cut")});
    form->queryJob->SpanFile();
    const QDir vols(machine.driveFolder(u'C') + QStringLiteral("/Backup/Vols"));
    EXPECT_EQ(vols.entryList(QDir::Files), (QStringList{kArchive + QStringLiteral(".001"), kArchive + QStringLiteral(".002"),
                                                        kArchive + QStringLiteral(".003"), QStringLiteral("SETUP.EXE")}));
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("-Segmentation on several disk ---> OK  File number : 3")});
    EXPECT_EQ(form->queryJob->run.finalArchive, QStringLiteral("C:\\Backup\\Vols\\0412Backup.zip"));

    // And they come back whole from there without a question either.
    TFormRest r(form.get(), form.get());
    r.CBRunAfterRestore->setChecked(false);
    r.ComboBoxPath001->setEditText(QStringLiteral("C:\\Backup\\Vols\\"));
    r.ComboBoxPath001Change();
    r.RestoreDest->setEditText(QStringLiteral("C:\\Back\\"));
    r.RestoreDestChange();
    r.Restaurer();
    EXPECT_EQ(kvr::test::readAll(fs::nativePath(QStringLiteral("C:\\Back\\0412Backup.zip"))), archive);
}

} // namespace
