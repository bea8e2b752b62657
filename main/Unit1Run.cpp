// The main window's start-up, the interactive launcher and the three query runners.
#include "main/Unit1.h"

#include "main/ArchiveRotation.h"
#include "package/Clock.h"
#include "main/CommandLine.h"
#include "main/FileLabel.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "main/FormControls.h"
#include "main/GestionDisks.h"
#include "package/Lg_Kvr.h"
#include "main/LogRun.h"
#include "main/MainUnit.h"
#include "package/PassAdminiUnit.h"
#include "package/query/QueryFile.h"
#include "package/settings/General.h"
#include "main/QueryJob.h"
#include "main/SplitIt.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MachineActions.h"
#include "platform/gui/Application.h"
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
bool minimisedStart() { return mainUnit().showMode == 6 || mainUnit().showMode == 7; }

// The general section, its shortcut folders below the user's own folders.
settings::general::MainGeneral generalSettings(const platform::TIniFile& ini)
{
    return settings::general::readMainGeneral(ini, DossierDemarrer(), DossierBureau());
}

void setCurrentFolder(const QString& dosFolder)
{
    if (!dosFolder.isEmpty())
        QDir::setCurrent(platform::nativePath(dosFolder));
}
} // namespace

void TForm1::setUpRun()
{
    ZipMaster1 = std::make_unique<zip::TZipMaster>();
    zip::TZipMaster& z = *ZipMaster1;
    z.AddCompLevel = 9;
    z.SFXPath = QStringLiteral("ZipSFX.bin");
    z.SFXOverWriteMode = zip::OvrConfirm;
    z.SFXCaption = QStringLiteral("Self-extracting Archive");
    z.Unattended = true;
    z.Verbose = true;
    z.Trace = true;
    z.HowToDelete = zip::htdFinal;
    z.KeepFreeOnDisk1 = 0;
    z.AddStoreSuffixes = zip::TZipMaster::defaultStoreSuffixes();
    z.OnProgress = [this](zip::TProgressType type, const QString& name, qint64 size) { ZipMaster1Progress(type, name, size); };
    z.OnMessage = [this](int code, const QString& message) { ZipMaster1Message(code, message); };

    FileSearch1.OnFileFind = [this](const QString& folder, const TSearchRec& info) { FileSearch1FileFind(folder, info); };
    FileSearch1.OnChangeFolder = [this](const QString& folder, const TSearchRec& info) {
        FileSearch1ChangeFolder(folder, info);
    };

    // The application's hint: its long part in the status line.
    platform::Application* app = platform::Application::instance();
    connect(app, &platform::Application::hintChanged, this, [this](const QString& longHint) { StatusBar1->showMessage(longHint); });
    connect(CloseTimer, &QTimer::timeout, this, &TForm1::CloseTimerTimer);
    connect(BtQuitter3D, &QPushButton::clicked, this, &TForm1::BtQuitter3DClick);
    connect(PswTime, &QAction::triggered, this, &TForm1::PswTimeClick);
}

bool TForm1::StartUp()
{
    MainUnit& unit = mainUnit();
    FormCreate();
    platform::Application* app = platform::Application::instance();
    app->setHintHidePause(5000);
    app->setHintPause(1000);
    app->setHintShortPause(1000);

    // The administrator may keep the screen saver off for the whole run; the quit step puts it back.
    const settings::admini::Permissions admin = unit.ini ? settings::admini::readPermissions(*unit.ini)
                                                         : settings::admini::Permissions{};
    screenSaverWasActive = platform::screenSaverActive().value_or(false);
    if (!admin.s && screenSaverWasActive)
        platform::setScreenSaverActive(false);

    if (unit.ini) {
        const settings::general::MainGeneral general = generalSettings(*unit.ini);
        shortcutFolder = AppendSlash(general.folders.start);
        otherShortcutFolder = AppendSlash(general.folders.other);
        if (general.folders.keepStart && !platform::directoryExists(shortcutFolder))
            platform::forceDirectories(shortcutFolder);
        if (general.folders.keepOther && !platform::directoryExists(otherShortcutFolder))
            platform::forceDirectories(otherShortcutFolder);
    }

    const bool present = arguments.size() > 1;
    switch (classifyArgument(firstArgument(), present)) {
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
    Log(openHeader(Now()));

    const auto typedPassword = [this] {
        TPassAdmini dialog(this);
        platform::Dialogs::execModal(&dialog);
        return dialog.MaskEdit1->text();
    };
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
        const QSignalBlocker quiet(CbAutomation);
        CbAutomation->setChecked(platform::WindowCaptions::windowExists(QStringLiteral("KVR_RUN")));
    }
    placePathCaret();
}

