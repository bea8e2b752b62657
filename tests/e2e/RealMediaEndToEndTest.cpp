// The programs with a real medium: a loop device that udisks2 takes for a USB stick, mounted by
// udisks2 under /media, which the default drive table gives a letter from D: on. The rotating
// weekday disk set relabels it run after run, F5 and F6 format it, the end of a run ejects it,
// and every way udisks2 can fail ends in a message saying why. The images hold ext4 where the
// programs need the medium mounted: this kernel has no FAT driver.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"
#include "tests/support/DiskService.h"

#include "platform/Drives.h"
#include "platform/plain/DriveMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace kvr::test {
namespace {

using namespace road;

// A Monday, the same Monday a week later, and the Tuesday after it.
const QString kMonday = QStringLiteral("2026-03-02T10:00");
const QString kNextMonday = QStringLiteral("2026-03-09T10:00");
const QString kTuesday = QStringLiteral("2026-03-10T10:00");

class RealMediaRun : public kvr::test::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        if (IsSkipped())
            return;
        machine = std::make_unique<ProgramMachine>();
        machine->useDefaultDriveTable();
        writeDocs(*machine);
    }

    void TearDown() override
    {
        if (user.state() != QProcess::NotRunning) {
            user.kill();
            user.waitForFinished();
        }
        media.clear();
    }

    // A medium of ext4 (or another file system) with a label, mounted through udisks2 when asked.
    LoopMedium& plugIn(const QString& label, bool mount = true, qint64 bytes = 32 << 20, bool asMedium = true)
    {
        media << std::make_shared<LoopMedium>(images.path(), QStringLiteral("stick%1.img").arg(media.size()), bytes,
                                              QStringLiteral("ext4"), label, asMedium);
        LoopMedium& m = *media.last();
        EXPECT_TRUE(m.ok()) << m.error().toStdString();
        if (mount) {
            EXPECT_TRUE(m.mount()) << m.error().toStdString();
        }
        return m;
    }

    // The letter the default drive table gives a mounted medium.
    static QChar letterOf(const LoopMedium& m)
    {
        const platform::DriveTable table = platform::DriveTable::defaults();
        for (const platform::Drive& d : table.drives())
            if (d.realMount && d.folder == m.mountPoint())
                return d.letter;
        return {};
    }

    // F5 and F6 format the first medium they find: never one of this machine's own. Empty when
    // every medium mounted under /media is one of the test's.
    QString othersMounted() const
    {
        QStringList ours;
        for (const auto& m : media)
            ours << m->mountPoint();
        QStringList others;
        const platform::DriveTable table = platform::DriveTable::defaults();
        for (const platform::Drive& d : table.drives())
            if (d.realMount && !ours.contains(d.folder))
                others << d.folder;
        return others.join(QStringLiteral(", "));
    }

    RunResult runOn(const QString& clock, const QStringList& arguments, const QString& answers = {})
    {
        machine->setEnvironment(QStringLiteral("KVR_CLOCK"), clock);
        return machine->run(arguments, answers);
    }

    // A program working in the medium's folder, as a shell or a file manager would.
    void useMedium(const LoopMedium& m)
    {
        user.setWorkingDirectory(m.mountPoint());
        user.start(QStringLiteral("sleep"), {QStringLiteral("120")});
        ASSERT_TRUE(user.waitForStarted());
    }

    static int unzipTest(const QString& archive)
    {
        QString out;
        const int code = ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &out);
        EXPECT_EQ(code, 0) << archive.toStdString() << "\n" << out.toStdString();
        return code;
    }

    std::unique_ptr<ProgramMachine> machine;
    QTemporaryDir images;
    QList<std::shared_ptr<LoopMedium>> media;
    QProcess user;
};

