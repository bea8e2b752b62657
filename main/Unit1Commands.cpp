// The main window's commands: the keys, the popup menu and its toggles, the buttons and labels
// that start the outside programs, help and the about box.
#include "main/Unit1.h"

#include "main/About.h"
#include "main/MainUnit.h"
#include "package/FonctionsUtiles.h"
#include "package/Help.h"
#include "package/LancerDesExe.h"
#include "package/backup/LogRun.h"
#include "package/Clock.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/settings/General.h"
#include "platform/DosPath.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "platform/gui/Application.h"
#include "platform/gui/WindowCaptions.h"

#include <QAction>
#include <QCheckBox>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>

namespace kvr::mainprog {

namespace general = settings::general::mainprog;

namespace {
// Matches ".KVR" anywhere in the text, in any case: "C:\q\daily.kvr" matches, and so does
// "a.kvr.old".
bool isKvrFile(const QString& argument) { return argument.toUpper().contains(QStringLiteral(".KVR")); }
} // namespace

// Called once while the window is made; each connection reaches the handler of the same name.
void TForm1::setUpCommands()
{
    connect(Bttn3dAbout, &QPushButton::clicked, this, &TForm1::Bttn3dAboutClick);
    connect(about, &QAction::triggered, this, &TForm1::aboutClick);
    connect(Bttn3dPopMnu, &QPushButton::clicked, this, &TForm1::Bttn3dPopMnuClick);
    // The three query entries share one handler, and each passes itself so that a deactivated hint
    // lands on the control that was used.
    connect(Button3DRequete, &QPushButton::clicked, this, [this] { Button3DRequeteClick(Button3DRequete); });
    connect(Label3Requete, &TDRLabel::clicked, this, [this] { Button3DRequeteClick(Label3Requete); });
    connect(Editerlefichierinidesparamtrages1, &QAction::triggered, this,
            [this] { Button3DRequeteClick(Editerlefichierinidesparamtrages1); });
    connect(admini, &QAction::triggered, this, &TForm1::adminiClick);
    connect(Label3DNotice, &TDRLabel::clicked, this, &TForm1::Label3DNoticeClick);
    connect(Button3DNotice, &QPushButton::clicked, this, &TForm1::Button3DNoticeClick);
    connect(AffichageHint, &QAction::triggered, this, &TForm1::AffichageHintClick);
    connect(Voirleprocessusdesauvegarde1, &QAction::triggered, this, &TForm1::Voirleprocessusdesauvegarde1Click);
    connect(DskTurn, &QAction::triggered, this, &TForm1::DskTurnClick);
    connect(Gif, &QAction::triggered, this, &TForm1::GifClick);
    connect(SaveLog, &QAction::triggered, this, &TForm1::SaveLogClick);
    connect(DelLog, &QAction::triggered, this, &TForm1::DelLogClick);
    connect(ViewLog, &QAction::triggered, this, &TForm1::ViewLogClick);
    connect(CbAutoClose, &QCheckBox::clicked, this, &TForm1::CbAutoCloseClick);
    connect(CbAutomation, &QCheckBox::clicked, this, &TForm1::CbAutomationClick);
    connect(Bttn3DForDsk, &QPushButton::clicked, this, &TForm1::Bttn3DForDskClick);
    connect(Bttn3dForZip, &QPushButton::clicked, this, &TForm1::Bttn3dForZipClick);
}

// ---- keys ----

bool TForm1::commandEvent(QObject* watched, QEvent* event)
{
    // Only widgets of this window are handled; events of other windows pass untouched.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returns true for a command key, so the control with the focus never receives it.
        return FormKeyDown(key->key(), key->modifiers());
    }
    case QEvent::ShortcutOverride: {
        // The menu's shortcuts win over the path field's own keys (Ctrl+A selects all there).
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        // Ignoring the override lets the key work as a shortcut for the window's matching enabled
        // action instead of going to the focused widget; returning true stops the widget from
        // seeing the override.
        for (const QAction* action : actions())
            if (action->isEnabled() && action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        return false;
    }
    case QEvent::Enter:
    case QEvent::Leave: {
        // The hemisphere buttons sink under the pointer; the explorer label's bevel follows it.
        const bool entering = event->type() == QEvent::Enter;
        // Only these five buttons sink; entering or leaving any other widget leaves them alone.
        for (THemisphereButton* b : {BtQuitter3D, Button3DNotice, Bttn3DForDsk, Bttn3dForZip, Button3DRequete})
            if (widget == b)
                b->setInnerBevel(entering ? THemisphereButton::hbLowered : THemisphereButton::hbNone);
        if (widget == Lb3dExplo)
            BvlExplo->setFrameShadow(entering ? QFrame::Sunken : QFrame::Raised);
        // Entering the format panel refreshes the zip button's caption with the drive letter
        // found, for example "E:"; a blank letter leaves the caption as it was.
        if (widget == PnFormat && entering && FindZip100Drive) {
            const QChar zip100 = FindZip100Drive();
            if (zip100 != u' ')
                Bttn3dForZip->setText(QString(zip100) + u':');
        }
        // Returns false, so the widgets still receive their own enter and leave events.
        return false;
    }
    default:
        return false;
    }
}

bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    // Any key, command or not, restarts the auto-close countdown.
    ResetTimeOut();
    // Only Alt alone, the keypad flag aside, selects this group, and other keys with Alt alone are
    // no command; combinations such as Ctrl+Alt+F9 fall through to the plain switch and act as F9.
    if ((shift & ~Qt::KeypadModifier) == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_F9: OpenLogFile(); return true;
        case Qt::Key_F10: EmptyWorkDirectory(); return true;
        case Qt::Key_F11: OpenSettingsFile(); return true;
        default: return false;
        }
    }
    switch (key) {
    // Other modifiers are not checked here, so Ctrl+F5 formats as F5 does.
    case Qt::Key_Escape: BtQuitter3DClick(); return true;
    case Qt::Key_F5: Bttn3DForDskClick(); return true;
    case Qt::Key_F6: Bttn3dForZipClick(); return true;
    case Qt::Key_F7: SpanFileKey(); return true;
    case Qt::Key_F8: RestoreKey(); return true;
    case Qt::Key_F9: LargeForm(); return true;
    case Qt::Key_F12: OpenExplorer(false); return true;
    default: return false;
    }
}

void TForm1::ResetTimeOut() { mainUnit().autoCloseCounter = 0; }

void TForm1::SpanFileKey()
{
    // When perms.r is unset, the window shows the deactivated hint and nothing else happens.
    if (!perms.r) {
        setHint(this, kFeatureDeactivated);
        return;
    }
    queryJob->SpanFile();
}

void TForm1::RestoreKey()
{
    if (!perms.r) {
        setHint(this, kFeatureDeactivated);
        return;
    }
    Restore();
}

void TForm1::OpenLogFile()
{
    startProgram(mainUnit().logPath);
}

void TForm1::EmptyWorkDirectory()
{
    // Only a No answer stops here; once past it, the result of emptying is logged with a time
    // stamp whether it succeeded or not.
    if (ask(QStringLiteral("Really want to delete le sas_zip directory ?"), platform::MsgType::Confirmation,
            platform::MsgButtons::YesNo)
        == platform::MsgResult::No)
        return;
    const bool emptied = EmptyWorkFolder(mainUnit().workDirectory);
    Log(backup::DateTimeToStr(Now())
        + backup::stepLine(QStringLiteral(" Erasure of SAS archives directory on hard disk : "), emptied));
}

void TForm1::OpenSettingsFile()
{
    // A query file given as the first argument is opened instead of the program's INI.
    startProgram(isKvrFile(firstArgument()) ? firstArgument() : mainUnit().iniPath);
}

// ---- buttons, labels and menu items ----

void TForm1::Bttn3dAboutClick()
{
    TAboutBox box(this);
    // Modal: the call returns only when the box is closed.
    platform::Dialogs::execModal(&box);
}

void TForm1::aboutClick() { Bttn3dAboutClick(); }

void TForm1::Bttn3dPopMnuClick() { PopupMenu1->popup(QCursor::pos()); }

void TForm1::Button3DRequeteClick(QObject* control)
{
    if (!perms.c) {
        // An action or a widget gets the hint; any other object gets none.
        if (auto* action = qobject_cast<QAction*>(control))
            setHint(action, kFeatureDeactivated);
        else if (control->isWidgetType())
            setHint(static_cast<QWidget*>(control), kFeatureDeactivated);
        return;
    }
    const QString folder = mainUnit().programFolder;
    QString commandLine;
    // Only the extension counts here, so "a.kvr.old" starts the settings program, while isKvrFile
    // would treat it as a query file.
    if (platform::dosExtension(firstArgument()).toUpper() == QStringLiteral(".KVR")) {
        // Arguments 1 to 4 joined: a query file's path split at its blanks by an unquoting caller.
        const QString joined = QStringList(arguments.mid(1, 4)).join(QString());
        commandLine = folder + QStringLiteral("kvr_pro.exe ") + u'"' + joined + u'"';
    } else {
        // Any other start passes the first argument, possibly empty, to the settings program
        // without quotes.
        commandLine = folder + QStringLiteral("configkvr.exe ") + firstArgument();
    }
    // The CR LF puts the command line on its own log line.
    Log(QStringLiteral("-Open Add/Modify query : \r\n  ") + commandLine);
    startProgram(commandLine);
}

