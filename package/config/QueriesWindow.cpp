/*
 * Shared machinery of the two query windows, and the helpers they call. setUpControls must run
 * first: it copies the form's control pointers, connects their signals to the base commands and
 * makes the window filter every child's events for key preview, panel clicks and hover. Option
 * edits call changed(), which sets ChgInRq unless m_loading is set; showOptions, readOptions and
 * finishLoading move a query between the controls and that flag. Saving runs Enregistrer (checks,
 * the window's writeQuery, shortcut rebuild, message), and leaving a page or closing goes through
 * AskSaveChange, which saves through Bttn3DModifCmdClick. Settings writes go through writeOrSay,
 * which turns an IniWriteError into a message and an error exit status.
 */
#include "package/config/QueriesWindow.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/FormPswIni.h"
#include "package/Link.h"
#include "package/PassAdminiUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/KeyFilter.h"
#include "package/config/ScheduleGroup.h"
#include "package/controls/FileLabel.h"
#include "package/controls/FolderDialog.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/settings/Sections.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowCaptions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

namespace kvr::config {

using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;
namespace general = settings::general;
namespace history = settings::history;

namespace {

MsgResult ask(QWidget* parent, const QString& text, MsgType type, MsgButtons buttons)
{
    return Dialogs::messageBox(text, QString(), type, buttons, parent);
}

// The two sub-items: "DayMonthArchive.zip -> " + DD + MM + "MyDatas.zip" and the other order.
void captionDateFormats(QAction* JJMM, QAction* MMJJ)
{
    // Today's date fills the captions. On 7 March, for example, the first reads
    // "DayMonthArchive.zip -> 0703MyDatas.zip" and the second "...0307MyDatas.zip", since each
    // number is padded to two digits with '0'.
    const QDate today = QDate::currentDate();
    const QString day = QStringLiteral("%1").arg(today.day(), 2, 10, QChar(u'0'));
    const QString month = QStringLiteral("%1").arg(today.month(), 2, 10, QChar(u'0'));
    JJMM->setText(QStringLiteral("DayMonthArchive.zip -> ") + day + month + QStringLiteral("MyDatas.zip"));
    MMJJ->setText(QStringLiteral("MonthDayArchive.zip -> ") + month + day + QStringLiteral("MyDatas.zip"));
}

// Either sub-item swaps the choice; called when `clicked` was triggered, which has already
// toggled its own check mark. Returns whether the day now comes first.
bool swapDateFormat(QAction* clicked, QAction* JJMM, QAction* MMJJ)
{
    // The item not clicked still shows the choice before the click.
    const bool dayFirst = clicked == JJMM ? MMJJ->isChecked() : !JJMM->isChecked();
    // Both marks are set, so exactly one stays checked. With JJMM checked, a click on MMJJ gives
    // dayFirst = !JJMM = false, so MMJJ wins. A click on the checked JJMM unchecks it, and
    // dayFirst = MMJJ = false, so MMJJ is checked: any click swaps.
    JJMM->setChecked(dayFirst);
    MMJJ->setChecked(!dayFirst);
    return dayFirst;
}

} // namespace

settings::admini::LockResult askAdministratorLock(QWidget* window, const platform::TIniFile& ini, QString* typedDigest)
{
    // The main program runs: its administrator lock already applies.
    if (platform::WindowCaptions::windowExists(QStringLiteral("KELVARIS")))
        return settings::admini::LockResult::NotAsked;
    // The lambda is how administratorLock asks: it runs the password dialog modally, stores the
    // typed text's digest when the caller wanted it, and returns the text.
    const auto result = settings::admini::administratorLock(ini, [window, typedDigest] {
        TPassAdmini dialog(window);
        Dialogs::execModal(&dialog);
        const QString typed = dialog.MaskEdit1->text();
        if (typedDigest)
            *typedDigest = settings::admini::administratorDigest(typed);
        return typed;
    });
    // On Forbidden the application is asked to terminate, but the result is still returned, so
    // AskPassAdmini sets m_forbidden and createShared returns false.
    if (result == settings::admini::LockResult::Forbidden) {
        Dialogs::showMessage(QLatin1String(settings::admini::ForbiddenUseMessage), window);
        platform::Application::instance()->terminate();
    }
    return result;
}

settings::general::ShortcutFolders prepareShortcutFolders(const platform::TIniFile& ini)
{
    settings::general::ShortcutFolders folders =
        settings::general::readShortcutFolders(ini, DossierDemarrer(), DossierBureau());
    // Both folders get a trailing slash before they are tested and created, and they are returned
    // in that form.
    folders.start = AppendSlash(folders.start);
    folders.other = AppendSlash(folders.other);
    // Only a kept folder is created; a folder not kept is returned even when missing.
    if (folders.keepStart && !platform::directoryExists(folders.start))
        platform::forceDirectories(folders.start);
    if (folders.keepOther && !platform::directoryExists(folders.other))
        platform::forceDirectories(folders.other);
    return folders;
}

void rebuildShortcutFolders(const QString& iniFileName, const settings::general::ShortcutFolders& folders)
{
    // Each kept folder is rebuilt from the settings file named iniFileName; a folder not kept is
    // left alone.
    if (folders.keepStart)
        printShortcutNotes(CreerIconesDemarrer2(iniFileName, folders.start));
    if (folders.keepOther)
        printShortcutNotes(CreerIconesDemarrer2(iniFileName, folders.other));
}

namespace {

// Runs a write of a settings file; when the file cannot be written, says so and returns false,
// and the program will end with the error status.
bool writeOrSay(QWidget* window, const std::function<void()>& write, const QString& what)
{
    // Only IniWriteError is caught here; any other exception reaches the caller.
    try {
        write();
        return true;
    } catch (const platform::IniWriteError& e) {
        // The error exit status is recorded, but the window stays open with the user's entries, so
        // the save can be tried again.
        platform::Application::instance()->setExitStatus(platform::UnexpectedErrorExit);
        ask(window,
            QStringLiteral("%1 could not be saved: %2. Your entries are kept in the window.")
                .arg(what, QString::fromStdString(e.what())),
            MsgType::Error, MsgButtons::Ok);
        return false;
    }
}

// The first checks of a save: a missing target folder of more than 3 characters is offered for
// creation; an empty archive name refuses the save with its message.
bool saveChecks(QWidget* window, const QString& target, const QString& archiveName)
{
    // The folder question comes first and does not stop the save when declined. A target of 3
    // characters or fewer (e.g. "C:\") is never offered for creation. The empty-name refusal can
    // still follow.
    if (!platform::directoryExists(target) && target.size() > 3
        && ask(window, QStringLiteral("[ ") + target + QStringLiteral(" ] \r\nCreate this directory ?"),
               MsgType::Warning, MsgButtons::YesNo)
               == MsgResult::Yes)
        platform::forceDirectories(target);
    if (archiveName.isEmpty()) {
        ask(window, QStringLiteral("You did not specify a name for your archive !!!"), MsgType::Error, MsgButtons::Ok);
        return false;
    }
    return true;
}

// The information box after a save.
void sayQuerySaved(QWidget* window)
{
    ask(window,
        QStringLiteral("Your current query ( and options ) is saved.\r\rIf you specify automation parameters, this "
                       "data saving\rwill be automatically runned.\r\rYou always have ability to run a backup "
                       "manually.\r\rHand-operated Data Saving : \r- clic [ Start ] then [Data Saving].\r- Choose your "
                       "query."),
        MsgType::Information, MsgButtons::Ok);
}

// Before leaving a query with unsaved changes: asks whether to save them, saves on Yes, and
// returns whether the caller may go on (false when the save was refused; the changes stay).
bool askSaveChange(QWidget* window, bool& changed, const std::function<bool()>& save)
{
    if (!changed)
        return true;
    // Answering No leaves changed set and lets the caller go on, dropping the edits.
    if (ask(window, QStringLiteral("WARNING, save your recent modifications ?"), MsgType::Confirmation, MsgButtons::YesNo)
        == MsgResult::No)
        return true;
    // A refused or failed save returns false with changed still set; done() reads that to offer
    // closing anyway.
    if (!save())
        return false;
    changed = false;
    return true;
}

// After a refused save at close: whether to close all the same, losing the changes.
bool closeLosingChanges(QWidget* window)
{
    return ask(window, QStringLiteral("Your changes are not saved. Close all the same and lose them ?"), MsgType::Warning,
               MsgButtons::YesNo)
        == MsgResult::Yes;
}

// Mouse-over: the clickable labels sink while the mouse is over them, the "Esc" button's inner
// bevel is lowered.
void hoverEffect(QObject* watched, QEvent* event, const QList<QFrame*>& labels, THemisphereButton* escape)
{
    // Other event types are ignored, so the window's filter can pass every event here.
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return;
    const bool over = event->type() == QEvent::Enter;
    // Only the label under the event changes; the others keep their style.
    for (QFrame* label : labels)
        if (watched == label)
            label->setFrameStyle(QFrame::Panel | (over ? QFrame::Sunken : QFrame::Raised));
    if (watched == escape)
        escape->setInnerBevel(over ? THemisphereButton::hbLowered : THemisphereButton::hbNone);
}

} // namespace

bool archiveNameAccepted(QWidget* window, const QString& archiveName)
{
    if (IsStringGoodForDirectory(archiveName))
        return true;
    ask(window,
        QStringLiteral("Error in archive name : those characters forbidden.\r") + QString(28, u' ')
            + QStringLiteral("/ \\ :* ? \" < > |  "),
        MsgType::Error, MsgButtons::Ok);
    return false;
}

// FIni is built from iniFileName, which is valid only because iniFileName is declared before FIni
// in the class: members initialise in declaration order, not list order.
QueriesWindow::QueriesWindow(TCfgSFX* sfx, QWidget* parent)
    : QDialog(parent),
      iniFileName(CheminProg() + QLatin1String(settings::ProductIniName)),
      IconeDefautName(CheminProg() + QLatin1String(settings::IconLibraryName)),
      FIni(std::make_unique<platform::TIniFile>(iniFileName)),
      CfgSFX(sfx)
{
}

QueriesWindow::~QueriesWindow() = default;

void QueriesWindow::setUpControls(const QueriesControls& controls, QList<QFrame*> hoverLabels)
{
    // form is zero-initialised until here; createShared, the loads and every command read its
    // pointers, so this must run first.
    form = controls;
    m_hoverLabels = std::move(hoverLabels);
    applyHints(this);
    BFolder1 = new TBrowseForFolderDialog(this);
    PopupMenu1 = form.PopupMenu1;
    allowTypedCharacters(form.EdArchiveName, nameCharacters());
    allowTypedCharacters(form.ComboPath->lineEdit(), nameCharacters());
    // Key preview: the window's keys work whatever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    connect(form.FormatDate, &QMenu::aboutToShow, this, &QueriesWindow::FormatDateClick);
    // DoHint: the application's current hint in the status line.
    connect(platform::Application::instance(), &platform::Application::hintChanged, form.StatusBar1,
            [this](const QString& hint) { form.StatusBar1->showMessage(hint); });
    connect(form.PageControl1, &QTabWidget::currentChanged, this, &QueriesWindow::PageControl1Change);

    connect(form.Btn3dNew, &QPushButton::clicked, this, &QueriesWindow::Btn3dNewClick);
    connect(form.DRLabel2, &TDRLabel::clicked, this, &QueriesWindow::Btn3dNewClick);
    connect(form.Bttn3dAdd, &QPushButton::clicked, this, &QueriesWindow::Bttn3dAddClick);
    connect(form.DRLabel3, &TDRLabel::clicked, this, &QueriesWindow::Bttn3dAddClick);
    connect(form.Bttn3DModifCmd, &QPushButton::clicked, this, &QueriesWindow::Bttn3DModifCmdClick);
    connect(form.Lb3dModifCmd, &TDRLabel::clicked, this, &QueriesWindow::Bttn3DModifCmdClick);
    connect(form.Bttn3dDelCmd, &QPushButton::clicked, this, &QueriesWindow::Bttn3dDelCmdClick);
    connect(form.Lb3DDelCmd, &TDRLabel::clicked, this, &QueriesWindow::Bttn3dDelCmdClick);
    connect(form.Quitter, &QPushButton::clicked, this, &QueriesWindow::QuitterClick);
    connect(form.BttnBrowse, &QPushButton::clicked, this, &QueriesWindow::BttnBrowseClick);

    // Combo boxes report the user's edits and list choices only, as the window expects.
    connect(form.EdArchiveName, &QLineEdit::textChanged, this, [this] {
        changed();
        UpdateTop();
    });
    // Every option of the query is an edit the user is asked about before it is dropped.
    for (QCheckBox* box : {form.CBPassWord, form.CBUpdateZip, form.CbEject, form.CbAutoClose, form.CbQuitOS})
        connect(box, &QCheckBox::clicked, this, &QueriesWindow::changed);
    // valueChanged does fire on setValue, so these rely on m_loading during a load.
    for (QSpinBox* upDown : {form.EdTxComp, form.EdArchAge})
        connect(upDown, &QSpinBox::valueChanged, this, &QueriesWindow::changed);
    connect(form.EditComment, &QLineEdit::textChanged, this, &QueriesWindow::changed);
    connect(form.Edit1, &QLineEdit::textChanged, this, &QueriesWindow::changed);
    connect(form.GbSchedule, &TScheduleGroup::edited, this, &QueriesWindow::changed);
    connect(form.CBExe, &QCheckBox::clicked, this, &QueriesWindow::CBExeClick);
    connect(form.CBDatePrefix, &QCheckBox::clicked, this, &QueriesWindow::CBDatePrefixClick);
    connect(form.Lb3dExeOptions, &TDRLabel::clicked, this, &QueriesWindow::Lb3dExeOptionsClick);
    connectComboChange(form.ComboPath, this, &QueriesWindow::ComboPathChange);
    // Enter in the path's edit adds the typed path to the combo's list.
    connect(form.ComboPath->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(form.ComboPath); });
    connect(form.Bttn3dBrowseFolder, &QPushButton::clicked, this, &QueriesWindow::Bttn3dBrowseFolderClick);
    connect(form.Bttn3DDelComboPath, &QPushButton::clicked, this, &QueriesWindow::Bttn3DDelComboPathClick);

