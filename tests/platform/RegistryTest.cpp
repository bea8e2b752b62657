/*
 * Tests Registry as a text store of registry keys and values, and checks what some keys produce on
 * the desktop side. Run and RunOnce values become autostart entries, and class keys become MIME
 * packages, application entries and mimeapps.list lines. Each fixture test builds a TestMachine
 * root, copies the test child into a program folder under it, and then makes a Registry, so every
 * file the tests expect lands under that root. Two tests run on their own: one re-runs itself in a
 * child process without the system's MIME data, and one puts the config folder on a tiny disk.
 */
#include "tests/platform/ProgramFolder.h"
#include "tests/support/DesktopFiles.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestMachine.h"

#include "platform/Registry.h"
#include "platform/Shell.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

using namespace kvr::platform;
using kvr::test::ProgramFolder;
using kvr::test::TestMachine;

namespace {

// The Run key path, shared by the LocalMachine and CurrentUser roots; kRun + "Once" gives the
// RunOnce key. A value "KVR Scheduler" here is expected to give the entry
// kelvaris-run-hklm-KVR_Scheduler.desktop, where the root becomes hklm or hkcu and blanks become
// underscores.
const QString kRun = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// The main group of a desktop file, where Name, Type, Exec, MimeType, Actions and Icon are read.
const QString kEntry = QStringLiteral("Desktop Entry");

// Returns an empty string when the file can't be opened, so a missing report file counts as zero
// lines while the RunOnce test polls it.
QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Members are built in declaration order: machine gives the root, bin then sets KVR_PROGRAM_DIR
// and KVR_TEST_REPORT, and reg comes last. On teardown the order reverses, so the variables are
// restored after the Registry is gone and before the machine.
class RegistryTest : public ::testing::Test {
protected:
    TestMachine machine;
    ProgramFolder bin{machine.root()};
    Registry reg;
    // The tests expect the store, the autostart entries and mimeapps.list under config(), and the
    // MIME packages, application entries and icon images under data().
    QString config(const QString& rest) const { return machine.root() + QStringLiteral("/config") + rest; }
    QString data(const QString& rest) const { return machine.root() + QStringLiteral("/data") + rest; }
    // Splits the Exec line of the given group into program and arguments. The result is an empty
    // list when the file doesn't load, so a comparison with the expected list fails instead of
    // dereferencing nothing.
    QStringList execOf(const QString& file, const QString& group = QStringLiteral("Desktop Entry")) const
    {
        const auto entry = DesktopEntry::load(file);
        return entry ? DesktopEntry::splitExec(entry->value(group, QStringLiteral("Exec"))) : QStringList();
    }
    // One entry of one group of the user's mimeapps.list; empty when the file, the group or the
    // type is absent.
    QString mimeApps(const QString& group, const QString& type) const
    {
        const auto list = DesktopEntry::load(config(QStringLiteral("/mimeapps.list")));
        return list ? list->value(group, type) : QString();
    }
    // The values KVR_PRO writes at every start.
    void writeKvrAssociation()
    {
        // The trailing backslash lets each file name follow it directly.
        const QString prog = QStringLiteral("C:\\Program Files\\Kelvaris\\");
        ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("kvrfile\\DefaultIcon"), {}, prog + QStringLiteral("icones.dll,5")));
        ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("kvrfile\\SHELL\\Edit KVR file\\command"), {},
                                   u'"' + prog + QStringLiteral("KVR_PRO.EXE\" \"%1\"")));
        ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("kvrfile\\SHELL\\open\\command"), {},
                                   u'"' + prog + QStringLiteral("Kelvaris.exe\" \"%1\"")));
        ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("kvrfile"), {}, QStringLiteral("KELVARIS Backup file")));
        ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".kvr"), {}, QStringLiteral("kvrfile")));
    }
};

