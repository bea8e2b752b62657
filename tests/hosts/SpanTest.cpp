// kvr_span's program path in the test process: its command line, the cut window over the
// archive onto simulated floppies, and the failure marker the folder window reads. The test is
// the person at the drive: it puts the next disk in when the cut asks for one.
#include "hosts/KvrSpan.h"

#include "package/cut/FormCut.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FormTest.h"
#include "tests/support/SetupRun.h"

#include "platform/gui/Dialogs.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace kvr;
using namespace kvr::span;
using platform::Dialogs;

namespace {

constexpr qint64 kFloppy = 1457664;

class Span : public test::FormTest {
protected:
    void SetUp() override
    {
        installProgram(QStringLiteral("setup"));
        floppy = machine.addDrive(u'A', QStringLiteral("removable"), kFloppy);
        shelf = machine.root() + QStringLiteral("/shelf");
        QDir().mkpath(shelf);
        archive = test::noise(3000000, 17);
        machine.writeFile(QStringLiteral("C:\\Kelvaris\\Sas_Zip\\1412My Data.Zip"), archive);
    }

    QString disk(int n) const { return shelf + QStringLiteral("/disk%1").arg(n); }
    // Takes the disk in the drive out to the shelf and puts a new one in.
    void nextDisk(int n)
    {
        ASSERT_TRUE(QDir().rename(floppy, disk(n - 1)));
        QDir().mkpath(floppy);
    }
    QString marker() const { return programFolder() + QStringLiteral("/SpanFileError.txt"); }

    QString floppy;
    QString shelf;
    QByteArray archive;
};

} // namespace

TEST(SpanCommandLine, TheArchiveAndTheDestinationAroundTheSeparator)
{
    const struct {
        QStringList arguments;
        const char* archive;
        const char* destination;
        bool valid;
    } cases[] = {
        {{QStringLiteral("C:\\K\\Sas_Zip\\1412Data.Zip<>A:\\")}, "C:\\K\\Sas_Zip\\1412Data.Zip", "A:\\", true},
        // Unquoted blanks split the path into several arguments.
        {{QStringLiteral("C:\\K\\Sas_Zip\\1412My"), QStringLiteral("Data.Zip<>A:\\")}, "C:\\K\\Sas_Zip\\1412My Data.Zip", "A:\\", true},
        // A name holding the separator itself: the last one counts.
        {{QStringLiteral("C:\\K\\a<>b.Zip<>B:\\Vols\\")}, "C:\\K\\a<>b.Zip", "B:\\Vols\\", true},
        {{QStringLiteral("C:\\K\\Data.Zip")}, "", "", false},
        {{QStringLiteral("C:\\K\\Data.Zip<>")}, "C:\\K\\Data.Zip", "", false},
        {{}, "", "", false},
    };
    for (const auto& c : cases) {
        const SpanRequest r = spanRequest(c.arguments);
        EXPECT_EQ(r.valid, c.valid) << c.arguments.join(u' ').toStdString();
        if (c.valid) {
            EXPECT_EQ(r.archive, QString::fromUtf8(c.archive));
            EXPECT_EQ(r.destination, QString::fromUtf8(c.destination));
        }
    }
}

