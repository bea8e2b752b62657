/*
 * Tests, against a simulated machine, how the program measures free disk space, finds a ZIP-100
 * drive, picks a drive to format and erases it. Each test builds a fresh TestMachine, adds drives
 * by letter, type, capacity, label and whether a medium is inserted, then checks the free-space,
 * drive-search and format functions on that layout. Format prompts are answered from a script:
 * pushAnswer queues replies, resetScript clears them, and the tests check afterwards that no reply
 * was left over and no unscripted question came up. The FormatWindow fixture drives the real
 * dialog through named widgets and saves a screenshot.
 */
#include "main/DiskSpaceKludge.h"
#include "main/FormatDialog.h"
#include "main/GestionDisks.h"
#include "package/FonctionsUtiles.h"

#include "platform/Drives.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/FormTest.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kvr::mainprog;
namespace pf = kvr::platform;

TEST(DiskSpaceKludge, FreeSpaceThroughTheDriveTable)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    m.addDrive(u'B', QStringLiteral("removable"), 1457664, {}, false);
    m.writeFile(QStringLiteral("A:\\x.bin"), QByteArray(4000, 'x'));
    // Drive numbers count from 1 for A:, so 1 is A: and 2 is B:; the 4000 bytes written to A: come
    // straight off its simulated capacity.
    EXPECT_EQ(GetFreeDiskSpace(1), 1457664 - 4000);
    EXPECT_EQ(GetFreeDiskSpace(2), -1);   // no medium
    EXPECT_EQ(GetFreeDiskSpace(17), -1);  // Q: does not exist
    // 27 is one past Z:, so the number runs off the end of the 26 letters rather than naming an
    // absent drive.
    EXPECT_EQ(GetFreeDiskSpace(27), -1);
    // The real file system's figure for C: moves while other tests write; a simulated size does not.
    EXPECT_GT(GetFreeDiskSpace(3), 0);
    m.addDrive(u'D', QStringLiteral("fixed"), 5000000);
    // The result must match the drive table's own figure as well as the exact simulated size, so
    // both sources are checked.
    EXPECT_EQ(GetFreeDiskSpace(4), pf::drives().freeBytes(u'D'));
    EXPECT_EQ(GetFreeDiskSpace(4), 5000000);

    qint64 free = 0;
    qint64 total = 0;
    qint64 totalFree = 0;
    // The drive letter is given in lower case on purpose, to show the root path is matched without
    // regard to case.
    ASSERT_TRUE(DiskFreeSpaceEx(QStringLiteral("a:\\"), &free, &total, &totalFree));
    EXPECT_EQ(free, 1457664 - 4000);
    EXPECT_EQ(total, 1457664);
    // On a simulated drive the free space for the caller and the total free space are the same
    // figure.
    EXPECT_EQ(totalFree, free);
    // A null pointer for the last output is accepted and still succeeds.
    EXPECT_TRUE(DiskFreeSpaceEx(QStringLiteral("A:\\"), &free, &total, nullptr));
    EXPECT_FALSE(DiskFreeSpaceEx(QStringLiteral("B:\\"), &free, &total, nullptr));
}

TEST(DiskSpaceKludge, DriveZeroIsTheCurrentDrive)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    const QString before = QDir::currentPath();
    // Number 0 means the current drive, so the working folder is moved onto A:'s backing folder to
    // make A: current.
    ASSERT_TRUE(QDir::setCurrent(m.driveFolder(u'A')));
    const qint64 current = GetFreeDiskSpace(0);
    // The working folder is restored before the assertion, so a failure cannot leave later tests
    // in the wrong folder.
    QDir::setCurrent(before);
    EXPECT_EQ(current, 1457664);
}

// Each case describes D: and E:. A null type means the drive is not added at all. A capacity of -1
// adds the drive with no medium.
struct ZipCase {
    const char* name;
    // type, capacity (-2: no drive, -1 no medium) for D: and E:
    const char* dType;
    qint64 dCapacity;
    const char* eType;
    qint64 eCapacity;
    // The drive letter FindZip100Drive should return, or a space when no drive qualifies.
    char16_t expected;
};