    connect(form.StorePassword, &QAction::triggered, this, &QueriesWindow::StorePasswordClick);
    connect(form.JJMM, &QAction::triggered, this, &QueriesWindow::JJMMClick);
    connect(form.MMJJ, &QAction::triggered, this, &QueriesWindow::MMJJClick);
    connect(form.AffichageHint, &QAction::triggered, this, &QueriesWindow::AffichageHintClick);
}

bool QueriesWindow::createShared()
{
    platform::Application* app = platform::Application::instance();
    // Hint delays are in milliseconds: one second before showing, five before hiding.
    app->setHintPause(1000);
    app->setHintShortPause(1000);
    app->setHintHidePause(5000);
    platform::setHint(form.PnlReset, QStringLiteral("|Reset canvas and prepare for a new query."));

    // The stored dm flag sets the pair, so exactly one date format is checked.
    const bool dayFirst = settings::read(*FIni, general::shared::dm);
    form.JJMM->setChecked(dayFirst);
    form.MMJJ->setChecked(!dayFirst);

    // The lock comes before the archive fields are cleared; when refused, the fields are left as
    // they are and the caller gets false.
    AskPassAdmini();
    if (m_forbidden)
        return false;
    form.EdArchiveName->clear();
    form.EditComment->clear();
    return true;
}

