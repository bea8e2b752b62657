#include "package/Link.h"

#include "package/IconLibrary.h"
#include "package/Lg_Kvr.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <QDeadlineTimer>
#include <QDir>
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
        m_savedProgramDir = qgetenv("KVR_PROGRAM_DIR");
        programFolder = machine.addDrive(u'P', QStringLiteral("fixed"));
        qputenv("KVR_PROGRAM_DIR", QFile::encodeName(programFolder));
        TIniFile table(machine.drivesFile());
        table.WriteString(QStringLiteral("D"), QStringLiteral("path"), machine.root() + QStringLiteral("/data"));
        platform::reloadDrivesFromEnvironment();
        QFile::copy(QStringLiteral(KVR_PROGRAM_DIR "/icones.dll"), programFolder + QStringLiteral("/icones.dll"));
        QFile::copy(QStringLiteral(KVR_TEST_CHILD), programFolder + QStringLiteral("/kelvaris"));
        m_savedNames = {LnkNameKvrCfg, LnkNameRestSpan, LnkNameKvrPro};
    }
    ~ShortcutSet() override
    {
        LnkNameKvrCfg = m_savedNames[0];
        LnkNameRestSpan = m_savedNames[1];
        LnkNameKvrPro = m_savedNames[2];
        qputenv("KVR_PROGRAM_DIR", m_savedProgramDir);
    }

    QString ini() const { return QStringLiteral("P:\\kelvaris.ini"); }
    QString applications() const { return machine.root() + QStringLiteral("/data/applications"); }

    QImage iconShown(const QString& link) const
    {
        const auto entry = platform::DesktopEntry::load(platform::shortcutFile(link));
        if (!entry)
            return {};
        return QImage(entry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Icon"))).convertToFormat(QImage::Format_ARGB32);
    }
    QImage libraryIcon(int index) const
    {
        return imageOf(iconImageData(programFolder + QStringLiteral("/icones.dll"), index));
    }

    // What the program started by the shortcut's Exec line received, launched by the desktop's
    // own launcher.
    QStringList launch(const QString& link) const
    {
        const QString report = machine.root() + QStringLiteral("/report.txt");
        QFile::remove(report);
        QProcess gio;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KVR_TEST_REPORT"), report);
        gio.setProcessEnvironment(env);
        gio.setStandardOutputFile(QProcess::nullDevice());
        gio.setStandardErrorFile(QProcess::nullDevice());
        gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), platform::shortcutFile(link)});
        if (!gio.waitForFinished(20000) || gio.exitCode() != 0)
            return {QStringLiteral("gio failed")};
        const QDeadlineTimer deadline(20000);
        QString text;
        while (!deadline.hasExpired()) {
            text = QString::fromUtf8(test::readAll(report));
            if (text.endsWith(QStringLiteral("end\n")))
                break;
            QThread::msleep(20);
        }
        QStringList args;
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
    CreFicLien(QStringLiteral("P:\\kelvaris.exe"), QStringLiteral("9"), folder + QStringLiteral("Old"), {}, 0);
    machine.writeFile(folder + QStringLiteral("other.desktop"), "[Desktop Entry]\nType=Application\nName=Other\nExec=true\n");
    machine.writeFile(folder + QStringLiteral("notes.txt"), "kept");

    CreerIconesDemarrer2(ini(), folder);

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
        EXPECT_EQ(read->hotKey, 14);
        EXPECT_EQ(read->showCommand, 1);
    }
}

TEST_F(ShortcutSet, EachShortcutShowsItsIconFromAnImageFile)
{
    machine.writeFile(QStringLiteral("C:\\icons\\own.ico"), test::readAll(QStringLiteral(KVR_PROGRAM_DIR "/default.ico")));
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
    ASSERT_FALSE(own.isNull());
    struct Case {
        const char* link;
        QImage icon;
    };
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
    const QString queryFile = QStringLiteral("P:\\Kvr\\Été 50% $HOME `a` \"b\".kvr");
    machine.writeFile(queryFile, "[divers]\r\n");
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    CreerIconesDemarrer2(ini(), folder);

    QStringList files;
    for (const QString& name : QDir(applications() + QStringLiteral("/Data Saving")).entryList({QStringLiteral("*.desktop")}))
        files << applications() + QStringLiteral("/Data Saving/") + name;
    files << applications() + QStringLiteral("/KELVARIS Config.desktop");
    ASSERT_EQ(files.size(), 5);
    for (const QString& file : files) {
        QProcess validate;
        validate.start(QStringLiteral("desktop-file-validate"), {file});
        ASSERT_TRUE(validate.waitForFinished(20000));
        const QString output = QString::fromUtf8(validate.readAll());
        EXPECT_EQ(validate.exitCode(), 0) << file.toStdString() << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("error"))) << output.toStdString();
    }

    EXPECT_EQ(launch(folder + QStringLiteral("Mes données 100% \"x\" 'y'")), QStringList{QStringLiteral("12")});
    EXPECT_EQ(launch(folder + QStringLiteral("Été 50% $HOME `a` \"b\"")), QStringList{queryFile});
    EXPECT_EQ(launch(folder + QStringLiteral("ALL Queries")), QStringList{QStringLiteral("TOUS")});
    EXPECT_EQ(launch(QStringLiteral("D:\\applications\\KELVARIS Config")), QStringList{});
}

TEST_F(ShortcutSet, GeneralSwitchesAndNamesChooseTheFixedShortcuts)
{
    machine.writeFile(ini(), "[general]\r\nblnkall=0\r\nlnkresta=0\r\nblnkpro=1\r\nlnkcfg=Setup\r\nlnkpro=Files\r\n"
                             "[icoidx]\r\npro=6\r\n");
    const QString folder = QStringLiteral("D:\\applications\\Data Saving\\");
    CreerIconesDemarrer2(ini(), folder);
    EXPECT_TRUE(platform::shortcutsIn(folder).isEmpty());
    EXPECT_EQ(platform::shortcutsIn(QStringLiteral("D:\\applications\\")),
              (QStringList{QStringLiteral("Files.lnk"), QStringLiteral("Setup.lnk")}));
    EXPECT_EQ(LireLinkCible(QStringLiteral("D:\\applications\\Files")), QStringLiteral("P:\\kvr_pro.exe"));
    EXPECT_EQ(iconShown(QStringLiteral("D:\\applications\\Files")), libraryIcon(6));
    EXPECT_EQ(LnkNameKvrCfg, QStringLiteral("Setup"));  // for the rest of the process
}

TEST_F(ShortcutSet, AMissingFolderIsCreatedAndAMissingIniGivesTheFixedShortcutsOnly)
{
    const QString folder = QStringLiteral("D:\\applications\\Deep\\Saves\\");
    CreerIconesDemarrer2(QStringLiteral("P:\\absent.ini"), folder);
    EXPECT_EQ(platform::shortcutsIn(folder),
              (QStringList{QStringLiteral("ALL Queries.lnk"), QStringLiteral("Restoring multi-DSK.lnk")}));
    // An emptied set leaves an empty folder behind, as the rebuild creates it again.
    machine.writeFile(ini(), "[general]\r\nblnkall=0\r\nlnkresta=0\r\n");
    CreerIconesDemarrer2(ini(), folder);
    EXPECT_TRUE(QDir(applications() + QStringLiteral("/Deep/Saves")).exists());
    EXPECT_TRUE(platform::shortcutsIn(folder).isEmpty());
}

} // namespace
} // namespace kvr