TEST_F(RealMediaRun, TheWeekdayDiskSetRelabelsTheStickRunAfterRun)
{
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QChar d = letterOf(stick);
    ASSERT_FALSE(d.isNull());
    const QString dest = QString(d) + QStringLiteral(":\\");
    machine->writeIni(kGeneral + QStringLiteral("DskTurnGame=1\r\n") + section(1, QStringLiteral("C:\\Data\\Docs"), dest));

    // A new stick joins the set as Monday's disk, and the archive lands on it.
    const RunResult first = runOn(kMonday, {QStringLiteral("1")});
    ASSERT_TRUE(first.ended) << first.stderrText.toStdString();
    EXPECT_EQ(first.exitCode, 0) << first.stderrText.toStdString() << machine->log().toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("KVR-1-2"));
    unzipTest(stick.mountPoint() + QStringLiteral("/0203Docs.zip"));

    // Mounted again under its new label, the stick keeps its letter.
    ASSERT_TRUE(stick.unmount());
    ASSERT_TRUE(stick.mount());
    EXPECT_EQ(QFileInfo(stick.mountPoint()).fileName(), QStringLiteral("KVR-1-2"));
    EXPECT_EQ(letterOf(stick), d);

    // A week later, Monday's disk is written a second time.
    const RunResult second = runOn(kNextMonday, {QStringLiteral("1")});
    ASSERT_TRUE(second.ended) << second.stderrText.toStdString();
    EXPECT_EQ(second.exitCode, 0) << second.stderrText.toStdString() << machine->log().toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("KVR-2-2"));
    unzipTest(stick.mountPoint() + QStringLiteral("/0903Docs.zip"));
    unzipTest(stick.mountPoint() + QStringLiteral("/0203Docs.zip"));

    // On Tuesday the Monday disk is refused: the medium question, cancelled, sends the archive to C:.
    const RunResult third = runOn(kTuesday, {QStringLiteral("1")}, QStringLiteral("cancel"));
    ASSERT_TRUE(third.ended) << third.stderrText.toStdString();
    EXPECT_EQ(third.exitCode, 0) << third.stderrText.toStdString();
    EXPECT_TRUE(machine->log().contains(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\")));
    unzipTest(machine->driveFolder(u'C') + QStringLiteral("/1003Docs.zip"));
    EXPECT_FALSE(QFileInfo::exists(stick.mountPoint() + QStringLiteral("/1003Docs.zip")));
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("KVR-2-2"));
}

// A stick labelled BK\\UP is mounted at /media/<user>/BK\\UP, which the kernel's mount table
// writes BK\\134UP: it takes a letter in both drive tables, and the backup lands on it.
TEST_F(RealMediaRun, AStickWhoseLabelHoldsABackslashTakesItsLetter)
{
    LoopMedium& stick = plugIn(QStringLiteral("BK\\UP"), false);
    const std::optional<QString> folder = stick.mount();  // udisks2's own word, not the mount table's
    ASSERT_TRUE(folder) << stick.error().toStdString();
    ASSERT_EQ(QFileInfo(*folder).fileName(), QStringLiteral("BK\\UP"));
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("mountpoint"), {QStringLiteral("-q"), *folder}), 0) << folder->toStdString();
    QChar d;
    for (const platform::Drive& drive : platform::DriveTable::defaults().drives())
        if (drive.realMount && drive.folder == *folder)
            d = drive.letter;
    ASSERT_FALSE(d.isNull());
    const plain::DriveEntry* plainDrive = plain::DriveMap::defaults().find(d.toLatin1());
    ASSERT_NE(plainDrive, nullptr);
    EXPECT_EQ(plainDrive->folder, folder->toStdString());

    machine->writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QString(d) + QStringLiteral(":\\")));
    const RunResult r = runOn(kMonday, {QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << machine->log().toStdString();
    unzipTest(*folder + QStringLiteral("/0203Docs.zip"));
    EXPECT_FALSE(QFileInfo::exists(machine->driveFolder(u'C') + QStringLiteral("/0203Docs.zip")));
}

// Without udisks2 (here: no system bus at all) the label step says so once in a run of two
// queries, each archive still lands on the stick, and the run ends in failure.
TEST_F(RealMediaRun, WithoutUdisks2TheLabelStepSaysSoOnce)
{
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QString dest = QString(letterOf(stick)) + QStringLiteral(":\\");
    machine->writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), dest)
                      + section(2, QStringLiteral("C:\\Data\\Docs"), dest, QStringLiteral("arch=Again")));
    machine->setEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + images.path() + QStringLiteral("/no-bus"));
    const RunResult r = runOn(kMonday, {QStringLiteral("TOUS")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    const QString line = QStringLiteral("Volume label KVR-1-2 not written on drive ") + letterOf(stick)
                         + QStringLiteral(": udisks2 is not available");
    EXPECT_EQ(machine->logLines().count(line), 1) << machine->log().toStdString();
    unzipTest(stick.mountPoint() + QStringLiteral("/0203Docs.zip"));
    unzipTest(stick.mountPoint() + QStringLiteral("/0203Again.zip"));
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("STICK"));
}

