// What a program other than the main one needs for its windows, without the main program's
// library (this test binary does not link it): [general] and [admini] from the product INI, a
// window built from a .ui file with the shared controls promoted, its hints, the administrator
// lock through the package's password dialog.
#include "package/PassAdminiUnit.h"
#include "package/controls/CheckGroupBox.h"
#include "package/controls/FileLabel.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/settings/Admini.h"
#include "package/settings/General.h"
#include "tests/support/FormTest.h"

#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include "ui_SampleSettingsWindow.h"

#include <QLineEdit>

namespace admini = kvr::settings::admini;
namespace general = kvr::settings::general;

namespace {

// A dialog laid out by the generated setupUi, with hints applied to its children after setup and
// the JJMM box set from the dm key of [general].
class SampleSettingsWindow : public QDialog {
public:
    explicit SampleSettingsWindow(const kvr::platform::TIniFile& ini)
    {
        ui.setupUi(this);
        // applyHints splits each widget's hint at '|': the part before it becomes the tool tip,
        // the part after it the status tip.
        kvr::applyHints(this);
        ui.JJMM->setChecked(kvr::settings::read(ini, general::cfg::dm));
    }
    Ui::SampleSettingsWindow ui;
};

using SettingsWindow = kvr::test::FormTest;

TEST_F(SettingsWindow, BuiltFromItsFormWithTheSharedControls)
{
    // dm=0 must leave JJMM unticked.
    writeIni("[general]\r\ndm=0\r\n");
    const kvr::platform::TIniFile ini(iniPath());
    SampleSettingsWindow window(ini);
    EXPECT_FALSE(window.ui.JJMM->isChecked());
    window.ui.LbFileDest->setFileName(QStringLiteral("C:\\Backups\\1412Letters.zip"));
    EXPECT_EQ(window.ui.LbFileDest->Caption(), QStringLiteral("C:\\Backups\\1412Letters.zip"));
    // The promoted TFileLabel is a real child of the dialog, found by its object name.
    EXPECT_EQ(window.findChild<kvr::TFileLabel*>(QStringLiteral("LbFileDest")), window.ui.LbFileDest);
    EXPECT_EQ(kvr::hintOf(window.ui.LbFileDest), QStringLiteral("Target|The archive as it will be named"));
    EXPECT_EQ(window.ui.LbFileDest->toolTip(), QStringLiteral("Target"));
    EXPECT_EQ(window.ui.LbFileDest->statusTip(), QStringLiteral("The archive as it will be named"));
    EXPECT_EQ(window.ui.Bttn3DDelComboPath->toolTip(), QString());
    EXPECT_EQ(window.ui.Bttn3DDelComboPath->statusTip(), QStringLiteral("Del history."));
    // Unticking the checkable group box disables the controls inside it, CheckBox8 among them.
    window.ui.GbSchedule->setCaption(QStringLiteral("4. Automation"));
    window.ui.GbSchedule->setChecked(false);
    EXPECT_FALSE(window.ui.CheckBox8->isEnabled());
}

TEST_F(SettingsWindow, WrongAdministratorPasswordEndsItWhenQueriesAreRefused)
{
    // The INI holds only the administrator digest of the password "boss", not the password itself.
    writeIni("[admini]\r\nc=0\r\npassw=" + admini::administratorDigest(QStringLiteral("boss")).toLatin1() + "\r\n");
    const kvr::platform::TIniFile ini(iniPath());
    // Shows the package's password dialog modally and returns the typed text, in the form
    // administratorLock asks for.
    const auto typed = [] {
        kvr::TPassAdmini dialog;
        kvr::platform::Dialogs::execModal(&dialog);
        return dialog.MaskEdit1->text();
    };
    // Each set of answers types into MaskEdit1 and presses Ok: the wrong guess gives Forbidden and
    // the right password gives Matched.
    answer({QStringLiteral("set:MaskEdit1=guess"), QStringLiteral("click:Ok")});
    EXPECT_EQ(admini::administratorLock(ini, typed), admini::LockResult::Forbidden);
    answer({QStringLiteral("set:MaskEdit1=boss"), QStringLiteral("click:Ok")});
    EXPECT_EQ(admini::administratorLock(ini, typed), admini::LockResult::Matched);
}

} // namespace
