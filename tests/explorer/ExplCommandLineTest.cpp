// What one start of the companion does with its first argument, and the archive it opens.
#include "explorer/ExplCommandLine.h"
#include "tests/support/TestMachine.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kvr::explorer;

namespace {

struct DispatchCase {
    QStringList arguments;
    StartAction action;
    QString argument;
};

TEST(ExplDispatch, FirstArgumentDecides)
{
    const DispatchCase cases[] = {
        {{}, StartAction::InstallVerbs, {}},
        {{QStringLiteral("#DEL#!")}, StartAction::RemoveVerbs, QStringLiteral("#DEL#!")},
        {{QStringLiteral("x#del#!y.zip")}, StartAction::RemoveVerbs, QStringLiteral("x#del#!y.zip")},
        {{QStringLiteral("-!C:\\a\\b.zip")}, StartAction::ArchiveWindow, QStringLiteral("-!C:\\a\\b.zip")},
        {{QStringLiteral("-&C:\\prog.Exe")}, StartAction::ArchiveWindow, QStringLiteral("-&C:\\prog.Exe")},
        {{QStringLiteral("C:\\plain.ZIP")}, StartAction::ArchiveWindow, QStringLiteral("C:\\plain.ZIP")},
        // The folder switch names a folder, whatever ".zip" or ".exe" its path holds.
        {{QStringLiteral("-#C:\\old.zip.d\\folder")}, StartAction::FolderWindow, QStringLiteral("C:\\old.zip.d\\folder")},
        {{QStringLiteral("-#/home/me/Photos.ZIP.d")}, StartAction::FolderWindow, QStringLiteral("/home/me/Photos.ZIP.d")},
        {{QStringLiteral("-#C:\\old.exe stuff")}, StartAction::FolderWindow, QStringLiteral("C:\\old.exe stuff")},
        // Without the switch an archive name anywhere in the argument still means the archive window.
        {{QStringLiteral("C:\\old.zip.d\\a")}, StartAction::ArchiveWindow, QStringLiteral("C:\\old.zip.d\\a")},
        {{QStringLiteral("-#C:\\Data")}, StartAction::FolderWindow, QStringLiteral("C:\\Data")},
        {{QStringLiteral("-#/home/me/Data"), QStringLiteral("ignored.zip")}, StartAction::FolderWindow, QStringLiteral("/home/me/Data")},
    };
    for (const DispatchCase& c : cases) {
        const Start s = dispatch(c.arguments);
        EXPECT_EQ(s.action, c.action) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(s.argument, c.argument) << c.arguments.join(u' ').toStdString();
    }
}

class ArchiveOpeningTest : public ::testing::Test {
protected:
    kvr::test::TestMachine machine;
};

TEST_F(ArchiveOpeningTest, SwitchSelectsThePageAndTheLongName)
{
    machine.writeFile(QStringLiteral("C:\\Data\\Backup.zip"), "z");
    ArchiveOpening o = archiveOpening(QStringLiteral("-!c:\\DATA\\backup.ZIP"));
    EXPECT_EQ(o.page, ArchivePage::Extract);
    EXPECT_EQ(o.picture, QStringLiteral("Zip2Files.gif"));
    EXPECT_EQ(o.archivePath, QStringLiteral("C:\\Data\\Backup.zip"));

    o = archiveOpening(QStringLiteral("-&C:\\Data\\Backup.zip"));
    EXPECT_EQ(o.page, ArchivePage::ZipExe);
    EXPECT_EQ(o.picture, QStringLiteral("Zip2Exe.gif"));

    // A Linux path from the file manager is taken in its Windows form.
    o = archiveOpening(QStringLiteral("-!") + machine.driveFolder(u'C') + QStringLiteral("/Data/Backup.zip"));
    EXPECT_EQ(o.archivePath, QStringLiteral("C:\\Data\\Backup.zip"));
}

TEST_F(ArchiveOpeningTest, PathWithoutAnyDotGetsZipElseExe)
{
    machine.writeFile(QStringLiteral("C:\\Arch\\one.ZIP"), "z");
    EXPECT_EQ(archiveOpening(QStringLiteral("-!C:\\Arch\\one")).archivePath, QStringLiteral("C:\\Arch\\one.ZIP"));
    EXPECT_EQ(archiveOpening(QStringLiteral("-!C:\\Arch\\two")).archivePath, QStringLiteral("C:\\Arch\\two.EXE"));
    // A dot in the folder's name: nothing appended.
    EXPECT_EQ(archiveOpening(QStringLiteral("-!C:\\d.x\\three")).archivePath, QStringLiteral("C:\\d.x\\three"));
}

TEST_F(ArchiveOpeningTest, WithoutSwitchTheZipOfTheSameName)
{
    const ArchiveOpening o = archiveOpening(QStringLiteral("C:\\Progs\\setup.exe"));
    EXPECT_EQ(o.page, ArchivePage::Add);
    EXPECT_TRUE(o.picture.isEmpty());
    EXPECT_EQ(o.archivePath, QStringLiteral("C:\\Progs\\setup.ZIP"));
    EXPECT_EQ(archiveOpening(QString()).archivePath, QStringLiteral("C:\\NoName.ZIP"));
    // A zip that is not there yet is opened, and later created, under the name given.
    EXPECT_EQ(archiveOpening(QStringLiteral("C:\\Progs\\New.zip")).archivePath, QStringLiteral("C:\\Progs\\New.zip"));
    machine.writeFile(QStringLiteral("C:\\Progs\\Old.ZIP"), "z");
    EXPECT_EQ(archiveOpening(QStringLiteral("C:\\Progs\\old.zip")).archivePath, QStringLiteral("C:\\Progs\\Old.ZIP"));
}

} // namespace
