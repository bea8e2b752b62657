#include "package/config/CfgUnit1.h"

#include "ui_CfgUnit1.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/FormPswIni.h"
#include "package/LancerDesExe.h"
#include "package/Link.h"
#include "package/PassAdminiUnit.h"
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/ChoixRep.h"
#include "package/config/KeyFilter.h"
#include "package/config/QueriesWindow.h"
#include "package/controls/FolderDialog.h"
#include "package/controls/Hint.h"
#include "package/settings/Admini.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowCaptions.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

namespace kvr::config {

using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;
namespace general = settings::general;
namespace history = settings::history;

namespace {

const QString kSchedulerValue = QStringLiteral("KVR Scheduler");

MsgResult ask(QWidget* parent, const QString& text, MsgType type, MsgButtons buttons)
{
    return Dialogs::messageBox(text, QString(), type, buttons, parent);
}

// The proposed archive name of a source folder: "DISK_" + the letter of a drive root, else the
// folder's own name.
QString proposedName(const QString& folderText)
{
    QString s = folderText.left(100);
    if (s.size() == 3 && s.contains(QStringLiteral(":\\")))
        return QStringLiteral("DISK_") + s.at(0);
    if (s.endsWith(u'\\'))
        s.chop(1);
    return s.mid(s.lastIndexOf(u'\\') + 1);
}

} // namespace

TCfgForm1::TCfgForm1(TCfgSFX* sfx, TCfgExcluFilter* exclu, TChoixRepDlg* chooser, const QStringList& arguments,
                     QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TCfgForm1>()), CfgSFX(sfx), CfgExcluFilter(exclu), ChoixRepDlg(chooser)
{
    ui->setupUi(this);
    applyHints(this);
    BFolder1 = new TBrowseForFolderDialog(this);
    PopupMenu1 = ui->PopupMenu1;
    connect(ui->FormatDate, &QMenu::aboutToShow, this, &TCfgForm1::FormatDateClick);

    iniFileName = CheminProg() + QLatin1String(settings::ProductIniName);
    IconeDefautName = CheminProg() + QStringLiteral("icones.dll");
    FIni = std::make_unique<platform::TIniFile>(iniFileName);

    allowTypedCharacters(ui->EdArchiveName, nameCharacters());
    allowTypedCharacters(ui->ComboPath->lineEdit(), nameCharacters());
    // Key preview: the window's keys work whatever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    connectHandlers();
    FormCreate(arguments);
}

TCfgForm1::~TCfgForm1() = default;

void TCfgForm1::connectHandlers()
{
    platform::Application* app = platform::Application::instance();
    // DoHint: the application's current hint in the status line.
    connect(app, &platform::Application::hintChanged, ui->StatusBar1, [this](const QString& hint) {
        ui->StatusBar1->showMessage(hint);
    });

    connect(ui->NumeroSection, &QSpinBox::valueChanged, this, [this](int n) { ui->EdNumSection->setText(QString::number(n)); });
    connect(ui->EdNumSection, &QLineEdit::textChanged, this, &TCfgForm1::EdNumSectionChange);
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TCfgForm1::PageControl1Change);

    connect(ui->Btn3dNew, &QPushButton::clicked, this, &TCfgForm1::Btn3dNewClick);
    connect(ui->DRLabel2, &TDRLabel::clicked, this, &TCfgForm1::Btn3dNewClick);
    connect(ui->Bttn3dAdd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dAddClick);
    connect(ui->DRLabel3, &TDRLabel::clicked, this, &TCfgForm1::Bttn3dAddClick);
    connect(ui->Bttn3dTopCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dTopCmdClick);
    connect(ui->Bttn3dDecCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dDecCmdClick);
    connect(ui->Bttn3dIncCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dIncCmdClick);
    connect(ui->Bttn3dEndCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dEndCmdClick);
    connect(ui->Bttn3DModifCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3DModifCmdClick);
    connect(ui->Lb3dModifCmd, &TDRLabel::clicked, this, &TCfgForm1::Bttn3DModifCmdClick);
    connect(ui->Bttn3dDelCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dDelCmdClick);
    connect(ui->Lb3DDelCmd, &TDRLabel::clicked, this, &TCfgForm1::Bttn3dDelCmdClick);
    connect(ui->Quitter, &QPushButton::clicked, this, &TCfgForm1::QuitterClick);

