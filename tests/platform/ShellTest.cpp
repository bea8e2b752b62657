/*
 * Checks the shell layer that stores Windows-style .lnk shortcuts as freedesktop .desktop files.
 * It covers reading them back, listing and removing them, resolving special folders from the XDG
 * variables and the user-dirs file, and journaling requests to open folders, documents and URLs.
 * Each fixture test gets its own TestMachine, whose root holds the drive folders and the home,
 * config and data trees, plus a ProgramFolder below that root that supplies the expected program
 * path of Exec lines. Paths go in in Windows form, with drive letters and backslashes, and come
 * out either under a drive's host folder or, outside every drive, as Linux paths.
 */
#include "tests/platform/ProgramFolder.h"
#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "platform/MachineActions.h"
#include "platform/Registry.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace kvr::platform;
using kvr::test::ProgramFolder;
using kvr::test::TestMachine;

namespace {

// Gives each test a fresh machine, a program folder on it and a helper that builds host paths on
// drive C:.
class ShellTest : public ::testing::Test {
protected:
    TestMachine machine;
    // Must stay declared after machine: members are initialised in declaration order, and this one
    // reads machine.root().
    ProgramFolder bin{machine.root()};
    // c(QStringLiteral("/Prog")) gives the host folder that C:\Prog maps to; the tests use it to
    // build expected paths.
    QString c(const QString& rest) const { return machine.driveFolder(u'C') + rest; }
};

// shortcutFile replaces a .lnk extension in any letter case with .desktop and keeps a name that
// already ends in .desktop. Any other name gets .desktop appended, so archive.zip becomes
// archive.zip.desktop, and backslashes become slashes.
TEST(ShortcutFileTest, LnkNamesMapToDesktopFiles)
{
    struct Case {
        const char* link;
        const char* file;
    };
    const Case cases[] = {
        {"/m/ALL Queries.lnk", "/m/ALL Queries.desktop"},
        {"/m/Daily.LNK", "/m/Daily.desktop"},
        {"/m/Restoring multi-DSK", "/m/Restoring multi-DSK.desktop"},
        {"/m/KELVARIS Config.lnk", "/m/KELVARIS Config.desktop"},
        {"/m/x.desktop", "/m/x.desktop"},
        {"/m/archive.zip", "/m/archive.zip.desktop"},
        {"/m\\Data Saving\\Daily.lnk", "/m/Data Saving/Daily.desktop"},
    };
    // Streaming the link name labels the failing case in the gtest output.
    for (const Case& k : cases)
        EXPECT_EQ(shortcutFile(QLatin1String(k.link)), QLatin1String(k.file)) << k.link;
}

// Writes a shortcut with every field set and reads it back through a path spelled in another
// letter case, so the lookup on drive C: must ignore case. The target carries a trailing blank and
// reads back unchanged, while Exec names the program from bin, so the stored target cannot be
// rebuilt from Exec alone.
TEST_F(ShellTest, ShortcutWrittenAndReadBack)
{
    ShellLink link;
    link.target = QStringLiteral("C:\\Prog\\kelvaris.exe ");
    link.arguments = QStringLiteral("\"C:\\Prog\\Kvr\\Daily 2.kvr\"");
    link.iconFile = QStringLiteral("C:\\Prog\\icones.dll");
    link.iconIndex = 72;
    link.hotKey = 14;
    link.showCommand = 1;
    link.workingDirectory = QStringLiteral("C:\\Prog");
    ASSERT_TRUE(writeShortcut(QStringLiteral("C:\\Menu\\Data Saving\\Daily 2.lnk"), link));

    const QString file = c(QStringLiteral("/Menu/Data Saving/Daily 2.desktop"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo(file).isExecutable());

    const auto back = readShortcut(QStringLiteral("c:\\menu\\data saving\\DAILY 2.LNK"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->target, link.target);
    EXPECT_EQ(back->arguments, link.arguments);
    EXPECT_EQ(back->iconFile, link.iconFile);
    EXPECT_EQ(back->iconIndex, 72);
    EXPECT_EQ(back->hotKey, 14);
    EXPECT_EQ(back->showCommand, 1);
    EXPECT_EQ(back->workingDirectory, link.workingDirectory);
    // The name comes from the file name without its extension.
    EXPECT_EQ(back->name, QStringLiteral("Daily 2"));

    // The desktop can start it: Exec runs our program with the arguments.
    const auto entry = DesktopEntry::load(file);
    ASSERT_TRUE(entry.has_value());
    // Exec splits into the program and one argument; the double quotes around the path in
    // link.arguments are not part of that word.
    EXPECT_EQ(DesktopEntry::splitExec(entry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))),
              (QStringList{bin.program(QStringLiteral("kelvaris")), QStringLiteral("C:\\Prog\\Kvr\\Daily 2.kvr")}));
    // Path holds the host form of the Windows working directory, here the folder of C:\Prog.
    EXPECT_EQ(entry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Path")), c(QStringLiteral("/Prog")));

    // An empty string from desktopFileProblems means the file passed its checks.
    EXPECT_EQ(kvr::test::desktopFileProblems(file), QString());
}

// Per the mapping above, NoName and NoName.lnk name the same desktop file, so the second write
// replaces the first. Reading a shortcut that was never written gives an empty optional.
TEST_F(ShellTest, RewritingReplacesAndMissingShortcutReadsNothing)
{
    ShellLink first;
    first.target = QStringLiteral("C:\\Prog\\kelvaris.exe");
    first.arguments = QStringLiteral("1");
    ASSERT_TRUE(writeShortcut(QStringLiteral("C:\\Menu\\NoName"), first));
    ShellLink second = first;
    second.arguments = QStringLiteral("2");
    ASSERT_TRUE(writeShortcut(QStringLiteral("C:\\Menu\\NoName.lnk"), second));
    EXPECT_EQ(readShortcut(QStringLiteral("C:\\Menu\\NoName.lnk"))->arguments, QStringLiteral("2"));
    EXPECT_FALSE(readShortcut(QStringLiteral("C:\\Menu\\Other.lnk")).has_value());
}

// Dollar signs, backquotes, a percent sign, ; and &, a non-ASCII letter, and a description with a
// leading blank and a tab must all survive the round trip. The Exec line must split so the quoted
// path stays one word while ;, & and é each become a word of their own.
TEST_F(ShellTest, SpecialCharactersSurviveTheDesktopEntry)
{
    ShellLink link;
    link.target = QStringLiteral("C:\\Prog\\kelvaris.exe");
    link.arguments = QStringLiteral("\"C:\\A $HOME `x` 100%\\f.kvr\" ; & é");
    link.description = QStringLiteral(" leading blank\tand tab");
    ASSERT_TRUE(writeShortcut(QStringLiteral("C:\\Menu\\Odd.lnk"), link));
    const auto back = readShortcut(QStringLiteral("C:\\Menu\\Odd.lnk"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->arguments, link.arguments);
    EXPECT_EQ(back->description, link.description);
    const auto entry = DesktopEntry::load(c(QStringLiteral("/Menu/Odd.desktop")));
    EXPECT_EQ(DesktopEntry::splitExec(entry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec"))),
              (QStringList{bin.program(QStringLiteral("kelvaris")), QStringLiteral("C:\\A $HOME `x` 100%\\f.kvr"),
                           QStringLiteral(";"), QStringLiteral("&"), QStringLiteral("é")}));
}

// Three shortcuts, one written without an extension, plus a plain text file. shortcutsIn lists
// only the shortcuts, each under its .lnk name, in the order shown.
TEST_F(ShellTest, ListsAndRemovesTheShortcutsOfAFolder)
{
    ShellLink link;
    link.target = QStringLiteral("C:\\Prog\\kelvaris.exe");
    for (const char* name : {"b query.lnk", "A query", "ALL Queries.lnk"})
        ASSERT_TRUE(writeShortcut(QStringLiteral("C:\\Menu\\Data Saving\\") + QLatin1String(name), link));
    machine.writeFile(QStringLiteral("C:\\Menu\\Data Saving\\notes.txt"), "other files stay");
    EXPECT_EQ(shortcutsIn(QStringLiteral("C:\\Menu\\Data Saving\\")),
              (QStringList{"A query.lnk", "ALL Queries.lnk", "b query.lnk"}));
    // Removal matches the name in any case. A second removal of the same link, or removal of a
    // file that is not a shortcut, reports false.
    EXPECT_TRUE(removeShortcut(QStringLiteral("C:\\Menu\\Data Saving\\all queries.lnk")));
    EXPECT_FALSE(removeShortcut(QStringLiteral("C:\\Menu\\Data Saving\\all queries.lnk")));
    EXPECT_FALSE(removeShortcut(QStringLiteral("C:\\Menu\\Data Saving\\notes.txt")));
    // The folder is found with or without a trailing backslash, and a missing folder lists
    // nothing.
    EXPECT_EQ(shortcutsIn(QStringLiteral("C:\\Menu\\Data Saving")), (QStringList{"A query.lnk", "b query.lnk"}));
    EXPECT_TRUE(shortcutsIn(QStringLiteral("C:\\Missing")).isEmpty());
}

// A desktop file written by hand, with a comment line, the field code %F and a second action
// group, must still read as a shortcut. The first Exec word is the target and the rest are the
// arguments, with %F dropped and the quotes kept. Icon becomes the icon file, Path the working
// directory and Name the name. The action group's Exec is not taken.
TEST_F(ShellTest, ReadsADesktopEntryOfAnotherProgram)
{
    const QString file = c(QStringLiteral("/Menu/editor.desktop"));
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# made elsewhere\n[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/editor --new \"a b\" %F\n"
            "Icon=editor\nPath=/tmp\n\n[Desktop Action x]\nName=X\nExec=/usr/bin/editor -x\n");
    f.close();
    const auto link = readShortcut(QStringLiteral("C:\\Menu\\editor.lnk"));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->target, QStringLiteral("/usr/bin/editor"));
    EXPECT_EQ(link->arguments, QStringLiteral("--new \"a b\""));
    EXPECT_EQ(link->iconFile, QStringLiteral("editor"));
    EXPECT_EQ(link->workingDirectory, QStringLiteral("/tmp"));
    EXPECT_EQ(link->name, QStringLiteral("Editor"));
}

// joinExec and splitExec must be inverses: a program path with a blank, arguments holding a quote,
// a backslash, $, backquotes or %, an empty argument and a Windows path must all come back word
// for word.
TEST(DesktopEntryTest, ExecQuotingRoundTrips)
{
    const QStringList cases[] = {
        {"/usr/bin/x"},
        {"/path with blank/x", "arg"},
        {"/x", "a\"b", "c\\d", "$e", "`f`", "50%", ""},
        {"/x", "C:\\Data\\y.kvr"},
    };
    for (const QStringList& args : cases)
        EXPECT_EQ(DesktopEntry::splitExec(DesktopEntry::joinExec(args)), args) << args.join(u'|').toStdString();
}

// With no user-dirs file, the desktop is home/Desktop, the start menu and startup folders sit
// below the machine's data and config homes, and Temp is Qt's temp path with dot segments removed.
TEST_F(ShellTest, SpecialFoldersComeFromXdg)
{
    const QString home = machine.root() + QStringLiteral("/home");
    EXPECT_EQ(shellFolderNative(ShellFolder::Desktop), home + QStringLiteral("/Desktop"));
    EXPECT_EQ(shellFolderNative(ShellFolder::StartMenu), machine.root() + QStringLiteral("/data/applications"));
    EXPECT_EQ(shellFolderNative(ShellFolder::Startup), machine.root() + QStringLiteral("/config/autostart"));
    EXPECT_EQ(shellFolderNative(ShellFolder::Temp), QDir::cleanPath(QDir::tempPath()));
    // No drive holds the home folder of the test machine: the Linux path.
    EXPECT_EQ(shellFolder(ShellFolder::Desktop), home + QStringLiteral("/Desktop"));

    // xdg-user-dirs names the desktop; on drive C: it reads in Windows form.
    QFile dirs(machine.root() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // Points XDG_DESKTOP_DIR at the host folder of C:\Bureau, encoded as a file name.
    // shellFolderNative then returns that folder, and shellFolder returns it in drive form. The
    // download line beside it has no effect on the desktop.
    dirs.write("# xdg-user-dirs\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"" + QFile::encodeName(c(QStringLiteral("/Bureau")))
               + "\"\n");
    dirs.close();
    EXPECT_EQ(shellFolderNative(ShellFolder::Desktop), c(QStringLiteral("/Bureau")));
    EXPECT_EQ(shellFolder(ShellFolder::Desktop), QStringLiteral("C:\\Bureau"));
    // The registry's Shell Folders key reports the same folders. Desktop comes back in drive form,
    // while Start Menu and startup lie outside the drives and stay Linux paths. The lower-case
    // value name startup also finds its value.
    const QString shellFolders = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    Registry reg;
    EXPECT_EQ(reg.readValue(RegistryRoot::CurrentUser, shellFolders, QStringLiteral("Desktop")), QStringLiteral("C:\\Bureau"));
    EXPECT_EQ(reg.readValue(RegistryRoot::CurrentUser, shellFolders, QStringLiteral("Start Menu")),
              machine.root() + QStringLiteral("/data/applications"));
    EXPECT_EQ(reg.readValue(RegistryRoot::CurrentUser, shellFolders, QStringLiteral("startup")),
              machine.root() + QStringLiteral("/config/autostart"));

    // $HOME relative entries.
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // Rewriting the file with a $HOME entry makes the desktop resolve below the machine's home.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    EXPECT_EQ(shellFolderNative(ShellFolder::Desktop), home + QStringLiteral("/Schreibtisch"));
}

// The base folders follow the variables the machine sets. xdgDataDirs puts the data home first,
// then XDG_DATA_DIRS split at colons, or /usr/local/share and /usr/share when that variable is
// unset.
TEST_F(ShellTest, XdgBaseFoldersAndTheirDefaults)
{
    const QString r = machine.root();
    // XDG_DATA_DIRS is saved here and put back at the end, and only if it was set before the test.
    const bool hadDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    EXPECT_EQ(xdgConfigHome(), r + QStringLiteral("/config"));
    EXPECT_EQ(xdgDataHome(), r + QStringLiteral("/data"));
    EXPECT_EQ(xdgStateHome(), r + QStringLiteral("/state"));
    qputenv("XDG_DATA_DIRS", "/a:/b");
    EXPECT_EQ(xdgDataDirs(), (QStringList{r + QStringLiteral("/data"), "/a", "/b"}));
    qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(xdgDataDirs(), (QStringList{r + QStringLiteral("/data"), "/usr/local/share", "/usr/share"}));
    // Unset or empty variables take the defaults below $HOME (the machine restores them).
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", "");
    EXPECT_EQ(xdgConfigHome(), r + QStringLiteral("/home/.config"));
    EXPECT_EQ(xdgDataHome(), r + QStringLiteral("/home/.local/share"));
    // The startup folder follows the fallback config home, so it becomes home/.config/autostart.
    EXPECT_EQ(shellFolderNative(ShellFolder::Startup), r + QStringLiteral("/home/.config/autostart"));
    // If the variable was unset before, the qunsetenv above already left it that way.
    if (hadDataDirs)
        qputenv("XDG_DATA_DIRS", dataDirs);
}

// StartMenu lies outside the drives, so the link path is a Linux folder followed by
// backslash-joined names. writeShortcut must still place the desktop file under data/applications,
// with each backslash turned into a folder separator.
TEST_F(ShellTest, ShortcutsInAShellFolderOutsideTheDrives)
{
    // The package joins shell folders and names with backslashes.
    const QString link = shellFolder(ShellFolder::StartMenu) + QStringLiteral("\\Data Saving\\ALL Queries.lnk");
    ShellLink l;
    l.target = QStringLiteral("C:\\Prog\\kelvaris.exe");
    l.arguments = QStringLiteral("TOUS");
    ASSERT_TRUE(writeShortcut(link, l));
    EXPECT_TRUE(QFileInfo::exists(machine.root() + QStringLiteral("/data/applications/Data Saving/ALL Queries.desktop")));
    EXPECT_EQ(readShortcut(link)->arguments, QStringLiteral("TOUS"));
}

// ---- opening in other programs, journaled -------------------------------------------------------

TEST_F(ShellTest, OpeningIsJournaled)
{
    // Each successful open adds one journal line: the kind, then the host path or the URL. A
    // Windows path in any case resolves to the file's stored spelling, and the blank in the URL is
    // percent-encoded. A missing folder, a file given as a folder, a missing document, a Windows
    // path or option-like text given as a URL, and a file URL all return false and add no line.
    machine.writeFile(QStringLiteral("C:\\Data\\report.txt"), "x");
    EXPECT_TRUE(openFolder(QStringLiteral("C:\\Data")));
    EXPECT_TRUE(openDocument(QStringLiteral("C:\\DATA\\REPORT.TXT")));
    EXPECT_TRUE(openUrl(QStringLiteral("https://example.org/a b?q=1")));
    EXPECT_FALSE(openFolder(QStringLiteral("C:\\Missing")));
    EXPECT_FALSE(openFolder(QStringLiteral("C:\\Data\\report.txt")));
    EXPECT_FALSE(openDocument(QStringLiteral("C:\\Data\\missing.txt")));
    EXPECT_FALSE(openUrl(QStringLiteral("C:\\Data\\report.txt")));
    EXPECT_FALSE(openUrl(QStringLiteral("--help")));
    EXPECT_FALSE(openUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(machine.journal(), QStringLiteral("open-folder ") + c(QStringLiteral("/Data")) + QStringLiteral("\nopen-document ")
                                     + c(QStringLiteral("/Data/report.txt")) + QStringLiteral("\nopen-url https://example.org/a%20b?q=1\n"));
}

} // namespace
