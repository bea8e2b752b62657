// The settings window's dialogs on their own: the exclusion dialog, the self-extracting options
// dialog and the directory chooser.
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/ChoixRep.h"
#include "package/config/KeyFilter.h"
#include "package/controls/DirTree.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/FormTest.h"
#include "tests/support/Patience.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace kvr::config {
namespace {

using platform::Dialogs;

// Looks the widget up by object name among all descendants. A miss records a non-fatal failure
// naming the widget, and the test goes on with a null pointer.
template <typename T>
T* child(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QLatin1String(name));
    EXPECT_TRUE(found) << name;
    return found;
}

// Collects the item texts in row order, so a whole list can be compared with one QStringList.
QStringList itemsOf(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Scripted answers, the test's ini file and writeIni come from the form test base; the dialog's
// history is read from and saved to that ini.
class ExclusionDialog : public test::FormTest {};

TEST_F(ExclusionDialog, SavesTheListAsOneStringAndKeepsTheTypedMasksInItsHistory)
{
    TCfgExcluFilter dialog;
    // The stored form puts a '|' before each mask, so "|*.old" loads as the single item "*.old".
    dialog.setExclusions(QStringLiteral("|*.old"));
    EXPECT_EQ(itemsOf(child<QListWidget>(dialog, "ListBox1")), QStringList{QStringLiteral("*.old")});
    EXPECT_EQ(child<QComboBox>(dialog, "ComboExclu")->currentText(), QStringLiteral("*.TMP"));  // first start
    // The steps run in order while the dialog is modal: select and remove *.old, add *.TMP, try
    // *.tmp, add *.BAK, then accept with Button1.
    answer({QStringLiteral("set:ListBox1=*.old"), QStringLiteral("click:Lb3DRemovExclu"),
            QStringLiteral("set:ComboExclu=*.TMP"), QStringLiteral("click:Lb3DAddexclu"),
            QStringLiteral("set:ComboExclu=*.tmp"), QStringLiteral("click:Lb3DAddexclu"),  // already listed
            QStringLiteral("set:ComboExclu=*.BAK"), QStringLiteral("click:Lb3DAddexclu"), QStringLiteral("click:Button1")});
    EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Accepted);
    // *.old was removed and *.tmp was not added beside *.TMP, so the list is *.TMP then *.BAK,
    // joined with a leading '|' each.
    EXPECT_EQ(dialog.exclusions(), QStringLiteral("|*.TMP|*.BAK"));
    const platform::TIniFile ini(iniPath());
    // The history keeps each mask added, numbered in the order typed. "last" holds the most recent
    // one, which is the mask the combo shows next time.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("HistoryExclu")),
              (QStringList{QStringLiteral("n0=*.TMP"), QStringLiteral("n1=*.BAK"), QStringLiteral("last=*.BAK")}));
}

// Button2 rejects, so the *.c added to the list during the dialog never reaches exclusions().
TEST_F(ExclusionDialog, CancelKeepsTheStringAndAnEmptyListSavesNothing)
{
    TCfgExcluFilter dialog;
    dialog.setExclusions(QStringLiteral("|*.a|*.b"));
    answer({QStringLiteral("set:ComboExclu=*.c"), QStringLiteral("click:Lb3DAddexclu"), QStringLiteral("click:Button2")});
    EXPECT_NE(Dialogs::execModal(&dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.exclusions(), QStringLiteral("|*.a|*.b"));

    // An empty string loads an empty list, and accepting an empty list gives an empty string back
    // rather than a lone '|'.
    dialog.setExclusions(QString());
    answer({QStringLiteral("click:Button1")});
    EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.exclusions(), QString());
}

// Deleting the combo history and then cancelling puts the combo back on its default mask. Because
// no new mask was typed, the section already stored in the ini stays as it was.
TEST_F(ExclusionDialog, EmptiedHistoryWithoutANewMaskKeepsTheStoredOne)
{
    writeIni("[HistoryExclu]\r\nn0=*.log\r\nlast=*.log\r\n");
    TCfgExcluFilter dialog;
    answer({QStringLiteral("click:Bttn3DDelComboExclu"), QStringLiteral("click:Button2")});
    Dialogs::execModal(&dialog);
    EXPECT_EQ(child<QComboBox>(dialog, "ComboExclu")->currentText(), QStringLiteral("*.TMP"));
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadString(QStringLiteral("HistoryExclu"), QStringLiteral("n0"), {}),
              QStringLiteral("*.log"));
}