TEST_F(RegistryTest, StoreRoundTrip)
{
    // Before any write, the store path is already fixed under the config folder.
    EXPECT_EQ(reg.storeFile(), config(QStringLiteral("/kelvaris/registry.ini")));
    // Each value below is easy to lose in a text file: outer blanks, a CR LF pair, a leading "~~",
    // an empty value, non-ASCII letters, and '=' or ';'. The first case uses the empty name, which
    // is the key's default value.
    struct Case {
        const char* key;
        const char* name;
        QString value;
    };
    const Case cases[] = {
        {"kvrfile\\SHELL\\open\\command", "", QStringLiteral("\"C:\\Prog\\Kelvaris.exe\" \"%1\"")},
        {"Software\\Kelvaris", "plain", QStringLiteral("value")},
        {"Software\\Kelvaris", "blanks", QStringLiteral("  padded  ")},
        {"Software\\Kelvaris", "lines", QStringLiteral("one\r\ntwo")},
        {"Software\\Kelvaris", "marker", QStringLiteral("~~not encoded")},
        {"Software\\Kelvaris", "empty", QString()},
        {"Software\\Kelvaris", "accents", QStringLiteral("Sauvegarde é ü €")},
        {"Software\\Kelvaris", "equals", QStringLiteral("a=b;c")},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(reg.writeValue(RegistryRoot::CurrentUser, QLatin1String(c.key), QLatin1String(c.name), c.value));
    // A second Registry reads the file anew, so the checks below prove the values were written out
    // and not only kept by reg.
    const Registry again;  // a fresh reader of the same file
    for (const Case& c : cases) {
        // Streaming c.name labels the failing case; the next check reads the same value with the
        // key and name upper-cased.
        EXPECT_EQ(again.readValue(RegistryRoot::CurrentUser, QLatin1String(c.key), QLatin1String(c.name)), c.value) << c.name;
        // Key and value names are case-insensitive.
        EXPECT_EQ(again.readValue(RegistryRoot::CurrentUser, QString::fromLatin1(c.key).toUpper(), QString::fromLatin1(c.name).toUpper()),
                  c.value)
            << c.name;
    }
    // LocalMachine is a store of its own: the same key and name written under CurrentUser are not
    // found there.
    EXPECT_FALSE(again.readValue(RegistryRoot::LocalMachine, QStringLiteral("Software\\Kelvaris"), QStringLiteral("plain")));
    EXPECT_FALSE(again.readValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("missing")));
    // Value names come back in write order with their original case.
    EXPECT_EQ(again.valueNames(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris")),
              (QStringList{"plain", "blanks", "lines", "marker", "empty", "accents", "equals"}));
    // Only direct children are listed: under Software just Kelvaris, and at the top kvrfile and
    // Software in the order they were first written.
    EXPECT_EQ(again.subKeys(RegistryRoot::CurrentUser, QStringLiteral("Software")), QStringList{QStringLiteral("Kelvaris")});
    EXPECT_EQ(again.subKeys(RegistryRoot::CurrentUser, {}), (QStringList{"kvrfile", "Software"}));

    // Overwrite, delete a value, delete a key with its subkeys.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::CurrentUser, QStringLiteral("software\\kelvaris"), QStringLiteral("PLAIN"), QStringLiteral("new")));
    // The write above used other cases for key and name, yet it replaced "plain" rather than
    // adding a second value.
    EXPECT_EQ(reg.readValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("plain")), QStringLiteral("new"));
    // deleteValue reports whether something was removed, so the second call on the same name
    // returns false.
    EXPECT_TRUE(reg.deleteValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("plain")));
    EXPECT_FALSE(reg.deleteValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("plain")));
    EXPECT_FALSE(reg.valueExists(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("plain")));
    EXPECT_TRUE(reg.keyExists(RegistryRoot::CurrentUser, QStringLiteral("kvrfile")));
    // Deleting by an upper-case name removes kvrfile with every subkey below it, down to
    // shell\open\command.
    EXPECT_TRUE(reg.deleteKey(RegistryRoot::CurrentUser, QStringLiteral("KVRFILE")));
    EXPECT_FALSE(reg.keyExists(RegistryRoot::CurrentUser, QStringLiteral("kvrfile\\shell\\open\\command")));
    EXPECT_FALSE(reg.deleteKey(RegistryRoot::CurrentUser, QStringLiteral("kvrfile")));
    // A sibling key is untouched by the deletion.
    EXPECT_TRUE(reg.keyExists(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris")));
}

TEST_F(RegistryTest, ClassCommandFollowsTheExtension)
{
    writeKvrAssociation();
    // ".KVR" is looked up without regard to case, and its default value "kvrfile" leads to that
    // class's open command.
    EXPECT_TRUE(reg.classCommand(QStringLiteral(".KVR")).contains(QLatin1String("Kelvaris.exe")));
    EXPECT_TRUE(reg.classCommand(QStringLiteral("kvrfile")).contains(QLatin1String("Kelvaris.exe")));
    // An extension with no class gives an empty command.
    EXPECT_TRUE(reg.classCommand(QStringLiteral(".zip")).isEmpty());
    // A class without "open" runs its first verb.
    reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("zip_auto_file\\shell\\Zip To &Exe\\command"), {}, QStringLiteral("a"));
    // Neither verb is "open". "Zip To &Exe" is both written first and first in name order, so this
    // case cannot tell the two orders apart.
    reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("zip_auto_file\\shell\\Zip To &Files\\command"), {}, QStringLiteral("b"));
    reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".zip"), {}, QStringLiteral("zip_auto_file"));
    EXPECT_EQ(reg.classCommand(QStringLiteral(".zip")), QStringLiteral("a"));
}

