// The query-file manager's window in the test process: opening a query file, saving it, saving
// it under a new name, deleting it, the questions it asks and the administrator lock.
#include "package/config/CfgSFXUnit.h"
#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"
#include "tests/support/FileBytes.h"
#include "tests/querymanager/KvrProWindow.h"
#include "tests/support/FormTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

using platform::Dialogs;

// The window with its dialogs, created as its program creates them.
using test::Window;

// Fixture for the form tests; every case writes its query files with writeKvr and opens a Window
// on a path in the C:\Kelvaris\Kvr form. kvrFolder gives the same folder as the program folder
// plus "/Kvr", with forward slashes.
class KvrProForm : public test::KvrProTest {
protected:
    QString kvrFolder() const { return programFolder() + QStringLiteral("/Kvr"); }
};

// Query file in CRLF INI form used by several tests: [divers] settings, an [add] mask with the
// "<>01" suffix, one [exc] mask, a [RunService] schedule ending in the file's own path, and the
// key "mine" and section [Mine], which the window has no field for, so a save can be checked for
// keeping them.
const QByteArray kDaily = "[divers]\r\narch=Daily\r\ndest=C:\\Out\\\r\nsfx=1\r\nlevel=6\r\nmaxfile=3\r\nnote=every day\r\n"
                          "eject=0\r\nsubdir=0\r\nstorepath=1\r\nmine=kept\r\n"
                          "[add]\r\n1=C:\\Data\\*.txt<>01\r\n2=C:\\Data\\a.txt\r\n"
                          "[exc]\r\n1=C:\\Data\\*.tmp\r\n"
                          "[RunService]\r\n1=A T J= LMMJVSD P 08:30             NN C:\\Kelvaris\\Kvr\\Daily.kvr\r\n"
                          "[Mine]\r\nx=1\r\n";