void QueriesWindow::AskPassAdmini()
{
    m_forbidden = askAdministratorLock(this, *FIni) == settings::admini::LockResult::Forbidden;
}

void QueriesWindow::changed()
{
    if (!m_loading)
        ChgInRq = true;
}

QueriesWindow::MsgResult QueriesWindow::ask(const QString& text, MsgType type, MsgButtons buttons)
{
    return config::ask(this, text, type, buttons);
}

bool QueriesWindow::saveAndLoad()
{
    // A problem with an active schedule stops here, before relitcomClick overwrites Edit1 and
    // before anything is written.
    if (form.GbSchedule->isChecked()) {
        const QString problem = form.GbSchedule->saveProblem();
        if (!problem.isEmpty()) {
            ask(problem + QStringLiteral("\r\nNothing is saved."), MsgType::Error, MsgButtons::Ok);
            return false;
        }
    }
    // Edit1 must hold the controls' schedule before Enregistrer writes the query.
    relitcomClick();
    if (!Enregistrer())
        return false;
    // m_savedSchedule holds the written schedule only while EdNumSectionChange reloads the query,
    // so that load does not warn about it again; it is cleared right after.
    m_savedSchedule = form.Edit1->text();
    EdNumSectionChange();
    m_savedSchedule.clear();
    return true;
}

