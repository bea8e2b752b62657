// The folder browse dialog over the drive table of a throw-away machine: drives as roots over
// their Linux folders, folders filled as they are opened, the chosen path in Windows form.
#include "package/controls/FolderDialog.h"
#include "tests/support/FormTest.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using kvr::FolderBrowser;
using kvr::TBrowseForFolderDialog;

namespace {

// Fixture on FormTest's throw-away machine: a removable A drive labelled FLOPPY beside C, and on C
// a Temp folder with a Deep subfolder and a Data folder.
class FolderDialog : public kvr::test::FormTest {
protected:
    // Finds a child widget of the browser by its object name in the form.
    template <typename W>
    static W* child(const FolderBrowser& browser, const char* name)
    {
        return browser.findChild<W*>(QLatin1String(name));
    }
    void SetUp() override
    {
        // Capacity in bytes and a volume label; the label shows as "FLOPPY (A:)", while C, which
        // has none, shows as "Local Disk (C:)".
        machine.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("FLOPPY"));
        QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/Temp/Deep"));
        QDir().mkpath(machine.driveFolder(u'C') + QStringLiteral("/Data"));
    }
};

TEST_F(FolderDialog, DrivesAreTheRootsAndFillWhenOpened)
{
    FolderBrowser browser(QStringLiteral("Choose a folder"));
    QTreeWidget* tree = child<QTreeWidget>(browser, "TreeFolders");
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("FLOPPY (A:)"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Local Disk (C:)"));
    QTreeWidgetItem* c = tree->topLevelItem(1);
    EXPECT_EQ(c->childCount(), 0);  // nothing read before the drive is opened
    // Expanding the drive item reads its folder and adds the subfolders as children.
    c->setExpanded(true);
    QStringList names;
    for (int i = 0; i < c->childCount(); ++i)
        names << c->child(i)->text(0);
    EXPECT_TRUE(names.contains(QStringLiteral("Temp")));
    EXPECT_TRUE(names.contains(QStringLiteral("Data")));
    EXPECT_EQ(child<QLabel>(browser, "LbTitle")->text(), QStringLiteral("Choose a folder"));
}

TEST_F(FolderDialog, ChosenFolderHasNoBackslashAndARootKeepsIt)
{
    // An empty title hides the title label, and OK stays disabled until a folder is current.
    FolderBrowser browser{QString()};
    EXPECT_TRUE(child<QLabel>(browser, "LbTitle")->isHidden());
    EXPECT_FALSE(child<QPushButton>(browser, "BttnOk")->isEnabled());
    // itemOf finds the item whatever the case of the path, and gives null for a folder that does
    // not exist.
    QTreeWidgetItem* deep = browser.itemOf(QStringLiteral("c:\\temp\\deep"));
    ASSERT_NE(deep, nullptr);
    child<QTreeWidget>(browser, "TreeFolders")->setCurrentItem(deep);
    EXPECT_TRUE(child<QPushButton>(browser, "BttnOk")->isEnabled());
    // The chosen path takes the folder's real case and has no trailing backslash; a drive root
    // keeps its backslash.
    EXPECT_EQ(browser.selectedFolder(), QStringLiteral("C:\\Temp\\Deep"));
    EXPECT_EQ(browser.selectedDisplayName(), QStringLiteral("Deep"));
    child<QTreeWidget>(browser, "TreeFolders")->setCurrentItem(browser.itemOf(QStringLiteral("A:\\")));
    EXPECT_EQ(browser.selectedFolder(), QStringLiteral("A:\\"));
    EXPECT_EQ(browser.itemOf(QStringLiteral("C:\\Missing")), nullptr);
}

TEST_F(FolderDialog, ExecuteTakesAScriptedFolder)
{
    TBrowseForFolderDialog dialog;
    dialog.SetTitle(QStringLiteral("Target"));
    // The first Execute is answered with a typed path that ends in a backslash, which comes back
    // trimmed; the second is cancelled, which empties both Folder and DisplayName.
    answer({QStringLiteral("text:C:\\Temp\\"), QStringLiteral("cancel")});
    dialog.Execute();
    EXPECT_EQ(dialog.Folder, QStringLiteral("C:\\Temp"));
    EXPECT_EQ(dialog.DisplayName, QStringLiteral("Temp"));
    dialog.Execute();
    EXPECT_EQ(dialog.Folder, QString());
    EXPECT_EQ(dialog.DisplayName, QString());
}

} // namespace