    connect(ui->EdRepertoire, &QLineEdit::textChanged, this, &TCfgForm1::EdRepertoireChange);
    connect(ui->BttnBrowse, &QPushButton::clicked, this, &TCfgForm1::BttnBrowseClick);
    // Combo boxes report the user's edits and list choices only, as the window expects.
    connect(ui->ComboWildCar->lineEdit(), &QLineEdit::textEdited, this, [this] {
        changed();
        UpdateTop();
    });
    connect(ui->ComboWildCar, &QComboBox::activated, this, [this] {
        changed();
        UpdateTop();
    });
    connect(ui->ComboWildCar->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(ui->ComboWildCar); });
    connect(ui->Lb3dTMP, &TDRLabel::clicked, this, &TCfgForm1::Lb3dTMPClick);
    connect(ui->EdArchiveName, &QLineEdit::textChanged, this, [this] {
        changed();
        UpdateTop();
    });
    connect(ui->CBExe, &QCheckBox::clicked, this, &TCfgForm1::CBExeClick);
    connect(ui->CBDatePrefix, &QCheckBox::clicked, this, &TCfgForm1::CBDatePrefixClick);
    connect(ui->Lb3dExeOptions, &TDRLabel::clicked, this, &TCfgForm1::Lb3dExeOptionsClick);
    connect(ui->ComboPath->lineEdit(), &QLineEdit::textEdited, this, &TCfgForm1::ComboPathChange);
    connect(ui->ComboPath, &QComboBox::activated, this, &TCfgForm1::ComboPathChange);
    connect(ui->ComboPath->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(ui->ComboPath); });
    connect(ui->Bttn3dBrowseFolder, &QPushButton::clicked, this, &TCfgForm1::Bttn3dBrowseFolderClick);
    connect(ui->Bttn3DDelComboPath, &QPushButton::clicked, this, &TCfgForm1::Bttn3DDelComboPathClick);

    // The plain change handlers.
    for (QCheckBox* box : {ui->CbSubDir, ui->CbPath, ui->CBPassWord, ui->CBUpdateZip, ui->CbEject, ui->CbAutoClose,
                           ui->CbQuitOS})
        connect(box, &QCheckBox::clicked, this, &TCfgForm1::changed);
    for (QSpinBox* upDown : {ui->EdTxComp, ui->EdArchAge})
        connect(upDown, &QSpinBox::valueChanged, this, &TCfgForm1::changed);
    connect(ui->EditComment, &QLineEdit::textChanged, this, &TCfgForm1::changed);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TCfgForm1::changed);
    connect(ui->GbSchedule, &TScheduleGroup::edited, this, &TCfgForm1::changed);
    connect(ui->ListBox1, &QListWidget::itemClicked, this, &TCfgForm1::ListBox1Click);

    connect(ui->timeoutcfg, &QAction::triggered, this, &TCfgForm1::StorePasswordClick);
    connect(ui->StorePassword, &QAction::triggered, this, &TCfgForm1::StorePasswordClick);
    connect(ui->JJMM, &QAction::triggered, this, &TCfgForm1::JJMMClick);
    connect(ui->MMJJ, &QAction::triggered, this, &TCfgForm1::MMJJClick);
    connect(ui->AffichageHint, &QAction::triggered, this, &TCfgForm1::AffichageHintClick);
}

