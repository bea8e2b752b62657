// kvr_expl run as a process on a throw-away machine with each form of its command line, answered
// by script: what it writes into the registry stand-in and the XDG folders, and how it ends.
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/gui/Dialogs.h"
#include "tests/e2e/ProgramMachine.h"
#include "tests/support/DesktopFiles.h"
#include "tests/support/FileBytes.h"
#include "zip/ZipMaster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kvr;
using namespace kvr::platform;

namespace {

// Every registry read and key check in these tests goes to this one root, where the install writes
// its verbs and the .zip and .kvr associations.
constexpr RegistryRoot kRoot = RegistryRoot::ClassesRoot;

// Each test starts a fresh ProgramMachine; `c` is the host folder behind its C: drive, while
// `data()` and `config()` resolve under the machine's root to the folders the tests search for
// desktop files and mimeapps.list.
class ExplProgram : public ::testing::Test {
protected:
    test::ProgramMachine machine;
    QString c = machine.driveFolder(u'C');

    void SetUp() override { machine.setProgram(QStringLiteral("kvr_expl")); }
    // The path the installed verbs must quote, so the expected commands are built from it.
    QString program() const { return machine.programFolder() + QStringLiteral("/kvr_expl"); }
    QString data(const QString& rest) const { return machine.root() + QStringLiteral("/data") + rest; }
    QString config(const QString& rest) const { return machine.root() + QStringLiteral("/config") + rest; }
    // Keeps only the files the install wrote, by their kelvaris-class- prefix, sorted by name so
    // they can be compared with a sorted list; other desktop files in the same folder are ignored.
    QStringList ours(const QString& folder) const
    {
        return QDir(data(folder)).entryList({QStringLiteral("kelvaris-class-*")}, QDir::Files, QDir::Name);
    }
    static QString value(const QString& key) { return Registry().readValue(kRoot, key).value_or(QStringLiteral("<none>")); }
    // True when a desktop entry other than the program's own claims application/zip; the install
    // then asks whether to take over, and the tests must answer that or skip.
    static bool systemHasZipProgram()
    {
        for (const QString& id : desktopEntriesForMimeType(QStringLiteral("application/zip")))
            if (!id.startsWith(QStringLiteral("kelvaris-")))
                return true;
        return false;
    }
    // zip runs inside the folder, so stored names are relative to it.
    void zipFolder(const QString& folder, const QString& archive)
    {
        ASSERT_EQ(test::ProgramMachine::tool(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                                     QStringLiteral("cd '%1' && zip -qr '%2' .").arg(folder, archive)}),
                  0);
    }
};

