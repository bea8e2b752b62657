/*
 * Implements the queries window: it loads one numbered query section of the INI into the controls,
 * moves between numbers, and writes or deletes that section. The constructor wires the handlers,
 * then FormCreate picks the first page and number from the program's first argument. Every change
 * of number ends in EdNumSectionChange, which fills the window, the exclusions dialog and the
 * self-extracting dialog from the stored query. Saving rebuilds a QueryOptions from the controls
 * and from CfgSFX and writes it in one INI update. Exclusions live in FilterExclu until a save,
 * and closing stores the combo histories and sets or clears the startup entry of the run program.
 */
#include "package/config/CfgUnit1.h"

#include "ui_CfgUnit1.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/Help.h"
#include "package/LancerDesExe.h"
#include "package/Link.h"
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/ChoixRep.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/settings/Admini.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QWhatsThis>

namespace kvr::config {

namespace general = settings::general;
namespace history = settings::history;

namespace {

// The name under which closing() registers or removes the run program at startup.
const QString kSchedulerValue = QStringLiteral("KVR Scheduler");

// The proposed archive name of a source folder: "DISK_" + the letter of a drive root, else the
// folder's own name.
QString proposedName(const QString& folderText)
{
    // The text is cut to 100 characters first. "C:\" is 3 characters holding ":\", giving
    // "DISK_C"; "D:\Data\Photos\" loses its last backslash and gives "Photos"; a text with no
    // backslash is returned whole, since lastIndexOf gives -1 and mid starts at 0.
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
    : QueriesWindow(sfx, parent), ui(std::make_unique<Ui::TCfgForm1>()), CfgExcluFilter(exclu), ChoixRepDlg(chooser)
{
    // The form's widgets must exist before setUpControls hands them, with the two option labels,
    // to the base window.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint);
    setUpControls(QueriesControls::of(*ui), {ui->Lb3dTMP, ui->Lb3dExeOptions});
    // Handlers are connected before FormCreate, so the first load already runs EdRepertoireChange
    // and the other change handlers.
    connectHandlers();
    FormCreate(arguments);
}

TCfgForm1::~TCfgForm1() = default;

void TCfgForm1::connectHandlers()
{
    // The spin box is mirrored into EdNumSection, whose textChanged loads the query; blocking the
    // spin box's signals therefore stops the load, which is why later code calls
    // EdNumSectionChange itself.
    connect(ui->NumeroSection, &QSpinBox::valueChanged, this, [this](int n) { ui->EdNumSection->setText(QString::number(n)); });
    connect(ui->EdNumSection, &QLineEdit::textChanged, this, &TCfgForm1::EdNumSectionChange);
    connect(ui->Bttn3dTopCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dTopCmdClick);
    connect(ui->Bttn3dDecCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dDecCmdClick);
    connect(ui->Bttn3dIncCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dIncCmdClick);
    connect(ui->Bttn3dEndCmd, &QPushButton::clicked, this, &TCfgForm1::Bttn3dEndCmdClick);

    connect(ui->EdRepertoire, &QLineEdit::textChanged, this, &TCfgForm1::EdRepertoireChange);
    // Combo boxes report the user's edits and list choices only, as the window expects.
    connectComboChange(ui->ComboWildCar, this, [this] {
        changed();
        UpdateTop();
    });
    // Return in the filter's edit field adds the typed filter to the combo's list.
    connect(ui->ComboWildCar->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(ui->ComboWildCar); });
    connect(ui->Lb3dTMP, &TDRLabel::clicked, this, &TCfgForm1::Lb3dTMPClick);
    connect(ui->BttnHelp, &QPushButton::clicked, this, &TCfgForm1::BttnHelpClick);

    // The options only this window shows; the shared ones are tracked by the base.
    for (QCheckBox* box : {ui->CbSubDir, ui->CbPath})
        connect(box, &QCheckBox::clicked, this, &TCfgForm1::changed);
    connect(ui->ListBox1, &QListWidget::itemClicked, this, &TCfgForm1::ListBox1Click);

    connect(ui->timeoutcfg, &QAction::triggered, this, &TCfgForm1::StorePasswordClick);
}

void TCfgForm1::FormCreate(const QStringList& arguments)
{
    // The shortcut folders are kept in the fields that shortcutFolders() later hands back to the
    // base window.
    const general::ShortcutFolders folders = prepareShortcutFolders(*FIni);
    CheminLnk = folders.start;
    CheminOther = folders.other;
    bLnkStart = folders.keepStart;
    bLnkOther = folders.keepOther;
    // When the shared setup fails, the histories are not loaded and no query is shown.
    if (!createShared())
        return;

    LoadCombo(ui->ComboPath, iniFileName, history::HistoryCfgDir);
    LoadCombo(ui->ComboWildCar, iniFileName, history::HWC);

    // A missing INI only gets a status-bar note; an existing one the owner cannot write gets a
    // warning.
    const QFileInfo iniFile(FIni->nativeFileName());
    if (!iniFile.exists())
        ui->StatusBar1->showMessage(QStringLiteral("No settings yet: %1 is created by the first save.").arg(iniFileName));
    else if (!iniFile.permissions().testFlag(QFileDevice::WriteOwner))
        ask(QStringLiteral("The settings file %1 is read-only: queries can be shown but not saved.").arg(iniFileName),
            MsgType::Warning, MsgButtons::Ok);

    // A query number opens that query for changes; anything else is reported and a new query
    // opens, so that a query is never overwritten from the page meant for new ones.
    const QString argument = arguments.value(0);
    // An empty argument opens a new query silently; "abc", or a number outside
    // FirstQuerySection..LastQuerySection, is reported and then also opens a new query.
    bool numeric = !argument.isEmpty() && IsStringNumber(argument);
    const int number = numeric ? argument.toInt() : 0;
    if (!argument.isEmpty() && (!numeric || number < FirstQuerySection || number > LastQuerySection)) {
        ask(QStringLiteral("\"%1\" is not a query number: queries are numbered from %2 to %3. A new query is shown.")
                .arg(argument)
                .arg(FirstQuerySection)
                .arg(LastQuerySection),
            MsgType::Warning, MsgButtons::Ok);
        numeric = false;
    }
    {
        // Page signals are blocked so this choice of page emits nothing; the query is loaded once,
        // by the call at the end.
        const QSignalBlocker quiet(ui->PageControl1);
        if (numeric) {
            // Kept so showPage returns to this number when the change page is shown again.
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
}

void TCfgForm1::AskPassAdmini()
{
    // askAdministratorLock fills sPassCryptCalc; only a Forbidden result sets m_forbidden.
    sPassCryptLu = settings::read(*FIni, settings::admini::passw);
    m_forbidden = askAdministratorLock(this, *FIni, &sPassCryptCalc) == settings::admini::LockResult::Forbidden;
}

int TCfgForm1::currentNumber() const { return ui->NumeroSection->value(); }

void TCfgForm1::EdNumSectionChange()
{
    // m_loading stays set from here until finishLoading(), across all the control updates below,
    // which fire their change handlers.
    m_loading = true;
    NumSection = querySectionName(currentNumber());
    const QueryOptions q = readQuerySection(*FIni, currentNumber(), QueryReader::SettingsWindow);
    // The folder first: its change handler proposes a name that the stored one then replaces.
    ui->EdRepertoire->setText(q.data);
    ui->ComboWildCar->setEditText(q.filter);
    // The held copy is cut to MaxExclusionLength, as is the dialog's result in Lb3dTMPClick.
    FilterExclu = q.exclu.left(MaxExclusionLength);
    CfgExcluFilter->setExclusions(q.exclu);
    showOptions(q, readQuerySchedule(*FIni, currentNumber()));
    ui->CbSubDir->setChecked(q.subdir);
    ui->CbPath->setChecked(q.storepath);
    ui->EdNumeroCmd3D->setText(NumSection);
    // CfgSFX gets the same query, so controlsQuery reads back this query's options when nothing
    // was changed in that dialog.
    CfgSFX->setOptions(q);
    finishLoading();
}

void TCfgForm1::ListBox1Click()
{
    // A parse error is shown only when Edit1 no longer holds m_savedSchedule.
    const QString error = ui->GbSchedule->ListBox1Click(ui->Edit1->text(), NumSection);
    if (!error.isEmpty() && ui->Edit1->text() != m_savedSchedule)
        ask(QStringLiteral("The schedule of query %1 cannot be read (%2); the schedule shows what could be read. "
                           "It is kept as it is stored unless you change it.")
                .arg(NumSection, error),
            MsgType::Error, MsgButtons::Ok);
}

void TCfgForm1::relitcomClick() { ui->Edit1->setText(ui->GbSchedule->relitcomClick(NumSection)); }

QString TCfgForm1::sourceText() const
{
    const QString folder = ui->EdRepertoire->text();
    // An existing folder gives that folder through AppendSlash followed by the filter text; any
    // other folder gives the fixed sample path.
    return platform::directoryExists(folder) ? AppendSlash(folder) + ui->ComboWildCar->currentText()
                                             : QStringLiteral("C:\\MyPreciousFiles\\*.*");
}

void TCfgForm1::goTo(int number)
{
    // When AskSaveChange returns false the window stays on the current query.
    if (!AskSaveChange())
        return;
    // Loading follows from the spin box's signal chain, so a number equal to the current one loads
    // nothing.
    ui->NumeroSection->setValue(number);
}

void TCfgForm1::Btn3dNewClick()
{
    if (!AskSaveChange())
        return;
    // Unlike goTo, the load is called directly, so the query is reloaded even when the free number
    // equals the current one.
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
    // Moving back is offered only from number 2 upwards.
    if (currentNumber() >= 2)
        goTo(PrecedenteSectionValide(*FIni, currentNumber()));
}

void TCfgForm1::Bttn3dIncCmdClick()
{
    // Moving forward stops at the last number DernierNumeroValide reports.
    if (currentNumber() < DernierNumeroValide(*FIni))
        goTo(ProchainSectionValide(*FIni, currentNumber()));
}

void TCfgForm1::Bttn3dEndCmdClick() { goTo(DernierNumeroValide(*FIni)); }

void TCfgForm1::showPage()
{
    // The add page gets a cleared schedule and the number NumeroSectionLibre returns; the other
    // page gets the argument's number, else FirstQuerySection.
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
    // Each folder edit proposes a new archive name from the folder and clears the comment.
    changed();
    ui->EdArchiveName->setText(proposedName(ui->EdRepertoire->text()));
    ui->EditComment->clear();
}

void TCfgForm1::BttnBrowseClick()
{
    // Setting EdRepertoire fires EdRepertoireChange, so the archive name is proposed from the
    // chosen folder.
    if (Dialogs::execModal(ChoixRepDlg) == QDialog::Accepted)
        ui->EdRepertoire->setText(AppendSlash(GetLongPathName(ChoixRepDlg->folder())));
}

void TCfgForm1::LbFiltreDblClick()
{
    // A double-click on the filter label, caught in eventFilter, empties the history list and sets
    // "*.*".
    ui->ComboWildCar->clear();
    ui->ComboWildCar->setEditText(QStringLiteral("*.*"));
}

void TCfgForm1::Lb3dTMPClick()
{
    // The query counts as changed even when the dialog is then cancelled.
    changed();
    // The window holds the exclusions until the query is saved: a query abandoned unsaved must not
    // leave them in its section, where the next new query taking that number would inherit them.
    CfgExcluFilter->setExclusions(FilterExclu);
    if (Dialogs::execModal(CfgExcluFilter) != QDialog::Accepted)
        return;
    // Only an accepted dialog replaces FilterExclu; a cancel keeps the held exclusions.
    FilterExclu = CfgExcluFilter->exclusions().left(MaxExclusionLength);
}

// Icon slot 1 belongs to the self-extracting archive, slot 0 to the other.
int TCfgForm1::sfxIconIndex(bool sfx) const { return readQueryIconIndex(*FIni, currentNumber(), sfx ? 1 : 0); }

void TCfgForm1::Lb3dExeOptionsClick()
{
    changed();
    // The chooser of the program to run starts in the query's source folder.
    CfgSFX->setProgramFolder(ui->EdRepertoire->text());
    Dialogs::execModal(CfgSFX);
}

QueryOptions TCfgForm1::controlsQuery() const
{
    QueryOptions q;
    q.data = ui->EdRepertoire->text();
    q.filter = ui->ComboWildCar->currentText();
    q.exclu = FilterExclu;
    // The base window's shared options come before this window's check boxes, and CfgSFX fills its
    // own keys last.
    readOptions(q);
    q.subdir = ui->CbSubDir->isChecked();
    q.storepath = ui->CbPath->isChecked();
    CfgSFX->readOptions(q);
    return q;
}

bool TCfgForm1::writeQuery()
{
    const QueryOptions q = controlsQuery();
    // A schedule is written only while the schedule group box is checked.
    const std::optional<QString> schedule =
        ui->GbSchedule->isChecked() ? std::optional<QString>(ui->Edit1->text()) : std::nullopt;
    // The whole section or nothing: a file that cannot be written keeps what it held.
    return writeToIni(
        [&] {
            // The update is committed only after writeQuerySection has returned.
            platform::TIniFile::Update update(*FIni);
            writeQuerySection(*FIni, currentNumber(), q, schedule);
            update.commit();
        },
        QStringLiteral("The query"));
}

general::ShortcutFolders TCfgForm1::shortcutFolders() const { return {CheminLnk, CheminOther, bLnkStart, bLnkOther}; }

bool TCfgForm1::Bttn3dAddClick()
{
    // NumSection is refreshed from the spin box before the base save and reload.
    NumSection = querySectionName(currentNumber());
    return saveAndLoad();
}

bool TCfgForm1::Bttn3DModifCmdClick()
{
    // Only a change is checked against archiveNameAccepted; Bttn3dAddClick saves without that
    // check.
    if (!archiveNameAccepted(this, ui->EdArchiveName->text()))
        return false;
    return Bttn3dAddClick();
}

void TCfgForm1::Bttn3dDelCmdClick()
{
    // No leaves the section as it is.
    if (ask(QStringLiteral("Delete this Query ?"), MsgType::Confirmation, MsgButtons::YesNo) == MsgResult::No)
        return;
    writeToIni(
        [this] {
            platform::TIniFile::Update update(*FIni);
            deleteQuerySection(*FIni, currentNumber());
            update.commit();
        },
        QStringLiteral("The deletion"));
    // The same number is reloaded, so the controls show what its section holds after the deletion.
    EdNumSectionChange();
}

void TCfgForm1::closing()
{
    // Both histories are saved whatever the automate setting.
    SaveCombo(ui->ComboPath, iniFileName, history::HistoryCfgDir);
    SaveCombo(ui->ComboWildCar, iniFileName, history::HWC);
    // Quoted: a program folder may hold blanks.
    const QString command = u'"' + CheminProg() + QStringLiteral("KVR_Run.exe\"");
    const bool automate = settings::read(*FIni, general::cfg::automate);
    LstRunService = FIni->ReadSection(QLatin1String(settings::runservice::RunService));
    // The run program is started at close only when automate is set and the RunService section
    // lists entries.
    if (automate && !LstRunService.isEmpty())
        WinExecAndWait32(command, kShowNormal, false);
    // With automate set the command is registered at startup under kSchedulerValue; otherwise that
    // entry is removed.
    if (automate)
        RunOnStartup(kSchedulerValue, command, false);
    else
        NotRunOnStartup(kSchedulerValue);
}

bool TCfgForm1::formKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Ctrl+Left and keypad minus step back, Ctrl+Right and keypad plus step forward, Escape quits,
    // Alt+F11 opens the INI in the text editor, F1 alone opens help.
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
    else if (key == Qt::Key_F1 && modifiers == Qt::NoModifier)
        BttnHelpClick();
    else
        return false;
    // Only the keys handled above return true; others go back to the caller.
    return true;
}

void TCfgForm1::BttnHelpClick()
{
    // openHelp returns an empty text on success and a message to show otherwise.
    const QString problem = openHelp(HelpTopic::QueriesManagement, QStringLiteral("kelvaris.hlp"));
    if (!problem.isEmpty())
        ask(problem, MsgType::Warning, MsgButtons::Ok);
}

bool TCfgForm1::event(QEvent* event)
{
    // The title bar's help button asks for "What's this?": the window's help answers it.
    if (event->type() == QEvent::EnterWhatsThisMode) {
        // Leaving the mode at once keeps the cursor from staying in "What's this?" mode after the
        // help opens.
        QWhatsThis::leaveWhatsThisMode();
        BttnHelpClick();
        return true;
    }
    return QueriesWindow::event(event);
}

bool TCfgForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched == ui->LbFiltre)
        LbFiltreDblClick();
    // The double-click still goes on to the base filter.
    return QueriesWindow::eventFilter(watched, event);
}

} // namespace kvr::config
