/*
 * Tests the rebuild of the shortcut set by CreerIconesDemarrer2. It makes one desktop entry per
 * query of the ini and per query file found under P:\Kvr, beside the fixed ALL Queries, Restoring
 * multi-DSK and KELVARIS Config entries. The ShortcutSet fixture maps drives P: and D: onto a
 * scratch machine, installs the icon library and a reporting child there, and saves and restores
 * the global shortcut names a rebuild can change. Each test writes an ini and query files, runs
 * the rebuild, then reads the entries back through LireLinkCible, LireLinkArguments and
 * readShortcut, through their Icon images, or by launching them with gio.
 */
#include "package/Link.h"

#include "package/IconLibrary.h"
#include "package/Lg_Kvr.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "tests/support/DesktopFiles.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace kvr {
namespace {

using platform::TIniFile;

// An icon's image as the entry must show it: the library's entries hold one PNG each, and the
// .ico used here holds its largest size first.
QImage imageOf(const QByteArray& data) { return QImage::fromData(data).convertToFormat(QImage::Format_ARGB32); }

// A machine whose program folder is P:\ (holding the icon library and, as "kelvaris", a child
// that reports its arguments) and whose data folder is D:, so the applications menu folder is
// D:\applications\.
class ShortcutSet : public ::testing::Test {
protected:
    ShortcutSet()
    {
        // Kept so the destructor can put the variable back for the next test.
        m_savedProgramDir = qgetenv("KVR_PROGRAM_DIR");
        programFolder = machine.addDrive(u'P', QStringLiteral("fixed"));
        qputenv("KVR_PROGRAM_DIR", QFile::encodeName(programFolder));
        TIniFile table(machine.drivesFile());
        table.WriteString(QStringLiteral("D"), QStringLiteral("path"), machine.root() + QStringLiteral("/data"));
        // The D: mapping is written after the machine is made, so the drives are reloaded before
        // any path is resolved through it.
        platform::reloadDrivesFromEnvironment();
        // The rebuild takes its icons from icones.dll in the program folder; without this copy
        // libraryIcon and the entries' icons would all be null.
        QFile::copy(QStringLiteral(KVR_PROGRAM_DIR "/icones.dll"), programFolder + QStringLiteral("/icones.dll"));
        // The Exec lines start P:\kelvaris, so launch() sees what this child reports.
        QFile::copy(QStringLiteral(KVR_TEST_CHILD), programFolder + QStringLiteral("/kelvaris"));
        // The rebuild assigns these globals from the [general] section, and they stay set for the
        // rest of the process. They are saved here and restored in the destructor so each test
        // starts from the same names.
        m_savedNames = {LnkNameKvrCfg, LnkNameRestSpan, LnkNameKvrPro};
    }
    ~ShortcutSet() override
    {
        LnkNameKvrCfg = m_savedNames[0];
        LnkNameRestSpan = m_savedNames[1];
        LnkNameKvrPro = m_savedNames[2];
        qputenv("KVR_PROGRAM_DIR", m_savedProgramDir);
    }

    // Windows form, as the code under test takes it.
    QString ini() const { return QStringLiteral("P:\\kelvaris.ini"); }
    // Linux form of D:\applications\, for direct QFile and QDir checks.
    QString applications() const { return machine.root() + QStringLiteral("/data/applications"); }