// Two files in the folder, so the combo's listing and order can be checked as well as which file
// is loaded.
TEST_F(KvrProForm, OpensTheQueryFileOfItsArgument)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    writeKvr(QStringLiteral("Other.kvr"), "[divers]\r\narch=Other\r\n");
    // The argument is in upper case; the checks below show the window loads the file and reports
    // it in the case the folder lists.
    Window w({QStringLiteral("C:\\KELVARIS\\KVR\\DAILY.KVR")});
    EXPECT_EQ(w.get<QTabWidget>("PageControl1")->currentWidget()->objectName(), QStringLiteral("TabDel"));
    // The long form: each existing part as the folder lists it.
    EXPECT_EQ(w.form->queryFile(), QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr"));
    const QComboBox* files = w.get<QComboBox>("ComboKvrFile");
    ASSERT_EQ(files->count(), 2);
    EXPECT_EQ(files->itemText(0), QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr"));
    EXPECT_EQ(files->itemText(1), QStringLiteral("C:\\Kelvaris\\Kvr\\Other.kvr"));
    EXPECT_EQ(w.text("EdArchiveName"), QStringLiteral("Daily"));
    EXPECT_EQ(w.get<QComboBox>("ComboPath")->currentText(), QStringLiteral("C:\\Out\\"));
    // sfx=1 both ticks CBExe and switches the extension label to ".Exe".
    EXPECT_TRUE(w.get<QCheckBox>("CBExe")->isChecked());
    EXPECT_EQ(w.get<QLabel>("LbZipExt")->text(), QStringLiteral(".Exe"));
    EXPECT_EQ(w.get<QSpinBox>("EdTxComp")->value(), 6);
    EXPECT_EQ(w.get<QSpinBox>("EdArchAge")->value(), 3);
    EXPECT_EQ(w.text("EditComment"), QStringLiteral("every day"));
    EXPECT_FALSE(w.get<QCheckBox>("CbEject")->isChecked());
    // The schedule box is ticked because [RunService] holds an entry.
    EXPECT_TRUE(w.get<QGroupBox>("GbSchedule")->isChecked());
    // SelectedList shows each [add] value without its "<>01" suffix, while SelectedList11 keeps
    // the raw values, suffix included.
    EXPECT_EQ(w.list(w.picker.SelectedList()), (QStringList{"C:\\Data\\*.txt", "C:\\Data\\a.txt"}));
    EXPECT_EQ(w.list(w.picker.SelectedList11()), (QStringList{"C:\\Data\\*.txt<>01", "C:\\Data\\a.txt"}));
    EXPECT_EQ(w.list(w.picker.ExcludeList()), (QStringList{"C:\\Data\\*.tmp"}));
    EXPECT_FALSE(w.picker.CbSubDir()->isChecked());
    // Filling the fields from the file does not count as a change, so closing right away asks
    // nothing.
    EXPECT_FALSE(w.form->ChgInRq);

    // An argument without ".KVR" is ignored: the file the history names is shown.
    Window plain({QStringLiteral("C:\\Kelvaris\\Kvr\\Daily")});
    // With no ".KVR" ending the argument is skipped, and the window falls back to the file named
    // by the history (here Daily.kvr, opened by the first window).
    EXPECT_EQ(plain.form->queryFile(), QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr"));
    // A query file that does not exist shows its path and every default.
    Window missing({QStringLiteral("C:\\Elsewhere\\New.kvr")});
    EXPECT_EQ(missing.form->queryFile(), QStringLiteral("C:\\Elsewhere\\New.kvr"));
    // Defaults for a file that does not exist: archive name "SansNom", destination "C:\", and no
    // entries.
    EXPECT_EQ(missing.text("EdArchiveName"), QStringLiteral("SansNom"));
    EXPECT_EQ(missing.get<QComboBox>("ComboPath")->currentText(), QStringLiteral("C:\\"));
    EXPECT_TRUE(missing.list(missing.picker.SelectedList()).isEmpty());
}

// Script: edit the comment, Bttn3DModifCmd saves, "ok" dismisses the message that follows, and
// Quitter closes with nothing left to ask.
TEST_F(KvrProForm, SavingKeepsWhatTheWindowDoesNotShowAndListsTheSchedule)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    Window w({QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr")});
    w.run({QStringLiteral("set:EditComment=weekly"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    // After the save, the [divers] keys keep their order with only note replaced, and the unknown
    // key "mine" stays in place. The keys the window always writes follow it. [RunService] and
    // [Mine] move ahead of [add] and [exc], which are rewritten last, each after a blank line.
    EXPECT_EQ(QString::fromUtf8(readKvr(QStringLiteral("Daily.kvr"))),
              QStringLiteral("[divers]\r\narch=Daily\r\ndest=C:\\Out\\\r\nsfx=1\r\nlevel=6\r\nmaxfile=3\r\nnote=weekly\r\n"
                             "eject=0\r\nsubdir=0\r\nstorepath=1\r\nmine=kept\r\ndate=1\r\npass=0\r\nupdate=1\r\n"
                             "qw95=0\r\nautoclose=1\r\nspath=C:\\\r\nscmd=\r\nmsgsfx=0\r\nsmsg=\r\niboxmsg=1\r\n"
                             "stitre=\r\niconame=C:\\Kelvaris\\icones.dll\r\nicoIndex=0\r\nsow=0\r\nendmsg=0\r\n"
                             "runfile=0\r\nautorun=0\r\nchglst=0\r\n"
                             "[RunService]\r\n1=A T J= LMMJVSD P 08:30             NN C:\\Kelvaris\\Kvr\\Daily.kvr\r\n"
                             "[Mine]\r\nx=1\r\n\r\n"
                             "[add]\r\n1=C:\\Data\\*.txt<>01\r\n2=C:\\Data\\a.txt\r\n\r\n"
                             "[exc]\r\n1=C:\\Data\\*.tmp\r\n"));
    const platform::TIniFile ini(iniPath());
    // The save also copies the schedule into the product INI's RunServiceKvr section as n0.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("RunServiceKvr")),
              (QStringList{"n0=A T J= LMMJVSD P 08:30             NN C:\\Kelvaris\\Kvr\\Daily.kvr"}));
    // The save clears ChgInRq.
    EXPECT_FALSE(w.form->ChgInRq);
}

TEST_F(KvrProForm, AScheduleTheWindowCannotShowWholeIsKeptAsStoredWhenSaved)
{
    // The replaced fields take the same 20 characters as "P 08:30" plus its padding, so the path
    // still starts at the column the layout expects; only the content cannot be shown.
    const QString stored = QStringLiteral("A T J= LMMJVSD R 08:00 17:00 01:3  NN C:\\Kelvaris\\Kvr\\Daily.kvr");
    writeKvr(QStringLiteral("Daily.kvr"), QByteArray(kDaily).replace("A T J= LMMJVSD P 08:30             NN", "A T J= LMMJVSD R 08:00 17:00 01:3  NN"));
    // The answer is queued before the window exists, because the message appears while the file
    // loads. The empty queue checked next proves it was asked then.
    answer({QStringLiteral("ok")});  // what the window cannot show
    Window w({QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr")});
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    w.run({QStringLiteral("set:EditComment=weekly"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    // The saved schedule is the stored string unchanged, in both the query file and RunServiceKvr.
    EXPECT_TRUE(QString::fromUtf8(readKvr(QStringLiteral("Daily.kvr"))).contains(QStringLiteral("[RunService]\r\n1=") + stored + QStringLiteral("\r\n")));
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadSectionValues(QStringLiteral("RunServiceKvr")),
              QStringList{QStringLiteral("n0=") + stored});
}

// Its interval cut short, the fields after it one place early: the target is not where the
// layout puts it, and the string is kept byte for byte all the same; saved under a new name, it
// takes the new file's path in place of the old one.
TEST_F(KvrProForm, AScheduleWithItsFieldsOutOfPlaceIsKeptByteForByte)
{
    // "01:3 NN " is one space shorter than the layout, so every later field, the path included,
    // sits one place early.
    const QString head = QStringLiteral("A T J= LMMJVSD R 08:00 18:00 01:3 NN ");
    const QString stored = head + QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr");
    writeKvr(QStringLiteral("Daily.kvr"), QByteArray(kDaily).replace("A T J= LMMJVSD P 08:30             NN ", head.toUtf8()));
    answer({QStringLiteral("ok")});  // what the window cannot show
    Window w({QStringLiteral("C:\\Kelvaris\\Kvr\\Daily.kvr")});
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    // After the save, Bttn3dAdd is "Save as": "text:" answers the name prompt with Weekly.kvr, and
    // "ok" dismisses the message that follows.
    w.run({QStringLiteral("set:EditComment=weekly"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Bttn3dAdd"), QStringLiteral("text:C:\\Kelvaris\\Kvr\\Weekly.kvr"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    EXPECT_TRUE(QString::fromUtf8(readKvr(QStringLiteral("Daily.kvr"))).contains(QStringLiteral("[RunService]\r\n1=") + stored + QStringLiteral("\r\n")))
        << readKvr(QStringLiteral("Daily.kvr")).toStdString();
    const QString renamed = head + QStringLiteral("C:\\Kelvaris\\Kvr\\Weekly.kvr");
    EXPECT_TRUE(QString::fromUtf8(readKvr(QStringLiteral("Weekly.kvr"))).contains(QStringLiteral("[RunService]\r\n1=") + renamed + QStringLiteral("\r\n")))
        << readKvr(QStringLiteral("Weekly.kvr")).toStdString();
    // Both schedules end up in RunServiceKvr: n0 keeps the old path and n1 holds the new file's
    // path.
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadSectionValues(QStringLiteral("RunServiceKvr")),
              (QStringList{QStringLiteral("n0=") + stored, QStringLiteral("n1=") + renamed}));
}

// "(app)" and a leading backslash are both resolved against PatchExeKvr (C:\Apps\Tool) when saved.
// The "<>10" suffix is kept, and in "3=C:\a=b\x.txt" only the first '=' separates key from value.
TEST_F(KvrProForm, RelativeEntriesAreSavedResolvedAndAnEqualSignInAPathIsKept)
{
    writeKvr(QStringLiteral("Tool.kvr"), "[divers]\r\narch=Tool\r\ndest=C:\\Out\\\r\n"
                                         "[add]\r\n1=(app)\\data\\*.*<>10\r\n2=\\conf.ini\r\n3=C:\\a=b\\x.txt\r\n"
                                         "[exc]\r\n1=(app)\\data\\*.log\r\n"
                                         "[application]\r\nNameExeKvr=tool.exe\r\nPatchExeKvr=C:\\Apps\\Tool\r\n");
    Window w({programDosFolder() + QStringLiteral("Kvr\\Tool.kvr")});
    EXPECT_EQ(w.picker.EdPatchExe()->text(), QStringLiteral("C:\\Apps\\Tool"));
    EXPECT_EQ(w.picker.EdNameExe()->text(), QStringLiteral("tool.exe"));
    w.run({QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    const platform::TIniFile file(programDosFolder() + QStringLiteral("Kvr\\Tool.kvr"));
    EXPECT_EQ(file.ReadSectionValues(QStringLiteral("add")),
              (QStringList{"1=C:\\Apps\\Tool\\data\\*.*<>10", "2=C:\\Apps\\Tool\\conf.ini", "3=C:\\a=b\\x.txt"}));
    EXPECT_EQ(file.ReadSectionValues(QStringLiteral("exc")), QStringList{"1=C:\\Apps\\Tool\\data\\*.log"});
    // The [application] section is written back with its two keys unchanged.
    EXPECT_EQ(file.ReadSectionValues(QStringLiteral("application")),
              (QStringList{"NameExeKvr=tool.exe", "PatchExeKvr=C:\\Apps\\Tool"}));
}

} // namespace
} // namespace kvr::querymanager