void TCfgForm1::FormCreate(const QStringList& arguments)
{
    platform::Application* app = platform::Application::instance();
    app->setHintPause(1000);
    app->setHintShortPause(1000);
    app->setHintHidePause(5000);

    const general::ShortcutFolders folders = prepareShortcutFolders(*FIni);
    CheminLnk = folders.start;
    CheminOther = folders.other;
    bLnkStart = folders.keepStart;
    bLnkOther = folders.keepOther;

    const bool dayFirst = settings::read(*FIni, general::cfg::dm);
    ui->JJMM->setChecked(dayFirst);
    ui->MMJJ->setChecked(!dayFirst);

    AskPassAdmini();
    if (m_forbidden)
        return;

    ui->EdArchiveName->clear();
    ui->EditComment->clear();
    LoadCombo(ui->ComboPath, iniFileName, history::HistoryCfgDir);
    LoadCombo(ui->ComboWildCar, iniFileName, history::HWC);

    const QFileInfo iniFile(FIni->nativeFileName());
    if (!iniFile.exists())
        ui->StatusBar1->showMessage(QStringLiteral("No settings yet: %1 is created by the first save.").arg(iniFileName));
    else if (!iniFile.permissions().testFlag(QFileDevice::WriteOwner))
        ask(this, QStringLiteral("The settings file %1 is read-only: queries can be shown but not saved.").arg(iniFileName),
            MsgType::Warning, MsgButtons::Ok);

    // A query number opens that query for changes; anything else is reported and a new query
    // opens, so that a query is never overwritten from the page meant for new ones.
    const QString argument = arguments.value(0);
    bool numeric = !argument.isEmpty() && IsStringNumber(argument);
    const int number = numeric ? argument.toInt() : 0;
    if (!argument.isEmpty() && (!numeric || number < FirstQuerySection || number > LastQuerySection)) {
        ask(this,
            QStringLiteral("\"%1\" is not a query number: queries are numbered from %2 to %3. A new query is shown.")
                .arg(argument)
                .arg(FirstQuerySection)
                .arg(LastQuerySection),
            MsgType::Warning, MsgButtons::Ok);
        numeric = false;
    }
    {
        const QSignalBlocker quiet(ui->PageControl1);
        if (numeric) {
            m_argumentNumber = number;
            ui->PageControl1->setCurrentWidget(ui->TabDel);
        } else {
            ui->PageControl1->setCurrentWidget(ui->TabAdd);
        }
        m_page = ui->PageControl1->currentIndex();
    }
    {
        const QSignalBlocker quiet(ui->NumeroSection);
        ui->NumeroSection->setValue(numeric ? number : NumeroSectionLibre(*FIni));
    }
    EdNumSectionChange();
    platform::setHint(ui->PnlReset, QStringLiteral("|Reset canvas and prepare for a new query."));
}

void TCfgForm1::AskPassAdmini()
{
    sPassCryptLu = settings::read(*FIni, settings::admini::passw);
    m_forbidden = askAdministratorLock(this, *FIni, &sPassCryptCalc) == settings::admini::LockResult::Forbidden;
}

int TCfgForm1::currentNumber() const { return ui->NumeroSection->value(); }

void TCfgForm1::changed()
{
    if (!m_loading)
        ChgInRq = true;
}

void TCfgForm1::EdNumSectionChange()
{
    m_loading = true;
    NumSection = querySectionName(currentNumber());
    const QueryOptions q = readQuerySection(*FIni, currentNumber(), QueryReader::SettingsWindow);
    // The folder first: its change handler proposes a name that the stored one then replaces.
    ui->EdRepertoire->setText(q.data);
    ui->ComboWildCar->setEditText(q.filter);
    FilterExclu = q.exclu.left(MaxExclusionLength);
    CfgExcluFilter->setExclusions(q.exclu);
    ui->EdArchiveName->setText(q.arch);
    ui->ComboPath->setEditText(q.dest.isEmpty() ? FIni->ReadString(history::sectionOf(history::HistoryCfgDir),
                                                                   QLatin1String(history::LastKey),
                                                                   history::defaultOf(history::HistoryCfgDir))
                                                : q.dest);
    ui->CBExe->setChecked(q.sfx);
    ui->CBDatePrefix->setChecked(q.date);
    ui->CbSubDir->setChecked(q.subdir);
    ui->CbPath->setChecked(q.storepath);
    ui->CBPassWord->setChecked(q.pass);
    ui->CBUpdateZip->setChecked(q.update);
    ui->EdTxComp->setValue(q.level);
    ui->EdArchAge->setValue(q.maxfile);
    ui->EditComment->setText(q.note);
    ui->CbQuitOS->setChecked(q.qw95);
    ui->CbAutoClose->setChecked(q.autoclose);
    ui->CbEject->setChecked(q.eject);

    ui->Edit1->setText(readQuerySchedule(*FIni, currentNumber()));
    ui->GbSchedule->setChecked(!ui->Edit1->text().isEmpty());

    ui->EdNumeroCmd3D->setText(NumSection);
    ui->LbZipExt->setText(ui->CBExe->isChecked() ? QStringLiteral(".Exe") : QStringLiteral(".Zip"));
    ui->Lb3dExeOptions->setVisible(ui->CBExe->isChecked());
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), ui->CBDatePrefix->isChecked()));

    CfgSFX->setOptions(q);
    ListBox1Click();
    UpdateTop();
    m_loading = false;
    ChgInRq = false;
}