void TForm1::placePathCaret()
{
    const QString text = ComboPath->currentText();
    ComboPath->lineEdit()->setCursorPosition(text.contains(QStringLiteral(":\\")) && text.size() < 4 ? int(text.size()) : 1);
}

void TForm1::LoadGlobalSet()
{
    MainUnit& unit = mainUnit();
    ListBox1->clear();
    ListBox2->clear();
    const QChar zip100 = FindZip100Drive ? FindZip100Drive() : QChar(u' ');
    if (zip100 != u' ')
        Bttn3dForZip->setText(QString(zip100) + u':');
    LbFileBgZipd->setFileName(QString());
    Lb3dFinalInfos->clear();

    perms = unit.ini ? settings::admini::readPermissions(*unit.ini) : settings::admini::Permissions{};

    const settings::general::MainGeneral general = unit.ini ? generalSettings(*unit.ini) : settings::general::MainGeneral{};
    soundFlag = general.wav;
    {
        const QSignalBlocker quiet(CbAutomation);
        CbAutomation->setChecked(general.automate);
    }
    Gif->setChecked(general.gif);
    JJMM->setChecked(general.dm);
    AffichageHint->setChecked(general.vhint);
    platform::Application::instance()->setShowHint(general.vhint);
    DskTurn->setChecked(general.DskTurnGame);
    Voirleprocessusdesauvegarde1->setChecked(general.voirzip);
    SaveLog->setChecked(general.log);
    autoCloseDelay = general.timeoutsec;

    VisuZippage->setVisible(general.voirzip);
    ListBox3->setVisible(!general.voirzip);
    SplitIt1Split(general.split);

    LOG->setEnabled(perms.l);
    CbAutomation->setEnabled(perms.a);
    Lb3dFormat->setEnabled(perms.f);
    Lb3dExplo->setEnabled(perms.e);
    PswTime->setEnabled(perms.z);
    Editerlefichierinidesparamtrages1->setEnabled(perms.c);
    Label3Requete->setEnabled(perms.c);
}

void TForm1::applyQueryOptions(const QueryOptions& q)
{
    jobOptions = q;
    run.exclusions = q.exclu;
    run.archiveName = q.arch;
    run.note = q.note;
    setHint(Lb3dRep, q.note);
    run.level = q.level;
    run.kept = q.maxfile;
    job.destination = q.dest;
    run.sfxTitle = q.stitre;
    run.extractFolder = q.spath;
    run.command = q.scmd;
    run.overwrite = q.sow;
    const struct {
        QCheckBox* box;
        bool value;
    } checks[] = {{CBExe, q.sfx},          {CbSubDir, q.subdir},   {CbPath, q.storepath},   {CBPassWord, q.pass},
                  {CbUpdateZip, q.update}, {CBDatePrefix, q.date}, {CbEject, q.eject},      {CbQuitOS, q.qw95},
                  {CbAutoClose, q.autoclose}, {CbAutoRun, q.autorun}, {CbAskFiles, q.chglst}, {CbSFXMsg, q.msgsfx},
                  {CbSuccesMsg, q.endmsg}};
    for (const auto& c : checks) {
        const QSignalBlocker quiet(c.box);
        c.box->setChecked(c.value);
    }
    edTypeboiteInt->setText(q.iboxmsg);
    EdMsgSfx->setText(q.smsg);
    job.iconIndex = QString::number(q.icoIndex);
    job.iconFile = q.iconame;
}