// udisks2 behind a relay on a bus of the test's own, which makes one fault: the daemon gone in
// the middle of the label's request, or the system's policy refusing it.
TEST_F(RealMediaRun, ALabelUdisks2DidNotWriteFailsTheRunAfterTheCopy)
{
    struct Case {
        const char* what;
        QStringList fault;
        QString reason;
    };
    const Case cases[] = {
        {"daemon gone", {QStringLiteral("vanish"), QStringLiteral("SetLabel")},
         QStringLiteral("udisks2 stopped answering (")},
        {"not authorised",
         {QStringLiteral("fail"), QStringLiteral("SetLabel"), QStringLiteral("org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"),
          QStringLiteral("Not authorized to perform operation")},
         QStringLiteral("the system does not allow it to this user (Not authorized to perform operation)")},
    };
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QString dest = QString(letterOf(stick)) + QStringLiteral(":\\");
    machine->writeIni(kGeneral + QStringLiteral("DskTurnGame=1\r\n") + section(1, QStringLiteral("C:\\Data\\Docs"), dest));
    for (const Case& c : cases) {
        PrivateBus bus;
        ASSERT_TRUE(bus.startRelay(QStringLiteral(KVR_UDISKS_RELAY), c.fault)) << c.what;
        machine->setEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
        QFile::remove(machine->programFolder() + QStringLiteral("/KVRLogrun.txt"));
        const RunResult r = runOn(kMonday, {QStringLiteral("1")});
        ASSERT_TRUE(r.ended) << c.what << r.stderrText.toStdString();
        EXPECT_EQ(r.exitCode, 1) << c.what << r.stderrText.toStdString();
        const QString line = QStringLiteral("Volume label KVR-1-2 not written on drive ") + letterOf(stick) + QStringLiteral(": ") + c.reason;
        EXPECT_EQ(machine->logLines().filter(line).size(), 1) << c.what << "\n" << machine->log().toStdString();
        EXPECT_TRUE(machine->log().contains(QStringLiteral("-DATA Saving uncomplet : Error(s) detected")));
        unzipTest(stick.mountPoint() + QStringLiteral("/0203Docs.zip"));
        EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("STICK")) << c.what;
    }
}

TEST_F(RealMediaRun, TheEndOfARunEjectsTheStick)
{
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QString dest = QString(letterOf(stick)) + QStringLiteral(":\\");
    machine->writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), dest, QStringLiteral("eject=1")));
    machine->removeEnvironment(QStringLiteral("KVR_JOURNAL"));  // the eject is carried out
    const RunResult r = runOn(kMonday, {QStringLiteral("1")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(stick.mountPoint().isEmpty());
    EXPECT_FALSE(stick.attached());
    // The archive is on the medium that went: read straight from its image.
    const QString copy = images.path() + QStringLiteral("/copy.zip");
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("debugfs"),
                                   {QStringLiteral("-R"), QStringLiteral("dump /0203Docs.zip ") + copy, stick.image()}),
              0);
    unzipTest(copy);
}

TEST_F(RealMediaRun, AStickInUseIsNotEjectedAndTheRunSaysWhy)
{
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QChar d = letterOf(stick);
    machine->writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QString(d) + QStringLiteral(":\\"),
                                         QStringLiteral("eject=1")));
    machine->removeEnvironment(QStringLiteral("KVR_JOURNAL"));
    useMedium(stick);
    const QString why = QStringLiteral("The medium of drive ") + d
                        + QStringLiteral(" was not ejected: the medium is in use by a program (Error unmounting ") + stick.device()
                        + QStringLiteral(": target is busy)");
    // Unanswered, the message shows what it says.
    const RunResult unanswered = runOn(kMonday, {QStringLiteral("1")});
    ASSERT_TRUE(unanswered.ended);
    EXPECT_TRUE(unanswered.stderrText.contains(why)) << unanswered.stderrText.toStdString();
    // Answered, the run ends in failure; the stick stays mounted.
    const RunResult answered = runOn(kMonday, {QStringLiteral("1")}, QStringLiteral("ok"));
    ASSERT_TRUE(answered.ended);
    EXPECT_EQ(answered.exitCode, 1) << answered.stderrText.toStdString();
    EXPECT_FALSE(stick.mountPoint().isEmpty());
    EXPECT_TRUE(stick.attached());
    unzipTest(stick.mountPoint() + QStringLiteral("/0203Docs.zip"));
}