TEST_F(ExclusionDialog, OnlyMaskCharactersCanBeTyped)
{
    TCfgExcluFilter dialog;
    QLineEdit* edit = child<QComboBox>(dialog, "ComboExclu")->lineEdit();
    edit->clear();
    // Traced: '?', '/' and ',' are dropped while typing, and '*', '.' and letters are kept, giving
    // "*.TMPx".
    QTest::keyClicks(edit, QStringLiteral("*.T?M/P,x"));
    EXPECT_EQ(edit->text(), QStringLiteral("*.TMPx"));
    QLineEdit name;
    // The name filter keeps letters, digits and spaces, and drops '.' and '%' as they are typed.
    allowTypedCharacters(&name, nameCharacters());
    QTest::keyClicks(&name, QStringLiteral("My.Data% 1"));
    EXPECT_EQ(name.text(), QStringLiteral("MyData 1"));
}

class SfxDialog : public test::FormTest {};

// Unticked, "After extraction, run" keeps no program: the query saved carries none.
TEST_F(SfxDialog, AnUntickedRunOptionKeepsNoProgram)
{
    // scmd is set, but unticking CbRunAFile makes readOptions report runfile false and an empty
    // scmd.
    TCfgSFX dialog;
    QueryOptions in;
    in.scmd = QStringLiteral("C:\\src\\setup.sh");
    dialog.setOptions(in);
    child<QCheckBox>(dialog, "CbRunAFile")->setChecked(false);
    QueryOptions out;
    dialog.readOptions(out);
    EXPECT_FALSE(out.runfile);
    EXPECT_EQ(out.scmd, QString());
}

TEST_F(SfxDialog, ShowsAndGivesBackTheSelfExtractingKeys)
{
    TCfgSFX dialog;
    // With no options set, the extraction folder combo already shows this default.
    EXPECT_EQ(child<QComboBox>(dialog, "ComboDefDirExtr")->currentText(), QStringLiteral("TEMP Dir user"));
    QueryOptions in;
    // spath "><" shows in the combo as the default text and is read back unchanged.
    in.spath = QStringLiteral("><");
    in.scmd = QStringLiteral("go");
    in.msgsfx = true;
    in.smsg = QStringLiteral("Insert");
    in.iboxmsg = QStringLiteral("3");
    in.stitre = QStringLiteral("Title");
    in.iconame = QStringLiteral("C:\\i.ico");
    in.icoIndex = 4;
    in.sow = true;
    in.endmsg = true;
    in.autorun = true;
    in.chglst = true;
    dialog.setOptions(in);
    EXPECT_TRUE(child<QCheckBox>(dialog, "CbRunAFile")->isChecked());  // from 2 characters of scmd
    // iboxmsg "3" ticks CbYesNo and leaves CbOk unticked.
    EXPECT_TRUE(child<QCheckBox>(dialog, "CbYesNo")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(dialog, "CbOk")->isChecked());
    EXPECT_EQ(child<QComboBox>(dialog, "ComboDefDirExtr")->currentText(), QStringLiteral("TEMP Dir user"));
    QueryOptions out;
    dialog.readOptions(out);
    // Every key round-trips. runfile comes back true even though it was not set in the input,
    // because the run box was ticked from scmd.
    QueryOptions expected = in;
    expected.runfile = true;
    EXPECT_EQ(out, expected);

    child<QLineEdit>(dialog, "edTypeboiteInt")->setText(QStringLiteral("4"));  // not a kind: nothing changes
    EXPECT_TRUE(child<QCheckBox>(dialog, "CbYesNo")->isChecked());
    // Ticking CbOkEsc unticks CbYesNo, and readOptions then reports its kind as iboxmsg "2".
    answer({QStringLiteral("check:CbOkEsc=1"), QStringLiteral("click:Bttn3dOk")});
    EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Accepted);
    dialog.readOptions(out);
    EXPECT_EQ(out.iboxmsg, QStringLiteral("2"));
    EXPECT_FALSE(child<QCheckBox>(dialog, "CbYesNo")->isChecked());
}