void TCfgForm1::ListBox1Click()
{
    const QString error = ui->GbSchedule->ListBox1Click(ui->Edit1->text());
    if (!error.isEmpty())
        ask(this,
            QStringLiteral("The schedule of query %1 cannot be read (%2); the schedule shows what could be read.")
                .arg(NumSection, error),
            MsgType::Error, MsgButtons::Ok);
}

void TCfgForm1::relitcomClick() { ui->Edit1->setText(ui->GbSchedule->relitcomClick(NumSection)); }

void TCfgForm1::UpdateTop()
{
    const QString folder = ui->EdRepertoire->text();
    ui->LbFileRep2Sav->setFileName(platform::directoryExists(folder)
                                       ? AppendSlash(folder) + ui->ComboWildCar->currentText()
                                       : QStringLiteral("C:\\MyPreciousFiles\\*.*"));
    ui->LbFileDest->setFileName(ui->EdArchiveName->text().isEmpty()
                                    ? QStringLiteral("A Zip or Exe archive file")
                                    : ui->ComboPath->currentText() + ui->LbDateZip->text() + ui->EdArchiveName->text()
                                          + ui->LbZipExt->text());
}

void TCfgForm1::goTo(int number)
{
    if (!AskSaveChange())
        return;
    ui->NumeroSection->setValue(number);
}

void TCfgForm1::Btn3dNewClick()
{
    if (!AskSaveChange())
        return;
    ui->GbSchedule->Reset();
    {
        const QSignalBlocker quiet(ui->NumeroSection);
        ui->NumeroSection->setValue(NumeroSectionLibre(*FIni));
    }
    EdNumSectionChange();
}

void TCfgForm1::Bttn3dTopCmdClick() { goTo(FirstQuerySection); }

void TCfgForm1::Bttn3dDecCmdClick()
{
    if (currentNumber() >= 2)
        goTo(PrecedenteSectionValide(*FIni, currentNumber()));
}

void TCfgForm1::Bttn3dIncCmdClick()
{
    if (currentNumber() < DernierNumeroValide(*FIni))
        goTo(ProchainSectionValide(*FIni, currentNumber()));
}

void TCfgForm1::Bttn3dEndCmdClick() { goTo(DernierNumeroValide(*FIni)); }

void TCfgForm1::PageControl1Change(int page)
{
    if (!AskSaveChange()) {
        const QSignalBlocker quiet(ui->PageControl1);
        ui->PageControl1->setCurrentIndex(m_page);
        return;
    }
    m_page = page;
    if (ui->PageControl1->currentWidget() == ui->TabAdd) {
        ui->GbSchedule->Reset();
        const QSignalBlocker quiet(ui->NumeroSection);
        ui->NumeroSection->setValue(NumeroSectionLibre(*FIni));
    } else {
        const QSignalBlocker quiet(ui->NumeroSection);
        ui->NumeroSection->setValue(m_argumentNumber.value_or(FirstQuerySection));
    }
    EdNumSectionChange();
}

void TCfgForm1::EdRepertoireChange()
{
    changed();
    ui->EdArchiveName->setText(proposedName(ui->EdRepertoire->text()));
    ui->EditComment->clear();
}

void TCfgForm1::BttnBrowseClick()
{
    if (Dialogs::execModal(ChoixRepDlg) == QDialog::Accepted)
        ui->EdRepertoire->setText(AppendSlash(GetLongPathName(ChoixRepDlg->folder())));
}

void TCfgForm1::LbFiltreDblClick()
{
    ui->ComboWildCar->clear();
    ui->ComboWildCar->setEditText(QStringLiteral("*.*"));
}

void TCfgForm1::Lb3dTMPClick()
{
    changed();
    CfgExcluFilter->setExclusions(readQuerySection(*FIni, currentNumber(), QueryReader::SettingsWindow).exclu);
    if (Dialogs::execModal(CfgExcluFilter) != QDialog::Accepted)
        return;
    FilterExclu = CfgExcluFilter->exclusions().left(MaxExclusionLength);
    writeToIni([this] { writeQueryExclusions(*FIni, currentNumber(), FilterExclu); },
               QStringLiteral("The exclusions"));
}