    QImage iconShown(const QString& link) const
    {
        // shortcutFile maps the Windows link path to its .desktop file. A missing entry yields a
        // null image, which the tests keep from matching by asserting their expected images are
        // not null.
        const auto entry = platform::DesktopEntry::load(platform::shortcutFile(link));
        if (!entry)
            return {};
        // The Icon key holds the path of an image file. Converting it to ARGB32, as imageOf does,
        // makes QImage equality compare pixels in one format.
        return QImage(entry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Icon"))).convertToFormat(QImage::Format_ARGB32);
    }
    QImage libraryIcon(int index) const
    {
        // The image stored at this index of the library in the program folder.
        return imageOf(iconImageData(programFolder + QStringLiteral("/icones.dll"), index));
    }

    // What the program started by the shortcut's Exec line received, launched by the desktop's
    // own launcher.
    QStringList launch(const QString& link) const
    {
        const QString report = machine.root() + QStringLiteral("/report.txt");
        // A report left by an earlier launch would otherwise satisfy the loop below at once.
        QFile::remove(report);
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child writes its arguments to the file named by KVR_TEST_REPORT, and gio passes the
        // environment on to it.
        env.insert(QStringLiteral("KVR_TEST_REPORT"), report);
        gio.setProcessEnvironment(env);
        gio.setStandardOutputFile(QProcess::nullDevice());
        gio.setStandardErrorFile(QProcess::nullDevice());
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), platform::shortcutFile(link)});
        // A timeout or a failing exit gives the single item "gio failed". No expected list holds
        // it, so the failing assertion shows the cause.
        if (!gio.waitForFinished(kvr::test::patient(20000)) || gio.exitCode() != 0)
            return {QStringLiteral("gio failed")};
        // gio returns once the program is started, so the report is polled every 20 ms until its
        // last line is "end". If the deadline passes, whatever was read by then is parsed.
        const QDeadlineTimer deadline(kvr::test::patient(20000));
        QString text;
        while (!deadline.hasExpired()) {
            text = QString::fromUtf8(test::readAll(report));
            if (text.endsWith(QStringLiteral("end\n")))
                break;
            QThread::msleep(20);
        }
        QStringList args;
        // Each "arg=" line holds one argument, in order; the other lines of the report are
        // ignored.
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(QStringLiteral("arg=")))
                args << line.mid(4);
        return args;
    }

    test::TestMachine machine;
    QString programFolder;

private:
    QByteArray m_savedProgramDir;
    QStringList m_savedNames;
};

TEST_F(ShortcutSet, RebuildMakesOneShortcutPerQueryAndQueryFileBesideTheFixedOnes)
{
    // Section [3] has no arch and gets the name NoName. Sections [6] and [7] share one name and
    // give a single entry. Section [152] gives no entry at all.
    machine.writeFile(ini(),
                      "[1]\r\ndata=C:\\Docs\r\narch=Docs\r\n"
                      "[2]\r\narch=Nothing\r\n"  // no data: no query
                      "[3]\r\ndata=C:\\Sfx\r\nsfx=1\r\n"
                      "[6]\r\ndata=C:\\A\r\narch=Same\r\n"
                      "[7]\r\ndata=C:\\B\r\narch=Same\r\n"
                      "[152]\r\ndata=C:\\X\r\narch=Beyond\r\n");
    machine.writeFile(QStringLiteral("P:\\Kvr\\Daily.kvr"), "[divers]\r\narch=Daily\r\n");
    machine.writeFile(QStringLiteral("P:\\Kvr\\Deep.kvr\\Inner.kvr"), "[divers]\r\n");   // folder matching the mask
    machine.writeFile(QStringLiteral("P:\\Kvr\\Nested\\Hidden.kvr"), "[divers]\r\n");    // folder not matching it
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    // An entry made directly by CreFicLien, named Old, is absent from the expected list after the
    // rebuild. The other program's other.desktop and the non-entry notes.txt stay.
    CreFicLien(QStringLiteral("P:\\kelvaris.exe"), QStringLiteral("9"), folder + QStringLiteral("Old"), {}, 0);
    machine.writeFile(folder + QStringLiteral("other.desktop"), "[Desktop Entry]\nType=Application\nName=Other\nExec=true\n");
    machine.writeFile(folder + QStringLiteral("notes.txt"), "kept");

    CreerIconesDemarrer2(ini(), folder);

    // shortcutsIn lists each .desktop file of the folder under its .lnk name, sorted. KELVARIS
    // Config goes one level up, into the menu folder itself.
    EXPECT_EQ(platform::shortcutsIn(folder),
              (QStringList{QStringLiteral("ALL Queries.lnk"), QStringLiteral("Daily.lnk"), QStringLiteral("Docs.lnk"),
                           QStringLiteral("Inner.lnk"), QStringLiteral("NoName.lnk"), QStringLiteral("other.lnk"),
                           QStringLiteral("Restoring multi-DSK.lnk"), QStringLiteral("Same.lnk")}));
    EXPECT_TRUE(QFile::exists(applications() + QStringLiteral("/Data Saving/notes.txt")));
    EXPECT_EQ(platform::shortcutsIn(QStringLiteral("D:\\applications\\")), QStringList{QStringLiteral("KELVARIS Config.lnk")});

    struct Expected {
        const char* link;
        const char* target;
        const char* arguments;
    };
    // A query's shortcut takes the section number as its argument. A query file's shortcut has a
    // target ending in a blank and the quoted file path as its argument.
    const Expected expected[] = {
        {"Data Saving\\ALL Queries", "P:\\kelvaris.exe", "TOUS"},
        {"Data Saving\\Restoring multi-DSK", "P:\\kelvaris.exe", "_REST_A"},
        {"KELVARIS Config", "P:\\kelvaris.exe", ""},
        {"Data Saving\\Docs", "P:\\kelvaris.exe", "1"},
        {"Data Saving\\NoName", "P:\\kelvaris.exe", "3"},
        {"Data Saving\\Same", "P:\\kelvaris.exe", "7"},  // the higher number is written last
        {"Data Saving\\Daily", "P:\\kelvaris.exe ", "\"P:\\Kvr\\Daily.kvr\""},
        {"Data Saving\\Inner", "P:\\kelvaris.exe ", "\"P:\\Kvr\\Deep.kvr\\Inner.kvr\""},
    };
    for (const Expected& e : expected) {
        const QString link = QStringLiteral("D:\\applications\\") + QString::fromUtf8(e.link);
        EXPECT_EQ(LireLinkCible(link), QString::fromUtf8(e.target)) << e.link;
        EXPECT_EQ(LireLinkArguments(link), QString::fromUtf8(e.arguments)) << e.link;
        const auto read = platform::readShortcut(link);
        ASSERT_TRUE(read) << e.link;
        // Every shortcut, fixed or not, carries hot key 14 and show command 1.
        EXPECT_EQ(read->hotKey, 14);
        EXPECT_EQ(read->showCommand, 1);
    }
}