void TForm1::LoadSetNbSection()
{
    const MainUnit& unit = mainUnit();
    if (!unit.ini)
        return;
    const JobQuery read = mainprog::LoadSetNbSection(*unit.ini, run.sectionName, jobOptions);
    run.dataFolder = read.dataFolder;
    run.spec = read.spec;
    applyQueryOptions(read.options);
}

void TForm1::fillIncludeList()
{
    // A section without data has the bare filter as its spec, which would take the files of
    // whatever folder is current: it zips nothing and the zip step reports it.
    if (run.dataFolder.isEmpty())
        return;
    const IncludeSpec include = includeSpec(run.spec, CbPath->isChecked());
    setCurrentFolder(include.currentFolder);
    mainUnit().includeList << include.fileSpec;
}

void TForm1::OneRequete()
{
    MainUnit& unit = mainUnit();
    run.sectionName = firstArgument();
    LoadGlobalSet();
    LoadSetNbSection();
    Log(queryHeader(Now(), run.sectionName));
    unit.includeList.clear();
    fillIncludeList();
    unit.excludeList = excludeList(run.exclusions, run.dataFolder, CbPath->isChecked());
    Log(QStringLiteral("  Inclusion filter : ") + run.spec);
    Log(QStringLiteral("  Exclusion filter : ") + run.exclusions);
    ComboPath->setEditText(job.destination);
    placePathCaret();
    UpdateLbExplo();
    if (!minimisedStart())
        show();
    PutMouseOnControl(Lb3dRep);
    GoForZip();
    InfosErreurs();
    CloseTimer->start();
}

void TForm1::AllArchives()
{
    MainUnit& unit = mainUnit();
    LoadGlobalSet();
    Log(allQueriesHeader(Now()));
    if (!minimisedStart())
        show();
    QApplication::processEvents();
    PutMouseOnControl(Lb3dRep);
    GifImageShow(QStringLiteral("ZipRun.gif"), true);

    if (unit.ini) {
        const QList<JobQuery> jobs = allArchivesJobs(*unit.ini, jobOptions);
        for (const JobQuery& one : jobs) {
            run.sectionName = one.sectionName;
            run.dataFolder = one.dataFolder;
            run.spec = one.spec;
            applyQueryOptions(one.options);
            unit.includeList.clear();
            fillIncludeList();
            // Each query's exclusions apply as in a single run: an all-queries backup must not
            // take the files the user excluded.
            unit.excludeList = excludeList(run.exclusions, run.dataFolder, CbPath->isChecked());
            GoForZip();
        }
    }

    GifImageShow(QStringLiteral("ZipRun.gif"), false);
    LbFileRep2Sav->setFileName(QStringLiteral("All Queries "));
    LbFileDest->setFileName(QStringLiteral("Respective Archives"));
    LabelInfo->setText(QStringLiteral("Data saving finished."));
    setWindowTitle(QStringLiteral("ALL Data saving : End of process..."));
    if (ListBox2->count() > 0 || ListBox1->count() > 0) {
        Image1->loadPicture(platform::nativePath(unit.programFolder + QStringLiteral("ZipErr.gif")), true);
        CbAutoClose->setChecked(false);
        WidenForm();
        if (ListBox2->count() > 0)
            Lb3dFinalInfos->setText(QStringLiteral(" WARNING...File(s) used by an other software."));
        if (ListBox1->count() > 0)
            Lb3dFinalInfos->setText(QStringLiteral("Press [ CTRL+S ] to identify corrupt data archive."));
        LabelInfo->setText(QStringLiteral("Incomplete backup."));
        setWindowTitle(QStringLiteral("ALL Data saving : Error(s)..."));
        LbFileNbProcess->clear();
        // The failure must be seen, also after a minimised start.
        show();
        platform::Application::instance()->showApplicationWindow(platform::sw::Show);
    } else {
        showIfNeverClosing();
    }
    CloseTimer->start();
}