bool QueriesWindow::writeToIni(const std::function<void()>& write, const QString& what)
{
    return writeOrSay(this, write, what);
}

void QueriesWindow::showOptions(const QueryOptions& q, const QString& schedule)
{
    form.EdArchiveName->setText(q.arch);
    // An empty destination falls back to the last folder of the history section.
    form.ComboPath->setEditText(q.dest.isEmpty() ? FIni->ReadString(history::sectionOf(history::HistoryCfgDir),
                                                                     QLatin1String(history::LastKey),
                                                                     history::defaultOf(history::HistoryCfgDir))
                                                  : q.dest);
    form.CBExe->setChecked(q.sfx);
    form.CBDatePrefix->setChecked(q.date);
    form.CBPassWord->setChecked(q.pass);
    form.CBUpdateZip->setChecked(q.update);
    form.EdTxComp->setValue(q.level);
    form.EdArchAge->setValue(q.maxfile);
    form.EditComment->setText(q.note);
    form.CbQuitOS->setChecked(q.qw95);
    form.CbAutoClose->setChecked(q.autoclose);
    form.CbEject->setChecked(q.eject);

    form.Edit1->setText(schedule);
    // The schedule group is on exactly when the query has a schedule string.
    form.GbSchedule->setChecked(!schedule.isEmpty());

    form.LbZipExt->setText(q.sfx ? QStringLiteral(".Exe") : QStringLiteral(".Zip"));
    form.Lb3dExeOptions->setVisible(q.sfx);
    form.LbDateZip->setText(Jour(form.JJMM->isChecked(), q.date));
}