TEST_F(RegistryTest, RunValueBecomesAnAutostartEntry)
{
    // Expected name: hklm for LocalMachine, and the blank in "KVR Scheduler" turned into an
    // underscore.
    const QString entry = config(QStringLiteral("/autostart/kelvaris-run-hklm-KVR_Scheduler.desktop"));
    ASSERT_TRUE(reg.writeValue(RegistryRoot::LocalMachine, kRun, QStringLiteral("KVR Scheduler"),
                               QStringLiteral("\"C:\\Program Files\\Kelvaris\\KVR_Run.exe\"")));
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QStringList exec = execOf(entry);
    // The quoted Windows path of KVR_Run.exe is expected to map to the kvr_run copy in the program
    // folder: one argument, lower case, no ".exe".
    EXPECT_EQ(exec, QStringList{bin.program(QStringLiteral("kvr_run"))});
    // What the session would start at log-in.
    ASSERT_FALSE(exec.isEmpty());
    // Runs the mapped command. The test child reports into KVR_TEST_REPORT, and an "end" line
    // shows it ran to completion.
    EXPECT_EQ(QProcess::execute(exec.first(), exec.mid(1)), 0);
    EXPECT_TRUE(bin.report().contains(QStringLiteral("end")));
    const auto e = DesktopEntry::load(entry);
    EXPECT_EQ(e->value(kEntry, QStringLiteral("Name")), QStringLiteral("KVR Scheduler"));
    EXPECT_EQ(e->value(kEntry, QStringLiteral("Type")), QStringLiteral("Application"));
    // An empty string means the entry passed the desktop file checks.
    EXPECT_EQ(kvr::test::desktopFileProblems(entry), QString());

    // A second value, and the same name under the user's key, are entries of their own.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::CurrentUser, kRun, QStringLiteral("KVR Scheduler"), QStringLiteral("kelvaris.exe TOUS")));
    // "kelvaris.exe TOUS" maps the program name to the kelvaris copy and keeps TOUS as its own
    // argument; the hkcu name keeps it apart from the hklm entry.
    EXPECT_EQ(execOf(config(QStringLiteral("/autostart/kelvaris-run-hkcu-KVR_Scheduler.desktop"))),
              (QStringList{bin.program(QStringLiteral("kelvaris")), QStringLiteral("TOUS")}));

    // Removing the value removes its entry and leaves the key as before.
    ASSERT_TRUE(reg.deleteValue(RegistryRoot::LocalMachine, kRun, QStringLiteral("KVR Scheduler")));
    // Only the LocalMachine entry goes; the CurrentUser entry of the same name stays.
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(reg.valueNames(RegistryRoot::LocalMachine, kRun).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(config(QStringLiteral("/autostart/kelvaris-run-hkcu-KVR_Scheduler.desktop"))));
    // Deleting Software takes its Run subkey with it, so the last autostart entry goes too and the
    // folder holds no files.
    ASSERT_TRUE(reg.deleteKey(RegistryRoot::CurrentUser, QStringLiteral("Software")));
    EXPECT_TRUE(QDir(config(QStringLiteral("/autostart"))).entryList(QDir::Files).isEmpty());
}

