// Every edit of the query-file manager's window is asked about before it is dropped; a new
// query abandoned unsaved leaves nothing behind; Cancel in the folder browser changes nothing.
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/querymanager/KvrProWindow.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/IniSections.h"

#include <QComboBox>
#include <QDir>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

using platform::Dialogs;
using test::Window;

// The single question every unsaved edit should raise. It is compared word for word with the texts
// asked.
const QString kWarning = QStringLiteral("WARNING, save your recent modifications ?");

// Every field the edits touch starts at a value other than the one its edit sets, for example
// level=6 against 9 and eject=1 against 0, so each saved value proves the edit reached the file.
// [add] already holds key 1, so the include case's new entry lands under key 2.
const QByteArray kDaily = "[divers]\r\narch=Daily\r\ndest=C:\\Out\\\r\nsfx=1\r\ndate=1\r\npass=0\r\nupdate=1\r\nlevel=6\r\n"
                          "maxfile=3\r\nnote=old\r\nqw95=0\r\nautoclose=1\r\neject=1\r\nstitre=Old title\r\n"
                          "[add]\r\n1=C:\\Data\\*.*<>11\r\n";
// A second, smaller file to switch to. It must come out byte for byte as written.
const QByteArray kOther = "[divers]\r\narch=Other\r\ndest=C:\\Out\\\r\n";

// One user edit, together with the INI key where saving it must put its value.
struct EditCase {
    const char* name;
    QStringList answers;  // the edit, as the user makes it
    // Section and key of the query file that the edit is expected to change.
    QString section;
    QString key;
    QString value;  // empty: any value, the key present
};

// The schedule case checks only that key 1 of [RunService] exists, since its value is built from
// the schedule controls. The include entry ends in "<>11" because neither box was changed from its
// starting state.
const EditCase kEdits[] = {
    {"comment", {"set:EditComment=new"}, "divers", "note", "new"},
    {"password", {"check:CBPassWord=1"}, "divers", "pass", "1"},
    {"update", {"check:CBUpdateZip=0"}, "divers", "update", "0"},
    {"close windows", {"check:CbQuitOS=1"}, "divers", "qw95", "1"},
    {"eject", {"check:CbEject=0"}, "divers", "eject", "0"},
    {"auto close", {"check:CbAutoClose=0"}, "divers", "autoclose", "0"},
    {"compression", {"set:EdTxComp=9"}, "divers", "level", "9"},
    {"kept archives", {"set:EdArchAge=7"}, "divers", "maxfile", "7"},
    {"date prefix", {"check:CBDatePrefix=0"}, "divers", "date", "0"},
    {"self-extracting", {"check:CBExe=0"}, "divers", "sfx", "0"},
    {"archive name", {"set:EdArchiveName=Renamed"}, "divers", "arch", "Renamed"},
    {"target", {"set:ComboPath=C:\\Data\\"}, "divers", "dest", "C:\\Data\\"},
    {"schedule", {"check:GbSchedule=1"}, "RunService", "1", ""},
    {"self-extractor option", {"click:Lb3dExeOptions", "set:EdTitre=New title", "click:Bttn3dOk"}, "divers", "stitre",
     "New title"},
    {"include", {"click:Bttn3dAddForm", "set:DirTree1=C:\\Data", "set:ComboWildCar=*.txt", "click:AddFileBut", "click:Button3"},
     "add", "2", "C:\\Data\\*.txt<>11"},
};

// The constructor gives C:\Data one file, so the include case's folder is not empty.
class KvrProChanges : public test::KvrProTest {
protected:
    KvrProChanges()
    {
        machine.writeFile(QStringLiteral("C:\\Data\\b.txt"), "b");
    }
    QString value(const QString& file, const EditCase& c) const
    {
        return platform::TIniFile(kvr(file)).ReadString(c.section, c.key, QStringLiteral("<none>"));
    }
    // What the product INI holds besides the histories the window keeps at closing.
    static QStringList productSettings()
    {
        // The product INI without the sections the window writes at every close. A
        // before-and-after comparison then shows only settings an abandoned query would leave.
        return kvr::test::iniSectionsWithout(iniPath(), {QStringLiteral("KvrFile"), QStringLiteral("HistoryNOParmDir"),
                                                         QStringLiteral("HWC")});
    }
};