void QueriesWindow::readOptions(QueryOptions& q) const
{
    q.arch = form.EdArchiveName->text();
    // dest is the combo text as typed, without the trailing slash that ComboPathChange adds to
    // PathDest.
    q.dest = form.ComboPath->currentText();
    q.sfx = form.CBExe->isChecked();
    q.date = form.CBDatePrefix->isChecked();
    q.pass = form.CBPassWord->isChecked();
    q.update = form.CBUpdateZip->isChecked();
    q.level = form.EdTxComp->value();
    q.maxfile = form.EdArchAge->value();
    q.note = form.EditComment->text();
    q.qw95 = form.CbQuitOS->isChecked();
    q.autoclose = form.CbAutoClose->isChecked();
    q.eject = form.CbEject->isChecked();
}

void QueriesWindow::finishLoading()
{
    // ListBox1Click and UpdateTop run while m_loading is still set, so their control updates are
    // not counted as edits; only then are both flags cleared.
    ListBox1Click();
    UpdateTop();
    m_loading = false;
    ChgInRq = false;
}

void QueriesWindow::UpdateTop()
{
    form.LbFileRep2Sav->setFileName(sourceText());
    // The parts are joined as they are. With path D:\Save\, an empty date label, name Data and
    // .Zip, the label shows D:\Save\Data.Zip. A path without its separator runs into the name.
    form.LbFileDest->setFileName(form.EdArchiveName->text().isEmpty()
                                     ? QStringLiteral("A Zip or Exe archive file")
                                     : form.ComboPath->currentText() + form.LbDateZip->text()
                                           + form.EdArchiveName->text() + form.LbZipExt->text());
}

void QueriesWindow::QuitterClick() { close(); }

void QueriesWindow::PageControl1Change(int page)
{
    // The tab has already switched when currentChanged fires. A refused change switches it back
    // under a signal blocker, so this slot does not run again for that move.
    if (!AskSaveChange()) {
        const QSignalBlocker quiet(form.PageControl1);
        form.PageControl1->setCurrentIndex(m_page);
        return;
    }
    m_page = page;
    showPage();
}

void QueriesWindow::CBExeClick(bool checked)
{
    changed();
    // The options dialog's icon follows the self-extracting choice at once, before any save.
    CfgSFX->setIconIndex(sfxIconIndex(checked));
    form.LbZipExt->setText(checked ? QStringLiteral(".Exe") : QStringLiteral(".Zip"));
    form.Lb3dExeOptions->setVisible(checked);
    UpdateTop();
}

void QueriesWindow::CBDatePrefixClick(bool checked)
{
    changed();
    form.LbDateZip->setText(Jour(form.JJMM->isChecked(), checked));
    UpdateTop();
}