TEST_F(SfxDialog, ChoosingAnIcoFileFixesItsIndexAndCancelledFolderEmptiesTheText)
{
    // The icon file is copied into the test machine's C drive so the browse answer names a file
    // that exists.
    QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/Icons"));
    QFile::copy(programFolder() + QStringLiteral("/default.ico"), machine.driveFolder(u'C') + QStringLiteral("/Icons/app.ico"));
    TCfgSFX dialog;
    // The "text:" answer is taken as the file picked in the open dialog.
    answer({QStringLiteral("text:C:\\Icons\\app.ico")});
    dialog.BrowseIcoClick();
    EXPECT_EQ(child<QLineEdit>(dialog, "IconEdit")->text(), QStringLiteral("C:\\Icons\\app.ico"));
    // Once a .ico file is chosen, the index box is disabled and the preview label gets a picture.
    EXPECT_FALSE(child<QSpinBox>(dialog, "IconIndexEdit")->isEnabled());
    EXPECT_FALSE(child<QLabel>(dialog, "Image2")->pixmap().isNull());

    answer({QStringLiteral("cancel")});
    dialog.Bttn3dBrowseDefExtractClick();
    // A cancelled folder browse empties the combo text rather than leaving it as it was.
    EXPECT_EQ(child<QComboBox>(dialog, "ComboDefDirExtr")->currentText(), QString());
    answer({QStringLiteral("cancel")});  // the close box
    Dialogs::execModal(&dialog);
    // Closing the dialog saves the extraction history: the default stays as n0, and the emptied
    // text is saved as last.
    EXPECT_EQ(platform::TIniFile(iniPath()).ReadSectionValues(QStringLiteral("HistorySfxExtract")),
              (QStringList{QStringLiteral("n0=TEMP Dir user"), QStringLiteral("last=")}));
}

class DirectoryChooser : public test::FormTest {
protected:
    // Turns a DOS-style path into the host path, for direct QDir and QStorageInfo use.
    QString folderOf(const QString& dos) const { return platform::nativePath(dos); }
};

TEST(DirectoryChooserRoutines, PathsPrefixAndOccupation)
{
    EXPECT_EQ(AddBSl(QStringLiteral("C:\\Data")), QStringLiteral("C:\\Data\\"));
    // An empty path stays empty instead of becoming a lone backslash.
    EXPECT_EQ(AddBSl(QString()), QString());
    EXPECT_EQ(DelBSl(QStringLiteral("C:\\Data\\")), QStringLiteral("C:\\Data"));
    // Only the last path component is returned, with "!_" added; when the prefix is already there
    // it is removed, and a trailing backslash is ignored.
    EXPECT_EQ(AddDelExclam(QStringLiteral("C:\\Data")), QStringLiteral("!_Data"));
    EXPECT_EQ(AddDelExclam(QStringLiteral("C:\\!_Data\\")), QStringLiteral("Data"));
    EXPECT_EQ(AddDelExclam(QStringLiteral("C:\\Work\\Old")), QStringLiteral("!_Old"));
    EXPECT_EQ(occupationText(0.5, 0), QString());
    // The second argument is the free amount: 996 free of 1000 is 0.4% used, shown as "<1%"; 250
    // free is 75% used.
    EXPECT_EQ(occupationText(1000, 996), QStringLiteral("<1%"));
    EXPECT_EQ(occupationText(1000, 250), QStringLiteral("75%"));
}

