/*
 * Lets an administrator switch ten permission flags and set or clear the administrator password
 * kept in the ini file. The constructor fills the check boxes from the stored permissions through
 * the Boxes table, and Save reads them back through the same table. Save first checks the typed
 * password, then writes permissions and password in one ini update, and closes the dialog only
 * once that commits. runAdministrator asks for the stored password first when one is set, and ends
 * with status 1 on a mismatch without showing the form.
 */
#include "hosts/AdminForm.h"

#include "ui_AdminForm.h"

#include "package/PassAdminiUnit.h"
#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include <QCheckBox>
#include <QLineEdit>

namespace kvr::admin {

namespace admini = settings::admini;
using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgType;

namespace {
// Member pointers pair each check box with its flag, so loading and saving share one table; a new
// permission needs only a new row.
struct PermissionBox {
    QCheckBox* Ui::TAdminForm::*box;
    bool admini::Permissions::*flag;
};
constexpr PermissionBox Boxes[] = {
    {&Ui::TAdminForm::CbFreeSpace, &admini::Permissions::e},  {&Ui::TAdminForm::CbFormat, &admini::Permissions::f},
    {&Ui::TAdminForm::CbQueries, &admini::Permissions::c},    {&Ui::TAdminForm::CbAutomation, &admini::Permissions::a},
    {&Ui::TAdminForm::CbDelHistory, &admini::Permissions::d}, {&Ui::TAdminForm::CbNewFolder, &admini::Permissions::n},
    {&Ui::TAdminForm::CbZipPassword, &admini::Permissions::z}, {&Ui::TAdminForm::CbCutRestore, &admini::Permissions::r},
    {&Ui::TAdminForm::CbLog, &admini::Permissions::l},        {&Ui::TAdminForm::CbScreenSaver, &admini::Permissions::s},
};

const QString kWrongPassword = QStringLiteral("Wrong administrator password: nothing was changed.");
} // namespace

TAdminForm::TAdminForm(platform::TIniFile& ini, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAdminForm>()), m_ini(ini)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    const admini::Permissions permissions = admini::readPermissions(m_ini);
    // ui.get()->*b.box yields the row's QCheckBox*, and permissions.*b.flag its stored flag.
    for (const PermissionBox& b : Boxes)
        (ui.get()->*b.box)->setChecked(permissions.*b.flag);
    showPasswordState();
    connect(ui->CbNoPassword, &QCheckBox::toggled, this, &TAdminForm::CbNoPasswordClick);
    connect(ui->BtnSave, &QPushButton::clicked, this, &TAdminForm::BtnSaveClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TAdminForm::~TAdminForm() = default;

void TAdminForm::showPasswordState()
{
    ui->LbPasswordState->setText(admini::administratorPasswordSet(settings::read(m_ini, admini::passw))
                                     ? QStringLiteral("An administrator password is set.")
                                     : QStringLiteral("No administrator password is set."));
}

void TAdminForm::CbNoPasswordClick(bool checked)
{
    // Checking clears both edits, so no typed password survives; unchecking re-enables them empty.
    for (QLineEdit* edit : {ui->EdPassword, ui->EdConfirm}) {
        if (checked)
            edit->clear();
        edit->setEnabled(!checked);
    }
}

// True, with *problem filled, when the typed password cannot be used. Two empty fields pass: they
// are equal and round-trip through Latin-1. "é" survives toLatin1 and passes, while "€" comes back
// changed and is refused.
bool TAdminForm::newPasswordProblem(QString* problem) const
{
    const QString typed = ui->EdPassword->text();
    if (typed != ui->EdConfirm->text())
        *problem = QStringLiteral("The two passwords differ: type the new password twice.");
    // The digest is taken over one byte per character: other characters would all count alike.
    else if (QString::fromLatin1(typed.toLatin1()) != typed)
        *problem = QStringLiteral("The password may hold only letters, digits and signs of the Latin-1 character set.");
    else
        return false;
    return true;
}

void TAdminForm::BtnSaveClick()
{
    QString problem;
    // With No password checked the edits are already cleared and disabled, so nothing is checked.
    if (!ui->CbNoPassword->isChecked() && newPasswordProblem(&problem)) {
        Dialogs::messageBox(problem, windowTitle(), MsgType::Warning, MsgButtons::Ok, this);
        ui->EdPassword->setFocus();
        return;
    }
    admini::Permissions permissions;
    // Every box is written, so an unchecked box clears its flag.
    for (const PermissionBox& b : Boxes)
        permissions.*b.flag = (ui.get()->*b.box)->isChecked();
    try {
        // Permissions and password land together or not at all: restrictions without their
        // password would lock nobody out, a password without them would guard nothing.
        platform::TIniFile::Update update(m_ini);
        admini::writePermissions(m_ini, permissions);
        // With both edits left empty and No password unchecked, the stored password stays as it
        // was.
        if (ui->CbNoPassword->isChecked())
            settings::write(m_ini, admini::passw, QString());
        else if (!ui->EdPassword->text().isEmpty())
            settings::write(m_ini, admini::passw, admini::administratorDigest(ui->EdPassword->text()));
        update.commit();
    } catch (const platform::IniWriteError& e) {
        // The dialog stays open after a failed write, so the user can retry or cancel.
        Dialogs::messageBox(QString::fromStdString(e.what()), windowTitle(), MsgType::Error, MsgButtons::Ok, this);
        return;
    }
    // Reached only after the commit succeeded.
    accept();
}

int runAdministrator(const QString& iniPath)
{
    platform::TIniFile ini(iniPath);
    // Unlike the other programs, the administrator's own program asks even while the main
    // program runs: the launcher starts it.
    const QString stored = settings::read(ini, admini::passw);
    // With no password stored, the form opens at once.
    if (admini::administratorPasswordSet(stored)) {
        TPassAdmini dialog;
        Dialogs::execModal(&dialog);
        // An unanswered password dialog ends here, before any comparison.
        if (Dialogs::unexpectedQuestion())
            return platform::UnexpectedQuestionExit;
        // The typed text is checked against the stored value. A mismatch returns 1 and leaves the
        // settings untouched.
        if (!admini::administratorPasswordMatches(stored, dialog.MaskEdit1->text())) {
            Dialogs::messageBox(kWrongPassword, QString(), MsgType::Error, MsgButtons::Ok);
            return 1;
        }
    }
    TAdminForm form(ini);
    Dialogs::execModal(&form);
    // Saving and cancelling both give 0; only an unanswered question changes the status.
    return Dialogs::unexpectedQuestion() ? platform::UnexpectedQuestionExit : 0;
}

} // namespace kvr::admin
