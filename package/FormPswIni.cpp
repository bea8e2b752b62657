#include "package/FormPswIni.h"

#include "package/Encryp.h"
#include "package/FonctionsUtiles.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kvr {

namespace {
constexpr int kMaxPassword = 80;
} // namespace

QString pswIniFileName()
{
    const QString folder = CheminProg();
    const QString kelvaris = folder + QLatin1String(settings::ProductIniName);
    return platform::fileExists(kelvaris) ? kelvaris : folder + QLatin1String(settings::ExplorerIniName);
}

TFormPswIni::TFormPswIni(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FormPswIni"));
    setWindowTitle(QStringLiteral("Type in Zip Password / AutoClose delay"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral(" Permament Zip PassWord  "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* passLayout = new QGridLayout(GroupBox1);
    lbInfoPssword = new QLabel(GroupBox1);
    lbInfoPssword->setObjectName(QStringLiteral("lbInfoPssword"));
    lbInfoPssword->setWordWrap(true);
    LbPass1 = new QLabel(GroupBox1);
    LbPass1->setObjectName(QStringLiteral("LbPass1"));
    LbPass2 = new QLabel(GroupBox1);
    LbPass2->setObjectName(QStringLiteral("LbPass2"));
    MaskEdit1 = new QLineEdit(GroupBox1);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit2 = new QLineEdit(GroupBox1);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    for (QLineEdit* edit : {MaskEdit1, MaskEdit2}) {
        edit->setMaxLength(kMaxPassword);
        edit->setEchoMode(QLineEdit::Password);
    }
    passLayout->addWidget(lbInfoPssword, 0, 0, 1, 2);
    passLayout->addWidget(LbPass1, 1, 0);
    passLayout->addWidget(MaskEdit1, 1, 1);
    passLayout->addWidget(LbPass2, 2, 0);
    passLayout->addWidget(MaskEdit2, 2, 1);
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral(" Time before Autoclose of KELVARIS  "), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* timeLayout = new QGridLayout(GroupBox2);
    LbInfoTimeOut = new QLabel(GroupBox2);
    LbInfoTimeOut->setObjectName(QStringLiteral("LbInfoTimeOut"));
    LbInfoTimeOut->setWordWrap(true);
    edTimeOut = new QSpinBox(GroupBox2);
    edTimeOut->setObjectName(QStringLiteral("edTimeOut"));
    edTimeOut->setRange(1, 60);
    edTimeOut->setWrapping(false);
    Label1 = new QLabel(QStringLiteral("Secondes"), GroupBox2);
    Label1->setObjectName(QStringLiteral("Label1"));
    timeLayout->addWidget(LbInfoTimeOut, 0, 0, 1, 2);
    timeLayout->addWidget(edTimeOut, 1, 0);
    timeLayout->addWidget(Label1, 1, 1);
    layout->addWidget(GroupBox2);

    auto* buttons = new QHBoxLayout;
    BttnOk = new QPushButton(QStringLiteral("Ok"), this);
    BttnOk->setObjectName(QStringLiteral("BttnOk"));
    BttnCancel = new QPushButton(QStringLiteral("Esc"), this);
    BttnCancel->setObjectName(QStringLiteral("BttnCancel"));
    buttons->addStretch();
    buttons->addWidget(BttnOk);
    buttons->addWidget(BttnCancel);
    layout->addLayout(buttons);
    connect(BttnOk, &QPushButton::clicked, this, &TFormPswIni::BttnOkClick);
    connect(BttnCancel, &QPushButton::clicked, this, &TFormPswIni::BttnCancelClick);
    setFixedWidth(360);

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
    if (stored.size() > 3) {
        try {
            Encryption(stored, QString(), false, clear);
        } catch (const std::exception& e) {
            // As the default handler did: reported, and the dialog opens with an empty password.
            clear.clear();
            platform::Application::instance()->showException(QString::fromStdString(e.what()));
        }
    }
    MaskEdit1->setText(clear);
    MaskEdit2->setText(MaskEdit1->text());
    edTimeOut->setValue(settings::read(*FIni, settings::general::mainprog::timeoutsec));
}

TFormPswIni::~TFormPswIni() = default;

void TFormPswIni::BttnOkClick()
{
    if (MaskEdit1->text() != MaskEdit2->text()) {
        platform::Dialogs::messageBox(QStringLiteral("Inputs differents, resume please."), QString(),
                                      platform::MsgType::Information, platform::MsgButtons::Ok, this);
        MaskEdit1->clear();
        MaskEdit2->clear();
        return;
    }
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
        settings::write(*FIni, settings::div::dateinstall, cipher);
    }
    settings::write(*FIni, settings::general::mainprog::timeoutsec, edTimeOut->value());
    accept();
}

void TFormPswIni::BttnCancelClick() { reject(); }

void TFormPswIni::done(int result)
{
    FIni.reset();
    QDialog::done(result);
}

} // namespace kvr