void TCfgForm1::CBExeClick(bool checked)
{
    changed();
    CfgSFX->setIconIndex(readQueryIconIndex(*FIni, currentNumber(), checked ? 1 : 0));
    ui->LbZipExt->setText(checked ? QStringLiteral(".Exe") : QStringLiteral(".Zip"));
    ui->Lb3dExeOptions->setVisible(checked);
    UpdateTop();
}

void TCfgForm1::CBDatePrefixClick(bool checked)
{
    changed();
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), checked));
    UpdateTop();
}

void TCfgForm1::Lb3dExeOptionsClick()
{
    changed();
    CfgSFX->setProgramFolder(ui->EdRepertoire->text());
    Dialogs::execModal(CfgSFX);
}

void TCfgForm1::ComboPathChange()
{
    changed();
    PathDest = AppendSlash(ui->ComboPath->currentText());
    UpdateTop();
}

void TCfgForm1::Bttn3dBrowseFolderClick()
{
    BFolder1->SetTitle(QString());
    BFolder1->Execute();
    PathDest = BFolder1->Folder.isEmpty() ? QStringLiteral("C:\\") : AppendSlash(BFolder1->Folder);
    ui->ComboPath->setEditText(PathDest);
    AddNewComboItem(ui->ComboPath);
    changed();
    UpdateTop();
}

void TCfgForm1::Bttn3DDelComboPathClick()
{
    FileComboWithDrives(ui->ComboPath);
    UpdateTop();
}

QueryOptions TCfgForm1::controlsQuery() const
{
    QueryOptions q;
    q.data = ui->EdRepertoire->text();
    q.filter = ui->ComboWildCar->currentText();
    q.exclu = FilterExclu;
    q.arch = ui->EdArchiveName->text();
    q.dest = ui->ComboPath->currentText();
    q.sfx = ui->CBExe->isChecked();
    q.date = ui->CBDatePrefix->isChecked();
    q.subdir = ui->CbSubDir->isChecked();
    q.storepath = ui->CbPath->isChecked();
    q.pass = ui->CBPassWord->isChecked();
    q.update = ui->CBUpdateZip->isChecked();
    q.level = ui->EdTxComp->value();
    q.maxfile = ui->EdArchAge->value();
    q.note = ui->EditComment->text();
    q.qw95 = ui->CbQuitOS->isChecked();
    q.autoclose = ui->CbAutoClose->isChecked();
    q.eject = ui->CbEject->isChecked();
    CfgSFX->readOptions(q);
    return q;
}

bool TCfgForm1::writeToIni(const std::function<void()>& write, const QString& what) { return writeOrSay(this, write, what); }

bool TCfgForm1::Enregistrer()
{
    if (!saveChecks(this, ui->ComboPath->currentText(), ui->EdArchiveName->text()))
        return false;
    const QueryOptions q = controlsQuery();
    const std::optional<QString> schedule =
        ui->GbSchedule->isChecked() ? std::optional<QString>(ui->Edit1->text()) : std::nullopt;
    // The whole section or nothing: a file that cannot be written keeps what it held.
    if (!writeToIni(
            [&] {
                platform::TIniFile::Update update(*FIni);
                writeQuerySection(*FIni, currentNumber(), q, schedule);
                update.commit();
            },
            QStringLiteral("The query")))
        return false;
    rebuildShortcutFolders(iniFileName, {CheminLnk, CheminOther, bLnkStart, bLnkOther});
    sayQuerySaved(this);
    ChgInRq = false;
    return true;
}

bool TCfgForm1::Bttn3dAddClick()
{
    NumSection = querySectionName(currentNumber());
    relitcomClick();
    // A refused or failed save keeps the entries: nothing is reloaded over them.
    if (!Enregistrer())
        return false;
    EdNumSectionChange();
    return true;
}

bool TCfgForm1::Bttn3DModifCmdClick()
{
    if (!archiveNameAccepted(this, ui->EdArchiveName->text()))
        return false;
    return Bttn3dAddClick();
}

