/*
 * Tests the program-location and shell helpers against a scratch machine. They cover the program
 * name and folder, the ini beside it, the user's desktop, applications and autostart folders,
 * start-at-logon entries, sound playing and the search for a running instance. The ProgramMachine
 * fixture points KVR_PROGRAM_DIR at drive P: and maps H:, D: and G: onto the home, data and config
 * folders, so each helper answers in Windows form. The startup tests check the Registry Run and
 * RunOnce keys together with the autostart desktop entries that go with them.
 */
#include "package/FonctionsUtiles.h"
#include "package/Messages.h"

#include "platform/gui/Application.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "tests/support/DesktopFiles.h"
#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace kvr {
namespace {

using platform::Registry;
using platform::RegistryRoot;

// The LocalMachine key whose values are the commands run at logon.
const QString kRunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// A machine whose program folder is the root of P: and whose home, data and config folders are
// H:, D: and G:, so every folder has its Windows form.
class ProgramMachine : public ::testing::Test {
protected:
    ProgramMachine()
    {
        m_savedProgramDir = qgetenv("KVR_PROGRAM_DIR");
        programFolder = machine.addDrive(u'P', QStringLiteral("fixed"));
        qputenv("KVR_PROGRAM_DIR", QFile::encodeName(programFolder));
        platform::TIniFile table(machine.drivesFile());
        table.WriteString(QStringLiteral("H"), QStringLiteral("path"), machine.root() + QStringLiteral("/home"));
        table.WriteString(QStringLiteral("D"), QStringLiteral("path"), machine.root() + QStringLiteral("/data"));
        table.WriteString(QStringLiteral("G"), QStringLiteral("path"), machine.root() + QStringLiteral("/config"));
        // The mappings are written after the machine is made, so the drives are reloaded before
        // any helper resolves a path.
        platform::reloadDrivesFromEnvironment();
    }
    ~ProgramMachine() override
    {
        // When nothing was saved the variable is unset, so one that did not exist before is not
        // left behind as empty.
        if (m_savedProgramDir.isEmpty())
            qunsetenv("KVR_PROGRAM_DIR");
        else
            qputenv("KVR_PROGRAM_DIR", m_savedProgramDir);
    }

    QStringList autostartEntries() const
    {
        return QDir(machine.root() + QStringLiteral("/config/autostart")).entryList({QStringLiteral("*.desktop")}, QDir::Files);
    }

    test::TestMachine machine;
    QString programFolder;
    QByteArray m_savedProgramDir;
};

TEST_F(ProgramMachine, ProgramNamesAndFolder)
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(NomProgAvecExt(), name);
    EXPECT_EQ(NomProgSansExt(), name);  // a Linux program has no extension to cut
    // The program folder is the root of P:, so its form is "P:\" with the trailing backslash.
    EXPECT_EQ(CheminProg(), QStringLiteral("P:\\"));
    EXPECT_EQ(NomFichIni(), QStringLiteral("P:\\") + name + QStringLiteral(".ini"));
}

TEST_F(ProgramMachine, ProgramFolderOutsideTheDrivesKeepsItsLinuxForm)
{
    const QString elsewhere = machine.root() + QStringLiteral("/elsewhere/bin");
    QDir().mkpath(elsewhere);
    qputenv("KVR_PROGRAM_DIR", QFile::encodeName(elsewhere));
    // No drive maps this folder, so it stays a Linux path, still ending in a separator.
    EXPECT_EQ(CheminProg(), elsewhere + u'/');
}

