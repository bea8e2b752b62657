/*
 * Checks how combo-box histories are stored in one INI section and read back. Items go under keys
 * n0, n1 and so on, and the edit text goes under "last". LoadCombo fills an editable combo from
 * the section. SaveCombo rewrites the section from the combo. AddNewComboItem and
 * FileComboWithDrives change the combo without raising change signals. Each test gets a new
 * fixture, so it works against its own TestMachine and a fresh combo.
 */
#include "package/ComboIniStock.h"

#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "tests/support/TestMachine.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kvr {
namespace {

using platform::TIniFile;

// Gathers the item texts in index order, so a whole combo can be compared in one assertion. An
// empty combo gives an empty list.
QStringList itemsOf(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

class ComboHistory : public ::testing::Test {
protected:
    // Editable is needed so that setEditText changes currentText and lineEdit() returns a line
    // edit. The caret test reads that line edit.
    ComboHistory() { combo.setEditable(true); }
    // The history file lives under the fixture's TestMachine root. No test creates it until
    // writeSection or SaveCombo runs.
    QString ini() const { return machine.root() + QStringLiteral("/config/histories.ini"); }
    // Writes each pair into section HWC in the given order. An empty value is still written as a
    // key, so it counts towards the section's key total.
    void writeSection(std::initializer_list<std::pair<const char*, const char*>> keys)
    {
        TIniFile file(ini());
        for (const auto& [key, value] : keys)
            file.WriteString(QStringLiteral("HWC"), QString::fromUtf8(key), QString::fromUtf8(value));
    }

    test::TestMachine machine;
    QComboBox combo;
};

TEST_F(ComboHistory, LoadSkipsEmptyItemsAndTakesLast)
{
    // Four keys mean n0..n3 are read. n1 is empty and skipped, n3 does not exist, and "last"
    // selects c.
    writeSection({{"n0", "a"}, {"n1", ""}, {"n2", "c"}, {"last", "c"}});
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QStringLiteral("*.*"));
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("c"));
}

TEST_F(ComboHistory, LoadWithoutSectionTakesTheDefault)
{
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QStringLiteral("*.*"));
    EXPECT_EQ(itemsOf(combo), QStringList{QStringLiteral("*.*")});
    EXPECT_EQ(combo.currentText(), QStringLiteral("*.*"));
    // With no section, the default becomes the only item and the text, and the file is still not
    // created.
    EXPECT_FALSE(QFile::exists(ini()));  // loading writes nothing
}

TEST_F(ComboHistory, LoadWithoutSectionAndDefaultKeepsTheCombo)
{
    // An empty default together with a missing section must leave both the items and the typed
    // text as they were.
    combo.addItems({QStringLiteral("x"), QStringLiteral("y")});
    combo.setEditText(QStringLiteral("typed"));
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QString());
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("typed"));
}

TEST_F(ComboHistory, LoadOfOnlyLastGivesNoItemsAndItsText)
{
    combo.addItems({QStringLiteral("old")});
    // The section has one key, so only n0 is looked up and it is missing. The old item is still
    // cleared, because a present section replaces the list.
    writeSection({{"last", "x"}});
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QStringLiteral("*.*"));
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentText(), QStringLiteral("x"));
}

TEST_F(ComboHistory, LoadWithoutLastShowsTheFirstItem)
{
    // Without a "last" key the combo shows its first loaded item.
    writeSection({{"n0", "first"}, {"n1", "second"}});
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QString());
    EXPECT_EQ(combo.currentText(), QStringLiteral("first"));
}

TEST_F(ComboHistory, LoadReadsAsManyItemsAsTheSectionHasKeys)
{
    // Five keys (last included) mean n0..n4 are read: n9 stays unread.
    writeSection({{"n0", "a"}, {"n1", "b"}, {"n3", "d"}, {"last", "z"}, {"n9", "j"}});
    // n2 and n4 are missing and skipped. n9 lies beyond the five keys counted, so it is never
    // looked up.
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QString());
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
}

TEST_F(ComboHistory, LoadOfADriveRootPutsTheCaretAtTheEnd)
{
    writeSection({{"n0", "C:\\"}, {"n1", "D:\\Data"}, {"last", "C:\\"}});
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QString());
    EXPECT_EQ(combo.currentText(), QStringLiteral("C:\\"));
    // "C:\\" is three characters long, so a caret at position 3 sits after the backslash.
    EXPECT_EQ(combo.lineEdit()->cursorPosition(), 3);
}

TEST_F(ComboHistory, SaveDropsBlankItemsAndWritesLast)
{
    // The empty item and the all-space item count as blank. They are dropped from the combo as
    // well as from the file.
    combo.addItems({QStringLiteral("a"), QString(), QStringLiteral("   "), QStringLiteral("b")});
    combo.setEditText(QStringLiteral("x"));
    writeSection({{"n0", "old"}, {"n7", "stale"}, {"last", "old"}});
    SaveCombo(&combo, ini(), QStringLiteral("HWC"));
    TIniFile file(ini());
    // n7 and the old values are gone, so the section is rewritten, not merged. "last" comes after
    // the items.
    EXPECT_EQ(file.ReadSectionValues(QStringLiteral("HWC")),
              (QStringList{QStringLiteral("n0=a"), QStringLiteral("n1=b"), QStringLiteral("last=x")}));
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("x"));
}