TEST_F(RegistryTest, RunOnceIsAnAutostartEntryThatRemovesItselfBeforeItRuns)
{
    // The command reports whether its entry was still there when it ran, and its last argument.
    const QString report = machine.root() + QStringLiteral("/ran.txt");
    // The script writes "present" or "gone" for its first argument, the entry's path, into the
    // report named by its second argument, then appends its third argument as a second line.
    const QString script = machine.root() + QStringLiteral("/once.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nif [ -e \"$1\" ]; then echo present; else echo gone; fi > \"$2\"\necho \"$3\" >> \"$2\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    const QString entry = config(QStringLiteral("/autostart/kelvaris-runonce-hklm-After_update.desktop"));
    // Blanks, $, backquotes, ';' and '%' would each be changed by a shell or by desktop entry
    // field codes. The expected report line proves the argument reached the script unchanged.
    const QString odd = QStringLiteral("a b $HOME `id` ; 100%");
    // Each of the four parts is quoted the way a Windows command line quotes them.
    const QString command = u'"' + script + QStringLiteral("\" \"") + entry + QStringLiteral("\" \"") + report
                            + QStringLiteral("\" \"") + odd + u'"';
    ASSERT_TRUE(reg.writeValue(RegistryRoot::LocalMachine, kRun + QStringLiteral("Once"), QStringLiteral("After update"), command));
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(kvr::test::desktopFileProblems(entry), QString());
    // The stored value reads back exactly as written, even though the entry may hold it in another
    // form.
    EXPECT_EQ(reg.readValue(RegistryRoot::LocalMachine, kRun + QStringLiteral("Once"), QStringLiteral("After update")), command);
    // No Run entry: it is not started at every logon.
    EXPECT_FALSE(QFileInfo::exists(config(QStringLiteral("/autostart/kelvaris-run-hklm-After_update.desktop"))));

    // The session starts it at the next logon: GLib's launcher, as GNOME's session does, or its
    // Exec line as the desktop entry format splits it.
    QProcess logon;
    // With gio the entry is launched as a session would launch it. Without it, the split Exec line
    // is run directly, which needs at least a program and one argument.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty()) {
        logon.start(gio, {QStringLiteral("launch"), entry});
    } else {
        QStringList exec = execOf(entry);
        ASSERT_GE(exec.size(), 2);
        logon.start(exec.takeFirst(), exec);
    }
    // This waits for the launcher only; the command it starts may still be running.
    ASSERT_TRUE(logon.waitForFinished(kvr::test::patient(20000)));
    EXPECT_EQ(logon.exitCode(), 0) << logon.readAllStandardError().toStdString();
    // Polls every 20 ms until the report has both lines or the deadline passes, because gio launch
    // can return before the launched command finishes.
    for (QDeadlineTimer ran(kvr::test::patient(20000)); readText(report).count(u'\n') < 2 && !ran.hasExpired();)
        QThread::msleep(20);
    // The first line "gone" shows the entry was removed before the command ran.
    EXPECT_EQ(readText(report), QStringLiteral("gone\n") + odd + u'\n');
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Running also removed the value from RunOnce, leaving the key without values.
    EXPECT_FALSE(reg.valueExists(RegistryRoot::LocalMachine, kRun + QStringLiteral("Once"), QStringLiteral("After update")));
    EXPECT_TRUE(reg.valueNames(RegistryRoot::LocalMachine, kRun + QStringLiteral("Once")).isEmpty());
    // The next change of the Run keys drops it from the store as well.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::LocalMachine, kRun, QStringLiteral("Other"), QStringLiteral("kelvaris.exe")));
    // After the next Run change the store file no longer holds the name at all.
    EXPECT_FALSE(readText(reg.storeFile()).contains(QLatin1String("After update")));

    // Deleting a value that has not run yet removes its entry.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::CurrentUser, kRun + QStringLiteral("Once"), QStringLiteral("x"), QStringLiteral("kelvaris.exe")));
    // A CurrentUser RunOnce value named "x" gives an hkcu entry of its own.
    const QString userEntry = config(QStringLiteral("/autostart/kelvaris-runonce-hkcu-x.desktop"));
    ASSERT_TRUE(QFileInfo::exists(userEntry));
    ASSERT_TRUE(reg.deleteValue(RegistryRoot::CurrentUser, kRun + QStringLiteral("Once"), QStringLiteral("x")));
    // Deleting a value that has not run removes its entry at once.
    EXPECT_FALSE(QFileInfo::exists(userEntry));
}