TEST(GestionDisks, FindZip100Drive)
{
    // The cases bound the accepted size to 96,000,000 through 104,999,999 bytes. They also show
    // that a drive lacking a disc, a missing letter or a fixed disk ends the search with no
    // result. A removable drive outside the window, such as a floppy, is passed over and the
    // search goes on.
    const ZipCase cases[] = {
        {"ZIP-100 on D:", "removable", 100663296, nullptr, -2, u'D'},
        {"CD without disc stops the search", "cdrom", -1, "removable", 100663296, u' '},
        {"missing D: stops the search", nullptr, -2, "removable", 100663296, u' '},
        {"fixed disk of 100,000,000 bytes", "fixed", 100000000, "removable", 100663296, u' '},
        {"floppy then ZIP", "removable", 1457664, "removable", 100663296, u'E'},
        {"96 million is in the window", "removable", 96000000, nullptr, -2, u'D'},
        {"104,999,999 is in the window", "removable", 104999999, nullptr, -2, u'D'},
        {"95,999,999 is not", "removable", 95999999, nullptr, -2, u' '},
        {"105 million is not", "removable", 105000000, nullptr, -2, u' '},
    };
    for (const ZipCase& c : cases) {
        kvr::test::TestMachine m;
        if (c.dType)
            m.addDrive(u'D', QLatin1String(c.dType), std::max<qint64>(c.dCapacity, 0), {}, c.dCapacity != -1);
        if (c.eType)
            m.addDrive(u'E', QLatin1String(c.eType), std::max<qint64>(c.eCapacity, 0), {}, c.eCapacity != -1);
        EXPECT_EQ(FindZip100Drive(), QChar(c.expected)) << c.name;
    }
}

TEST(FormatDialog, TargetFallsBackToA)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    m.addDrive(u'D', QStringLiteral("removable"), 100663296, {}, false);
    m.addDrive(u'E', QStringLiteral("removable"), 100663296);
    // A lower-case letter comes back upper-case when the drive is removable and holds a disk.
    EXPECT_EQ(formatTarget(u'e'), QChar(u'E'));
    EXPECT_EQ(formatTarget(u'D'), QChar(u'A'));  // no disk
    EXPECT_EQ(formatTarget(u'C'), QChar(u'A'));  // not removable
    EXPECT_EQ(formatTarget(u' '), QChar(u'A'));  // no ZIP-100 drive found
}

TEST(FormatDialog, QuickFormatOfASimulatedMedium)
{
    kvr::test::TestMachine m;
    // addDrive returns the host folder that stands in for the medium; the label is given so the
    // test can see it cleared.
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("KVR-1-2"));
    m.writeFile(QStringLiteral("A:\\x.zip"), "x");
    m.writeFile(QStringLiteral("A:\\Sub\\y.zip"), "y");
    // A dot file is written so the emptiness check below also covers hidden entries.
    m.writeFile(QStringLiteral("A:\\.hidden"), "h");
    ASSERT_TRUE(quickFormatSimulatedMedium(u'A'));
    EXPECT_TRUE(QDir(a).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(a).exists());  // the medium is still in the drive
    // value_or("?") makes a missing label fail the test, while an empty label passes.
    EXPECT_EQ(pf::drives().volumeLabel(u'A').value_or(QStringLiteral("?")), QString());
    EXPECT_EQ(pf::drives().freeBytes(u'A'), 1457664);

    m.addDrive(u'B', QStringLiteral("removable"), 1457664, {}, false);
    EXPECT_FALSE(quickFormatSimulatedMedium(u'B'));  // no medium
    EXPECT_FALSE(quickFormatSimulatedMedium(u'Q'));  // no drive
    m.writeFile(QStringLiteral("C:\\keep.txt"), "k");
    // The file on C: is checked afterwards to prove the refusal left the disk untouched.
    EXPECT_FALSE(quickFormatSimulatedMedium(u'C'));  // a hard disk is never erased
    EXPECT_TRUE(QFile::exists(m.driveFolder(u'C') + QStringLiteral("/keep.txt")));
}

TEST(FormatDialog, FormatDiskAsksBeforeErasing)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("OLD"));
    m.addDrive(u'E', QStringLiteral("removable"), 100663296, {}, false);
    const QString file = m.writeFile(QStringLiteral("A:\\x.zip"), "x");
    // Scripted answers are cleared first, so a leftover from another test cannot answer this
    // prompt.
    pf::Dialogs::resetScript();

    pf::Dialogs::pushAnswer(QStringLiteral("cancel"));
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u'A'), SHFMT_CANCEL);
    EXPECT_TRUE(QFile::exists(file));

    // E: holds no disk, so the format goes to A:, as the shell's dialog would offer it.
    pf::Dialogs::pushAnswer(QStringLiteral("ok"));
    // The requested drive is E:, but the erase lands on A:'s file and label.
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u'E'), SHFMT_OK);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(pf::drives().volumeLabel(u'A').value_or(QStringLiteral("?")), QString());
    // The queue must be empty, showing each of the two prompts used exactly one answer.
    EXPECT_TRUE(pf::Dialogs::pendingAnswers().isEmpty());
    EXPECT_FALSE(pf::Dialogs::unexpectedQuestion());
    pf::Dialogs::resetScript();
}

class FormatWindow : public kvr::test::FormTest {};