TEST_F(ComboHistory, SaveWithoutItemsLeavesTheSection)
{
    writeSection({{"n0", "kept"}, {"last", "kept"}});
    // With no items to save, the section keeps its old values even though the edit text differs.
    combo.setEditText(QStringLiteral("not saved"));
    SaveCombo(&combo, ini(), QStringLiteral("HWC"));
    EXPECT_EQ(TIniFile(ini()).ReadSectionValues(QStringLiteral("HWC")),
              (QStringList{QStringLiteral("n0=kept"), QStringLiteral("last=kept")}));
}

TEST_F(ComboHistory, AReadOnlyFileKeepsItsHistoryAndNothingIsReported)
{
    writeSection({{"n0", "kept"}, {"last", "kept"}});
    // The file is made read-only before saving. The save must neither throw nor change what the
    // file holds.
    ASSERT_TRUE(QFile::setPermissions(ini(), QFile::ReadOwner));
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_NO_THROW(SaveCombo(&combo, ini(), QStringLiteral("HWC")));
    EXPECT_EQ(TIniFile(ini()).ReadSectionValues(QStringLiteral("HWC")),
              (QStringList{QStringLiteral("n0=kept"), QStringLiteral("last=kept")}));
}

TEST_F(ComboHistory, SavedSectionLoadsBackAndOtherSectionsStay)
{
    TIniFile(ini()).WriteString(QStringLiteral("other"), QStringLiteral("k"), QStringLiteral("v"));
    combo.addItems({QStringLiteral("C:\\Data"), QStringLiteral("D:\\Save me"), QStringLiteral("*.txt")});
    combo.setEditText(QStringLiteral("E:\\typed but not listed"));
    SaveCombo(&combo, ini(), QStringLiteral("HistoryCfgDir"));
    QComboBox back;
    back.setEditable(true);
    // The section exists, so the "ignored" default is not used. Items and text come back exactly,
    // including the unlisted typed text.
    LoadCombo(&back, ini(), QStringLiteral("HistoryCfgDir"), QStringLiteral("ignored"));
    EXPECT_EQ(itemsOf(back), itemsOf(combo));
    EXPECT_EQ(back.currentText(), combo.currentText());
    // Saving one section must not touch another section in the same file.
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("other"), QStringLiteral("k"), QString()), QStringLiteral("v"));
}

TEST_F(ComboHistory, AddNewComboItemIgnoresLetterCase)
{
    combo.addItems({QStringLiteral("C:\\Data")});
    // "c:\\DATA" matches "C:\\Data" when letter case is ignored, so no second item is added.
    combo.setEditText(QStringLiteral("c:\\DATA"));
    AddNewComboItem(&combo);
    EXPECT_EQ(combo.count(), 1);
    combo.setEditText(QStringLiteral("D:\\New"));
    AddNewComboItem(&combo);
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("C:\\Data"), QStringLiteral("D:\\New")}));
    // A new text is appended at the end and becomes the current item.
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("D:\\New"));
}

TEST_F(ComboHistory, ProgramChangesRaiseNoChangeEvent)
{
    writeSection({{"n0", "a"}, {"last", "a"}});
    QSignalSpy edits(&combo, &QComboBox::editTextChanged);
    QSignalSpy index(&combo, &QComboBox::currentIndexChanged);
    LoadCombo(&combo, ini(), QStringLiteral("HWC"), QString());
    combo.setEditText(QStringLiteral("b"));
    // The spies are cleared after loading and typing, so only AddNewComboItem and
    // FileComboWithDrives are counted.
    edits.clear();
    index.clear();
    AddNewComboItem(&combo);
    FileComboWithDrives(&combo);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(index.count(), 0);
}

TEST(ComboDrives, FileComboWithDrivesListsTheDriveTable)
{
    test::TestMachine machine;
    machine.addDrive(u'D', QStringLiteral("cdrom"));
    // The floppy has no medium inserted, yet it is expected in the list.
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);  // listed without a medium too
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem(QStringLiteral("old"));
    FileComboWithDrives(&combo);
    // The drives come out in letter order A, C, D, not in the order they were added. The old item
    // is removed.
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("A:\\"), QStringLiteral("C:\\"), QStringLiteral("D:\\")}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("C:\\"));
}

TEST(ComboDrives, OneDriveLeavesTheTextEmpty)
{
    test::TestMachine machine;
    QComboBox combo;
    combo.setEditable(true);
    FileComboWithDrives(&combo);
    // The default machine has only drive C. With a single drive the edit text stays empty rather
    // than showing C:\\.
    EXPECT_EQ(itemsOf(combo), QStringList{QStringLiteral("C:\\")});
    EXPECT_EQ(combo.currentText(), QString());
}

TEST(ComboDrives, PopupMenuIsEmptied)
{
    test::TestMachine machine;
    QMenu menu;
    menu.addAction(QStringLiteral("A:\\"));
    menu.addMenu(QStringLiteral("sub"));
    // Both the plain action and the submenu are removed. The default machine's drives add nothing
    // back here.
    FilePopMnuWithRemovableDrives(&menu);
    EXPECT_TRUE(menu.actions().isEmpty());
}

} // namespace
} // namespace kvr