TEST_F(RegistryTest, QueryFileAssociationBecomesAMimeTypeAndADesktopEntry)
{
    // The user's own associations stay.
    QDir().mkpath(config({}));
    // The user's file has a comment line and an escaped ';' inside a value. Both must survive byte
    // for byte in the checks below.
    QFile own(config(QStringLiteral("/mimeapps.list")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Default Applications]\n# kept\ntext/plain=my-editor.desktop;\nx-test/odd=a\\;b.desktop;c.desktop;\n");
    own.close();

    writeKvrAssociation();

    const QString package = data(QStringLiteral("/mime/packages/kelvaris.xml"));
    const QString xml = readText(package);
    // The type name is built from the class, the glob from the extension, and the comment from the
    // class's default value.
    EXPECT_TRUE(xml.contains(QLatin1String("type=\"application/x-kelvaris-kvrfile\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QLatin1String("<glob pattern=\"*.kvr\"/>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QLatin1String("<comment>KELVARIS Backup file</comment>"))) << xml.toStdString();
    // globs2 is produced by update-mime-database, so it is checked only where that tool exists.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        EXPECT_TRUE(readText(data(QStringLiteral("/mime/globs2"))).contains(QLatin1String("application/x-kelvaris-kvrfile:*.kvr")));
    }

    const QString desktop = data(QStringLiteral("/applications/kelvaris-class-kvrfile.desktop"));
    ASSERT_TRUE(QFileInfo::exists(desktop));
    const auto entry = DesktopEntry::load(desktop);
    EXPECT_EQ(entry->value(kEntry, QStringLiteral("MimeType")), QStringLiteral("application/x-kelvaris-kvrfile;"));
    EXPECT_EQ(entry->value(kEntry, QStringLiteral("Name")), QStringLiteral("KELVARIS Backup file"));
    EXPECT_EQ(kvr::test::desktopFileProblems(desktop), QString());
    // The open command gives the main Exec line: Kelvaris.exe maps to the kelvaris copy and "%1"
    // becomes %f.
    EXPECT_EQ(execOf(desktop), (QStringList{bin.program(QStringLiteral("kelvaris")), QStringLiteral("%f")}));
    // Each verb becomes an action whose id is "verb-" plus the verb with blanks turned into '-'.
    // The Edit verb comes first, as it was written first.
    EXPECT_EQ(entry->value(kEntry, QStringLiteral("Actions")), QStringLiteral("verb-Edit-KVR-file;verb-open;"));
    EXPECT_EQ(entry->value(QStringLiteral("Desktop Action verb-Edit-KVR-file"), QStringLiteral("Name")), QStringLiteral("Edit KVR file"));
    EXPECT_EQ(execOf(desktop, QStringLiteral("Desktop Action verb-Edit-KVR-file")),
              (QStringList{bin.program(QStringLiteral("kvr_pro")), QStringLiteral("%f")}));

    // The class is made both the default and an added association for its type.
    EXPECT_EQ(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("application/x-kelvaris-kvrfile")),
              QStringLiteral("kelvaris-class-kvrfile.desktop;"));
    EXPECT_EQ(mimeApps(QStringLiteral("Added Associations"), QStringLiteral("application/x-kelvaris-kvrfile")),
              QStringLiteral("kelvaris-class-kvrfile.desktop;"));
    // The user's default for text/plain is still read back unchanged.
    EXPECT_EQ(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("text/plain")), QStringLiteral("my-editor.desktop;"));
    const QString list = readText(config(QStringLiteral("/mimeapps.list")));
    EXPECT_TRUE(list.contains(QLatin1String("\n# kept\ntext/plain=my-editor.desktop;\nx-test/odd=a\\;b.desktop;c.desktop;\n")))
        << list.toStdString();

    // Writing the same values again (every start of the query-file manager) changes nothing.
    const QString before = readText(config(QStringLiteral("/mimeapps.list")));
    // Writing the same values again must leave mimeapps.list byte-identical.
    writeKvrAssociation();
    EXPECT_EQ(readText(config(QStringLiteral("/mimeapps.list"))), before);

    // An empty ".kvr" (the companion's switch) takes the association away; "kvrfile" brings it back.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".kvr"), {}, QString()));
    // The empty value removes the application entry, the MIME package and the default, but keeps
    // the user's own line.
    EXPECT_FALSE(QFileInfo::exists(desktop));
    EXPECT_FALSE(QFileInfo::exists(package));
    EXPECT_TRUE(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("application/x-kelvaris-kvrfile")).isEmpty());
    EXPECT_EQ(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("text/plain")), QStringLiteral("my-editor.desktop;"));
    // Pointing ".kvr" back at the class recreates its entry from the class keys, which were never
    // deleted.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".kvr"), {}, QStringLiteral("kvrfile")));
    EXPECT_TRUE(QFileInfo::exists(desktop));
}