// Both files are written fresh for every case, so one case's save cannot feed the next.
TEST_F(KvrProChanges, EveryEditIsAskedAboutBeforeAnotherFileIsShownAndSavedIntoItsOwnFile)
{
    for (const EditCase& c : kEdits) {
        writeKvr(QStringLiteral("Daily.kvr"), kDaily);
        writeKvr(QStringLiteral("Other.kvr"), kOther);
        Window w({kvr(QStringLiteral("Daily.kvr"))});
        // A file just loaded counts as unchanged; only the scripted edit may set the flag.
        ASSERT_FALSE(w.form->ChgInRq) << c.name;
        // After the edit the combo switches to Other. "yes" answers the warning and "ok" the
        // message that follows, so the edit is saved into Daily, not into the file switched to.
        w.run(c.answers + QStringList{QStringLiteral("set:ComboKvrFile=") + kvr(QStringLiteral("Other.kvr")),
                                      QStringLiteral("yes"), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
        // An empty queue shows that every scripted answer was taken, so no expected question was
        // skipped.
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty()) << c.name;
        EXPECT_TRUE(kvr::test::askedMessageTexts().contains(kWarning)) << c.name;
        if (c.value.isEmpty())
            EXPECT_NE(value(QStringLiteral("Daily.kvr"), c), QStringLiteral("<none>")) << c.name;
        else
            EXPECT_EQ(value(QStringLiteral("Daily.kvr"), c), c.value) << c.name;
        EXPECT_EQ(readKvr(QStringLiteral("Other.kvr")), kOther) << c.name;
        EXPECT_EQ(w.form->queryFile(), kvr(QStringLiteral("Other.kvr"))) << c.name;
        // Clears the script and the record of questions, so each case sees only its own.
        Dialogs::resetScript();
    }
}

TEST_F(KvrProChanges, EveryEditIsAskedAboutAtCloseAndNoLeavesTheFileAsItWas)
{
    // Written once, because each case answers "no" and the file must stay as written for the next
    // case.
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    for (const EditCase& c : kEdits) {
        Window w({kvr(QStringLiteral("Daily.kvr"))});
        w.run(c.answers + QStringList{QStringLiteral("click:Quitter"), QStringLiteral("no")});
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty()) << c.name;
        // Exactly one question, the warning, and no other.
        EXPECT_EQ(kvr::test::askedMessageTexts(), QStringList{kWarning}) << c.name;
        EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily) << c.name;
        Dialogs::resetScript();
    }
}

// The picker holds a new query's exclusions until the query is saved: abandoned, it leaves no
// file and no setting, and the next new query starts without them.
TEST_F(KvrProChanges, AnAbandonedNewQueryLeavesNothingBehind)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    // Taken before the window opens, to compare after it closes.
    const QStringList settings = productSettings();
    {
        Window w({kvr(QStringLiteral("Daily.kvr"))});
        w.run({QStringLiteral("set:PageControl1=TabAdd"), QStringLiteral("click:Bttn3dAddForm"),
               QStringLiteral("set:DirTree1=C:\\Data"), QStringLiteral("set:ComboWildCar=*.bak"),
               QStringLiteral("click:ExcluBttn"), QStringLiteral("click:Button3"), QStringLiteral("click:Quitter"),
               QStringLiteral("no")});
        // While the window lives, its picker still holds the exclusion typed on the new page.
        EXPECT_EQ(Window::list(w.picker.ExcludeList()), QStringList{QStringLiteral("C:\\Data\\*.bak")});
    }
    // The Kvr folder still holds only Daily.kvr, so no file was made for the abandoned query.
    EXPECT_EQ(QDir(programFolder() + QStringLiteral("/Kvr")).entryList(QDir::Files), QStringList{QStringLiteral("Daily.kvr")});
    EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily);
    EXPECT_EQ(productSettings(), settings);

    // A second window saves a new query straight away. Its picker must start empty and the saved
    // file must lack the earlier mask.
    Window next({kvr(QStringLiteral("Daily.kvr"))});
    next.run({QStringLiteral("set:PageControl1=TabAdd"), QStringLiteral("click:Bttn3dAdd"),
              QStringLiteral("text:") + kvr(QStringLiteral("Next.kvr")), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    EXPECT_TRUE(Window::list(next.picker.ExcludeList()).isEmpty());
    EXPECT_FALSE(readKvr(QStringLiteral("Next.kvr")).isEmpty());
    EXPECT_FALSE(readKvr(QStringLiteral("Next.kvr")).contains("bak"));
}

// Cancel in the folder browser is no edit: the target stays, nothing is asked at close, and a
// save keeps it.
TEST_F(KvrProChanges, CancelInTheFolderBrowserKeepsTheTarget)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    Window w({kvr(QStringLiteral("Daily.kvr"))});
    w.run({QStringLiteral("click:Bttn3dBrowseFolder"), QStringLiteral("cancel"), QStringLiteral("click:Quitter")});
    // After Cancel, the combo keeps the target loaded from the file.
    EXPECT_EQ(w.get<QComboBox>("ComboPath")->currentText(), QStringLiteral("C:\\Out\\"));
    EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily);
    // Cancel followed by a save: the target written is still the one loaded.
    Window again({kvr(QStringLiteral("Daily.kvr"))});
    again.run({QStringLiteral("click:Bttn3dBrowseFolder"), QStringLiteral("cancel"), QStringLiteral("click:Bttn3DModifCmd"),
               QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    EXPECT_EQ(platform::TIniFile(kvr(QStringLiteral("Daily.kvr"))).ReadString(QStringLiteral("divers"), QStringLiteral("dest"), {}),
              QStringLiteral("C:\\Out\\"));
}

} // namespace
} // namespace kvr::querymanager
