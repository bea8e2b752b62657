// The file-manager verbs: what the installation and the removal write into the registry stand-in
// and, through it, into the XDG folders (desktop actions, Dolphin service menus, Nemo actions,
// mimeapps.list); the .zip question changes the default program only on yes.
#include "explorer/ShellVerbs.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "tests/support/DesktopFiles.h"
#include "tests/support/TestMachine.h"
#include "tests/zip/ZipTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace kvr;
using namespace kvr::platform;
using kvr::explorer::InstallVerbs;
using kvr::explorer::RemoveVerbs;

namespace {

// Every key the tests write or read lives under this root, so ".zip", ".kvr" and class names such
// as "zip_auto_file" are class keys, and value() reads from the same root.
constexpr RegistryRoot kRoot = RegistryRoot::ClassesRoot;

// A fresh TestMachine per test gives the bin, data and config folders the installation writes
// into, with a Registry over it. questions collects every prompt in order across all install()
// calls of one test, so a count of 2 means two installations each asked once.
class ShellVerbsTest : public ::testing::Test {
protected:
    test::TestMachine machine;
    Registry reg;
    // The program the verbs point to. Commands are expected as this path in double quotes, a
    // blank, a switch and a quoted "%1". The registry icon value is expected as this path followed
    // by ",0".
    QString program = machine.root() + QStringLiteral("/bin/kvr_expl");
    QStringList questions;