TEST_F(RegistryTest, ExplorerVerbsBecomeDesktopActions)
{
    // Here the commands already name the program folder's copy, not a Windows path.
    const QString prog = u'"' + bin.program(QStringLiteral("kvr_expl")) + u'"';
    const QString verbs[][2] = {
        {QStringLiteral("Folder\\shell\\Files To &Zip\\command"), prog + QStringLiteral(" -#\"%1\"")},
        {QStringLiteral("exefile\\shell\\Exe To &Zip\\command"), prog + QStringLiteral(" -&\"%1\"")},
        {QStringLiteral(".zip"), QStringLiteral("zip_auto_file")},
        {QStringLiteral("zip_auto_file\\defaulticon"), bin.program(QStringLiteral("kvr_expl")) + QStringLiteral(",0")},
        {QStringLiteral("zip_auto_file\\shell\\Zip To &Exe\\command"), prog + QStringLiteral(" -&\"%1\"")},
        {QStringLiteral("zip_auto_file\\shell\\Zip To &Files\\command"), prog + QStringLiteral(" -!\"%1\"")},
    };
    // Written in table order: folder verb, exe verb, the ".zip" class, its icon, then its two
    // verbs.
    for (const auto& v : verbs)
        ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, v[0], {}, v[1]));

    const QString folderEntry = data(QStringLiteral("/applications/kelvaris-class-folder.desktop"));
    ASSERT_TRUE(QFileInfo::exists(folderEntry));
    // The Folder class maps to inode/directory.
    EXPECT_EQ(DesktopEntry::load(folderEntry)->value(kEntry, QStringLiteral("MimeType")), QStringLiteral("inode/directory;"));
    // The '&' is dropped from the verb's name, and blanks become '-' in the action id.
    EXPECT_EQ(DesktopEntry::load(folderEntry)->value(QStringLiteral("Desktop Action verb-Files-To-Zip"), QStringLiteral("Name")),
              QStringLiteral("Files To Zip"));
    // -#"%1" becomes the single argument -#%f: the quotes go, and %1 becomes %f joined to its
    // flag.
    EXPECT_EQ(execOf(folderEntry), (QStringList{bin.program(QStringLiteral("kvr_expl")), QStringLiteral("-#%f")}));
    // A folder verb is offered, never made the folder's default program.
    EXPECT_EQ(mimeApps(QStringLiteral("Added Associations"), QStringLiteral("inode/directory")), QStringLiteral("kelvaris-class-folder.desktop;"));
    EXPECT_TRUE(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("inode/directory")).isEmpty());

    const QString zipEntry = data(QStringLiteral("/applications/kelvaris-class-zip_auto_file.desktop"));
    const auto zip = DesktopEntry::load(zipEntry);
    ASSERT_TRUE(zip.has_value());
    // zip_auto_file gets application/zip because ".zip" names it as its class.
    EXPECT_EQ(zip->value(kEntry, QStringLiteral("MimeType")), QStringLiteral("application/zip;"));
    EXPECT_EQ(kvr::test::desktopFileProblems(zipEntry), QString());
    EXPECT_EQ(kvr::test::desktopFileProblems(folderEntry), QString());
    // An icon file is nothing a desktop can draw: the entry names an icon only once the theme has
    // an image of it.
    EXPECT_FALSE(zip->contains(kEntry, QStringLiteral("Icon")));
    const QString iconValue = bin.program(QStringLiteral("kvr_expl")) + QStringLiteral(",0");
    // The value "path,0" maps to a theme icon name starting with "kelvaris-".
    const QString iconName = registryIconName(iconValue);
    EXPECT_TRUE(iconName.startsWith(QStringLiteral("kelvaris-"))) << iconName.toStdString();
    const QString image = data(QStringLiteral("/icons/hicolor/32x32/apps/")) + iconName + QStringLiteral(".png");
    // The theme folder is expected under data(), so the image written below lies where the entries
    // look.
    EXPECT_EQ(iconThemeFolder(), data(QStringLiteral("/icons/hicolor")));
    // The writer of the value draws it (package/IconImages.h); here any file stands for the image.
    QDir().mkpath(QFileInfo(image).absolutePath());
    QFile drawn(image);
    ASSERT_TRUE(drawn.open(QIODevice::WriteOnly));
    drawn.write("\x89PNG");
    drawn.close();
    // Writing the icon value again, now that its image exists, refreshes the entry; the image
    // appearing alone does not change it.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("zip_auto_file\\defaulticon"), {}, iconValue));
    EXPECT_EQ(DesktopEntry::load(zipEntry)->value(kEntry, QStringLiteral("Icon")), iconName);
    // The class also gets a service menu entry, whose action carries the same icon name.
    EXPECT_EQ(DesktopEntry::load(data(QStringLiteral("/kio/servicemenus/kelvaris-class-zip_auto_file.desktop")))
                  ->value(QStringLiteral("Desktop Action verb-Zip-To-Exe"), QStringLiteral("Icon")),
              iconName);
    EXPECT_EQ(kvr::test::desktopFileProblems(zipEntry), QString());
    EXPECT_EQ(execOf(zipEntry, QStringLiteral("Desktop Action verb-Zip-To-Files")),
              (QStringList{bin.program(QStringLiteral("kvr_expl")), QStringLiteral("-!%f")}));
    // zip_auto_file is made the default program for application/zip.
    EXPECT_EQ(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("application/zip")),
              QStringLiteral("kelvaris-class-zip_auto_file.desktop;"));
    // .zip is a known type: no type of ours.
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("/mime/packages/kelvaris.xml"))));
    // The exe verb still gave an entry for exefile.
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("/applications/kelvaris-class-exefile.desktop"))));

    // The companion's removal.
    for (const char* key : {"Folder\\shell\\Files To &Zip\\command", "zip_auto_file\\shell\\Zip To &Exe\\command",
                            "Winzip\\shell\\Zip To &Exe\\command", "zip_auto_file\\shell\\Zip To &Files\\command",
                            "exefile\\shell\\Exe To &Zip\\command"})
        reg.deleteKey(RegistryRoot::ClassesRoot, QLatin1String(key));
    // Every class entry is gone, although "Winzip" was never written here; the results of
    // deleteKey are not checked.
    EXPECT_TRUE(QDir(data(QStringLiteral("/applications"))).entryList({QStringLiteral("kelvaris-class-*")}).isEmpty());
    EXPECT_TRUE(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("application/zip")).isEmpty());
    EXPECT_TRUE(mimeApps(QStringLiteral("Added Associations"), QStringLiteral("inode/directory")).isEmpty());
    // Removing the verbs leaves the ".zip" default value as it was.
    EXPECT_EQ(reg.readValue(RegistryRoot::ClassesRoot, QStringLiteral(".zip")), QStringLiteral("zip_auto_file"));
}