void TForm1::FichierKvr()
{
    MainUnit& unit = mainUnit();
    LoadGlobalSet();
    const QString path = queryFilePath(GetLongPathName(firstArgument()));
    Log(queryFileHeader(Now(), path));
    queryFile = std::make_unique<platform::TIniFile>(path);
    run.spec = QStringLiteral("Query file = ") + platform::dosFileName(path);
    run.dataFolder.clear();

    const QueryFile file = readQueryFile(*queryFile, QueryReader::MainProgram);
    applyQueryOptions(file.divers);
    run.nameExeKvr = file.nameExeKvr;
    job.patchExeKvr = file.patchExeKvr;
    run.toRun = file.toRun;
    unit.includeList = file.add;
    unit.excludeList = file.exc;

    if (!minimisedStart())
        show();
    if (!run.nameExeKvr.isEmpty() && job.patchExeKvr.isEmpty())
        FindExePatchAllDrive();
    if (!run.toRun.isEmpty() && platform::fileExists(run.toRun) && WinExecAndWait32)
        WinExecAndWait32(run.toRun, 1, true);

    unit.includeList = resolveEntryLines(unit.includeList, job.patchExeKvr, &WorkOnDirString);
    unit.excludeList = resolveEntryLines(unit.excludeList, job.patchExeKvr, &WorkOnDirString);

    ComboPath->setEditText(job.destination);
    UpdateLbExplo();
    PutMouseOnControl(Lb3dRep);
    GoForZip();
    InfosErreurs();
    CloseTimer->start();
}

void TForm1::FindExePatchAllDrive()
{
    MainUnit& unit = mainUnit();
    LbError->setText(QStringLiteral("Directory(ies) holding the EXE file."));
    LabelInfo->setText(QStringLiteral("Application directory search."));
    WidenForm();
    ListBox1->clear();
    unit.applicationFolderChosen = false;
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter) {
        if (platform::drives().type(QChar(letter)) == platform::DriveType::NoRootDir)
            continue;
        FileSearch1.setSearchFile(QString(QChar(letter)) + QStringLiteral(":\\") + run.nameExeKvr);
        FileSearch1.Execute();
    }
    if (ListBox1->count() == 0) {
        ask(QStringLiteral("KELVARIS do not find a path for this application.\r\rCheck if this application still on your system."),
            platform::MsgType::Information, platform::MsgButtons::Ok);
        unit.applicationFolderChosen = true;
        return;
    }
    if (ListBox1->count() == 1) {
        unit.applicationFolderChosen = true;
    } else {
        LabelInfo->setText(QStringLiteral("Application directory choose."));
        ask(QStringLiteral("KELVARIS find several paths for this application.\r\rChoose in the right box the valid path."),
            platform::MsgType::Information, platform::MsgButtons::Ok);
        platform::Application* app = platform::Application::instance();
        while (!unit.applicationFolderChosen && !app->terminated() && !platform::Dialogs::unexpectedQuestion())
            delay(50);
    }
    ListBox1->clear();
    LabelInfo->setText(QStringLiteral(" "));
    if (queryFile)
        writeApplicationFolder(*queryFile, job.patchExeKvr);
    LbFileBgZipd->setFileName(QString());
}

void TForm1::FileSearch1FileFind(const QString& folder, const TSearchRec&)
{
    ListBox1->addItem(RemoveSlash(folder));
    job.patchExeKvr = RemoveSlash(folder);
}

void TForm1::FileSearch1ChangeFolder(const QString& folder, const TSearchRec&)
{
    LbFileBgZipd->setFileName(folder);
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