void TForm1::adminiClick()
{
    const QString commandLine = mainUnit().programFolder + QStringLiteral("KVR_ADMIN.EXE");
    Log(QStringLiteral("-Open personnalization/limitation module.") + commandLine);
    startProgram(commandLine);
}

void TForm1::Label3DNoticeClick() { openHelp(HelpTopic::General); }

void TForm1::Button3DNoticeClick() { openHelp(HelpTopic::ShortcutKeys); }

void TForm1::openHelp(HelpTopic topic)
{
    // An empty result means the help opened; any returned text is shown as a warning.
    const QString problem = kvr::openHelp(topic, mainUnit().programFolder + QStringLiteral("KELVARIS.HLP"));
    if (!problem.isEmpty())
        ask(problem, platform::MsgType::Warning, platform::MsgButtons::Ok);
}

void TForm1::writeGeneral(const settings::FlagKey& key, bool value)
{
    platform::TIniFile* ini = mainUnit().ini.get();
    // Without an open INI, the toggle still takes effect but is not stored.
    if (!ini)
        return;
    try {
        settings::write(*ini, key, value);
    } catch (const platform::IniWriteError& e) {
        // Unlike writeSettings, every failure is shown here and the exit status is left unchanged.
        ask(QString::fromStdString(e.what()), platform::MsgType::Error, platform::MsgButtons::Ok);
    }
}

void TForm1::AffichageHintClick()
{
    platform::Application::instance()->setShowHint(AffichageHint->isChecked());
    writeGeneral(general::vhint, AffichageHint->isChecked());
}

void TForm1::Voirleprocessusdesauvegarde1Click()
{
    const bool shown = Voirleprocessusdesauvegarde1->isChecked();
    // The zip view and ListBox3 share one place: one is shown exactly when the other is hidden.
    VisuZippage->setVisible(shown);
    ListBox3->setVisible(!shown);
    writeGeneral(general::voirzip, shown);
}

void TForm1::DskTurnClick()
{
    // The running job's settings change at once, before the INI is written.
    queryJob->settings.diskSet = DskTurn->isChecked();
    writeGeneral(general::DskTurnGame, DskTurn->isChecked());
}

void TForm1::GifClick() { writeGeneral(general::gif, Gif->isChecked()); }

void TForm1::SaveLogClick() { writeGeneral(general::log, SaveLog->isChecked()); }

void TForm1::DelLogClick()
{
    // The view, the pending lines and the file are all emptied before the system details become
    // the first line.
    setLogLines({});
    m_logUnwritten.clear();
    backup::saveLogFile(mainUnit().logPath, {});
    Log(GetSysPhysDetails());
    // Written whatever SaveLog says, so the cleared file receives that first line even with
    // SaveLog off.
    writeLogFile();
}

void TForm1::ViewLogClick()
{
    // Pending lines are written first, so the opened file shows them.
    writeLogFile();
    startProgram(mainUnit().logPath);
}

void TForm1::CbAutoCloseClick(bool checked)
{
    // While the box is checked, the timer ticks each second.
    if (checked)
        CloseTimer->start();
    else
        CloseTimer->stop();
}

void TForm1::CbAutomationClick(bool checked)
{
    writeGeneral(general::automate, checked);
    if (!checked) {
        ask(QStringLiteral("Data saving automation INACTIVATED"), platform::MsgType::Information, platform::MsgButtons::Ok);
        // Turning automation off also closes the window captioned KVR_RUN.
        platform::WindowCaptions::closeWindow(QStringLiteral("KVR_RUN"));
    } else {
        ask(QStringLiteral("       Data saving automatisation ACTIVATED        \r\rFor a data saving to be automatically "
                           "runned, you must\rdefine automation parameters in Queries management form."),
            platform::MsgType::Information, platform::MsgButtons::Ok);
    }
    // A scheduler started with automation off ends at once.
    startProgram(mainUnit().programFolder + QStringLiteral("Kvr_Run.exe"));
}

void TForm1::startProgram(const QString& commandLine)
{
    // Any nonzero result from launch counts as a failure to start and is reported with the full
    // command line.
    if (launch(commandLine, kvr::kShowNormal, false) != 0)
        ask(QStringLiteral("Unable to start ") + commandLine, platform::MsgType::Warning, platform::MsgButtons::Ok);
}

} // namespace kvr::mainprog