// The MIME database is read once per process, so this case runs in a child of this test program
// started without the system's data folders.
TEST_F(RegistryTest, ExeVerbsWithoutTheMimeDatabaseGetATypeOfTheirOwn)
{
    // In the parent the variable is unset. The child gets it, and an XDG_DATA_DIRS folder that
    // doesn't exist, so the child's MIME database holds no system types; the child builds its own
    // fixture.
    if (!qEnvironmentVariableIsSet("KVR_TEST_NO_MIME_DATABASE")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KVR_TEST_NO_MIME_DATABASE"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), machine.root() + QStringLiteral("/no-system-data"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter runs just this test in the child.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RegistryTest.ExeVerbsWithoutTheMimeDatabaseGetATypeOfTheirOwn")});
        ASSERT_TRUE(child.waitForFinished(kvr::test::patient(60000)));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Exit code 0 also comes when a filter matches no test, so the PASSED line proves the test
        // really ran.
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }
    // Only the child process reaches this point.
    const QString prog = u'"' + bin.program(QStringLiteral("kvr_expl")) + u'"';
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("exefile\\shell\\Exe To &Zip\\command"), {},
                               prog + QStringLiteral(" -&\"%1\"")));
    const QString type = QStringLiteral("application/x-kelvaris-exefile");
    const QString desktop = data(QStringLiteral("/applications/kelvaris-class-exefile.desktop"));
    // With no type known for ".exe", exefile gets a type named after the class.
    EXPECT_EQ(DesktopEntry::load(desktop)->value(kEntry, QStringLiteral("MimeType")), type + u';');
    EXPECT_EQ(kvr::test::desktopFileProblems(desktop), QString());
    EXPECT_EQ(mimeApps(QStringLiteral("Added Associations"), type), QStringLiteral("kelvaris-class-exefile.desktop;"));
    // No mimeapps.list line may start with '=', which would mean an entry with an empty type.
    EXPECT_FALSE(readText(config(QStringLiteral("/mimeapps.list"))).contains(QLatin1String("\n="))) << "a line without a type";
    const QString xml = readText(data(QStringLiteral("/mime/packages/kelvaris.xml")));
    EXPECT_TRUE(xml.contains(QLatin1String("type=\"application/x-kelvaris-exefile\""))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QLatin1String("<glob pattern=\"*.exe\"/>"))) << xml.toStdString();
}