TEST_F(Span, AnArchiveIsSpreadOverThreeFloppiesAndSetupRestoresIt)
{
    SpanRequest r = spanRequest({QStringLiteral("C:\\Kelvaris\\Sas_Zip\\1412My"), QStringLiteral("Data.Zip<>A:\\")});
    Dialogs::pushAnswers({QStringLiteral("click:Cut")});
    int asked = 0;
    const int status = runSpan(r, [&](TFormCut& window) {
        const auto askForDisk = window.BackupFile1->OnNeedDisk;
        window.BackupFile1->OnNeedDisk = [&, askForDisk](archive::TBackupFile* sender, quint16 n, bool& carryOn) {
            ++asked;
            nextDisk(n);
            askForDisk(sender, n, carryOn);
        };
    });
    EXPECT_EQ(status, SpanDone);
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(QDir().rename(floppy, disk(3)));
    EXPECT_EQ(QDir(disk(1)).entryList(QDir::Files), (QStringList{QStringLiteral("1412My Data.001"), QStringLiteral("SETUP.EXE")}));
    EXPECT_EQ(QDir(disk(2)).entryList(QDir::Files), QStringList{QStringLiteral("1412My Data.002")});
    EXPECT_EQ(QDir(disk(3)).entryList(QDir::Files), QStringList{QStringLiteral("1412My Data.003")});

    // setup run from the first disk restores the archive byte for byte; each "Insert next disk"
    // is answered OK once the disk is in.
    ASSERT_TRUE(QDir().rename(disk(1), floppy));
    int inDrive = 1;
    QProcess setup;
    test::startSetupFromDisk(setup, floppy, QStringLiteral("C:\\Restored"), machine.root(), 3);
    ASSERT_TRUE(setup.waitForStarted());
    const QString out = machine.driveFolder(u'C') + QStringLiteral("/Restored");
    QElapsedTimer clock;
    clock.start();
    while (!setup.waitForFinished(2) && clock.elapsed() < kvr::test::patient(120000)) {
        // setup asks for the next disk once it has read and closed the volume in the drive.
        if (inDrive < 3 && test::asksForDisk(machine.root(), inDrive + 1)) {
            ASSERT_TRUE(QDir().rename(floppy, disk(inDrive)));
            ++inDrive;
            ASSERT_TRUE(QDir().rename(disk(inDrive), floppy));
            test::sayDiskIn(machine.root(), inDrive);
        }
    }
    ASSERT_EQ(setup.state(), QProcess::NotRunning);
    EXPECT_EQ(setup.exitCode(), 0) << setup.readAllStandardError().toStdString();
    EXPECT_EQ(inDrive, 3);
    EXPECT_EQ(test::readAll(out + QStringLiteral("/1412My Data.Zip")), archive);
}

// A part of another tool's set cut into its own folder: its first volume would be the part itself.
// Nothing is written (not even the restore program), the part keeps its bytes, and the run fails
// with the reason in the marker.
TEST_F(Span, APartCutIntoItsOwnFolderIsRefusedAndKept)
{
    const QByteArray part = test::noise(3000000, 44);
    const QString source = machine.writeFile(QStringLiteral("C:\\Parts\\movie.7z.001"), part);
    // The window closes itself after the cut, as it does by default.
    Dialogs::pushAnswers({QStringLiteral("click:Cut")});
    const int status = runSpan(spanRequest({QStringLiteral("C:\\Parts\\movie.7z.001<>C:\\Parts\\")}));
    EXPECT_EQ(status, SpanFailed);
    EXPECT_EQ(test::readAll(source), part);
    EXPECT_EQ(QFileInfo(source).dir().entryList(QDir::Files), QStringList{QStringLiteral("movie.7z.001")});
    ASSERT_TRUE(QFile::exists(marker()));
    EXPECT_EQ(test::readAll(marker()),
              "[ C:\\Parts\\movie.7z.001 ] is not cut: its volume C:\\Parts\\movie.7z.001 would be written over it. "
              "Choose another destination folder.\r\n");
}

TEST_F(Span, ANextDiskRefusedLeavesTheMarker)
{
    // No disk is ever swapped: the full first disk makes the cut ask for the second, refused.
    Dialogs::pushAnswers({QStringLiteral("click:Cut"), QStringLiteral("cancel")});
    const int status = runSpan(spanRequest({QStringLiteral("C:\\Kelvaris\\Sas_Zip\\1412My Data.Zip<>A:\\")}));
    EXPECT_EQ(status, SpanFailed);
    ASSERT_TRUE(QFile::exists(marker()));
    EXPECT_TRUE(test::readAll(marker()).contains("Split rejection or cancel by user."));
}

TEST_F(Span, TheWindowClosedWithoutACutLeavesTheMarker)
{
    Dialogs::pushAnswers({QStringLiteral("click:Cancel")});
    EXPECT_EQ(runSpan(spanRequest({QStringLiteral("C:\\Kelvaris\\Sas_Zip\\1412My Data.Zip<>A:\\")})), SpanFailed);
    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_TRUE(QDir(floppy).entryList(QDir::Files).isEmpty());
}

TEST_F(Span, ACommandLineWithoutTheSeparatorIsRefused)
{
    Dialogs::pushAnswers({QStringLiteral("ok")});
    EXPECT_EQ(runSpan(spanRequest({QStringLiteral("C:\\Kelvaris\\Sas_Zip\\1412My Data.Zip")})), SpanBadCommandLine);
    EXPECT_TRUE(QFile::exists(marker()));
}