TEST_F(ProgramMachine, ShellFoldersOfTheUser)
{
    // With no user-dirs.dirs in the config folder, the desktop is the Desktop folder of the home.
    EXPECT_EQ(DossierBureau(), QStringLiteral("H:\\Desktop\\"));
    EXPECT_EQ(DossierDemarrer(), QStringLiteral("D:\\applications\\"));
    EXPECT_EQ(DossierDemarrage(), QStringLiteral("G:\\autostart\\"));
    QFile dirs(machine.root() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    dirs.close();
    // The file is read again on this call, so the new desktop folder shows at once.
    EXPECT_EQ(DossierBureau(), QStringLiteral("H:\\Bureau\\"));
}

TEST_F(ProgramMachine, RunOnStartupThenNotRunOnStartupLeavesTheRunKeyAsBefore)
{
    Registry registry;
    // A value of another program; the assertion below shows it already gives one autostart entry.
    registry.writeValue(RegistryRoot::LocalMachine, kRunKey, QStringLiteral("Other"), QStringLiteral(KVR_TEST_CHILD));
    const QStringList before = registry.valueNames(RegistryRoot::LocalMachine, kRunKey);
    const QStringList entriesBefore = autostartEntries();
    ASSERT_EQ(entriesBefore.size(), 1);

    const QString command = QStringLiteral("\"") + QStringLiteral(KVR_TEST_CHILD) + QStringLiteral("\" --scheduler");
    // false selects the Run key, and the value gets an autostart entry of its own.
    RunOnStartup(QStringLiteral("KVR Scheduler"), command, false);
    EXPECT_EQ(registry.readValue(RegistryRoot::LocalMachine, kRunKey, QStringLiteral("KVR Scheduler")), command);
    EXPECT_EQ(autostartEntries().size(), 2);

    NotRunOnStartup(QStringLiteral("KVR Scheduler"));
    // Removing restores both the value names and the autostart entries exactly, and leaves Other
    // alone.
    EXPECT_EQ(registry.valueNames(RegistryRoot::LocalMachine, kRunKey), before);
    EXPECT_EQ(autostartEntries(), entriesBefore);
}

TEST_F(ProgramMachine, RunOnceIsWrittenToItsOwnKey)
{
    RunOnStartup(QStringLiteral("Once"), QStringLiteral("C:\\x.exe"), true);
    // Its autostart entry, which runs it once at the next logon.
    EXPECT_EQ(autostartEntries(), QStringList{QStringLiteral("kelvaris-runonce-hklm-Once.desktop")});
    EXPECT_EQ(test::desktopFileProblems(machine.root() + QStringLiteral("/config/autostart/kelvaris-runonce-hklm-Once.desktop")),
              QString());
    Registry registry;
    const QString runOnce = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
    EXPECT_EQ(registry.readValue(RegistryRoot::LocalMachine, runOnce, QStringLiteral("Once")), QStringLiteral("C:\\x.exe"));
    EXPECT_FALSE(registry.valueExists(RegistryRoot::LocalMachine, kRunKey, QStringLiteral("Once")));
    // The RunOnce value survives the removal.
    NotRunOnStartup(QStringLiteral("Once"));  // only the Run key is cleaned
    EXPECT_TRUE(registry.valueExists(RegistryRoot::LocalMachine, runOnce, QStringLiteral("Once")));
}

TEST_F(ProgramMachine, SonPlaysOnlyFilesOfTheProgramFolder)
{
    machine.writeFile(QStringLiteral("P:\\sonar.wav"), "RIFF");
    Son(QStringLiteral("sonar.wav"));
    Son(QStringLiteral("error.wav"));
    const QString journal = machine.journal();
    // The journal records the sound by its Linux path in the program folder.
    EXPECT_TRUE(journal.contains(QStringLiteral("sound ") + programFolder + QStringLiteral("/sonar.wav"))) << journal.toStdString();
    // A file absent from the program folder leaves no trace at all in the journal.
    EXPECT_FALSE(journal.contains(QStringLiteral("error.wav")));
}

TEST_F(ProgramMachine, IsPrevInstanceFindsAnotherProcessWithTheSameTitle)
{
    // The process id makes the title unique to this test run.
    const QString title = QStringLiteral("KVR-TEST-%1").arg(QCoreApplication::applicationPid());
    platform::Application::instance()->setTitle(title);
    EXPECT_FALSE(IsPrevInstance().has_value());  // our own window does not count

    QProcess other;
    other.start(QStringLiteral(KVR_GUI_HELPER), {QStringLiteral("title"), title});
    // The helper prints "ready" once its window exists, so the search cannot run too early.
    ASSERT_TRUE(other.waitForReadyRead(kvr::test::patient(10000)));
    ASSERT_TRUE(other.readLine().startsWith("ready"));
    const auto found = IsPrevInstance();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, other.processId());
    EXPECT_EQ(found->caption, title);
    // Finding the other window leaves our own title as it was.
    EXPECT_EQ(platform::Application::instance()->title(), title);

    platform::WindowCaptions::requestClose(*found);
    EXPECT_TRUE(other.waitForFinished(kvr::test::patient(10000)));
    // Once the helper has exited, no window with the title remains to be found.
    EXPECT_FALSE(IsPrevInstance().has_value());
}

} // namespace
} // namespace kvr