// The file manager's "Files To Zip" onto the stick, ejected when the window quits.
TEST_F(RealMediaRun, TheFolderWindowZipsOntoTheStickAndEjectsIt)
{
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QChar d = letterOf(stick);
    machine->writeIni(kGeneral);
    machine->removeEnvironment(QStringLiteral("KVR_JOURNAL"));
    machine->setEnvironment(QStringLiteral("KVR_CLOCK"), kMonday);
    const RunResult r = machine->runProgram(
        QStringLiteral("kvr_expl"), {QStringLiteral("-#") + machine->driveFolder(u'C') + QStringLiteral("/Data/Docs")},
        QStringLiteral("set:ComboPath=%1:\\,check:CbEject=1,click:ZipButton,click:Lb3Quit").arg(d));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << machine->log().toStdString();
    EXPECT_TRUE(stick.mountPoint().isEmpty());
    EXPECT_FALSE(stick.attached());
    const QString copy = images.path() + QStringLiteral("/copy.zip");
    ASSERT_EQ(ProgramMachine::tool(QStringLiteral("debugfs"),
                                   {QStringLiteral("-R"), QStringLiteral("dump /0203Docs.Zip ") + copy, stick.image()}),
              0);
    unzipTest(copy);
}

TEST_F(RealMediaRun, TheFolderWindowSaysWhyAStickInUseWasNotEjected)
{
    LoopMedium& stick = plugIn(QStringLiteral("STICK"));
    const QChar d = letterOf(stick);
    machine->writeIni(kGeneral);
    machine->removeEnvironment(QStringLiteral("KVR_JOURNAL"));
    useMedium(stick);
    const QString answers = QStringLiteral("set:ComboPath=%1:\\,check:CbEject=1,click:ZipButton,click:Lb3Quit").arg(d);
    const QString folder = QStringLiteral("-#") + machine->driveFolder(u'C') + QStringLiteral("/Data/Docs");
    // Unanswered, the message shows what it says; answered, the program ends in failure.
    const RunResult unanswered = machine->runProgram(QStringLiteral("kvr_expl"), {folder}, answers);
    ASSERT_TRUE(unanswered.ended);
    EXPECT_TRUE(unanswered.stderrText.contains(QStringLiteral("The medium of drive ") + d
                                               + QStringLiteral(" was not ejected: the medium is in use by a program (")))
        << unanswered.stderrText.toStdString();
    const RunResult answered = machine->runProgram(QStringLiteral("kvr_expl"), {folder}, answers + QStringLiteral(",ok"));
    ASSERT_TRUE(answered.ended);
    EXPECT_EQ(answered.exitCode, 1) << answered.stderrText.toStdString();
    EXPECT_TRUE(stick.attached());
    EXPECT_FALSE(stick.mountPoint().isEmpty());
}

// ---- F5 and F6 ----

TEST_F(RealMediaRun, F5FormatsTheStickAfterTheConfirmation)
{
    LoopMedium& stick = plugIn(QStringLiteral("OLD"));
    if (const QString others = othersMounted(); !others.isEmpty())
        GTEST_SKIP() << "media of this machine are mounted, which F5 and F6 could format: " << others.toStdString();
    machine->writeIni(kGeneral);
    const QString oldSerial = stick.probe(QStringLiteral("UUID"));
    // The window's label typed in lower case: FAT labels are written in capitals. This kernel
    // cannot mount FAT, which the program says once the format is done.
    const RunResult r = machine->run({}, QStringLiteral("click:Bttn3DForDsk,set:EdLabel=kvrdisk,ok,ok,click:BtQuitter3D"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("TYPE")), QStringLiteral("vfat"));
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("KVRDISK"));
    EXPECT_NE(stick.probe(QStringLiteral("UUID")), oldSerial);
    EXPECT_TRUE(machine->logLines().contains(QStringLiteral("-Format a disk ---> OK "))) << machine->log().toStdString();
}

// FAT cannot hold the label: before, udisks2 wiped the stick and mkfs.vfat then refused the
// label, which left the stick without a file system and its files gone.
TEST_F(RealMediaRun, F5RefusesALabelFatCannotHoldAndTheStickKeepsItsFiles)
{
    LoopMedium& stick = plugIn(QStringLiteral("PHOTOS"));
    if (const QString others = othersMounted(); !others.isEmpty())
        GTEST_SKIP() << "media of this machine are mounted, which F5 and F6 could format: " << others.toStdString();
    const QString file = stick.mountPoint() + QStringLiteral("/holiday.jpg");
    const QByteArray contents = QByteArray("a photo\n").repeated(500);
    QFile photo(file);
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly) && photo.write(contents) == contents.size());
    photo.close();
    const QChar d = letterOf(stick);
    machine->writeIni(kGeneral);
    // The box that says why is left unanswered: the program shows it on its standard error.
    const RunResult r = machine->run({}, QStringLiteral("click:Bttn3DForDsk,set:EdLabel=日本語,ok"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("Drive ") + d
                                      + QStringLiteral(" not formatted: a FAT label holds ASCII characters only, not \"日\"")))
        << r.stderrText.toStdString();
    EXPECT_TRUE(machine->logLines().contains(QStringLiteral("-Format a disk ---> ERRORS !"))) << machine->log().toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("TYPE")), QStringLiteral("ext4"));
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("PHOTOS"));
    QFile back(file);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly)) << file.toStdString();
    EXPECT_EQ(back.readAll(), contents);
}