void QueriesWindow::ComboPathChange()
{
    changed();
    // PathDest always ends with a slash, unlike the combo text.
    PathDest = AppendSlash(form.ComboPath->currentText());
    UpdateTop();
}

void QueriesWindow::Bttn3dBrowseFolderClick()
{
    const std::optional<QString> chosen = browseDestination(*BFolder1, form.ComboPath);
    // A cancelled browse changes nothing and is not counted as an edit.
    if (!chosen)
        return;
    PathDest = *chosen;
    changed();
    UpdateTop();
}

void QueriesWindow::Bttn3DDelComboPathClick()
{
    // The combo is refilled without calling changed(), so this alone does not mark the query
    // modified.
    FileComboWithDrives(form.ComboPath);
    UpdateTop();
}

bool QueriesWindow::Enregistrer()
{
    // The order is checks, write, shortcut rebuild, message; ChgInRq is cleared only after all of
    // them pass.
    if (!saveChecks(this, form.ComboPath->currentText(), form.EdArchiveName->text()) || !writeQuery())
        return false;
    rebuildShortcutFolders(iniFileName, shortcutFolders());
    sayQuerySaved(this);
    ChgInRq = false;
    return true;
}

bool QueriesWindow::AskSaveChange()
{
    // The save is Bttn3DModifCmdClick, whose result decides whether the caller may go on.
    return askSaveChange(this, ChgInRq, [this] { return Bttn3DModifCmdClick(); });
}

void QueriesWindow::done(int result)
{
    // A forbidden window closes without questions or closing(). Otherwise: AskSaveChange true
    // closes. False with ChgInRq still set means the save was refused, and closeLosingChanges
    // decides. False with ChgInRq cleared keeps the window open.
    if (!m_closing && !m_forbidden) {
        // A save that did not happen but left nothing unsaved (the window showed the file again
        // instead) keeps the window open on what it now shows.
        if (!AskSaveChange() && (!ChgInRq || !closeLosingChanges(this)))
            return;
        // m_closing makes the questions and closing() run only once, however often done is called
        // afterwards.
        m_closing = true;
        closing();
    }
    QDialog::done(result);
}

void QueriesWindow::StorePasswordClick()
{
    TFormPswIni dialog(this);
    Dialogs::execModal(&dialog);
}

// Connected to aboutToShow, so the examples show the current date each time the submenu opens.
void QueriesWindow::FormatDateClick() { captionDateFormats(form.JJMM, form.MMJJ); }

void QueriesWindow::JJMMClick() { dateFormatChosen(form.JJMM); }

void QueriesWindow::MMJJClick() { dateFormatChosen(form.MMJJ); }

void QueriesWindow::dateFormatChosen(QAction* clicked)
{
    swapDateFormat(clicked, form.JJMM, form.MMJJ);
    // A failed write keeps the new choice on screen; the date label and the top line are updated
    // anyway.
    writeToIni([this] { settings::write(*FIni, general::shared::dm, form.JJMM->isChecked()); },
               QStringLiteral("The date-prefix format"));
    form.LbDateZip->setText(Jour(form.JJMM->isChecked(), form.CBDatePrefix->isChecked()));
    dateFormatChanged();
    UpdateTop();
}

void QueriesWindow::AffichageHintClick()
{
    const bool show = form.AffichageHint->isChecked();
    // The hint switch applies at once, whether or not it can be stored.
    platform::Application::instance()->setShowHint(show);
    writeToIni([this, show] { settings::write(*FIni, general::shared::vhint, show); }, QStringLiteral("The hint switch"));
}

bool QueriesWindow::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only keys of widgets in this window reach formKey; a true result swallows the key before
        // the focused control sees it.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this
            && formKey(key->key(), key->modifiers()))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        // The panels behind the buttons and labels act as they do.
        if (watched == form.PnlReset)
            Btn3dNewClick();
        else if (watched == form.Panel3)
            Bttn3dAddClick();
        else if (watched == form.Panel6)
            Bttn3DModifCmdClick();
        else if (watched == form.Panel7)
            Bttn3dDelCmdClick();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        hoverEffect(watched, event, m_hoverLabels, form.Quitter);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// The popup opens wherever a right-click reaches the window itself, at the cursor's screen
// position.
void QueriesWindow::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->exec(event->globalPos()); }

} // namespace kvr::config