TEST_F(ShortcutSet, EachShortcutShowsItsIconFromAnImageFile)
{
    // The own icon is a copy of default.ico at a Windows path, so iconame can name it.
    machine.writeFile(QStringLiteral("C:\\icons\\own.ico"), test::readAll(QStringLiteral(KVR_PROGRAM_DIR "/default.ico")));
    // With no iconame, a plain query shows library icon 0 and an sfx query icon 1. icoIndex alone
    // picks a library index, iconame with icoIndex picks the named file, and [icoidx] all sets the
    // icon of ALL Queries.
    machine.writeFile(ini(),
                      "[1]\r\ndata=C:\\Plain\r\narch=Plain\r\n"
                      "[2]\r\ndata=C:\\Sfx\r\narch=Sfx\r\nsfx=1\r\n"
                      "[3]\r\ndata=C:\\Own\r\narch=Own\r\niconame=C:\\icons\\own.ico\r\nicoIndex=0\r\n"
                      "[4]\r\ndata=C:\\Lib\r\narch=Lib\r\nicoIndex=5\r\n"
                      "[icoidx]\r\nall=4\r\n");
    machine.writeFile(QStringLiteral("P:\\Kvr\\Daily.kvr"), "[divers]\r\n");
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    CreerIconesDemarrer2(ini(), folder);

    const QImage own = imageOf(test::readAll(QStringLiteral(KVR_PROGRAM_DIR "/default.ico")));
    // A null image here would compare equal to the null image of a missing entry.
    ASSERT_FALSE(own.isNull());
    struct Case {
        const char* link;
        QImage icon;
    };
    // Restoring multi-DSK, the query file and KELVARIS Config name no icon in this ini, and the
    // test expects library indexes 7, 72 and 3 for them.
    const Case cases[] = {
        {"Plain", libraryIcon(0)},  {"Sfx", libraryIcon(1)}, {"Own", own},
        {"Lib", libraryIcon(5)},    {"ALL Queries", libraryIcon(4)},
        {"Restoring multi-DSK", libraryIcon(7)}, {"Daily", libraryIcon(72)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.icon.isNull()) << c.link;
        EXPECT_EQ(iconShown(folder + QString::fromUtf8(c.link)), c.icon) << c.link;
    }
    EXPECT_EQ(iconShown(QStringLiteral("D:\\applications\\KELVARIS Config")), libraryIcon(3));
    // The images live in the icon folder, one per icon, whatever number of rebuilds.
    const int images = int(QDir(shortcutIconFolder()).entryList(QDir::Files).size());
    CreerIconesDemarrer2(ini(), folder);
    EXPECT_EQ(QDir(shortcutIconFolder()).entryList(QDir::Files).size(), images);
}