    // Both copies must exist before install(): the verbs need an executable path, and the zip
    // class icon is drawn from the default.ico placed beside it.
    void SetUp() override
    {
        QDir().mkpath(machine.root() + QStringLiteral("/bin"));
        QFile::copy(QStringLiteral(KVR_PROGRAM_DIR "/setup"), program);  // any executable file
        QFile::copy(QStringLiteral(KVR_PROGRAM_DIR "/default.ico"), machine.root() + QStringLiteral("/bin/default.ico"));
    }
    // data() and config() put a relative path under the machine's data or config folder. An empty
    // rest, as in config({}), gives the folder itself.
    QString data(const QString& rest) const { return machine.root() + QStringLiteral("/data") + rest; }
    QString config(const QString& rest) const { return machine.root() + QStringLiteral("/config") + rest; }
    // Every question gets the same answer, and each one is recorded before the callback returns.
    // The result is InstallVerbs' own success flag, which the tests assert on.
    bool install(bool answer)
    {
        return InstallVerbs(reg, program, [&](const QString& q) {
            questions << q;
            return answer;
        });
    }
    // The value is compared raw, list form included, so expected defaults carry their trailing
    // ";". A mimeapps.list that is missing or unreadable gives an empty string, the same as a
    // missing entry.
    QString mimeDefault(const QString& type) const
    {
        const auto list = DesktopEntry::load(config(QStringLiteral("/mimeapps.list")));
        return list ? list->value(QStringLiteral("Default Applications"), type) : QString();
    }
    // Only files named "kelvaris-class-*" are listed, sorted by name. Foreign files in the same
    // folder therefore never show up, and comparisons against fixed lists do not depend on
    // directory order.
    QStringList ours(const QString& folder) const
    {
        return QDir(data(folder)).entryList({QStringLiteral("kelvaris-class-*")}, QDir::Files, QDir::Name);
    }
    // Another program that opens zip archives, as the desktop's default.
    void otherArchiver()
    {
        // Writes a desktop entry that claims application/zip, then a mimeapps.list that makes it
        // the default. The list is written from scratch, replacing any earlier one. Because
        // ASSERT_TRUE only returns from this helper, a failed open still lets the calling test
        // continue.
        QDir().mkpath(data(QStringLiteral("/applications")));
        QFile f(data(QStringLiteral("/applications/other-archiver.desktop")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Other Archiver\nExec=" + QFile::encodeName(program)
                + " %f\nMimeType=application/zip;\n");
        f.close();
        QFile list(config(QStringLiteral("/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\napplication/zip=other-archiver.desktop;\n");
    }
    // Reads the real desktop database of the machine running the tests. Any zip handler whose id
    // does not start with "kelvaris-" would count as a current owner and trigger a question, which
    // the first test cannot allow.
    static bool systemHasZipProgram()
    {
        for (const QString& id : desktopEntriesForMimeType(QStringLiteral("application/zip")))
            if (!id.startsWith(QStringLiteral("kelvaris-")))
                return true;
        return false;
    }
};

QString value(const Registry& reg, const QString& key) { return reg.readValue(kRoot, key).value_or(QStringLiteral("<none>")); }

TEST_F(ShellVerbsTest, InstallWritesTheVerbsAndTheirMenus)
{
    // The skip comes first because a question raised here would make the questions.isEmpty()
    // expectations fail for reasons unrelated to the code under test.
    if (systemHasZipProgram())
        GTEST_SKIP() << "this machine has a program for zip archives, which the installation would ask about";
    ASSERT_TRUE(install(true));
    EXPECT_TRUE(questions.isEmpty());
    // Each command is q, a blank, a switch glued to a quoted "%1". For example, the folder class
    // gets q + " -#\"%1\"", and Zip To &Files on zip files gets q + " -!\"%1\"". Exe To Zip and
    // Zip To Exe share the "-&" switch.
    const QString q = u'"' + program + u'"';
    EXPECT_EQ(value(reg, QStringLiteral("Folder\\shell\\Files To &Zip\\command")), q + QStringLiteral(" -#\"%1\""));
    EXPECT_EQ(value(reg, QStringLiteral("exefile\\shell\\Exe To &Zip\\command")), q + QStringLiteral(" -&\"%1\""));
    // No one owned ".zip", so without any question it now points at our class "zip_auto_file",
    // whose key holds the default icon and the two zip verbs.
    EXPECT_EQ(value(reg, QStringLiteral(".zip")), QStringLiteral("zip_auto_file"));
    EXPECT_EQ(value(reg, QStringLiteral("zip_auto_file\\defaulticon")), program + QStringLiteral(",0"));
    EXPECT_EQ(value(reg, QStringLiteral("zip_auto_file\\shell\\Zip To &Exe\\command")), q + QStringLiteral(" -&\"%1\""));
    EXPECT_EQ(value(reg, QStringLiteral("zip_auto_file\\shell\\Zip To &Files\\command")), q + QStringLiteral(" -!\"%1\""));

    // Desktop entries and Dolphin service menus: valid, one per class.
    const QStringList classes = {QStringLiteral("kelvaris-class-exefile.desktop"), QStringLiteral("kelvaris-class-folder.desktop"),
                                 QStringLiteral("kelvaris-class-zip_auto_file.desktop")};
    // The three classes give exactly one desktop entry and one service menu each, with the same
    // names in both folders.
    EXPECT_EQ(ours(QStringLiteral("/applications")), classes);
    EXPECT_EQ(ours(QStringLiteral("/kio/servicemenus")), classes);
    for (const QString& folder : {QStringLiteral("/applications/"), QStringLiteral("/kio/servicemenus/")})
        for (const QString& file : classes)
            EXPECT_EQ(test::desktopFileProblems(data(folder + file)), QString()) << (folder + file).toStdString();
    const QString menu = data(QStringLiteral("/kio/servicemenus/kelvaris-class-zip_auto_file.desktop"));
    // The zip service menu must carry the executable bit on disk in addition to being a valid
    // desktop file.
    EXPECT_TRUE(QFileInfo(menu).isExecutable());
    const auto m = DesktopEntry::load(menu);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->value(QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")), QStringLiteral("application/zip;"));
    EXPECT_EQ(m->value(QStringLiteral("Desktop Action verb-Zip-To-Files"), QStringLiteral("Name")), QStringLiteral("Zip To &Files"));
    // The registry's -!"%1" becomes a single argument "-!%f": the quoted %1 turns into the desktop
    // field code %f, joined directly to the switch, and the program path stands alone as the first
    // word.
    EXPECT_EQ(DesktopEntry::splitExec(m->value(QStringLiteral("Desktop Action verb-Zip-To-Files"), QStringLiteral("Exec"))),
              (QStringList{program, QStringLiteral("-!%f")}));
    // The icon of zip files is the program's own, default.ico beside it, drawn into the user's
    // icon theme in each size the file holds: the entries name it there.
    const QString icon = registryIconName(program + QStringLiteral(",0"));
    EXPECT_EQ(m->value(QStringLiteral("Desktop Action verb-Zip-To-Exe"), QStringLiteral("Icon")), icon);
    const auto zipEntry = DesktopEntry::load(data(QStringLiteral("/applications/kelvaris-class-zip_auto_file.desktop")));
    ASSERT_TRUE(zipEntry.has_value());
    EXPECT_EQ(zipEntry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Icon")), icon);
    const QImage ico(QStringLiteral(KVR_PROGRAM_DIR "/default.ico"));
    // Both sizes must exist as PNGs under hicolor. Pixels are compared only for the size that
    // matches the width of the image QImage read from default.ico, after converting both to ARGB32
    // so format differences do not count.
    for (const int size : {16, 32}) {
        const QImage drawn(data(QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size)) + icon + QStringLiteral(".png"), "PNG");
        ASSERT_EQ(drawn.size(), QSize(size, size)) << size;
        if (size == ico.width()) {
            EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32), ico.convertToFormat(QImage::Format_ARGB32));
        }
    }

    // Nemo: one action per verb, the accelerator as GTK marks it.
    EXPECT_EQ(ours(QStringLiteral("/nemo/actions")),
              (QStringList{QStringLiteral("kelvaris-class-exefile-verb-Exe-To-Zip.nemo_action"),
                           QStringLiteral("kelvaris-class-folder-verb-Files-To-Zip.nemo_action"),
                           QStringLiteral("kelvaris-class-zip_auto_file-verb-Zip-To-Exe.nemo_action"),
                           QStringLiteral("kelvaris-class-zip_auto_file-verb-Zip-To-Files.nemo_action")}));
    // Nemo file names join class and verb, turning blanks into dashes and dropping "&". For
    // example, "Files To &Zip" on the folder class gives
    // "kelvaris-class-folder-verb-Files-To-Zip.nemo_action".
    const auto n = DesktopEntry::load(data(QStringLiteral("/nemo/actions/kelvaris-class-folder-verb-Files-To-Zip.nemo_action")));
    ASSERT_TRUE(n.has_value());
    const QString g = QStringLiteral("Nemo Action");
    // The "&" before the accelerator letter becomes "_": "Files To &Zip" gives "Files To _Zip".
    EXPECT_EQ(n->value(g, QStringLiteral("Name")), QStringLiteral("Files To _Zip"));
    EXPECT_EQ(n->value(g, QStringLiteral("Mimetypes")), QStringLiteral("inode/directory;"));
    // Here the program path is unquoted and the switch is single-quoted, then glued to %F, unlike
    // the quoted registry form.
    EXPECT_EQ(n->value(g, QStringLiteral("Exec")), program + QStringLiteral(" '-#'%F"));
    EXPECT_EQ(n->value(g, QStringLiteral("Quote")), QStringLiteral("double"));
    EXPECT_EQ(n->value(g, QStringLiteral("Selection")), QStringLiteral("s"));

    // Nobody held zip files: ours without a question, as xdg-mime reads it back.
    EXPECT_EQ(mimeDefault(QStringLiteral("application/zip")), QStringLiteral("kelvaris-class-zip_auto_file.desktop;"));
    // xdg-mime reads the same mimeapps.list. Its trimmed answer is the bare entry id, without the
    // list's ";".
    const test::Run xdg = test::runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/zip")});
    EXPECT_EQ(xdg.output.trimmed(), QStringLiteral("kelvaris-class-zip_auto_file.desktop"));

    // A second run asks nothing and changes nothing.
    const QString list = QString::fromUtf8(test::readAll(config(QStringLiteral("/mimeapps.list"))));
    ASSERT_TRUE(install(true));
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(QString::fromUtf8(test::readAll(config(QStringLiteral("/mimeapps.list")))), list);
}

TEST_F(ShellVerbsTest, ZipFilesOfAnotherProgramMoveOnlyOnYes)
{
    // The other program is made the default before the installation runs, so the installation
    // finds an owner and must ask.
    otherArchiver();
    // Answering No still succeeds. Exactly one question is raised, naming the owner by its desktop
    // id without ".desktop".
    ASSERT_TRUE(install(false));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(), QStringLiteral("other-archiver is currently associated with your *.Zip files.\r"
                                                "Do you wish a file association *.Zip with KVR_EXPLO ?"));
    // No: the other program stays the default; our two verbs only join its menu.
    EXPECT_EQ(mimeDefault(QStringLiteral("application/zip")), QStringLiteral("other-archiver.desktop;"));
    // The registry's ".zip" reflects the desktop default as a class named "other-archiver", and
    // our verbs are written under that class rather than under zip_auto_file.
    EXPECT_EQ(value(reg, QStringLiteral(".zip")), QStringLiteral("other-archiver"));
    EXPECT_EQ(value(reg, QStringLiteral("other-archiver\\shell\\Zip To &Exe\\command")),
              u'"' + program + QStringLiteral("\" -&\"%1\""));
    // The icon key of our zip class is written even when the answer is No.
    EXPECT_EQ(value(reg, QStringLiteral("zip_auto_file\\defaulticon")), program + QStringLiteral(",0"));
    // The menus for the foreign class are named after it: "kelvaris-class-other-archiver…".
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("/kio/servicemenus/kelvaris-class-other-archiver.desktop"))));
    EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("/nemo/actions/kelvaris-class-other-archiver-verb-Zip-To-Files.nemo_action"))));
    const test::Run xdg = test::runTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/zip")});
    EXPECT_EQ(xdg.output.trimmed(), QStringLiteral("other-archiver.desktop"));

    // Asked again at the next installation; yes makes ours the default.
    ASSERT_TRUE(install(true));
    // The second installation asks once more, so the shared list now holds two questions.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(value(reg, QStringLiteral(".zip")), QStringLiteral("zip_auto_file"));
    // Yes puts our entry first and keeps the previous default after it in the same list.
    EXPECT_EQ(mimeDefault(QStringLiteral("application/zip")), QStringLiteral("kelvaris-class-zip_auto_file.desktop;other-archiver.desktop;"));
}