TEST_F(DirectoryChooser, FolderStatisticsCountWholeClusters)
{
    machine.writeFile(QStringLiteral("C:\\Stats\\empty.txt"), QByteArray());
    machine.writeFile(QStringLiteral("C:\\Stats\\one.txt"), "x");
    QDir().mkpath(folderOf(QStringLiteral("C:\\Stats\\Sub")));
    // With a 4096-byte cluster, each file is rounded up to whole clusters. one.txt's single byte
    // takes 4096, and empty.txt takes 4096 too, for 8192 in all.
    const FolderStatistics s = scanFolder(folderOf(QStringLiteral("C:\\Stats")), 4096);
    EXPECT_EQ(s.files, 2);
    EXPECT_EQ(s.folders, 1);
    EXPECT_EQ(s.bytes, 1);
    EXPECT_EQ(s.allocated, 8192);  // the empty file takes a cluster too

    TChoixRepDlg dialog;
    // The dialog scans in the background. The spy is set up before setFolder so that
    // statisticsShown cannot be missed.
    QSignalSpy shown(&dialog, &TChoixRepDlg::statisticsShown);
    ASSERT_TRUE(dialog.setFolder(QStringLiteral("C:\\Stats")));
    ASSERT_TRUE(shown.wait(kvr::test::patient(10000)));
    // The dialog uses the host disk's real cluster size, so the expected sizes are built from it.
    // Space used is 2 clusters, and space wasted is used minus the 1 byte of data.
    const qint64 cluster = QStorageInfo(folderOf(QStringLiteral("C:\\Stats"))).blockSize();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Your selection --> C:\\Stats\\"));
    EXPECT_EQ(child<QLabel>(dialog, "DirTreeLabelInfo1")->text(), QStringLiteral("File number : 2"));
    EXPECT_EQ(child<QLabel>(dialog, "DirTreeLabelInfo2")->text(), QStringLiteral("Sub Directory count : 1"));
    EXPECT_EQ(child<QLabel>(dialog, "DirTreeLabelInfo3")->text(), QStringLiteral("Files size (bytes): 1"));
    EXPECT_EQ(child<QLabel>(dialog, "DirTreeLabelInfo4")->text(),
              QStringLiteral("Space used (bytes): ") + QLocale().toString(2 * cluster));
    EXPECT_EQ(child<QLabel>(dialog, "DirTreeLabelInfo5")->text(),
              QStringLiteral("Space wasted (bytes): ") + QLocale().toString(2 * cluster - 1));

    // A drive root with the box unticked: only the caption changes.
    ASSERT_TRUE(dialog.setFolder(QStringLiteral("C:\\")));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Your selection --> C:\\"));
    // No scan starts for a drive root, so the labels keep the previous folder's figures.
    EXPECT_FALSE(dialog.scanning());
    EXPECT_EQ(child<QLabel>(dialog, "DirTreeLabelInfo1")->text(), QStringLiteral("File number : 2"));
}

TEST_F(DirectoryChooser, PrefixRenameAndNewFolderActOnTheRealFolders)
{
    QDir().mkpath(folderOf(QStringLiteral("C:\\Data\\Keep")));
    QDir().mkpath(folderOf(QStringLiteral("C:\\Other")));
    TChoixRepDlg dialog;
    ASSERT_TRUE(dialog.setFolder(QStringLiteral("C:\\Data")));
    // Up1Click renames the real folder to add or remove the "!_" prefix, and its contents move
    // with it. folder() follows the new name, with a trailing backslash.
    dialog.Up1Click();
    EXPECT_TRUE(QDir(machine.driveFolder(u'C') + QStringLiteral("/!_Data/Keep")).exists());
    EXPECT_EQ(dialog.folder(), QStringLiteral("C:\\!_Data\\"));
    dialog.Up1Click();
    EXPECT_TRUE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Data/Keep")).exists());

    // A name containing '?' is refused, and so is the name of an existing sibling; in both cases
    // C:\Data stays in place.
    EXPECT_FALSE(SHRenameDir(QStringLiteral("C:\\Data"), QStringLiteral("Bad?Name")));
    EXPECT_FALSE(SHRenameDir(QStringLiteral("C:\\Data\\"), QStringLiteral("Other")));  // an existing sibling
    EXPECT_TRUE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Data")).exists());

    answer({QStringLiteral("text:Keep")});  // exists already: nothing is made, nothing reported
    dialog.Insrerunnouveaudossier1Click();
    // Accepting the proposed name creates SansNom inside the current folder.
    answer({QStringLiteral("ok")});  // the proposed name
    dialog.Insrerunnouveaudossier1Click();
    EXPECT_TRUE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Data/SansNom")).exists());
    EXPECT_TRUE(dialog.setFolder(QStringLiteral("C:\\Data\\SansNom")));

    // The "yes" answer confirms the delete, and the folder is removed from disk.
    answer({QStringLiteral("yes")});
    dialog.Effacercedossier1Click();
    EXPECT_FALSE(QDir(machine.driveFolder(u'C') + QStringLiteral("/Data/SansNom")).exists());
}

TEST_F(DirectoryChooser, EnterChoosesAndEscapeCancels)
{
    QDir().mkpath(folderOf(QStringLiteral("C:\\Data")));
    TChoixRepDlg dialog;
    // "set:" writes the tree's user property, so the chooser's folder comes back from it with a
    // trailing backslash after the "ok".
    answer({QStringLiteral("set:DirTree1=C:\\Data"), QStringLiteral("ok")});
    EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Accepted);
    EXPECT_EQ(dialog.folder(), QStringLiteral("C:\\Data\\"));

    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.show();
    // Return pressed inside the tree accepts the dialog, just as Escape on the dialog rejects it.
    QTest::keyClick(child<TDirTree>(dialog, "DirTree1"), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace kvr::config
