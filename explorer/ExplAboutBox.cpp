/*
 * Builds the about box from its designed form. It fills in the version text, loads the program
 * icon from default.ico in the program's folder, and sets the hint of the web label. It then wires
 * the OK, help and web-label clicks.
 */
#include "explorer/ExplAboutBox.h"

#include "ui_ExplAboutBox.h"

#include "explorer/ExplHelp.h"
#include "package/FonctionsUtiles.h"
#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "package/controls/VerAbout.h"
#include "platform/MachineActions.h"
#include "platform/gui/Application.h"


namespace kvr::explorer {

TEXPL_AboutBox::TEXPL_AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::TEXPL_AboutBox>())
{
    ui->setupUi(this);
    QString version;
    GetVersionString(TInfo::FileVersion, version);
    ui->ProductName->setText(QStringLiteral("KVR_EXPLO ") + version);
    // The icon is loaded once and drawn in both picture labels at 32 by 32 pixels.
    const QIcon icon = ExtractIcon(CheminProg() + QStringLiteral("default.ico"), 0);
    ui->ProgramIcon->setPixmap(icon.pixmap(32, 32));
    ui->Image1->setPixmap(icon.pixmap(32, 32));
    // The label's hint shows the same address that a click opens.
    platform::setHint(ui->LbWeb, QStringLiteral(KVR_WEB_ADDRESS));
    connect(ui->LbWeb, &TDRLabel::clicked, this, &TEXPL_AboutBox::LbWebClick);
    connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BttnHlp, &QPushButton::clicked, this, &TEXPL_AboutBox::BttnHlpClick);
    // A single border: the designed size, or what the texts need in the user's font.
    setFixedSize(size().expandedTo(sizeHint()));
}

TEXPL_AboutBox::~TEXPL_AboutBox() = default;

void TEXPL_AboutBox::BttnHlpClick() { showHelpTopic(this); }

void TEXPL_AboutBox::LbWebClick() { platform::openUrl(QStringLiteral(KVR_WEB_ADDRESS)); }

} // namespace kvr::explorer