TEST_F(ShellVerbsTest, ZipClassOfTheRegistryIsAskedAbout)
{
    // A class already set on ".zip" in the registry, with no desktop entry behind it, still counts
    // as a current owner and is named in the question.
    ASSERT_TRUE(reg.writeValue(kRoot, QStringLiteral(".zip"), {}, QStringLiteral("Winzip")));
    ASSERT_TRUE(install(false));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().startsWith(QStringLiteral("Winzip is currently associated")));
    EXPECT_EQ(value(reg, QStringLiteral(".zip")), QStringLiteral("Winzip"));
    EXPECT_TRUE(reg.keyExists(kRoot, QStringLiteral("Winzip\\shell\\Zip To &Files\\command")));
    // On No, no zip_auto_file\shell key appears; the verbs go under the existing class instead.
    EXPECT_FALSE(reg.keyExists(kRoot, QStringLiteral("zip_auto_file\\shell")));
}

// The removal leaves none of our entries, in no folder, and touches nobody else's.
TEST_F(ShellVerbsTest, RemovalLeavesNothingOfOursAndOnlyThat)
{
    // A foreign desktop default plus foreign files in our menu folders, so the test can check that
    // removal touches only names of its own.
    otherArchiver();
    const QString foreignMenu = data(QStringLiteral("/kio/servicemenus/someone-else.desktop"));
    const QString foreignAction = data(QStringLiteral("/nemo/actions/someone-else.nemo_action"));
    for (const QString& f : {foreignMenu, foreignAction}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nName=Not ours\n");
    }
    // The same removal is checked after a No installation and after a Yes installation; both
    // rounds must end in the same state.
    for (const bool answer : {false, true}) {
        ASSERT_TRUE(install(answer));
        ASSERT_TRUE(reg.writeValue(kRoot, QStringLiteral(".kvr"), {}, QStringLiteral("kvrfile")));
        ASSERT_TRUE(RemoveVerbs(reg));
        for (const QString& folder : {QStringLiteral("/applications"), QStringLiteral("/kio/servicemenus"), QStringLiteral("/nemo/actions")})
            EXPECT_TRUE(ours(folder).isEmpty()) << folder.toStdString() << ": " << ours(folder).join(u' ').toStdString();
        EXPECT_FALSE(QString::fromUtf8(test::readAll(config(QStringLiteral("/mimeapps.list")))).contains(QStringLiteral("kelvaris-")));
        // The other program is the default again in both rounds, including after Yes had put ours
        // first in the list.
        EXPECT_EQ(mimeDefault(QStringLiteral("application/zip")), QStringLiteral("other-archiver.desktop;"));
        EXPECT_EQ(test::readAll(foreignMenu), QByteArray("[Desktop Entry]\nName=Not ours\n"));
        EXPECT_EQ(test::readAll(foreignAction), QByteArray("[Desktop Entry]\nName=Not ours\n"));
        EXPECT_TRUE(QFileInfo::exists(data(QStringLiteral("/applications/other-archiver.desktop"))));
        // "kvrfile" became empty.
        EXPECT_EQ(value(reg, QStringLiteral(".kvr")), QString());
    }
    // A second removal switches the .kvr association back.
    ASSERT_TRUE(RemoveVerbs(reg));
    EXPECT_EQ(value(reg, QStringLiteral(".kvr")), QStringLiteral("kvrfile"));
}

TEST_F(ShellVerbsTest, UnwritableRegistryEndsSilently)
{
    // An empty plain file is placed at config/kelvaris. With it there, both InstallVerbs and
    // RemoveVerbs must return false, and no question is asked.
    QDir().mkpath(config({}));
    QFile blocker(config(QStringLiteral("/kelvaris")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(install(true));
    EXPECT_FALSE(RemoveVerbs(reg));
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