TEST_F(RegistryTest, VerbsOnAKeptZipClassOnlyAddActions)
{
    // The companion's question answered No: ".zip" keeps another program's class, which gets
    // the two verbs; zip_auto_file gets only its icon.
    const QString prog = u'"' + bin.program(QStringLiteral("kvr_expl")) + u'"';
    // ".zip" names Winzip, so the verbs below go to that class; zip_auto_file gets only an icon.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".zip"), {}, QStringLiteral("Winzip")));
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("zip_auto_file\\defaulticon"), {}, prog + QStringLiteral(",0")));
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("Winzip\\shell\\Zip To &Exe\\command"), {}, prog + QStringLiteral(" -&\"%1\"")));
    ASSERT_TRUE(reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("Winzip\\shell\\Zip To &Files\\command"), {}, prog + QStringLiteral(" -!\"%1\"")));
    // The entry's name uses the class in lower case: "Winzip" becomes
    // kelvaris-class-winzip.desktop.
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("/applications/kelvaris-class-winzip.desktop"))));
    EXPECT_EQ(mimeApps(QStringLiteral("Added Associations"), QStringLiteral("application/zip")), QStringLiteral("kelvaris-class-winzip.desktop;"));
    // Verbs on a class kept by another program are added as an association but never made the
    // default.
    EXPECT_TRUE(mimeApps(QStringLiteral("Default Applications"), QStringLiteral("application/zip")).isEmpty());
}

TEST_F(RegistryTest, UnwritableStoreReportsFailure)
{
    // A file where the store's folder should be: nothing can be written there, whoever runs.
    QDir().mkpath(config({}));
    // An empty file under the store folder's name stops mkpath from making that folder.
    QFile blocker(config(QStringLiteral("/kelvaris")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The write fails, and nothing can be read back afterwards.
    EXPECT_FALSE(reg.writeValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(reg.readValue(RegistryRoot::CurrentUser, QStringLiteral("Software\\Kelvaris"), QStringLiteral("a")));
}

} // namespace

// The store and the autostart entry of a Run value on a full disk: the change is refused and both
// files keep every byte.
TEST(RegistryFullDisk, AChangeThatCannotBeWrittenLeavesStoreAndEntryAsTheyWere)
{
    // A plain test outside the fixture, so the disk is mounted on config before the ProgramFolder
    // and the Registry are made; it is skipped when mounting fails.
    TestMachine machine;
    kvr::test::SmallDisk disk(machine.root() + QStringLiteral("/config"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    ProgramFolder bin{machine.root()};
    Registry reg;
    // The first write succeeds while there is still room, giving a store and an entry to compare
    // against.
    ASSERT_TRUE(reg.writeValue(RegistryRoot::LocalMachine, kRun, QStringLiteral("KVR Scheduler"), QStringLiteral("KVR_Run.exe")));
    const QString entry = machine.root() + QStringLiteral("/config/autostart/kelvaris-run-hklm-KVR_Scheduler.desktop");
    const QByteArray store = kvr::test::readAll(reg.storeFile());
    const QByteArray entryBefore = kvr::test::readAll(entry);
    ASSERT_FALSE(entryBefore.isEmpty());
    // From here no write to the config folder has room.
    disk.fill();
    // Changing an existing Run value and adding a new one under the other root are both refused.
    EXPECT_FALSE(reg.writeValue(RegistryRoot::LocalMachine, kRun, QStringLiteral("KVR Scheduler"), QStringLiteral("kelvaris.exe TOUS")));
    EXPECT_FALSE(reg.writeValue(RegistryRoot::CurrentUser, kRun, QStringLiteral("Other"), QStringLiteral("kelvaris.exe 1")));
    // Store and entry keep every byte, and the value still reads as it was before the refused
    // change.
    EXPECT_EQ(kvr::test::readAll(reg.storeFile()), store);
    EXPECT_EQ(kvr::test::readAll(entry), entryBefore);
    EXPECT_EQ(reg.readValue(RegistryRoot::LocalMachine, kRun, QStringLiteral("KVR Scheduler")), QStringLiteral("KVR_Run.exe"));
}