TEST_F(ShortcutSet, EveryEntryValidatesAndItsExecLineStartsTheMainProgramOnItsQuery)
{
    // Names with blanks, accents, a percent sign and quotes reach the entry's Exec line whole.
    machine.writeFile(ini(), QStringLiteral("[12]\r\ndata=C:\\Données\r\narch=Mes données 100% \"x\" 'y'\r\n").toUtf8());
    // A query file name holding a percent sign, $HOME, backquotes and double quotes, all of which
    // an Exec line must quote or escape to pass through unchanged.
    const QString queryFile = QStringLiteral("P:\\Kvr\\Été 50% $HOME `a` \"b\".kvr");
    machine.writeFile(queryFile, "[divers]\r\n");
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    CreerIconesDemarrer2(ini(), folder);

    QStringList files;
    for (const QString& name : QDir(applications() + QStringLiteral("/Data Saving")).entryList({QStringLiteral("*.desktop")}))
        files << applications() + QStringLiteral("/Data Saving/") + name;
    files << applications() + QStringLiteral("/KELVARIS Config.desktop");
    // Four entries in Data Saving (the two fixed ones, the query and the query file), plus
    // KELVARIS Config in the menu folder.
    ASSERT_EQ(files.size(), 5);
    for (const QString& file : files) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {file});
        ASSERT_TRUE(validate.waitForFinished(kvr::test::patient(20000)));
        const QString output = QString::fromUtf8(validate.readAll());
        EXPECT_EQ(validate.exitCode(), 0) << file.toStdString() << output.toStdString();
        // The output is checked as well as the exit code, so reported errors fail the test even
        // when the exit code is 0.
        EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
    }

    // The query arrives as its number, the query file as its whole Windows path, ALL Queries as
    // TOUS, and the main program gets no argument.
    EXPECT_EQ(launch(folder + QStringLiteral("Mes données 100% \"x\" 'y'")), QStringList{QStringLiteral("12")});
    EXPECT_EQ(launch(folder + QStringLiteral("Été 50% $HOME `a` \"b\"")), QStringList{queryFile});
    EXPECT_EQ(launch(folder + QStringLiteral("ALL Queries")), QStringList{QStringLiteral("TOUS")});
    EXPECT_EQ(launch(QStringLiteral("D:\\applications\\KELVARIS Config")), QStringList{});
}

// Every desktop entry under the machine, as paths relative to its root.
QStringList desktopEntriesBelow(const QString& root)
{
    QStringList found;
    // QDir::Hidden is needed because names that begin with a dot, such as "...desktop", are hidden
    // on Linux and would be skipped. Walking the whole root shows any entry written outside the
    // shortcut folder.
    QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // Sorted so the comparison does not depend on the iteration order.
    found.sort();
    return found;
}

