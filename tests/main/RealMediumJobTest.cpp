// The main program's job with a real medium that changes while the medium question is up: the
// letter belongs to the medium, so a stick mounted again under a new label, or another stick put
// in place of the refused one, is the one the job checks, labels and copies onto. udisks2 on loop
// devices, ext4 images (this kernel mounts no FAT).
#include "main/QueryJob.h"

#include "package/Clock.h"
#include "tests/support/DiskService.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RecordingReport.h"
#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/media/UDisks2Media.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using namespace kvr::mainprog;
using kvr::platform::MsgResult;
using kvr::test::DiskService;
using kvr::test::LoopMedium;

namespace {

class Recorder : public kvr::test::RecordingReport<QueryJobReport> {};

class JobOnRealMedium : public kvr::test::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        if (IsSkipped())
            return;
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), QByteArray("alpha\n").repeated(300));
        machine.writeFile(QStringLiteral("C:\\Data\\Docs\\Sub\\b.txt"), QByteArray("beta\n").repeated(300));
        kvr::platform::forceDirectories(QStringLiteral("C:\\Kelvaris\\Sas_Zip"));
        kvr::platform::setRemovableMedia(&udisks);
        // A Tuesday.
        kvr::setClock([] { return QDateTime(QDate(2026, 3, 10), QTime(10, 0)); });
    }

    void TearDown() override
    {
        kvr::setClock({});
        kvr::platform::setRemovableMedia(nullptr);
    }

    std::unique_ptr<LoopMedium> stick(const QString& label, bool mount)
    {
        auto m = std::make_unique<LoopMedium>(images.path(), label + QStringLiteral(".img"), 32 << 20, QStringLiteral("ext4"), label);
        EXPECT_TRUE(m->ok()) << m->error().toStdString();
        if (mount) {
            EXPECT_TRUE(m->mount()) << m->error().toStdString();
        }
        return m;
    }

    // The default drive table as the program reads it, with this machine's C:. The letter of the
    // mounted medium.
    QChar useDefaultTable(const LoopMedium& medium)
    {
        kvr::platform::DriveTable table = kvr::platform::DriveTable::defaults();
        table.add({QChar(u'C'), machine.driveFolder(u'C'), kvr::platform::DriveType::Fixed, -1, {}, {}, false, {}});
        kvr::platform::setDrives(table);
        for (const kvr::platform::Drive& d : kvr::platform::drives().drives())
            if (d.folder == medium.mountPoint())
                return d.letter;
        return {};
    }

    void runQuery(QChar letter)
    {
        kvr::test::writeAll(machine.driveFolder(u'C') + QStringLiteral("/Kelvaris/kelvaris.ini"),
                            QStringLiteral("[1]\r\ndata=C:\\Data\\Docs\r\narch=Docs\r\ndest=%1:\\\r\n").arg(letter).toUtf8());
        ini = std::make_unique<kvr::platform::TIniFile>(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
        job.setEnvironment({QStringLiteral("C:\\Kelvaris\\"), QStringLiteral("C:\\Kelvaris\\Sas_Zip\\")}, ini.get());
        job.settings.diskSet = true;
        job.OneRequete(QStringLiteral("1"));
    }

    static int unzipTest(const QString& archive)
    {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
        unzip.waitForFinished(kvr::test::patient(30000));
        return unzip.exitStatus() == QProcess::NormalExit ? unzip.exitCode() : -1;
    }

    kvr::platform::UDisks2Media udisks;
    kvr::test::TestMachine machine;
    QTemporaryDir images;
    Recorder report;
    std::unique_ptr<kvr::platform::TIniFile> ini;
    QueryJob job{report, {}, nullptr};
};

const QString kTuesdayQuestion(QStringLiteral("Put disk of Tuesday or a new medium in the unit : %1:\\\r\r"
                                              "Check for a not read only Floppy disk.\r\r"
                                              "If you cancel (ESC Key),your archive will be copied on hard disk C:\\."));

TEST_F(JobOnRealMedium, TheStickPutInPlaceOfTheRefusedOneTakesItsLetter)
{
    const auto monday = stick(QStringLiteral("KVR-3-2"), true);
    const auto tuesday = stick(QStringLiteral("KVR-2-3"), false);
    const QChar d = useDefaultTable(*monday);
    ASSERT_FALSE(d.isNull());
    report.answer(MsgResult::Ok);
    // While the question is up the user takes Monday's stick out and puts Tuesday's in.
    report.queue.onAsked = [&](const QString&) {
        ASSERT_TRUE(monday->unmount());
        ASSERT_TRUE(tuesday->mount()) << tuesday->error().toStdString();
    };
    runQuery(d);

    ASSERT_EQ(report.questionsAsked(), QStringList{kTuesdayQuestion.arg(d)});
    EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join(u'\n').toStdString();
    EXPECT_FALSE(report.results.value(0).failed());
    EXPECT_EQ(tuesday->probe(QStringLiteral("LABEL")), QStringLiteral("KVR-3-3"));
    EXPECT_EQ(unzipTest(tuesday->mountPoint() + QStringLiteral("/1003Docs.zip")), 0);
    EXPECT_EQ(monday->probe(QStringLiteral("LABEL")), QStringLiteral("KVR-3-2"));
}

TEST_F(JobOnRealMedium, AStickMountedAgainUnderItsNewLabelKeepsItsLetter)
{
    const auto disk = stick(QStringLiteral("KVR-3-2"), true);
    const QChar d = useDefaultTable(*disk);
    ASSERT_FALSE(d.isNull());
    report.answer(MsgResult::Ok);
    // While the question is up the user makes it Tuesday's disk; the desktop mounts it again
    // under its new name.
    report.queue.onAsked = [&](const QString&) {
        ASSERT_TRUE(DiskService::call(disk->objectPath(), QStringLiteral("org.freedesktop.UDisks2.Filesystem.SetLabel"),
                                      {QStringLiteral("\"KVR-5-3\""), QStringLiteral("{}")}));
        ASSERT_TRUE(disk->unmount());
        ASSERT_TRUE(disk->waitForService(QStringLiteral("KVR-5-3"))) << disk->error().toStdString();
        ASSERT_TRUE(disk->mount());
    };
    runQuery(d);

    ASSERT_EQ(report.questionsAsked().size(), 1);
    EXPECT_EQ(QFileInfo(disk->mountPoint()).fileName(), QStringLiteral("KVR-5-3"));
    EXPECT_TRUE(report.errors.isEmpty()) << report.errors.join(u'\n').toStdString();
    EXPECT_EQ(disk->probe(QStringLiteral("LABEL")), QStringLiteral("KVR-6-3"));
    EXPECT_EQ(unzipTest(disk->mountPoint() + QStringLiteral("/1003Docs.zip")), 0);
    EXPECT_EQ(kvr::platform::drives().find(d)->folder, disk->mountPoint());
}

} // namespace