TEST_F(FormatWindow, ShowsTheDiskItWillErase)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("KVR-1-2"));
    machine.writeFile(QStringLiteral("A:\\x.zip"), QByteArray(5000, 'x'));
    // A space asks formatTarget to fall back, which resolves to A: here, so the window is built
    // for A:.
    FormatDriveDialog window(formatTarget(u' '));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Format A:"));
    EXPECT_EQ(window.LbDrive->text(), QStringLiteral("A:"));
    // The capacity text is expected in the same form getkb gives for 1457664 bytes.
    EXPECT_EQ(window.LbCapacity->text(), kvr::getkb(1457664));
    EXPECT_EQ(window.LbLabel->text(), QStringLiteral("KVR-1-2"));
    EXPECT_TRUE(window.LbWarning->text().startsWith(QStringLiteral("WARNING: Formatting will erase ALL data on this disk.")));
    EXPECT_FALSE(window.LbWarningIcon->pixmap().isNull());
    window.show();
    saveScreenshot(window, QStringLiteral("format_dialog.png"));
}

TEST_F(FormatWindow, ItsButtonsDecide)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("OLD"));
    const QString file = machine.writeFile(QStringLiteral("A:\\x.zip"), "x");
    // A click on the named Cancel button must give SHFMT_CANCEL and leave the file in place.
    answer({QStringLiteral("click:BtnCancel")});
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u'A'), SHFMT_CANCEL);
    EXPECT_TRUE(QFile::exists(file));
    answer({QStringLiteral("click:BtnOk")});
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u'A'), SHFMT_OK);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(FormatWindow, TheLabelTypedIsTheNewLabel)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("OLD"));
    machine.writeFile(QStringLiteral("A:\\x.zip"), "x");
    // A FAT label is written in capitals.
    answer({QStringLiteral("set:EdLabel=kvr-1-4"), QStringLiteral("check:CbQuickFormat=0"), QStringLiteral("ok")});
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u'A'), SHFMT_OK);
    // FormatDisk writes the label in capitals, although the dialog's choice keeps the case as
    // typed.
    EXPECT_EQ(pf::drives().volumeLabel(u'A').value_or(QString()), QStringLiteral("KVR-1-4"));
    EXPECT_TRUE(QDir(machine.driveFolder(u'A')).isEmpty());
}

TEST_F(FormatWindow, TheChoicesAreTheShellDialogs)
{
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    FormatDriveDialog window(u'A');
    const pf::FormatChoice defaults = window.choice();
    EXPECT_EQ(defaults.fileSystem, QStringLiteral("vfat"));
    EXPECT_TRUE(defaults.quick);
    EXPECT_EQ(defaults.label, QString());
    // Index 1 of the file-system list is expected to be exFAT, after vfat at index 0.
    window.CbFileSystem->setCurrentIndex(1);
    window.EdLabel->setText(QStringLiteral("Photos 2026 and more"));
    window.CbQuickFormat->setChecked(false);
    const pf::FormatChoice chosen = window.choice();
    EXPECT_EQ(chosen.fileSystem, QStringLiteral("exfat"));
    // "Photos 2026 and more" is cut to its first 11 characters, "Photos 2026".
    EXPECT_EQ(chosen.label, QStringLiteral("Photos 2026"));  // 11 characters at most, case kept
    EXPECT_FALSE(chosen.quick);
}

// A machine without a floppy drive: F5's A: falls to the first removable drive holding a
// medium; a fixed disk is never the one.
TEST(FormatDialog, WithoutADriveAFormatGoesToTheFirstMedium)
{
    kvr::test::TestMachine m;
    m.addDrive(u'D', QStringLiteral("fixed"));
    m.addDrive(u'E', QStringLiteral("removable"), 1457664, {}, false);
    // With no formattable medium the target stays A:, and FormatDisk later refuses it instead of
    // erasing the fixed D:.
    EXPECT_EQ(formatTarget(u'A'), QChar(u'A'));  // nothing to format: A:, which FormatDisk refuses
    EXPECT_FALSE(formattable(u'D'));
    m.addDrive(u'F', QStringLiteral("removable"), 1457664);
    EXPECT_EQ(formatTarget(u'A'), QChar(u'F'));
    EXPECT_EQ(formatTarget(u' '), QChar(u'F'));
    // Once F: holds a medium, a request for A:, a blank or the fixed D: all resolve to F:.
    EXPECT_EQ(formatTarget(u'D'), QChar(u'F'));
}

TEST(FormatDialog, NothingToFormatAsksNothing)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);  // no disk in A: either
    pf::Dialogs::resetScript();
    pf::Dialogs::pushAnswer(QStringLiteral("ok"));
    // Both a blank letter and the hard disk C: return SHFMT_NOFORMAT, because A: has no disk to
    // fall back on.
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u' '), SHFMT_NOFORMAT);
    EXPECT_EQ(FormatDisk(QStringLiteral("kelvaris.exe"), u'C'), SHFMT_NOFORMAT);
    // One answer is still queued, so neither call opened a prompt.
    EXPECT_EQ(pf::Dialogs::pendingAnswers().size(), 1);  // no question took the answer
    EXPECT_FALSE(pf::Dialogs::unexpectedQuestion());
    // The unused answer is cleared so it cannot leak into a later test.
    pf::Dialogs::resetScript();
}
