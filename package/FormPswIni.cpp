/*
 * Shows and stores the permanent zip password and the main program's auto-close delay. The
 * constructor picks the settings file, opens it and fills both password edits with the deciphered
 * stored value. BttnOkClick checks the two entries before writing anything, then writes the cipher
 * or an empty value, then the delay, and accepts. done() releases the settings file, so the file
 * is held only while the dialog is open.
 */
#include "package/FormPswIni.h"

#include "package/Encryp.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"


namespace kvr {

QString pswIniFileName()
{
    const QString folder = CheminProg();
    const QString kelvaris = folder + QLatin1String(settings::ProductIniName);
    // The product INI wins when both files exist. When neither exists, the second path is still
    // returned, so the dialog then works on a file that is not there yet.
    return platform::fileExists(kelvaris) ? kelvaris : folder + QLatin1String(settings::ExplorerIniName);
}

TFormPswIni::TFormPswIni(QWidget* owner) : QDialog(owner)
{
    setupUi(this);
    connect(BttnOk, &QPushButton::clicked, this, &TFormPswIni::BttnOkClick);
    connect(BttnCancel, &QPushButton::clicked, this, &TFormPswIni::BttnCancelClick);

    // Kept beside FIni so callers can tell which of the two files the dialog edits.
    iniFileName = pswIniFileName();
    FIni = std::make_unique<platform::TIniFile>(iniFileName);
    lbInfoPssword->setText(QStringLiteral("You can store in a crypted format your permanent ZIP password. This password will be "
                                          "used for ALL upcomming Zip/Exe archives. To delete the stored password, keep both "
                                          "edit zones empty and validate."));
    LbPass1->setText(QStringLiteral("Password : "));
    LbPass2->setText(QStringLiteral("Checking : "));
    LbInfoTimeOut->setText(QStringLiteral("KELVARIS will close itself if no error occur during process Specify time before "
                                          "auto close( 20 secondes by default )."));
    const QString stored = settings::read(*FIni, settings::div::dateinstall);
    QString clear;
    // A stored value of three characters or fewer is taken as no password: it is not deciphered,
    // and the edits open empty.
    if (stored.size() > 3) {
        try {
            // false asks for deciphering, so `clear` receives the plain password.
            Encryption(stored, QString(), false, clear);
        } catch (const std::exception& e) {
            // As the default handler did: reported, and the dialog opens with an empty password.
            clear.clear();
            platform::Application::instance()->showException(QString::fromStdString(e.what()));
        }
    }
    MaskEdit1->setText(clear);
    // Both edits start equal, so pressing OK without typing passes the match check and writes the
    // same password back.
    MaskEdit2->setText(MaskEdit1->text());
    edTimeOut->setValue(settings::read(*FIni, settings::general::mainprog::timeoutsec));
}

TFormPswIni::~TFormPswIni() = default;

void TFormPswIni::BttnOkClick()
{
    // On a mismatch both edits are emptied and the dialog stays open, with neither key written.
    if (MaskEdit1->text() != MaskEdit2->text()) {
        platform::Dialogs::messageBox(QStringLiteral("Inputs differents, resume please."), QString(),
                                      platform::MsgType::Information, platform::MsgButtons::Ok, this);
        MaskEdit1->clear();
        MaskEdit2->clear();
        return;
    }
    // The stored form holds the password in the Windows code page; a character outside it would
    // be kept as '?', and every archive would then be enciphered with a password nobody typed.
    if (!platform::toCodePage(MaskEdit2->text())) {
        platform::Dialogs::messageBox(QStringLiteral("This password cannot be stored: it holds characters outside the "
                                                     "Windows-1252 character set. Use only letters, digits and signs "
                                                     "of that set."),
                                      QString(), platform::MsgType::Error, platform::MsgButtons::Ok, this);
        return;
    }
    // Both edits empty writes an empty value, which the constructor later treats as no password.
    if (MaskEdit2->text().isEmpty()) {
        settings::write(*FIni, settings::div::dateinstall, QString());
    } else {
        QString cipher;
        try {
            Encryption(MaskEdit2->text(), QString(), true, cipher);
        } catch (const std::exception& e) {
            // Without its key the password cannot be stored: nothing is written.
            platform::Application::instance()->showException(QString::fromStdString(e.what()));
            return;
        }
        // The cipher is written only after Encryption succeeded; on failure the old value stays.
        settings::write(*FIni, settings::div::dateinstall, cipher);
    }
    // Each earlier return skips this write, so the delay is saved only when the password step went
    // through.
    settings::write(*FIni, settings::general::mainprog::timeoutsec, edTimeOut->value());
    accept();
}

void TFormPswIni::BttnCancelClick() { reject(); }

void TFormPswIni::done(int result)
{
    // accept() and reject() both end in done(), so every way of closing the dialog lets go of the
    // settings file.
    FIni.reset();
    QDialog::done(result);
}

} // namespace kvr