// Names a user may give: the user's own launcher of the same name stays as it is, a query and a
// query file of the same name both get a shortcut (the query file, made after the queries, has
// the name), and no name puts an entry outside the folder.
TEST_F(ShortcutSet, NamesNeverWriteOverAnotherProgramsEntryNorLeaveTheFolder)
{
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    const QString saving = applications() + QStringLiteral("/Data Saving/");
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=My own launcher\nExec=true\n";
    machine.writeFile(folder + QStringLiteral("other.desktop"), own);
    // Query 1 collides with the other program's entry, and query 2 with the query file Work.kvr.
    // Queries 3 to 6 carry "..", backslashes and a slash in their names.
    machine.writeFile(ini(), "[1]\r\ndata=C:\\A\r\narch=Other\r\n"
                             "[2]\r\ndata=C:\\A\r\narch=Work\r\n"
                             "[3]\r\ndata=C:\\A\r\narch=..\\..\\..\\..\\.config\\autostart\\evil\r\n"
                             "[4]\r\ndata=C:\\A\r\narch=back\\slash\r\n"
                             "[5]\r\ndata=C:\\A\r\narch=..\r\n"
                             "[6]\r\ndata=C:\\A\r\narch=sub/name\r\n");
    machine.writeFile(QStringLiteral("P:\\Kvr\\Work.kvr"), "[divers]\r\n");
    // Names made on Linux, where a backslash is a character of the name.
    for (const char* name : {"..\\..\\..\\..\\.config\\autostart\\evil.kvr", "back\\slash.kvr"}) {
        // Written through the Linux path so that each backslash stays a character of the file
        // name.
        QFile f(programFolder + QStringLiteral("/Kvr/") + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[divers]\r\n");
    }

    struct Expected {
        const char* entry;  // in the shortcut folder
        const char* arguments;
    };
    // Backslashes and slashes in a query name become "_" and dots are kept, so ".." gives the
    // hidden file "...desktop" inside the folder.
    const Expected expected[] = {
        {"ALL Queries.desktop", "TOUS"},
        {"Restoring multi-DSK.desktop", "_REST_A"},
        {"Other (2).desktop", "1"},
        {"Work (2).desktop", "2"},
        {".._.._.._.._.config_autostart_evil.desktop", "3"},
        {"back_slash.desktop", "4"},
        {"...desktop", "5"},
        {"sub_name.desktop", "6"},
        {"Work.desktop", "\"P:\\Kvr\\Work.kvr\""},
    };
    // The notes the rebuild returns, in this order. The two query files whose names hold a
    // backslash get a note and no entry.
    const QStringList notes = {
        QStringLiteral("The shortcut of query 1 is named \"Other (2)\": \"Other\" in D:\\applications\\Data Saving\\ is an "
                       "entry of another program, left as it is."),
        QStringLiteral("The shortcut of query 2 is named \"Work (2)\": \"Work\" is the shortcut of the query file "
                       "\"Work.kvr\" in P:\\Kvr\\."),
        QStringLiteral("The shortcut of the query file \"..\\..\\..\\..\\.config\\autostart\\evil.kvr\" in P:\\Kvr\\ is not "
                       "made: the backslash in its name reads as a folder."),
        QStringLiteral("The shortcut of the query file \"back\\slash.kvr\" in P:\\Kvr\\ is not made: the backslash in its "
                       "name reads as a folder."),
    };
    // Every entry expected anywhere under the machine root; nothing may land in config/autostart
    // or elsewhere.
    QStringList entries = {QStringLiteral("data/applications/Data Saving/other.desktop"),
                           QStringLiteral("data/applications/KELVARIS Config.desktop")};
    for (const Expected& e : expected)
        entries << QStringLiteral("data/applications/Data Saving/") + QString::fromUtf8(e.entry);
    entries.sort();

    // The same names at every rebuild.
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        EXPECT_EQ(CreerIconesDemarrer2(ini(), folder), notes) << rebuild;
        EXPECT_EQ(desktopEntriesBelow(machine.root()), entries) << rebuild;
        // The other program's entry stays byte for byte as written.
        EXPECT_EQ(test::readAll(saving + QStringLiteral("other.desktop")), own);
        for (const Expected& e : expected) {
            const QString file = saving + QString::fromUtf8(e.entry);
            EXPECT_EQ(LireLinkArguments(file), QString::fromUtf8(e.arguments)) << e.entry;
            EXPECT_EQ(test::desktopFileProblems(file), QString()) << e.entry;
        }
    }
    EXPECT_EQ(launch(saving + QStringLiteral("Work.desktop")), QStringList{QStringLiteral("P:\\Kvr\\Work.kvr")});
    EXPECT_EQ(launch(saving + QStringLiteral("Work (2).desktop")), QStringList{QStringLiteral("2")});
    // The entry renamed from a traversing name still runs its query, 3.
    EXPECT_EQ(launch(saving + QStringLiteral(".._.._.._.._.config_autostart_evil.desktop")), QStringList{QStringLiteral("3")});
}

