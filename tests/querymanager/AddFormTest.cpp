// The include and exclude picker: folder and file entries with their flags, duplicates, removal,
// sorting, and the hints it shows.
#include "package/controls/DirTree.h"
#include "package/controls/FileListBox.h"
#include "package/controls/Hint.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "tests/support/FormTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

// Collects the visible texts of a list widget in row order, so one expectation compares the whole
// list, order included.
QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Each test builds its own picker over a simulated machine. The constructor gives C:\Data four
// files, one of them dot-named, and a Sub folder with one more: the layout every mask and entry
// below is checked against.
class AddFormTest : public test::FormTest {
protected:
    AddFormTest()
    {
        machine.writeFile(QStringLiteral("C:\\Data\\a.txt"), "a");
        machine.writeFile(QStringLiteral("C:\\Data\\b.txt"), "b");
        machine.writeFile(QStringLiteral("C:\\Data\\.hidden"), "h");
        machine.writeFile(QStringLiteral("C:\\Data\\c.doc"), "c");
        machine.writeFile(QStringLiteral("C:\\Data\\Sub\\d.txt"), "d");
    }
    // Finds the picker's controls by object name, the same names the scripted answers use.
    TFileListBox* files(TAddForm& f) { return f.findChild<TFileListBox*>(QStringLiteral("FileListBox1")); }
    TDirTree* tree(TAddForm& f) { return f.findChild<TDirTree*>(QStringLiteral("DirTree1")); }
    // Points the tree at a folder and sets the mask, then calls the mask's change handler directly
    // so the file list is refilled before the test reads it. A failed ASSERT here ends only this
    // helper, not the test.
    void choose(TAddForm& f, const QString& folder, const QString& mask = QStringLiteral("*.*"))
    {
        ASSERT_TRUE(tree(f)->setDirectory(folder));
        f.ComboWildCar()->setEditText(mask);
        f.ComboWildCarChange();
    }
    // Each name must match exactly one row. The helper only adds to the current selection and
    // clears nothing.
    void selectFiles(TAddForm& f, const QStringList& names)
    {
        for (const QString& name : names) {
            const auto found = files(f)->findItems(name, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << name.toStdString();
            found.first()->setSelected(true);
        }
    }
};

// With "*.*" even the dot-named file is listed, sorted first. The second mask shows that masks
// joined by ";" match without regard to case, so "*.TXT" still takes a.txt and b.txt.
TEST_F(AddFormTest, TheFileListShowsEveryFileOfTheFolderThatMatchesTheMask)
{
    TAddForm f;
    choose(f, QStringLiteral("C:\\Data"));
    EXPECT_EQ(texts(files(f)), (QStringList{".hidden", "a.txt", "b.txt", "c.doc"}));
    choose(f, QStringLiteral("C:\\Data"), QStringLiteral("*.TXT;*.doc"));
    EXPECT_EQ(texts(files(f)), (QStringList{"a.txt", "b.txt", "c.doc"}));
}

// The second add differs only in the mask's case and must leave one entry, stored with the mask as
// first typed. The suffix digits follow the boxes: path off and sub-folders on give "<>01".
TEST_F(AddFormTest, AFolderEntryCarriesItsFlagsAndComesOnceWhateverItsCase)
{
    TAddForm f;
    choose(f, QStringLiteral("C:\\Data"), QStringLiteral("*.txt"));
    f.CbPath()->setChecked(false);
    f.CbSubDir()->setChecked(true);
    f.AddFileButClick();
    choose(f, QStringLiteral("C:\\Data"), QStringLiteral("*.TXT"));
    f.AddFileButClick();
    EXPECT_EQ(texts(f.SelectedList()), (QStringList{"C:\\Data\\*.txt"}));
    EXPECT_EQ(f.includeEntries(), (QStringList{"C:\\Data\\*.txt<>01"}));
    EXPECT_EQ(f.BuildEntryFlags(), QStringLiteral("<>01"));

    // A click on it shows its flags; sub-folders bring stored paths with them.
    f.SelectedList()->setCurrentRow(0);
    // Clicking reloads the boxes from the entry. The path box comes back checked though "<>01"
    // stored it off.
    f.SelectedListClick();
    EXPECT_TRUE(f.CbPath()->isChecked());
    EXPECT_TRUE(f.CbSubDir()->isChecked());
    EXPECT_EQ(f.SelectedList()->toolTip(), QStringLiteral("C:\\Data\\*.txt\nWITH pathnames\nWITH subdirectories compression"));
    // The remove button's hint is expected to name the entry that is now current.
    EXPECT_EQ(GetShortHint(hintOf(f.findChild<QPushButton*>(QStringLiteral("RemoveBut")))),
              QStringLiteral("Remove from list = C:\\Data\\*.txt"));
}

// Files picked from the list become entries of their own with no flag suffix, and the add clears
// the list's selection.
TEST_F(AddFormTest, SelectedFilesBecomeEntriesWithoutSuffixAndAreDeselected)
{
    TAddForm f;
    choose(f, QStringLiteral("C:\\Data"));
    selectFiles(f, {QStringLiteral("a.txt"), QStringLiteral("c.doc")});
    f.AddFileButClick();
    EXPECT_EQ(f.includeEntries(), (QStringList{"C:\\Data\\a.txt", "C:\\Data\\c.doc"}));
    EXPECT_EQ(texts(f.SelectedList()), f.includeEntries());
    EXPECT_TRUE(files(f)->selectedItems().isEmpty());

    selectFiles(f, {QStringLiteral("b.txt")});
    f.ExcluBttnClick();
    // Sub holds no ".tmp" file, so the exclusion takes the folder with its mask. The second click
    // checks that a repeated exclusion is kept only once.
    choose(f, QStringLiteral("C:\\Data\\Sub"), QStringLiteral("*.tmp"));
    f.ExcluBttnClick();
    f.ExcluBttnClick();
    EXPECT_EQ(f.excludeEntries(), (QStringList{"C:\\Data\\b.txt", "C:\\Data\\Sub\\*.tmp"}));
    f.ExcludeList()->setCurrentRow(1);
    f.ExcludeListClick();
    // The tooltip of a folder exclusion spells out that it reaches the sub-folders.
    EXPECT_EQ(f.ExcludeList()->toolTip(),
              QStringLiteral("C:\\Data\\Sub\\*.tmp\n( exclusion of the files include designed directory\nAND all subdirectories )"));
}

// The first and third entries carry different suffixes, so the sort is seen to move each suffix
// with its path; for example, Alpha keeps "<>01".
TEST_F(AddFormTest, SortingKeepsEachEntryWithItsFlagsAndLaterEntriesTakeTheirPlace)
{
    TAddForm f;
    f.addIncludeEntry(QStringLiteral("C:\\Data\\Zeta\\*.*<>10"));
    f.addIncludeEntry(QStringLiteral("C:\\Data\\b.txt"));
    f.addIncludeEntry(QStringLiteral("C:\\Data\\Alpha\\*.*<>01"));
    f.SortButClick();
    // The sort button is expected to be disabled once the list is sorted.
    EXPECT_FALSE(f.findChild<QPushButton*>(QStringLiteral("SortBut"))->isEnabled());
    EXPECT_EQ(f.includeEntries(), (QStringList{"C:\\Data\\Alpha\\*.*<>01", "C:\\Data\\b.txt", "C:\\Data\\Zeta\\*.*<>10"}));
    choose(f, QStringLiteral("C:\\Data"), QStringLiteral("*.doc"));
    f.CbPath()->setChecked(true);
    f.CbSubDir()->setChecked(false);
    // Path on and sub-folders off give "<>10". The new entry is expected at the top, before the
    // sorted ones.
    f.AddFileButClick();
    EXPECT_EQ(texts(f.SelectedList()).first(), QStringLiteral("C:\\Data\\*.doc"));
    f.SelectedList()->clearSelection();
    // Row 1 now holds the Alpha entry, so removing it leaves the new entry, b.txt and Zeta.
    f.SelectedList()->item(1)->setSelected(true);
    f.RemoveButClick();
    EXPECT_EQ(f.includeEntries(), (QStringList{"C:\\Data\\*.doc<>10", "C:\\Data\\b.txt", "C:\\Data\\Zeta\\*.*<>10"}));
    // The list shows paths without their suffixes, while includeEntries keeps them; both must stay
    // in step after the removal.
    EXPECT_EQ(texts(f.SelectedList()), (QStringList{"C:\\Data\\*.doc", "C:\\Data\\b.txt", "C:\\Data\\Zeta\\*.*"}));
    // Nothing selected: nothing removed.
    f.SelectedList()->clearSelection();
    // With no row selected, the remove click must leave all three entries.
    f.RemoveButClick();
    EXPECT_EQ(f.includeEntries().size(), 3);
}

// The queued steps are consumed in order by the modal run, and "click:Button3" closes the picker
// accepted. Only the path box is unchecked, so the "<>01" shows that the sub-folder box starts
// checked. The exclusion takes the "*.*" mask set for the file step.
TEST_F(AddFormTest, ScriptedAnswersPickAFolderAFileAndAnExclusionAndTheMaskIsKept)
{
    TAddForm f;
    answer({QStringLiteral("set:DirTree1=C:\\Data"), QStringLiteral("set:ComboWildCar=*.txt"), QStringLiteral("check:CbPath=0"),
            QStringLiteral("click:AddFileBut"), QStringLiteral("set:ComboWildCar=*.*"),
            QStringLiteral("set:FileListBox1=c.doc"), QStringLiteral("click:AddFileBut"),
            QStringLiteral("set:DirTree1=C:\\Data\\Sub"), QStringLiteral("click:ExcluBttn"), QStringLiteral("click:Button3")});
    EXPECT_EQ(platform::Dialogs::execModal(&f), QDialog::Accepted);
    EXPECT_EQ(f.includeEntries(), (QStringList{"C:\\Data\\*.txt<>01", "C:\\Data\\c.doc"}));
    EXPECT_EQ(f.excludeEntries(), (QStringList{"C:\\Data\\Sub\\*.*"}));
    // The mask is kept in its history when the picker closes.
    EXPECT_TRUE(QString::fromUtf8(readIni()).contains(QStringLiteral("[HWC]\r\nn0=*.*\r\nlast=*.*\r\n"))) << readIni().toStdString();
}

} // namespace
} // namespace kvr::querymanager