TEST_F(ExplProgram, WithoutArgumentInstallsTheVerbsAndShowsTheAboutBox)
{
    // The takeover question would go unanswered, and the run would end with the scripted-run
    // status instead of 0.
    if (systemHasZipProgram())
        GTEST_SKIP() << "this machine has a program for zip archives, which the installation would ask about";
    const test::RunResult r = machine.run({}, QStringLiteral("click:OKButton"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    // Each verb is the quoted program followed by its switch and the quoted %1: -# for folders, -&
    // for executables, -! for zip archives.
    const QString q = u'"' + program() + u'"';
    EXPECT_EQ(value(QStringLiteral("Folder\\shell\\Files To &Zip\\command")), q + QStringLiteral(" -#\"%1\""));
    EXPECT_EQ(value(QStringLiteral("exefile\\shell\\Exe To &Zip\\command")), q + QStringLiteral(" -&\"%1\""));
    EXPECT_EQ(value(QStringLiteral(".zip")), QStringLiteral("zip_auto_file"));
    EXPECT_EQ(value(QStringLiteral("zip_auto_file\\shell\\Zip To &Files\\command")), q + QStringLiteral(" -!\"%1\""));
    // In name order, as `ours()` returns them.
    const QStringList classes = {QStringLiteral("kelvaris-class-exefile.desktop"), QStringLiteral("kelvaris-class-folder.desktop"),
                                 QStringLiteral("kelvaris-class-zip_auto_file.desktop")};
    EXPECT_EQ(ours(QStringLiteral("/applications")), classes);
    EXPECT_EQ(ours(QStringLiteral("/kio/servicemenus")), classes);
    // The nemo actions are counted, not named.
    EXPECT_EQ(ours(QStringLiteral("/nemo/actions")).size(), 4);
    for (const QString& folder : {QStringLiteral("/applications/"), QStringLiteral("/kio/servicemenus/")})
        for (const QString& file : classes)
            EXPECT_EQ(test::desktopFileProblems(data(folder + file)), QString()) << (folder + file).toStdString();
    QString def;
    // xdg-mime prints the default desktop file for zip archives; `trimmed()` drops its newline.
    test::ProgramMachine::tool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/zip")}, &def);
    EXPECT_EQ(def.trimmed(), QStringLiteral("kelvaris-class-zip_auto_file.desktop"));

    // The about box is the one question: unanswered, the program ends with the scripted-run status.
    const test::RunResult again = machine.run({});
    EXPECT_EQ(again.exitCode, UnexpectedQuestionExit);
}

TEST_F(ExplProgram, AnotherZipProgramKeepsItsPlaceOnNo)
{
    // A rival archiver is made the default first, through a desktop entry that claims
    // application/zip and a mimeapps.list that names it.
    QDir().mkpath(data(QStringLiteral("/applications")));
    QFile entry(data(QStringLiteral("/applications/other-archiver.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Other Archiver\nExec=/bin/true %f\nMimeType=application/zip;\n");
    entry.close();
    QDir().mkpath(config({}));
    QFile list(config(QStringLiteral("/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\napplication/zip=other-archiver.desktop;\n");
    list.close();

    // "no" answers the takeover question: the rival stays sole default, .zip in the registry maps
    // to its id without ".desktop", and a service menu is still written for it.
    const test::RunResult r = machine.run({}, QStringLiteral("no,click:OKButton"));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const auto apps = DesktopEntry::load(config(QStringLiteral("/mimeapps.list")));
    ASSERT_TRUE(apps.has_value());
    EXPECT_EQ(apps->value(QStringLiteral("Default Applications"), QStringLiteral("application/zip")), QStringLiteral("other-archiver.desktop;"));
    EXPECT_EQ(value(QStringLiteral(".zip")), QStringLiteral("other-archiver"));
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("/kio/servicemenus/kelvaris-class-other-archiver.desktop"))));

    // "yes" puts the program's class first and keeps the rival after it.
    const test::RunResult yes = machine.run({}, QStringLiteral("yes,click:OKButton"));
    EXPECT_EQ(yes.exitCode, 0) << yes.stderrText.toStdString();
    EXPECT_EQ(DesktopEntry::load(config(QStringLiteral("/mimeapps.list")))->value(QStringLiteral("Default Applications"), QStringLiteral("application/zip")),
              QStringLiteral("kelvaris-class-zip_auto_file.desktop;other-archiver.desktop;"));
}

TEST_F(ExplProgram, DelRemovesTheVerbsAndSwitchesTheQueryFileAssociation)
{
    // The install runs first, answering the takeover question only when one is asked.
    const QString answers = systemHasZipProgram() ? QStringLiteral("yes,click:OKButton") : QStringLiteral("click:OKButton");
    ASSERT_EQ(machine.run({}, answers).exitCode, 0);
    // Lowercase here and uppercase below, both forms are accepted; each ends on a single message
    // answered "ok".
    const test::RunResult r = machine.run({QStringLiteral("#del#!")}, QStringLiteral("ok"));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    for (const QString& folder : {QStringLiteral("/applications"), QStringLiteral("/kio/servicemenus"), QStringLiteral("/nemo/actions")})
        EXPECT_TRUE(ours(folder).isEmpty()) << folder.toStdString();
    // After the first removal .kvr maps to kvrfile, and the verb keys are gone.
    EXPECT_EQ(value(QStringLiteral(".kvr")), QStringLiteral("kvrfile"));
    EXPECT_FALSE(Registry().keyExists(kRoot, QStringLiteral("Folder\\shell\\Files To &Zip\\command")));
    // Again: the association goes the other way; the message is the one question.
    EXPECT_EQ(machine.run({QStringLiteral("#DEL#!")}, QStringLiteral("ok")).exitCode, 0);
    EXPECT_EQ(value(QStringLiteral(".kvr")), QString());
}

// Each archive form opens the archive window, which stays until it is closed and then ends the
// program; closing it otherwise than by its Quit command keeps no settings.
TEST_F(ExplProgram, ArchiveFormsOpenTheArchiveWindow)
{
    machine.writeFile(QStringLiteral("C:\\data\\in\\a.txt"), QByteArray("archived\n").repeated(20));
    zipFolder(c + QStringLiteral("/data/in"), c + QStringLiteral("/data/a.zip"));
    // A self-extracting program of it, for the "Exe To Zip" form.
    QFile::copy(c + QStringLiteral("/data/a.zip"), c + QStringLiteral("/data/prog.zip"));
    // Unattended so the conversion shows no boxes; the stub beside the programs is what it
    // prepends. The check after the loop expects prog.exe beside the archive.
    zip::TZipMaster z;
    z.Unattended = true;
    z.SFXPath = machine.programFolder() + QStringLiteral("/ZipSFX.bin");
    z.SetFileName(QStringLiteral("C:\\data\\prog.zip"));
    ASSERT_EQ(z.ConvertSFX(), 0);

    // A drive path and a host path with -!, the self-extracting program with -&, and a bare path
    // whose case differs from the a.zip on disk.
    const QStringList forms = {QStringLiteral("-!C:\\data\\a.zip"), QStringLiteral("-!") + c + QStringLiteral("/data/a.zip"),
                               QStringLiteral("-&C:\\data\\prog.exe"), QStringLiteral("C:\\DATA\\A.ZIP")};
    for (const QString& form : forms) {
        // Each run is closed from outside by the window's name, not by Quit, so no KVR_EXPL.INI
        // may appear.
        const test::RunResult r = machine.runThenClose({form}, {}, 2500, QStringLiteral("KVR_EXPLO"));
        EXPECT_TRUE(r.ended) << form.toStdString();
        EXPECT_EQ(r.exitCode, 0) << form.toStdString() << ": " << r.stderrText.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(machine.programFolder() + QStringLiteral("/KVR_EXPL.INI")));
    EXPECT_TRUE(QFileInfo::exists(c + QStringLiteral("/data/prog.exe")));

    // An archive that cannot be read: the component says so (answered), the window stays open.
    machine.writeFile(QStringLiteral("C:\\data\\bad.zip"), "no archive");
    // "ok" answers the component's error; the window then stays until it is closed.
    const test::RunResult bad = machine.runThenClose({QStringLiteral("-!C:\\data\\bad.zip")}, QStringLiteral("ok"), 2500, QStringLiteral("KVR_EXPLO"));
    EXPECT_EQ(bad.exitCode, 0) << bad.stderrText.toStdString();
    // Unanswered, that same error is the question that ends the run.
    const test::RunResult unanswered = machine.run({QStringLiteral("-!C:\\data\\bad.zip")});
    EXPECT_EQ(unanswered.exitCode, UnexpectedQuestionExit);
}

TEST_F(ExplProgram, TheFolderSwitchOpensTheFolderWindowForAFolderNamedLikeAnArchive)
{
    // A settings file with only a CRLF-ended [general] section, so keys written later start after
    // "\r\n".
    machine.writeIni(QStringLiteral("[general]\r\n"));
    // One name holds ".zip" and one holds ".exe", so the -# switch must decide the window, not the
    // name.
    for (const QString& folder : {QStringLiteral("Photos.zip.d"), QStringLiteral("old.exe stuff")}) {
        machine.writeFile(QStringLiteral("C:\\data\\") + folder + QStringLiteral("\\a.txt"), "a");
        // The folder window's Quit answers; the archive window has no such control.
        const test::RunResult r = machine.run({QStringLiteral("-#C:\\data\\") + folder}, QStringLiteral("click:Lb3Quit"));
        EXPECT_TRUE(r.ended) << folder.toStdString();
        EXPECT_EQ(r.exitCode, 0) << folder.toStdString() << ": " << r.stderrText.toStdString();
        // Its quit wrote the folder window's settings, not the archive window's.
        const QByteArray ini = test::readAll(machine.programFolder() + QStringLiteral("/kelvaris.ini"));
        // storepath is a folder-window key and width an archive-window key.
        EXPECT_TRUE(ini.contains("\r\nstorepath=")) << folder.toStdString() << "\n" << ini.toStdString();
        EXPECT_FALSE(ini.contains("\r\nwidth=")) << folder.toStdString() << "\n" << ini.toStdString();
    }
}

// The companion's help, opened from the folder window's "Help" (its about box's "HELP"): help
// context 219, the shipped page of that topic when there is no kelvaris.hlp.
TEST_F(ExplProgram, HelpOpensTheCompanionsTopic)
{
    machine.writeFile(QStringLiteral("C:\\data\\in\\a.txt"), "a");
    // The about button, then its help button, OK to close the about box, and Quit.
    const test::RunResult r =
        machine.run({QStringLiteral("-#C:\\data\\in")}, QStringLiteral("click:Bttn3DAbout,click:BttnHlp,click:OKButton,click:Lb3Quit"));
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    // With no .hlp file the shipped HTML page of the topic is opened.
    EXPECT_EQ(machine.journal(), QStringLiteral("open-document ") + machine.programFolder() + QStringLiteral("/kvr_expl-help.html\n"));

    // kelvaris.hlp beside the programs comes first.
    machine.writeFile(QStringLiteral("C:\\Kelvaris\\KELVARIS.HLP"), "help");
    const test::RunResult again =
        machine.run({QStringLiteral("-#C:\\data\\in")}, QStringLiteral("click:Bttn3DAbout,click:BttnHlp,click:OKButton,click:Lb3Quit"));
    EXPECT_EQ(again.exitCode, 0) << again.stderrText.toStdString();
    // The journal keeps the first run's entry, hence `endsWith` rather than equality.
    EXPECT_TRUE(machine.journal().endsWith(QStringLiteral("/Kelvaris/KELVARIS.HLP\n"))) << machine.journal().toStdString();
}

TEST_F(ExplProgram, FolderIsHandedToTheFolderWindow)
{
    // A folder that is not there: the window says so and the program ends.
    const test::RunResult missing = machine.run({QStringLiteral("-#C:\\nowhere")}, QStringLiteral("ok"));
    EXPECT_TRUE(missing.ended);
    // A missing folder ends with status 1 after its message.
    EXPECT_EQ(missing.exitCode, 1);
    // A drive root: the folder window refuses it.
    const test::RunResult root = machine.run({QStringLiteral("-#C:\\")}, QStringLiteral("ok"));
    EXPECT_TRUE(root.ended);
    // The drive root is refused with status 0, and neither an archive in C: nor the archive
    // window's settings file is written.
    EXPECT_EQ(root.exitCode, 0);
    EXPECT_TRUE(QDir(c).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(machine.programFolder() + QStringLiteral("/KVR_EXPL.INI")));
}

} // namespace
