// Pictures of the query-file manager's window and its picker, each shown on a query file loaded
// from disk, for a person to look at (build/tests/screenshots).
#include "package/config/CfgSFXUnit.h"
#include "package/controls/DirTree.h"
#include "package/controls/FileListBox.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"
#include "tests/support/FormTest.h"

#include <QFileInfo>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

// The fixture adds nothing to FormTest.
class Screenshots : public test::FormTest {};

TEST_F(Screenshots, WindowAndPickerOnAQueryFile)
{
    // Three files in Work and one in Mail; the picker's file list later expects exactly Work's
    // three.
    machine.writeFile(QStringLiteral("C:\\Data\\Work\\report.txt"), "a");
    machine.writeFile(QStringLiteral("C:\\Data\\Work\\budget.xls"), "b");
    machine.writeFile(QStringLiteral("C:\\Data\\Work\\draft.tmp"), "c");
    machine.writeFile(QStringLiteral("C:\\Data\\Mail\\inbox.mbx"), "d");
    writeIni("[general]\r\nbstartsav=0\r\n");
    // The query file carries divers, add, exc and RunService sections, so each part of the window
    // has content to show.
    machine.writeFile(programDosFolder() + QStringLiteral("Kvr\\Work.kvr"),
                      "[divers]\r\narch=Work\r\ndest=C:\\Out\\\r\nsfx=1\r\nlevel=6\r\nnote=every evening\r\n"
                      "[add]\r\n1=C:\\Data\\Work\\*.*<>11\r\n2=C:\\Data\\Mail\\inbox.mbx\r\n"
                      "[exc]\r\n1=C:\\Data\\Work\\*.tmp\r\n"
                      "[RunService]\r\n1=A S J= LMMJV   P 18:45             RW C:\\Kelvaris\\Kvr\\Work.kvr\r\n");
    TAddForm picker;
    config::TCfgSFX sfx;
    // The picker and sfx are declared before the form. Locals are destroyed in reverse order, so
    // both outlive the form that holds pointers to them.
    TKvrProForm1 form(&sfx, &picker);
    form.openArgument({programDosFolder() + QStringLiteral("Kvr\\Work.kvr")});
    form.show();
    // A saved file larger than zero bytes is taken as a written picture.
    EXPECT_TRUE(QFileInfo(saveScreenshot(form, QStringLiteral("kvr_pro_window.png"))).size() > 0);

    // The picker's tree is pointed at Work before its first selected row is clicked, so the file
    // list fills with that folder's three files.
    picker.findChild<TDirTree*>(QStringLiteral("DirTree1"))->setDirectory(QStringLiteral("C:\\Data\\Work"));
    picker.SelectedList()->setCurrentRow(0);
    picker.SelectedListClick();
    picker.show();
    EXPECT_EQ(picker.findChild<TFileListBox*>(QStringLiteral("FileListBox1"))->count(), 3);
    EXPECT_TRUE(QFileInfo(saveScreenshot(picker, QStringLiteral("kvr_pro_picker.png"))).size() > 0);
    picker.hide();

    // Switching to the first tab gives the third picture a different page of the same window.
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(0);
    EXPECT_TRUE(QFileInfo(saveScreenshot(form, QStringLiteral("kvr_pro_new_query.png"))).size() > 0);
}

} // namespace
} // namespace kvr::querymanager
