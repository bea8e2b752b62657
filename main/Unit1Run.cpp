// The main window's start-up, the interactive launcher and the three query runners.
#include "main/Unit1.h"

#include "package/Clock.h"
#include "main/CommandLine.h"
#include "package/controls/FileLabel.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/controls/FormControls.h"
#include "main/GestionDisks.h"
#include "package/Lg_Kvr.h"
#include "package/Link.h"
#include "package/backup/LogRun.h"
#include "main/MainUnit.h"
#include "package/PassAdminiUnit.h"
#include "package/settings/General.h"
#include "main/SplitIt.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/MachineActions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Screen.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowCaptions.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace kvr::mainprog {

namespace {
// AllArchives, queryReady and showIfNeverClosing use this to decide whether the window is shown.
bool minimisedStart() { return mainUnit().showMode == 6 || mainUnit().showMode == 7; }

// The general section, its shortcut folders below the user's own folders.
settings::general::MainGeneral generalSettings(const platform::TIniFile& ini)
{
    // The user's start-menu and desktop folders are given as the bases for the shortcut folders.
    return settings::general::readMainGeneral(ini, DossierDemarrer(), DossierBureau());
}
} // namespace

void TForm1::setUpRun()
{
    // unwatched is decided once here; CloseTimerTimer reads it to count down even with auto-close
    // unchecked.
    unwatched = platform::noScreen();
    // prepareJob dereferences queryJob, so the job must be created first.
    queryJob = std::make_unique<QueryJob>(*this, JobFolders{}, nullptr);
    prepareJob();

    // The application's hint: its long part in the status line.
    platform::Application* app = platform::Application::instance();
    connect(app, &platform::Application::hintChanged, this, [this](const QString& longHint) { StatusBar1->showMessage(longHint); });
    connect(CloseTimer, &QTimer::timeout, this, &TForm1::CloseTimerTimer);
    connect(BtQuitter3D, &QPushButton::clicked, this, &TForm1::BtQuitter3DClick);
    connect(PswTime, &QAction::triggered, this, &TForm1::PswTimeClick);
    setUpCommands();
}

void TForm1::prepareJob()
{
    const MainUnit& unit = mainUnit();
    queryJob->setEnvironment({unit.programFolder, unit.workDirectory}, unit.ini.get());
}

// Returns false only for an unrecognised first argument. The restore case ends the application
// once its window closes, and every other case leaves the run going.
bool TForm1::StartUp()
{
    MainUnit& unit = mainUnit();
    FormCreate();

    // The administrator may keep the screen saver off for the whole run; the quit step puts it back.
    const settings::admini::Permissions admin = unit.ini ? settings::admini::readPermissions(*unit.ini)
                                                         : settings::admini::Permissions{};
    // Remembered so that the quit step turns back on only what was switched off; a platform that
    // cannot report counts as inactive.
    screenSaverWasActive = platform::screenSaverActive().value_or(false);
    if (!admin.s && screenSaverWasActive)
        platform::setScreenSaverActive(false);

    if (unit.ini) {
        const settings::general::MainGeneral general = generalSettings(*unit.ini);
        // Whether the log is kept, before any line of the run (the restore window's too) is written.
        SaveLog->setChecked(general.log);
        shortcutFolder = AppendSlash(general.folders.start);
        otherShortcutFolder = AppendSlash(general.folders.other);
        // A folder is created only when its keep flag is set and it is missing.
        if (general.folders.keepStart && !platform::directoryExists(shortcutFolder))
            platform::forceDirectories(shortcutFolder);
        if (general.folders.keepOther && !platform::directoryExists(otherShortcutFolder))
            platform::forceDirectories(otherShortcutFolder);
    }

    switch (classifyArgument(firstArgument(), arguments.size() > 1)) {
    case Dispatch::Interactive:
        AucunParametre();
        return true;
    case Dispatch::Restore:
        Restore();
        platform::Application::instance()->terminate();
        return true;
    case Dispatch::AllQueries:
        AllArchives();
        return true;
    case Dispatch::OneQuery:
        OneRequete();
        return true;
    case Dispatch::QueryFile:
        FichierKvr();
        return true;
    case Dispatch::Unrecognised:
        break;
    }
    return false;
}

