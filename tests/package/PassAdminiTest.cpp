// The administrator-password dialog: it only collects the typed text; Enter and Esc close it
// alike.
#include "package/PassAdminiUnit.h"
#include "tests/support/FormTest.h"

#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using kvr::TPassAdmini;
using kvr::platform::Dialogs;

namespace {

using PassAdmini = kvr::test::FormTest;

// The screenshot is taken after show, so it holds the laid-out window.
TEST_F(PassAdmini, OpensWithItsComponents)
{
    TPassAdmini dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("PassAdmini"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Limitation(s) by your server manager"));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("This tool is secured by your computer administrator.\r\ncertain "
                                                    "features disabled if no autorisation.\r\nInput the password to "
                                                    "remove limitations."));
    // The label sits inside the group box rather than directly on the dialog.
    EXPECT_EQ(dialog.Label1->parentWidget(), dialog.GroupBox1);
    EXPECT_EQ(dialog.MaskEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.MaskEdit1->toolTip(), QStringLiteral("PassWord"));
    EXPECT_EQ(dialog.Ok->text(), QStringLiteral("Continue"));
    dialog.show();
    saveScreenshot(dialog, QStringLiteral("administrator_password_dialog.png"));
}

TEST_F(PassAdmini, EnterAndEscCloseItAndTheTextStays)
{
    // A fresh dialog for each key, since the first key closes it.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        TPassAdmini dialog;
        dialog.show();
        dialog.MaskEdit1->setText(QStringLiteral("typed"));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &press);
        EXPECT_FALSE(dialog.isVisible()) << key;
        // Esc keeps the typed text just as Enter does, so the caller reads it whichever key closed
        // the dialog.
        EXPECT_EQ(dialog.MaskEdit1->text(), QStringLiteral("typed"));
    }
}

TEST_F(PassAdmini, ScriptedAnswersTypeAndContinue)
{
    TPassAdmini dialog;
    // The scripted steps run in the next modal loop: fill MaskEdit1, then click Ok, after which
    // execModal returns with the text still in place.
    answer({QStringLiteral("set:MaskEdit1=boss"), QStringLiteral("click:Ok")});
    Dialogs::execModal(&dialog);
    EXPECT_EQ(dialog.MaskEdit1->text(), QStringLiteral("boss"));
}

} // namespace
