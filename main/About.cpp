/*
 * Builds and runs the main program's about box. The constructor puts the product name with the
 * program's file version in the box, loads two icons from the icon library, sets the two addresses
 * as the labels' hints and connects their clicks. Both click handlers go through open(), which
 * hands the address to the platform and shows a warning naming it when nothing could open it.
 */
#include "main/About.h"

#include "ui_About.h"

#include "package/controls/Hint.h"
#include "package/controls/LoadIcon.h"
#include "package/controls/VerAbout.h"
#include "platform/MachineActions.h"
#include "platform/gui/Dialogs.h"

#include <QUrl>
#include <QUrlQuery>

namespace kvr::mainprog {

namespace {
// Icons of the icon library: the program's floppy and the zip box.
constexpr int kProgramIcon = 3;
constexpr int kZipIcon = 0;
// Put into the mail link as its subject query item.
const QString kMailSubject = QStringLiteral("[KELVARIS_41]");
} // namespace

QString webAddress() { return QStringLiteral(KVR_WEB_ADDRESS); }
QString supportMailAddress() { return QStringLiteral(KVR_SUPPORT_MAIL); }

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TAboutBox>())
{
    ui->setupUi(this);
    // Only a title, a system menu and a close button are requested; fixing the size right after
    // setupUi keeps the designed size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    // GetVersionString fills this text with the file version, which then follows "KELVARIS " in
    // the product name.
    QString version;
    GetVersionString(TInfo::FileVersion, version);
    ui->ProductName->setText(QStringLiteral("KELVARIS ") + version);
    LoadCustomIcon(QString(), kProgramIcon, ui->ProgramIcon);
    LoadCustomIcon(QString(), kZipIcon, ui->Image1);
    // The mail label shows its address as its text; the web label keeps its designed text and
    // shows its address only as a hint.
    ui->LbMail->setText(supportMailAddress());
    setHint(ui->LbWeb, webAddress());
    setHint(ui->LbMail, supportMailAddress());
    connect(ui->LbWeb, &TDRLabel::clicked, this, &TAboutBox::LbWebClick);
    connect(ui->LbMail, &TDRLabel::clicked, this, &TAboutBox::LbMailClick);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::LbWebClick() { open(webAddress()); }

void TAboutBox::LbMailClick()
{
    // The address follows "mailto:", and the subject is added as a query item so the mail program
    // starts a mail with that subject.
    QUrl mail(QStringLiteral("mailto:") + supportMailAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), kMailSubject);
    mail.setQuery(query);
    open(mail.toString());
}

void TAboutBox::open(const QString& address)
{
    // A false result means no program took the address; the warning belongs to this box.
    if (!platform::openUrl(address))
        platform::Dialogs::messageBox(QStringLiteral("No program could open ") + address, QString(),
                                      platform::MsgType::Warning, platform::MsgButtons::Ok, this);
}

} // namespace kvr::mainprog