bool TCfgForm1::AskSaveChange()
{
    return askSaveChange(this, ChgInRq, [this] { return Bttn3DModifCmdClick(); });
}

void TCfgForm1::Bttn3dDelCmdClick()
{
    if (ask(this, QStringLiteral("Delete this Query ?"), MsgType::Confirmation, MsgButtons::YesNo) == MsgResult::No)
        return;
    writeToIni(
        [this] {
            platform::TIniFile::Update update(*FIni);
            deleteQuerySection(*FIni, currentNumber());
            update.commit();
        },
        QStringLiteral("The deletion"));
    EdNumSectionChange();
}

void TCfgForm1::QuitterClick() { close(); }

void TCfgForm1::done(int result)
{
    if (!m_closing && !m_forbidden) {
        if (!AskSaveChange() && !closeLosingChanges(this))
            return;
        m_closing = true;
        SaveCombo(ui->ComboPath, iniFileName, history::HistoryCfgDir);
        SaveCombo(ui->ComboWildCar, iniFileName, history::HWC);
        // Quoted: a program folder may hold blanks.
        const QString command = u'"' + CheminProg() + QStringLiteral("KVR_Run.exe\"");
        const bool automate = settings::read(*FIni, general::cfg::automate);
        LstRunService = FIni->ReadSection(QLatin1String(settings::runservice::RunService));
        if (automate && !LstRunService.isEmpty())
            WinExecAndWait32(command, kShowNormal, false);
        if (automate)
            RunOnStartup(kSchedulerValue, command, false);
        else
            NotRunOnStartup(kSchedulerValue);
    }
    QDialog::done(result);
}

void TCfgForm1::StorePasswordClick()
{
    TFormPswIni dialog(this);
    Dialogs::execModal(&dialog);
}

void TCfgForm1::FormatDateClick() { captionDateFormats(ui->JJMM, ui->MMJJ); }

void TCfgForm1::JJMMClick() { dateFormatChosen(ui->JJMM); }

void TCfgForm1::MMJJClick() { dateFormatChosen(ui->MMJJ); }

void TCfgForm1::dateFormatChosen(QAction* clicked)
{
    swapDateFormat(clicked, ui->JJMM, ui->MMJJ);
    writeToIni([this] { settings::write(*FIni, general::cfg::dm, ui->JJMM->isChecked()); },
               QStringLiteral("The date-prefix format"));
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), ui->CBDatePrefix->isChecked()));
    UpdateTop();
}

void TCfgForm1::AffichageHintClick()
{
    const bool show = ui->AffichageHint->isChecked();
    platform::Application::instance()->setShowHint(show);
    writeToIni([this, show] { settings::write(*FIni, general::cfg::vhint, show); }, QStringLiteral("The hint switch"));
}

bool TCfgForm1::formKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (modifiers.testFlag(Qt::ControlModifier) && key == Qt::Key_Left)
        Bttn3dDecCmdClick();
    else if (modifiers.testFlag(Qt::ControlModifier) && key == Qt::Key_Right)
        Bttn3dIncCmdClick();
    else if (keypad && key == Qt::Key_Plus)
        Bttn3dIncCmdClick();
    else if (keypad && key == Qt::Key_Minus)
        Bttn3dDecCmdClick();
    else if (key == Qt::Key_Escape)
        QuitterClick();
    else if (modifiers.testFlag(Qt::AltModifier) && key == Qt::Key_F11)
        WinExecAndWait32(QStringLiteral("notepad.exe \"") + iniFileName + u'"', kShowNormal, false);
    else
        return false;
    return true;
}

bool TCfgForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this
            && formKey(key->key(), key->modifiers()))
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == ui->LbFiltre)
            LbFiltreDblClick();
        break;
    case QEvent::MouseButtonRelease:
        // The panels behind the buttons and labels act as they do.
        if (watched == ui->PnlReset)
            Btn3dNewClick();
        else if (watched == ui->Panel3)
            Bttn3dAddClick();
        else if (watched == ui->Panel6)
            Bttn3DModifCmdClick();
        else if (watched == ui->Panel7)
            Bttn3dDelCmdClick();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        hoverEffect(watched, event, {ui->Lb3dTMP, ui->Lb3dExeOptions}, ui->Quitter);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TCfgForm1::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->exec(event->globalPos()); }

} // namespace kvr::config