void TForm1::AucunParametre()
{
    MainUnit& unit = mainUnit();
    CloseTimer->stop();
    LoadGlobalSet();
    Log(backup::openHeader(Now()));

    // The password window opens only if administratorLock calls this.
    const auto typedPassword = [this] {
        TPassAdmini dialog(this);
        platform::Dialogs::execModal(&dialog);
        return dialog.MaskEdit1->text();
    };
    // Only a Matched result lifts the restrictions. The controls enabled here override the
    // per-permission settings LoadGlobalSet just applied.
    if (unit.ini && settings::admini::administratorLock(*unit.ini, typedPassword) == settings::admini::LockResult::Matched) {
        ask(QStringLiteral("Entrance restrictions adjourned this cession."), platform::MsgType::Information,
            platform::MsgButtons::Ok);
        perms.liftRestrictions();
        LOG->setEnabled(true);
        CbAutomation->setEnabled(true);
        Lb3dFormat->setEnabled(true);
        Lb3dExplo->setEnabled(true);
        PswTime->setEnabled(true);
        Editerlefichierinidesparamtrages1->setEnabled(true);
        Label3Requete->setEnabled(true);
    }

    ListBox3->addItem(QStringLiteral("ABOUT Box / OPTIONS --> RIGHT Mouse click."));
    ListBox3->addItem(QStringLiteral("DATA Saving --> [Start]+[Data saving] Windows menu."));
    ShowLauncherLayout();
    delay(200);
    platform::Application::instance()->showApplicationWindow(platform::sw::Show);
    show();
    {
        // The blocker keeps the box's toggle handler from running while it is set to match the
        // running-window check.
        const QSignalBlocker quiet(CbAutomation);
        CbAutomation->setChecked(platform::WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    }
    placePathCaret();

    if (unit.ini) {
        const auto general = generalSettings(*unit.ini);
        QStringList notes;
        if (general.folders.keepStart)
            notes << CreerIconesDemarrer2(unit.iniPath, shortcutFolder);
        if (general.folders.keepOther)
            notes << CreerIconesDemarrer2(unit.iniPath, otherShortcutFolder);
        // Each note from creating shortcuts is both shown on screen and written to the log.
        printShortcutNotes(notes);
        for (const QString& note : std::as_const(notes))
            Log(u' ' + note);
    }
    // Scripted answers for the launcher's controls press its buttons (click:Bttn3DForDsk) as a
    // user would; other answers wait for the questions its keys bring.
    platform::Dialogs::driveMainWindow(this, true);
}

void TForm1::placePathCaret()
{
    const QString text = ComboPath->currentText();
    // A bare root such as "C:\" (3 characters) puts the caret at its end, position 3; any other
    // text puts it after the first character.
    ComboPath->lineEdit()->setCursorPosition(text.contains(QStringLiteral(":\\")) && text.size() < 4 ? int(text.size()) : 1);
}

void TForm1::LoadGlobalSet()
{
    MainUnit& unit = mainUnit();
    ListBox1->clear();
    ListBox2->clear();
    // The drive finder may be unset, and a space means no such drive was found, so the button
    // keeps its text.
    const QChar zip100 = FindZip100Drive ? FindZip100Drive() : QChar(u' ');
    if (zip100 != u' ')
        Bttn3dForZip->setText(QString(zip100) + u':');
    LbFileBgZipd->setFileName(QString());
    Lb3dFinalInfos->clear();

    // Permissions are read again on every load, so restrictions lifted in an earlier session are
    // set back here.
    perms = unit.ini ? settings::admini::readPermissions(*unit.ini) : settings::admini::Permissions{};

    const settings::general::MainGeneral general = unit.ini ? generalSettings(*unit.ini) : settings::general::MainGeneral{};
    soundFlag = general.wav;
    {
        const QSignalBlocker quiet(CbAutomation);
        CbAutomation->setChecked(general.automate);
    }
    Gif->setChecked(general.gif);
    AffichageHint->setChecked(general.vhint);
    platform::Application::instance()->setShowHint(general.vhint);
    DskTurn->setChecked(general.DskTurnGame);
    Voirleprocessusdesauvegarde1->setChecked(general.voirzip);
    SaveLog->setChecked(general.log);
    autoCloseDelay = general.timeoutsec;
    // The job's environment is refreshed from the current settings before its settings are
    // replaced.
    prepareJob();
    queryJob->settings = {general.dm, general.DskTurnGame};

    // Exactly one of the zip view and ListBox3 is visible.
    VisuZippage->setVisible(general.voirzip);
    ListBox3->setVisible(!general.voirzip);
    placeSplit(general.split);

    LOG->setEnabled(perms.l);
    CbAutomation->setEnabled(perms.a);
    Lb3dFormat->setEnabled(perms.f);
    Lb3dExplo->setEnabled(perms.e);
    PswTime->setEnabled(perms.z);
    Editerlefichierinidesparamtrages1->setEnabled(perms.c);
    Label3Requete->setEnabled(perms.c);
}

void TForm1::OneRequete()
{
    LoadGlobalSet();
    queryJob->OneRequete(firstArgument());
    CloseTimer->start();
}

void TForm1::AllArchives()
{
    LoadGlobalSet();
    if (!minimisedStart())
        show();
    // Pending events are processed once so that the window appears before the long all-queries run
    // starts.
    platform::waitPumping(0);
    PutMouseOnControl(Lb3dRep);
    GifImageShow(QStringLiteral("ZipRun.gif"), true);
    queryJob->AllArchives();
    CloseTimer->start();
}

void TForm1::FichierKvr()
{
    LoadGlobalSet();
    queryJob->FichierKvr(firstArgument());
    CloseTimer->start();
}

void TForm1::queryReady(JobKind kind, const QueryOptions& options)
{
    {
        // The blockers keep the query's saved options from firing the boxes' handlers.
        const QSignalBlocker quietEject(CbEject), quietClose(CbAutoClose);
        CbEject->setChecked(options.eject);
        CbAutoClose->setChecked(options.autoclose);
    }
    setHint(Lb3dRep, options.note);
    job.iconIndex = QString::number(options.icoIndex);
    job.iconFile = options.iconame;
    // An all-queries run leaves the main path box alone, since each query has its own destination.
    if (kind == JobKind::AllQueries)
        return;
    ComboPath->setEditText(queryJob->run.destination);
    placePathCaret();
    UpdateLbExplo();
    if (!minimisedStart())
        show();
    PutMouseOnControl(Lb3dRep);
}

void TForm1::applicationSearch(Search step, const QString& folder)
{
    switch (step) {
    case Search::Started:
        LbError->setText(QStringLiteral("Directory(ies) holding the EXE file."));
        LabelInfo->setText(QStringLiteral("Application directory search."));
        WidenForm();
        ListBox1->clear();
        mainUnit().applicationFolderChosen = false;
        break;
    case Search::Entering:
        LbFileBgZipd->setFileName(folder);
        break;
    case Search::Found:
        ListBox1->addItem(folder);
        job.patchExeKvr = folder;
        break;
    case Search::Choosing:
        LabelInfo->setText(QStringLiteral("Application directory choose."));
        break;
    case Search::Ended:
        ListBox1->clear();
        LabelInfo->setText(QStringLiteral(" "));
        LbFileBgZipd->setFileName(QString());
        break;
    }
}

// Waits in 50 ms steps until the list's handler sets applicationFolderChosen or the run ends. If
// nothing is chosen, the returned folder is the last one the Found step stored.
std::optional<QString> TForm1::chooseApplicationFolder(const QStringList&)
{
    // The list's click handler takes the user's choice.
    while (!mainUnit().applicationFolderChosen && !platform::runEnded())
        delay(50);
    return job.patchExeKvr;
}

int TForm1::launch(const QString& commandLine, int showMode, bool wait)
{
    // Returns -1 when no launcher function is set.
    return WinExecAndWait32 ? WinExecAndWait32(commandLine, showMode, wait) : -1;
}

void TForm1::showIfNeverClosing()
{
    // A minimised start whose run does not close by itself would stay hidden for ever.
    if (minimisedStart() && !CbAutoClose->isChecked()) {
        show();
        platform::Application::instance()->showApplicationWindow(platform::sw::Show);
    }
}

} // namespace kvr::mainprog