TEST_F(RealMediaRun, F6FormatsTheZip100StickWithTheWindowsChoices)
{
    // About 100 million bytes as its file system counts them: a ZIP-100 disk to the program.
    LoopMedium& stick = plugIn(QStringLiteral("ZIP"), true, 222657 * 512);
    if (const QString others = othersMounted(); !others.isEmpty())
        GTEST_SKIP() << "media of this machine are mounted, which F5 and F6 could format: " << others.toStdString();
    platform::DriveTable table = platform::DriveTable::defaults();
    const qint64 total = table.totalBytes(letterOf(stick));
    ASSERT_TRUE(total > 96000000 && total < 104000000) << total;
    machine->writeIni(kGeneral);
    const RunResult r = machine->run(
        {}, QStringLiteral("click:Bttn3dForZip,set:CbFileSystem=exFAT,set:EdLabel=Zip100,check:CbQuickFormat=1,ok,ok,"
                           "click:BtQuitter3D"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("TYPE")), QStringLiteral("exfat"));
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("Zip100"));
    EXPECT_TRUE(machine->logLines().contains(QStringLiteral("-Format a disk ---> OK ")));
}

TEST_F(RealMediaRun, AFixedDiskIsNeverOffered)
{
    // Mounted under /media as a medium would be, but udisks2 counts it a system disk.
    LoopMedium& disk = plugIn(QStringLiteral("SYSTEM"), true, 32 << 20, false);
    if (const QString others = othersMounted(); !others.isEmpty())
        GTEST_SKIP() << "media of this machine are mounted, which F5 and F6 could format: " << others.toStdString();
    ASSERT_FALSE(letterOf(disk).isNull());
    machine->writeIni(kGeneral);
    // No format window comes: a question would find no answer and end the program with status 3.
    const RunResult r = machine->run({}, QStringLiteral("click:Bttn3DForDsk,click:BtQuitter3D"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(machine->logLines().contains(QStringLiteral("-Format a disk ---> ERRORS !")));
    EXPECT_EQ(disk.probe(QStringLiteral("TYPE")), QStringLiteral("ext4"));
    EXPECT_EQ(disk.probe(QStringLiteral("LABEL")), QStringLiteral("SYSTEM"));
}

TEST_F(RealMediaRun, AStickInUseIsNotFormattedAndTheWindowSaysWhy)
{
    LoopMedium& stick = plugIn(QStringLiteral("BUSY"));
    if (const QString others = othersMounted(); !others.isEmpty())
        GTEST_SKIP() << "media of this machine are mounted, which F5 and F6 could format: " << others.toStdString();
    useMedium(stick);
    const RunResult r = machine->run({}, QStringLiteral("click:Bttn3DForDsk,ok"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    const QString why = QStringLiteral("Drive ") + letterOf(stick)
                        + QStringLiteral(" not formatted: the medium is in use by a program (Error unmounting ") + stick.device()
                        + QStringLiteral(": target is busy)");
    EXPECT_TRUE(r.stderrText.contains(why)) << r.stderrText.toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("TYPE")), QStringLiteral("ext4"));
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("BUSY"));
}

TEST_F(RealMediaRun, WithoutUdisks2F5SaysSo)
{
    LoopMedium& stick = plugIn(QStringLiteral("KEEP"));
    if (const QString others = othersMounted(); !others.isEmpty())
        GTEST_SKIP() << "media of this machine are mounted, which F5 and F6 could format: " << others.toStdString();
    machine->setEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + images.path() + QStringLiteral("/no-bus"));
    const RunResult r = machine->run({}, QStringLiteral("click:Bttn3DForDsk,ok"));
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_TRUE(r.stderrText.contains(QStringLiteral("Drive ") + letterOf(stick) + QStringLiteral(" not formatted: udisks2 is not available")))
        << r.stderrText.toStdString();
    EXPECT_EQ(stick.probe(QStringLiteral("LABEL")), QStringLiteral("KEEP"));
}

} // namespace
} // namespace kvr::test
