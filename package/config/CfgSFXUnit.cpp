/*
 * Edits a query's self-extractor settings. setOptions copies a QueryOptions into the controls,
 * readOptions copies them back, and done saves the history of default extraction paths. The three
 * message-box checkboxes and the edTypeboiteInt field mirror each other through the values 1, 2
 * and 3. The icon preview is reloaded from the icon path and index when the index changes, after
 * an icon is browsed, and on each show. Releasing the mouse on Panel7, or clicking LbOk or
 * Bttn3dOk, closes the dialog as accepted.
 */
#include "package/config/CfgSFXUnit.h"

#include "ui_CfgSFXUnit.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/Lg_Kvr.h"
#include "package/controls/FolderDialog.h"
#include "package/controls/Hint.h"
#include "package/controls/LoadIcon.h"
#include "package/settings/Sections.h"
#include "platform/DosPath.h"
#include "platform/gui/Dialogs.h"

#include <QMouseEvent>

namespace kvr::config {

namespace {

// A panel that closes its dialog when clicked.
class ClickCloses : public QObject {
public:
    // Parented to the dialog, so the filter is deleted with it.
    explicit ClickCloses(TCfgSFX* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a button release closes the dialog, and the event is still passed on rather than
        // consumed.
        if (event->type() == QEvent::MouseButtonRelease)
            m_dialog->Bttn3dOkClick();
        return QObject::eventFilter(watched, event);
    }

private:
    TCfgSFX* m_dialog;
};

} // namespace

TCfgSFX::TCfgSFX(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TCfgSFX>())
{
    ui->setupUi(this);
    BFolder1 = new TBrowseForFolderDialog(this);
    IniFileName = CheminProg() + QLatin1String(settings::ProductIniName);
    applyHints(this);
    ui->LbNoticeSfxForm->setText(QStringLiteral(
        " Specify the characteristic of your future self-extractive archive.\n - Message Box before extraction.\n"
        " - Title\n - Default extracting path\n - Icon\n - File to run."));
    LoadCombo(ui->ComboDefDirExtr, IniFileName, settings::history::HistorySfxExtract);
    LoadCustomIcon(IconeDefautN, 1, ui->Image1);

    connect(ui->CbOk, &QCheckBox::clicked, this, &TCfgSFX::CbOkClick);
    connect(ui->CbOkEsc, &QCheckBox::clicked, this, &TCfgSFX::CbOkEscClick);
    connect(ui->CbYesNo, &QCheckBox::clicked, this, &TCfgSFX::CbYesNoClick);
    connect(ui->edTypeboiteInt, &QLineEdit::textChanged, this, &TCfgSFX::edTypeboiteIntChange);
    connect(ui->Bttn3dBrowseDefExtract, &QPushButton::clicked, this, &TCfgSFX::Bttn3dBrowseDefExtractClick);
    connect(ui->BrowseIco, &QPushButton::clicked, this, &TCfgSFX::BrowseIcoClick);
    // Tied to valueChanged, so setIconIndex in setOptions also reloads the preview.
    connect(ui->IconIndexEdit, &QSpinBox::valueChanged, this, &TCfgSFX::loadPreview);
    connect(ui->CbRunAFile, &QCheckBox::clicked, this, &TCfgSFX::CbRunAFileClick);
    connect(ui->browseExe, &QPushButton::clicked, this, &TCfgSFX::browseExeClick);
    connect(ui->Bttn3dOk, &QPushButton::clicked, this, &TCfgSFX::Bttn3dOkClick);
    connect(ui->LbOk, &TDRLabel::clicked, this, &TCfgSFX::Bttn3dOkClick);
    ui->Panel7->installEventFilter(new ClickCloses(this));
}

TCfgSFX::~TCfgSFX() = default;

void TCfgSFX::setOptions(const QueryOptions& q)
{
    // Converted through spathToShow here and back through spathToStore in readOptions.
    ui->ComboDefDirExtr->setEditText(spathToShow(q.spath));
    // The run box is ticked from scmd through scmdShowsRunOption, not from q.runfile.
    ui->CbRunAFile->setChecked(scmdShowsRunOption(q.scmd));
    ui->EdToRun->setText(q.scmd);
    ui->CbSFXMsg->setChecked(q.msgsfx);
    ui->EdMsgSfx->setText(q.smsg);
    ui->edTypeboiteInt->setText(q.iboxmsg);
    ui->EdTitre->setText(q.stitre);
    ui->IconEdit->setText(q.iconame);
    setIconIndex(q.icoIndex);
    ui->CBForceOverWrite->setChecked(q.sow);
    ui->CbSuccesMsg->setChecked(q.endmsg);
    ui->CbAutoRun->setChecked(q.autorun);
    ui->CbAskFiles->setChecked(q.chglst);
}

void TCfgSFX::readOptions(QueryOptions& q) const
{
    q.spath = spathToStore(ui->ComboDefDirExtr->currentText());
    q.runfile = ui->CbRunAFile->isChecked();
    // The program run after extraction counts only while its option is ticked.
    q.scmd = q.runfile ? ui->EdToRun->text() : QString();
    q.msgsfx = ui->CbSFXMsg->isChecked();
    q.smsg = ui->EdMsgSfx->text();
    q.iboxmsg = ui->edTypeboiteInt->text();
    q.stitre = ui->EdTitre->text();
    q.iconame = ui->IconEdit->text();
    q.icoIndex = ui->IconIndexEdit->value();
    q.sow = ui->CBForceOverWrite->isChecked();
    q.endmsg = ui->CbSuccesMsg->isChecked();
    q.autorun = ui->CbAutoRun->isChecked();
    q.chglst = ui->CbAskFiles->isChecked();
}

void TCfgSFX::setIconIndex(int index) { ui->IconIndexEdit->setValue(index); }

// Each box writes its kind into the field, whose textChanged signal then ticks that box and
// unticks the other two.
void TCfgSFX::CbOkClick() { ui->edTypeboiteInt->setText(QStringLiteral("1")); }
void TCfgSFX::CbOkEscClick() { ui->edTypeboiteInt->setText(QStringLiteral("2")); }
void TCfgSFX::CbYesNoClick() { ui->edTypeboiteInt->setText(QStringLiteral("3")); }

void TCfgSFX::edTypeboiteIntChange()
{
    // Only the three kinds tick a box; any other value leaves the boxes as they are.
    const QString kind = ui->edTypeboiteInt->text().trimmed();
    // For example, " 2 " trims to "2" and ticks CbOkEsc alone, while "x" or an empty field changes
    // none of the boxes.
    if (kind != u"1" && kind != u"2" && kind != u"3")
        return;
    ui->CbOk->setChecked(kind == u"1");
    ui->CbOkEsc->setChecked(kind == u"2");
    ui->CbYesNo->setChecked(kind == u"3");
}

void TCfgSFX::Bttn3dBrowseDefExtractClick()
{
    BFolder1->SetTitle(QString());
    BFolder1->Execute();
    // The combo takes BFolder1->Folder after Execute, whatever Execute returned.
    ui->ComboDefDirExtr->setEditText(BFolder1->Folder);
    AddNewComboItem(ui->ComboDefDirExtr);
}

void TCfgSFX::BrowseIcoClick()
{
    const auto picked = platform::Dialogs::openFile(
        QString(), ui->IconEdit->text(), QStringLiteral("Icons files (*.ico *.dll *.exe *.cur *.ani *.icl *.ica)"), this);
    if (picked) {
        // An .ico file holds one icon: its index is not chosen.
        const bool ico = picked->endsWith(QLatin1String(".ico"), Qt::CaseInsensitive);
        // The index is reset to 0 and can be edited only for a file that is not an .ico.
        ui->IconIndexEdit->setEnabled(!ico);
        ui->IconEdit->setText(*picked);
        ui->IconIndexEdit->setValue(0);
    }
    // The preview is reloaded even when no file was picked.
    loadPreview();
}

void TCfgSFX::CbRunAFileClick() { ui->EdToRun->setEnabled(ui->CbRunAFile->isChecked()); }

void TCfgSFX::browseExeClick()
{
    // Browsing ticks the run option and clears the old program first, so a cancelled pick leaves
    // the field empty.
    ui->CbRunAFile->setChecked(true);
    ui->EdToRun->setEnabled(true);
    ui->EdToRun->clear();
    if (const auto picked = platform::Dialogs::openFile(QString(), m_programFolder, QString(), this))
        ui->EdToRun->setText(*picked);
}

// Ends through done, so the history is saved on this path too.
void TCfgSFX::Bttn3dOkClick() { done(QDialog::Accepted); }

void TCfgSFX::loadPreview() { LoadCustomIcon(ui->IconEdit->text(), ui->IconIndexEdit->value(), ui->Image2); }

void TCfgSFX::showEvent(QShowEvent* event)
{
    loadPreview();
    // Clicking the box is what normally enables EdToRun, and setChecked in setOptions sends no
    // clicked signal, so the field is brought in line with the box on each show.
    ui->EdToRun->setEnabled(ui->CbRunAFile->isChecked());
    QDialog::showEvent(event);
}

void TCfgSFX::done(int result)
{
    // Runs on every close, so the extraction-path history is saved whether or not the dialog was
    // accepted.
    SaveCombo(ui->ComboDefDirExtr, IniFileName, settings::history::HistorySfxExtract);
    QDialog::done(result);
}

} // namespace kvr::config
