/*
 * Tests the directory tree built over the test machine's drives. Each drive is a root item
 * labelled with its volume name, and a folder's children are read only when it is expanded and
 * dropped again when it is collapsed. Hidden folders appear only after setShowHidden. Folders can
 * be chosen by DOS path through the user property or setDirectory. Large folders fill in slices
 * across event-loop turns, and the tree emits filled when a folder is complete.
 */
#include "package/controls/DirTree.h"

#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <QDir>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kvr {
namespace {

// Gathers the first-column texts of an item's children in display order.
QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

TEST(DirTree, TheDrivesAreTheRootsAndFoldersAreReadWhenOpened)
{
    test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, QStringLiteral("BACKUP"));
    for (const char* folder : {"Zeta", "alpha", "Beta/Inner", ".hidden"})
        QDir().mkpath(m.driveFolder(u'C') + u'/' + QLatin1String(folder));
    TDirTree tree;
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("BACKUP (A:)"));
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("Local Disk (C:)"));
    QTreeWidgetItem* c = tree.topLevelItem(1);
    EXPECT_EQ(c->childCount(), 0);  // nothing read before it opens
    c->setExpanded(true);
    // Children are sorted without regard to case, and .hidden is left out by default.
    EXPECT_EQ(childTexts(c), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Zeta")}));
    c->setExpanded(false);
    EXPECT_EQ(c->childCount(), 0);  // dropped: read again on the next opening

    tree.setShowHidden(true);
    c = tree.topLevelItem(1);
    c->setExpanded(true);
    EXPECT_TRUE(childTexts(c).contains(QStringLiteral(".hidden")));

    // Scripted answers choose a folder through the tree's user property.
    const QMetaProperty user = tree.metaObject()->userProperty();
    // The path matches without regard to case. Directory() gives back the on-disk spelling with a
    // trailing backslash.
    ASSERT_TRUE(user.write(&tree, QStringLiteral("c:\\BETA\\inner")));
    EXPECT_EQ(tree.Directory(), QStringLiteral("C:\\Beta\\Inner\\"));
    EXPECT_FALSE(tree.setDirectory(QStringLiteral("C:\\Missing")));
    EXPECT_FALSE(tree.setDirectory(QStringLiteral("Q:\\")));
}

TEST(DirTree, AFolderOfManySubFoldersFillsInSlicesBetweenEvents)
{
    test::TestMachine m;
    const QString big = m.driveFolder(u'C') + QStringLiteral("/Big");
    // Two full slices plus 17 leaves a partial third slice. Zero-padded five-digit names sort in
    // creation order, so the last child can be checked by its name.
    const int count = TDirTree::FillSlice * 2 + 17;
    for (int i = 0; i < count; ++i)
        QDir().mkpath(big + QStringLiteral("/f%1").arg(i, 5, 10, QChar(u'0')));
    TDirTree tree;
    QSignalSpy filled(&tree, &TDirTree::filled);
    QTreeWidgetItem* item = tree.itemOf(QStringLiteral("C:\\Big"));
    ASSERT_TRUE(item);
    // Clears anything emitted while finding the item, so the wait below sees only this expansion's
    // completion.
    filled.clear();
    item->setExpanded(true);
    EXPECT_EQ(item->childCount(), TDirTree::FillSlice);  // the first slice shows at once
    EXPECT_TRUE(tree.filling());
    ASSERT_TRUE(filled.wait(kvr::test::patient(10000)));
    EXPECT_EQ(item->childCount(), count);
    EXPECT_FALSE(tree.filling());
    EXPECT_EQ(item->child(count - 1)->text(0), QStringLiteral("f%1").arg(count - 1, 5, 10, QChar(u'0')));

    // Asking for a folder not yet listed completes the filling first.
    item->setExpanded(false);
    // The folder is collapsed, so its children are not listed; setDirectory still finds the
    // second-to-last one.
    EXPECT_TRUE(tree.setDirectory(QStringLiteral("C:\\Big\\f%1").arg(count - 2, 5, 10, QChar(u'0'))));
}

} // namespace
} // namespace kvr