// The fixed shortcuts of the applications menu folder keep clear of the entries of other
// programs there too, and take their own entry of an earlier rebuild back.
TEST_F(ShortcutSet, TheFixedShortcutsOfTheMenuFolderKeepClearOfOtherPrograms)
{
    const QByteArray own = "[Desktop Entry]\nType=Application\nName=Setup of another program\nExec=true\n";
    machine.writeFile(QStringLiteral("D:\\applications\\setup.desktop"), own);
    // lnkcfg names the main program's shortcut "Setup". It collides with setup.desktop although
    // the case differs, so it becomes "Setup (2)".
    machine.writeFile(ini(), "[general]\r\nlnkcfg=Setup\r\n");
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        EXPECT_EQ(CreerIconesDemarrer2(ini(), folder),
                  QStringList{QStringLiteral("The shortcut of the main program is named \"Setup (2)\": \"Setup\" in "
                                             "D:\\applications\\ is an entry of another program, left as it is.")});
        EXPECT_EQ(platform::shortcutsIn(QStringLiteral("D:\\applications\\")),
                  (QStringList{QStringLiteral("Setup (2).lnk"), QStringLiteral("setup.lnk")}));
    }
    // The other program's entry is untouched after both rebuilds.
    EXPECT_EQ(test::readAll(applications() + QStringLiteral("/setup.desktop")), own);
    EXPECT_EQ(LireLinkCible(QStringLiteral("D:\\applications\\Setup (2)")), QStringLiteral("P:\\kelvaris.exe"));
}

TEST_F(ShortcutSet, GeneralSwitchesAndNamesChooseTheFixedShortcuts)
{
    // blnkall=0 and lnkresta=0 drop ALL Queries and Restoring multi-DSK. blnkpro=1 adds the
    // shortcut named by lnkpro, and [icoidx] pro gives its icon.
    machine.writeFile(ini(), "[general]\r\nblnkall=0\r\nlnkresta=0\r\nblnkpro=1\r\nlnkcfg=Setup\r\nlnkpro=Files\r\n"
                             "[icoidx]\r\npro=6\r\n");
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    CreerIconesDemarrer2(ini(), folder);
    // With both fixed query shortcuts switched off and no queries, Data Saving holds no entry.
    EXPECT_TRUE(platform::shortcutsIn(folder).isEmpty());
    EXPECT_EQ(platform::shortcutsIn(QStringLiteral("D:\\applications\\")),
              (QStringList{QStringLiteral("Files.lnk"), QStringLiteral("Setup.lnk")}));
    // The Files shortcut starts kvr_pro.exe from the program folder.
    EXPECT_EQ(LireLinkCible(QStringLiteral("D:\\applications\\Files")), QStringLiteral("P:\\kvr_pro.exe"));
    EXPECT_EQ(iconShown(QStringLiteral("D:\\applications\\Files")), libraryIcon(6));
    EXPECT_EQ(LnkNameKvrCfg, QStringLiteral("Setup"));  // for the rest of the process
}

TEST_F(ShortcutSet, AMissingFolderIsCreatedAndAMissingIniGivesTheFixedShortcutsOnly)
{
    const QString folder = QStringLiteral("D:\\applications\\Deep\\Saves\\");
    // An absent ini leaves both switches on, so Data Saving gets just the two fixed shortcuts.
    CreerIconesDemarrer2(QStringLiteral("P:\\absent.ini"), folder);
    EXPECT_EQ(platform::shortcutsIn(folder),
              (QStringList{QStringLiteral("ALL Queries.lnk"), QStringLiteral("Restoring multi-DSK.lnk")}));
    // An emptied set leaves an empty folder behind, as the rebuild creates it again.
    machine.writeFile(ini(), "[general]\r\nblnkall=0\r\nlnkresta=0\r\n");
    CreerIconesDemarrer2(ini(), folder);
    // The nested folder Deep\Saves is made even though it holds nothing.
    EXPECT_TRUE(QDir(applications() + QStringLiteral("/Deep/Saves")).exists());
    EXPECT_TRUE(platform::shortcutsIn(folder).isEmpty());
}

} // namespace
} // namespace kvr
