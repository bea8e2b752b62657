/*
 * Backs up the folder named on the command line into one archive. The window checks the argument,
 * creates the Sas_Zip work folder and the FolderZipJob, then restores settings, history lists and
 * the run log before it shows. Every control change rebuilds a FolderJobRequest from the controls,
 * and UpdateDestination previews the resulting names. ZipClick hands that same snapshot to the
 * job, which reports back through progress, error, fileInUse and result. CkBtt3DQuitter runs the
 * quit sequence only once: it saves histories, ejects if asked, writes settings and the session's
 * log lines, then closes.
 */
#include "explorer/SaveForm1Unit.h"

#include "ui_SaveForm1Unit.h"

#include "explorer/ExplAboutBox.h"
#include "explorer/ExplCommandLine.h"
#include "explorer/ExplSettings.h"

#include "package/Clock.h"
#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/FormPswIni.h"
#include "package/Lg_Kvr.h"
#include "package/LancerDesExe.h"
#include "package/backup/LogRun.h"
#include "package/backup/Medium.h"
#include "package/controls/FolderDialog.h"
#include "package/controls/Hint.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MachineActions.h"
#include "platform/NameBytes.h"
#include "platform/Process.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "zip/ZipMessages.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>

namespace kvr::explorer {

using backup::JobStep;
using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;
namespace explo = settings::explo;

namespace {

// Size limit on the existing run log, counted in characters of its lines joined with CRLF. Above
// it, the session starts from an empty log and the old lines are cut from the file at quit.
constexpr int kLogLimit = 50000;

// Header lines of the companion in the shared run log.
QString explorerLine(const QString& word)
{
    // Builds "\r\n", twelve dashes, then date, word and twelve dashes, each separated by nine
    // spaces, so the companion's open and close marks stand out in the shared log.
    const QString gap(9, u' ');
    return QStringLiteral("\r\n------------") + gap + backup::DateTimeToStr(Now()) + gap + word + gap + QStringLiteral("------------");
}

} // namespace

// Lets through ASCII letters, digits, backspace, carriage return and the listed punctuation. For
// example 'k', '7', '\\' and '~' pass, while 'é', '/' and '?' are refused. Only the first
// character of a key's text is checked, by eventFilter.
bool TSaveForm1::nameKeyAccepted(QChar c)
{
    static const QString allowed = QStringLiteral("\b\r !#$&*-:@\\_~");
    return allowed.contains(c) || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Wires the controls, then lets FormCreate decide whether the window is shown at all.
TSaveForm1::TSaveForm1(const QString& argument, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TSaveForm1>())
{
    ui->setupUi(this);
    applyHints(this);
    PopupMenu1 = ui->PopupMenu1;
    FormatDate = ui->FormatDate;

    connect(ui->EdArchiveName, &QLineEdit::textEdited, this, &TSaveForm1::UpdateDestination);
    connect(ui->CBExe, &QCheckBox::clicked, this, &TSaveForm1::CBExeClick);
    connect(ui->CBDatePrefix, &QCheckBox::clicked, this, &TSaveForm1::CBDatePrefixClick);
    // Edits that arrive once the quit sequence has begun, for example while the histories are
    // saved, leave m_destination as it is.
    connect(ui->ComboPath, &QComboBox::editTextChanged, this, [this] {
        if (!m_quitting)
            ComboPathChange();
    });
    connect(ui->ComboWildCar, &QComboBox::editTextChanged, this, &TSaveForm1::UpdateDestination);
    connect(ui->Bttn3DDelComboPath, &QPushButton::clicked, this, &TSaveForm1::Bttn3DDelComboPathClick);
    connect(ui->Bttn3dBrowseFolder, &QPushButton::clicked, this, &TSaveForm1::Bttn3dBrowseFolderClick);
    connect(ui->ZipButton, &QPushButton::clicked, this, &TSaveForm1::ZipClick);
    connect(ui->Lb3Quit, &TDRLabel::clicked, this, &TSaveForm1::CkBtt3DQuitter);
    connect(ui->Btt3DQuitter, &QPushButton::clicked, this, &TSaveForm1::CkBtt3DQuitter);
    connect(ui->Lb3Details, &TDRLabel::clicked, this, &TSaveForm1::DetailsClick);
    connect(ui->Btt3Ddetails, &QPushButton::clicked, this, &TSaveForm1::DetailsClick);
    connect(ui->Lb3About, &TDRLabel::clicked, this, &TSaveForm1::AboutClick);
    connect(ui->Bttn3DAbout, &QPushButton::clicked, this, &TSaveForm1::AboutClick);
    connect(ui->StorePassword, &QAction::triggered, this, &TSaveForm1::StorePasswordClick);
    connect(FormatDate, &QMenu::aboutToShow, this, &TSaveForm1::FormatDateClick);
    connect(ui->JJMM, &QAction::triggered, this, &TSaveForm1::JJMMClick);
    connect(ui->MMJJ, &QAction::triggered, this, &TSaveForm1::JJMMClick);
    connect(ui->AffichageHint, &QAction::triggered, this, &TSaveForm1::AffichageHintClick);
    connect(ui->ListBox1, &QListWidget::currentTextChanged, this,
            [this](const QString& line) { setHint(ui->ListBox1, line); });
    connect(ui->ListBox3, &QListWidget::currentTextChanged, this,
            [this](const QString& line) { setHint(ui->ListBox3, line); });
    // The filter goes on the combo boxes' line edits because those, not the combo boxes, receive
    // the keys and focus changes that eventFilter reacts to.
    for (QWidget* w : {static_cast<QWidget*>(ui->EdArchiveName), static_cast<QWidget*>(ui->ComboPath->lineEdit()),
                       static_cast<QWidget*>(ui->ComboWildCar->lineEdit()), static_cast<QWidget*>(ui->LbFiltre),
                       static_cast<QWidget*>(ui->Image1), static_cast<QWidget*>(ui->Lb3Quit),
                       static_cast<QWidget*>(ui->Lb3Details), static_cast<QWidget*>(ui->Lb3About)})
        w->installEventFilter(this);
    ui->ComboWildCar->installEventFilter(this);
    // Mouse tracking delivers moves without a pressed button. Moves over the window raise all
    // three bevels, and moves over a label sink its own bevel, which gives a hover effect.
    ui->Lb3Quit->setMouseTracking(true);
    ui->Lb3Details->setMouseTracking(true);
    ui->Lb3About->setMouseTracking(true);
    ui->centralwidget->setMouseTracking(true);
    setMouseTracking(true);

    // FormCreate may return early without showing the window; m_endStatus then holds the status
    // the program should end with.
    FormCreate(argument);
}

TSaveForm1::~TSaveForm1() = default;

// The window is fixed to the requested client area plus the status bar's height, so the user
// cannot resize it. clientSize undoes the same addition.
void TSaveForm1::setClientSize(int width, int height)
{
    setFixedSize(width, height + statusBar()->sizeHint().height());
}

QSize TSaveForm1::clientSize() const { return {width(), height() - statusBar()->sizeHint().height()}; }

// The order matters: the folder is checked first, and the job is created before any preview,
// because UpdateDestination does nothing while m_job is empty.
void TSaveForm1::FormCreate(const QString& argument)
{
    m_iniPath = explorerIniPath();
    m_ini = std::make_unique<platform::TIniFile>(m_iniPath);
    platform::Application* app = platform::Application::instance();
    connect(app, &platform::Application::hintChanged, statusBar(), [this](const QString& hint) { statusBar()->showMessage(hint); });
    app->setHelpFile(CheminProg() + QStringLiteral("kelvaris.hlp"));

    setClientSize(NarrowWidth, StartHeight);
    setWindowTitle(QStringLiteral("Daily Data Saving and compression tool."));
    ui->LbFileNbProcess->setText(QStringLiteral("Processed files : "));
    setHint(ui->Bttn3DDelComboPath, QStringLiteral("Del history"));
    setHint(ui->Bttn3dBrowseFolder, QStringLiteral("Select Storage unit/directory"));
    ui->ZipButton->setFaceColor(QColor(0, 128, 128));
    QFont big = ui->ZipButton->font();
    big.setPointSize(16);
    big.setBold(true);
    ui->ZipButton->setFont(big);
    ui->LbFileDest->setDirection(TFileLabel::drFromLeft);
    ui->LbFileRep2Sav->setDirection(TFileLabel::drFromLeft);
    ui->LbFileBgZipd->setDirection(TFileLabel::drFromRight);
    ui->LbFileBgZipd->setSeparator(QStringLiteral("/"));
    ui->Lb3dFinalInfos->setBlink(Qt::red, QColor(128, 0, 0));

    m_sourceFolder = longPathForm(commandLinePath(argument));
    const bool exists = !m_sourceFolder.isEmpty() && platform::directoryExists(m_sourceFolder);
    // Refuses a whole drive. "C:\" has 3 characters and contains ":\", so it is rejected with end
    // status 0. "D:\x" has 4 characters and passes.
    if (exists && m_sourceFolder.size() < 4 && m_sourceFolder.contains(QStringLiteral(":\\"))) {
        Dialogs::messageBox(QStringLiteral("Oua.. Your are a cold-blooded user ;-).\r\rSorry this tool is not made to backup your entire Hard disk."),
                            QString(), MsgType::Information, MsgButtons::Ok, this);
        m_endStatus = 0;
        return;
    }
    // A missing or empty path ends with status 1. The message quotes the raw argument, not the
    // converted path.
    if (!exists) {
        // Nothing would ever show or end a hidden window: say what is missing and end.
        Dialogs::messageBox(argument + QStringLiteral("\r\rThis folder does not exist."), QString(), MsgType::Error,
                            MsgButtons::Ok, this);
        m_endStatus = 1;
        return;
    }

    // The work folder under the program directory receives the archive first. The job and
    // folderNames both get this path, so it must exist before the job is built.
    m_workDirectory = CheminProg() + QStringLiteral("Sas_Zip\\");
    if (!platform::directoryExists(m_workDirectory))
        platform::forceDirectories(m_workDirectory);
    m_job = std::make_unique<FolderZipJob>(*this, CheminProg(), m_workDirectory, m_ini.get());

    readSettings();
    LoadCombo(ui->ComboPath, m_iniPath, settings::history::sectionOf(settings::history::HistoryShelDir), QString());
    LoadCombo(ui->ComboWildCar, m_iniPath, settings::history::sectionOf(settings::history::HWC), QString());
    // A wildcard history with no current text falls back to "*.*", so the mask is never empty.
    if (ui->ComboWildCar->currentText().isEmpty())
        ui->ComboWildCar->setEditText(QStringLiteral("*.*"));
    // m_destination always ends with a slash because AppendSlash is applied wherever it is taken
    // from the combo box.
    m_destination = AppendSlash(ui->ComboPath->currentText());
    ui->LbZipExt->setText(folderArchiveExtension(ui->CBExe->isChecked()));
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), ui->CBDatePrefix->isChecked()));
    // Bytes of the folder's name that are not UTF-8 read in the code page: the archive's name is text.
    ui->EdArchiveName->setText(platform::codePageReading(
        MakeArchName(QStringLiteral("\\") + platform::dosFileName(RemoveSlash(m_sourceFolder)), false, false)));
    UpdateDestination();

    // Example: a log file of 120 lines under the limit gives m_log 120 lines and m_ownLogStart
    // 120, so only this session's lines, starting with the open mark, are appended at quit. Over
    // the limit, m_log starts empty, m_ownLogStart is 0, and removeLogStart strips the old lines
    // at quit.
    m_logAtStart = backup::loadLogFile(CheminProg() + LogFileName);
    m_logDropped = m_logAtStart.join(QStringLiteral("\r\n")).size() > kLogLimit;
    m_log = m_logDropped ? QStringList() : m_logAtStart;
    m_ownLogStart = m_log.size();
    backup::appendLog(m_log, explorerLine(QStringLiteral("Open KVR_EXPLO")));

    // m_shown is set only on this successful path; the early returns leave it false.
    m_shown = true;
    show();
}

// JJMM and MMJJ are kept opposite, and the hint setting takes effect immediately. The explo values
// read here are written back only by CkBtt3DQuitter.
void TSaveForm1::readSettings()
{
    const platform::TIniFile& ini = *m_ini;
    ui->JJMM->setChecked(settings::read(ini, settings::general::explorer::dm));
    ui->MMJJ->setChecked(!ui->JJMM->isChecked());
    ui->AffichageHint->setChecked(settings::read(ini, settings::general::explorer::vhint));
    platform::Application::instance()->setShowHint(ui->AffichageHint->isChecked());
    ui->UpTxComp->setValue(settings::read(ini, explo::level));
    ui->CBExe->setChecked(settings::read(ini, explo::sfx));
    ui->CbSubDir->setChecked(settings::read(ini, explo::subdir));
    ui->CbPath->setChecked(settings::read(ini, explo::storepath));
    ui->CBPassWord->setChecked(settings::read(ini, explo::pass));
    ui->CbUpdateZip->setChecked(settings::read(ini, explo::update));
    ui->CBDatePrefix->setChecked(settings::read(ini, explo::date));
    ui->CbEject->setChecked(settings::read(ini, explo::eject));
    ui->AuToClose->setChecked(settings::read(ini, explo::close));
}

// One snapshot of the controls feeds both the name preview and the job, so the job uses the same
// inputs the preview showed.
FolderJobRequest TSaveForm1::requestFromControls() const
{
    FolderJobRequest r;
    r.sourceFolder = m_sourceFolder;
    r.mask = ui->ComboWildCar->currentText();
    r.archiveName = ui->EdArchiveName->text();
    r.destination = m_destination;
    r.storePath = ui->CbPath->isChecked();
    r.subDirs = ui->CbSubDir->isChecked();
    r.datePrefix = ui->CBDatePrefix->isChecked();
    r.dayFirst = ui->JJMM->isChecked();
    r.sfx = ui->CBExe->isChecked();
    r.update = ui->CbUpdateZip->isChecked();
    r.password = ui->CBPassWord->isChecked();
    r.level = ui->UpTxComp->value();
    return r;
}

// Returns while the job does not exist yet. Otherwise it computes the names the job would use and
// shows the inclusion filter and the final archive path.
void TSaveForm1::UpdateDestination()
{
    if (!m_job)
        return;
    const FolderNames n = folderNames(requestFromControls(), m_workDirectory);
    ui->LbFileRep2Sav->setFileName(platform::displayName(n.inclusionFilter));
    ui->LbFileDest->setFileName(n.finalArchive);
}

// The extension label follows the self-extractor box before the preview is recomputed.
void TSaveForm1::CBExeClick()
{
    ui->LbZipExt->setText(folderArchiveExtension(ui->CBExe->isChecked()));
    UpdateDestination();
}

// The date label is rebuilt from the current day/month order and the prefix box.
void TSaveForm1::CBDatePrefixClick()
{
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), ui->CBDatePrefix->isChecked()));
    UpdateDestination();
}

// Any edit of the destination text replaces m_destination, always with a trailing slash.
void TSaveForm1::ComboPathChange()
{
    m_destination = AppendSlash(ui->ComboPath->currentText());
    UpdateDestination();
}

void TSaveForm1::Bttn3DDelComboPathClick()
{
    // The destination itself changes only when the user then edits or picks an entry.
    const QSignalBlocker quiet(ui->ComboPath);
    FileComboWithDrives(ui->ComboPath);
    UpdateDestination();
}

void TSaveForm1::Bttn3dBrowseFolderClick()
{
    TBrowseForFolderDialog browse(this);
    // The destination is set here, not by the combo box's change handler.
    const QSignalBlocker quiet(ui->ComboPath);
    // A cancelled browse returns here and keeps the previous destination.
    const std::optional<QString> chosen = browseDestination(browse, ui->ComboPath);
    if (!chosen)
        return;
    m_destination = *chosen;
    UpdateDestination();
}

// Commits the typed mask to the history when Enter is pressed or the field loses focus. Signals
// are blocked so the preview is recomputed once, after the list changes.
void TSaveForm1::ComboWildCarExit()
{
    const QSignalBlocker quiet(ui->ComboWildCar);
    AddNewComboItem(ui->ComboWildCar);
    UpdateDestination();
}

// A double-click on the filter label empties the mask history and resets the mask to "*.*".
void TSaveForm1::LbFiltreDblClick()
{
    const QSignalBlocker quiet(ui->ComboWildCar);
    ui->ComboWildCar->clear();
    ui->ComboWildCar->setEditText(QStringLiteral("*.*"));
    UpdateDestination();
}

// Opens the destination text shown in the combo box, after minimizing the window, and records the
// action in the session log.
void TSaveForm1::Image1Click()
{
    showMinimized();
    const QString folder = ui->ComboPath->currentText();
    WinExecAndWait32(QStringLiteral("explorer.exe /e,/idlist,/root,") + folder, kShowMaximized, false);
    logLine(QStringLiteral("-Open explorer : ") + folder);
}

void TSaveForm1::DetailsClick()
{
    // Toggles the client width between NarrowWidth and WideWidth and keeps the height.
    setClientSize(clientSize().width() <= NarrowWidth ? WideWidth : NarrowWidth, clientSize().height());
}

void TSaveForm1::AboutClick()
{
    TEXPL_AboutBox about(this);
    Dialogs::execModal(&about);
}

// The captions are rebuilt each time the menu opens so they show today's digits. On 7 March they
// read "0703MyDatas.zip" and "0307MyDatas.zip".
void TSaveForm1::FormatDateClick()
{
    const QDate today = Today();
    const QString dd = today.toString(QStringLiteral("dd"));
    const QString mm = today.toString(QStringLiteral("MM"));
    ui->JJMM->setText(QStringLiteral("DayMonthArchive.zip -> ") + dd + mm + QStringLiteral("MyDatas.zip"));
    ui->MMJJ->setText(QStringLiteral("MonthDayArchive.zip -> ") + mm + dd + QStringLiteral("MyDatas.zip"));
}

void TSaveForm1::JJMMClick()
{
    // Either item swaps the format; the triggered one has already toggled itself.
    const bool dayFirst = sender() == ui->MMJJ ? !ui->MMJJ->isChecked() : ui->JJMM->isChecked();
    ui->JJMM->setChecked(dayFirst);
    ui->MMJJ->setChecked(!dayFirst);
    settings::write(*m_ini, settings::general::explorer::dm, dayFirst);
    ui->LbDateZip->setText(Jour(dayFirst, ui->CBDatePrefix->isChecked()));
    UpdateDestination();
}

void TSaveForm1::StorePasswordClick()
{
    TFormPswIni dialog(this);
    dialog.GroupBox2->setEnabled(false);
    Dialogs::execModal(&dialog);
}

void TSaveForm1::AffichageHintClick()
{
    // Applied and saved immediately, like the date order.
    platform::Application::instance()->setShowHint(ui->AffichageHint->isChecked());
    settings::write(*m_ini, settings::general::explorer::vhint, ui->AffichageHint->isChecked());
}

// Reached from keyPressEvent and from eventFilter. Escape quits, F5 toggles the width, F9 opens
// the work folder, F10 opens the destination label's parent folder, and F11 opens the ini file. F6
// to F8 are caught by the filter but do nothing here.
void TSaveForm1::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        CkBtt3DQuitter();
        break;
    case Qt::Key_F5:
        setClientSize(width() > NarrowWidth ? NarrowWidth : WideWidth, clientSize().height());
        break;
    case Qt::Key_F9:
        WinExecAndWait32(m_workDirectory, kShowNormal, false);
        break;
    case Qt::Key_F10:
        WinExecAndWait32(platform::dosParent(ui->LbFileDest->FileName()), kShowNormal, false);
        break;
    case Qt::Key_F11:
        WinExecAndWait32(m_iniPath, kShowNormal, false);
        break;
    default:
        break;
    }
}

// Pictures are looked up in the program's own folder; `animate` starts or stops the animation.
void TSaveForm1::showPicture(const QString& name, bool animate)
{
    ui->Image1->loadPicture(platform::nativePath(CheminProg() + name), animate);
}

// ---- the job ----

void TSaveForm1::ZipClick()
{
    // Clicks are ignored while the job runs or when no job was created.
    if (!m_job || m_job->busy())
        return;
    // Counters, labels and the three lists are cleared so that each run reports only its own
    // files.
    m_processed = 0;
    m_total = 0;
    ui->LbFileBgZipd->setFileName(QString());
    ui->Lb3dFinalInfos->setText(QString());
    ui->LbFileNbProcess->setText(QStringLiteral("Processed files : "));
    ui->ListBox1->clear();
    ui->ListBox2->clear();
    ui->ListBox3->clear();
    platform::Application::instance()->setHint(QStringLiteral("|Date : ") + QLocale::system().toString(Today(), QLocale::ShortFormat));
    // Sub-folders are always stored with their names.
    if (ui->CbSubDir->isChecked())
        ui->CbPath->setChecked(true);
    // The window grows to JobHeight so the progress area is visible during the run.
    setClientSize(clientSize().width(), JobHeight);
    // The button stays raised until ZipButGo returns, then it is lowered again.
    ui->ZipButton->setInnerBevel(THemisphereButton::hbRaised);

    m_job->ZipButGo(requestFromControls());

    ui->ZipButton->setInnerBevel(THemisphereButton::hbLowered);
}

void TSaveForm1::logLine(const QString& line) { backup::appendLog(m_log, line); }

// Each report from the job updates one part of the window. Events are processed at the end so the
// window repaints while the job is running.
void TSaveForm1::progress(const backup::JobProgress& p)
{
    switch (p.step) {
    case JobStep::Names:
        ui->LbFileRep2Sav->setFileName(p.text);
        ui->LbFileDest->setFileName(p.finalArchive);
        break;
    case JobStep::DestinationChanged: {
        // The job moved the destination. The combo box shows the new path without triggering
        // ComboPathChange, which would apply AppendSlash to it again.
        m_destination = p.text;
        const QSignalBlocker quiet(ui->ComboPath);
        ui->ComboPath->setEditText(p.text);
        break;
    }
    case JobStep::Zipping:
        showPicture(QStringLiteral("ZipRun.gif"), true);
        break;
    case JobStep::ZipTotals:
        // The file total is known from here on, and later ZipFile steps show counts such as
        // "Processed files : 3/10".
        m_total = p.filesToDo;
        ui->ProgressBar1->setVisible(true);
        break;
    case JobStep::ZipFile: {
        ++m_processed;
        ui->LbFileNbProcess->setText(QStringLiteral("Processed files : ") + QString::number(m_processed) + u'/'
                                     + QString::number(m_total));
        // The list shows full paths when paths are stored, and bare file names otherwise.
        ui->ListBox3->addItem(ui->CbPath->isChecked() ? p.text : platform::dosFileName(p.text));
        ui->LbFileBgZipd->setFileName(p.text);
        ui->ProgressBar1->setVisible(true);
        ui->ProgressBar1->setValue(1);
        break;
    }
    case JobStep::ZipBar:
        ui->ProgressBar1->setVisible(true);
        ui->ProgressBar1->setValue(p.percent);
        break;
    case JobStep::ZipBatchEnd:
        // At the end of a batch the list is sorted, the current-file label is blanked and the bar
        // is hidden.
        ui->ListBox3->sortItems();
        ui->LbFileBgZipd->setFileName(QStringLiteral(" "));
        ui->ProgressBar1->setValue(0);
        ui->ProgressBar1->setVisible(false);
        break;
    case JobStep::Zipped:
        showPicture(QStringLiteral("ZipRun.gif"), false);
        break;
    case JobStep::Statistics:
        platform::Application::instance()->setHint(p.text);
        break;
    case JobStep::Copying:
        setWindowTitle(QStringLiteral("- Copy on medium...Wait "));
        break;
    case JobStep::Copied:
        ui->Lb3dFinalInfos->setText(QStringLiteral("- End of process.    You may quit."));
        setWindowTitle(QStringLiteral("- End of copy process."));
        break;
    case JobStep::CopyFailed:
        ui->Lb3dFinalInfos->setText(QStringLiteral("WARNING... Error on storage unit. Make a new data saving !"));
        break;
    default:
        break;
    }
    platform::Application::instance()->processMessages();
}

platform::Questions& TSaveForm1::questions() { return m_questions; }

// Errors go to ListBox1 and files in use go to ListBox2. The hint of ListBox1 follows its selected
// line.
void TSaveForm1::error(const QString& text) { ui->ListBox1->addItem(text); }

void TSaveForm1::fileInUse(const QString& path) { ui->ListBox2->addItem(path); }

// Reads the keyboard state at the moment of the call, not the state of the last event.
bool TSaveForm1::ctrlHeld() { return QApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

// The destination label gets the archive's size in brackets; the outcome then decides which
// summary runs.
void TSaveForm1::result(const backup::JobResult& r)
{
    setWindowTitle(QStringLiteral("Data saving : End."));
    ui->LbFileDest->setFileName(r.finalArchive + QStringLiteral("  [ ") + sTailleFichier(r.finalArchive) + QStringLiteral(" ]"));
    if (r.failed())
        InfosDES_Erreurs(r);
    else
        InfosPASErreurs(r);
}

void TSaveForm1::InfosPASErreurs(const backup::JobResult& r)
{
    setWindowTitle(QStringLiteral("Data saving : End."));
    // For drives A and B the size shown is the work archive's size; for other drives it is the
    // final archive's size.
    const QChar letter = platform::driveLetterOf(r.finalArchive).toUpper();
    const QString sized = letter == u'A' || letter == u'B' ? r.workArchive : r.finalArchive;
    ui->LbFileDest->setFileName(r.finalArchive + QStringLiteral("  [ ") + sTailleFichier(sized) + QStringLiteral(" ]"));
    if (r.destinationRemovable)
        ui->Lb3dFinalInfos->setText(QStringLiteral("WARNING...Make a new data saving on REMOVABLE medium."));
    // Automatic closing happens only after a run without errors.
    if (ui->AuToClose->isChecked())
        CkBtt3DQuitter();
}

// Later checks overwrite the final message, so a missing archive outranks errors, and errors
// outrank files in use. With 2 files in use and 1 error, the message reads "incomplete archive."
void TSaveForm1::InfosDES_Erreurs(const backup::JobResult& r)
{
    setWindowTitle(QStringLiteral("Data saving : Failure or Warning message(s)"));
    setClientSize(WideWidth, clientSize().height());
    showPicture(QStringLiteral("ZipErr.gif"), true);
    if (r.filesInUse > 0)
        ui->Lb3dFinalInfos->setText(QStringLiteral(" WARNING...File(s) used by an other software."));
    if (r.errors > 0)
        ui->Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! incomplete archive."));
    if (r.lastZipCode == zip::code::NoArchiveCreated) {
        ui->LbFileDest->setFileName(QStringLiteral("The abysmal depths of nothingness..."));
        ui->Lb3dFinalInfos->setText(QStringLiteral("- Error(s) detected ! nonexistent archive ! "));
    }
}

// ---- the quit sequence ----

void TSaveForm1::EjectClose()
{
    // Ejects only when asked and only when the destination's drive is removable. A refusal sets
    // exit status 1 and shows the reason.
    if (!ui->CbEject->isChecked())
        return;
    const QChar letter = backup::driveLetterOf(m_destination);
    if (letter.isNull() || !backup::isRemovableDestination(QString(letter) + QStringLiteral(":\\")))
        return;
    const QString notEjected = backup::ejectAtEnd(letter);
    if (!notEjected.isEmpty()) {
        m_endStatus = 1;
        platform::Application::instance()->setExitStatus(1);
        Dialogs::messageBox(notEjected, QString(), MsgType::Error, MsgButtons::Ok, this);
    }
}

// While the job runs, quitting only offers to cancel it and returns; the user must quit again
// afterwards. m_quitting makes the rest run once, even if Escape and auto close both call it.
void TSaveForm1::CkBtt3DQuitter()
{
    if (m_job && m_job->busy()) {
        if (Dialogs::messageBox(QStringLiteral("Cancel this compression process ?"), QString(), MsgType::Warning,
                                MsgButtons::YesNo, this)
            == MsgResult::Yes)
            m_job->cancel();
        return;
    }
    if (m_quitting)
        return;
    m_quitting = true;
    SaveCombo(ui->ComboPath, m_iniPath, settings::history::sectionOf(settings::history::HistoryShelDir));
    SaveCombo(ui->ComboWildCar, m_iniPath, settings::history::sectionOf(settings::history::HWC));
    EjectClose();
    platform::TIniFile& ini = *m_ini;
    // Settings that cannot be written do not keep the log lines from being written; both are
    // reported at the end, which then ends the program with the error status.
    QStringList failures;
    try {
        // The Update groups all explo writes, so they reach the ini file only through commit.
        platform::TIniFile::Update update(ini);
        settings::write(ini, explo::sfx, ui->CBExe->isChecked());
        settings::write(ini, explo::subdir, ui->CbSubDir->isChecked());
        settings::write(ini, explo::storepath, ui->CbPath->isChecked());
        settings::write(ini, explo::pass, ui->CBPassWord->isChecked());
        settings::write(ini, explo::update, ui->CbUpdateZip->isChecked());
        settings::write(ini, explo::date, ui->CBDatePrefix->isChecked());
        settings::write(ini, explo::eject, ui->CbEject->isChecked());
        settings::write(ini, explo::close, ui->AuToClose->isChecked());
        settings::write(ini, explo::level, ui->UpTxComp->value());
        update.commit();
    } catch (const platform::IniWriteError& e) {
        failures << QString::fromLocal8Bit(e.what());
    }
    backup::appendLog(m_log, explorerLine(QStringLiteral("Close KVR_EXPLO")));
    const QString logPath = CheminProg() + LogFileName;
    QString logError;
    // When the old log was dropped, its lines are removed first. If that fails, appending is
    // skipped and logError describes the removal failure.
    if ((m_logDropped && !backup::removeLogStart(logPath, m_logAtStart, &logError))
        || !backup::appendLogFile(logPath, m_log.mid(m_ownLogStart), &logError))
        failures << QStringLiteral("The log file could not be saved: ") + logError;
    // Failures are reported through endOnError; the window is closed in both cases.
    if (!failures.isEmpty())
        platform::Application::instance()->endOnError(failures.join(QStringLiteral(".\n")));
    close();
}

// ---- events ----

void TSaveForm1::setBevels(bool raised)
{
    // Raises or sinks all three bevels together.
    for (QFrame* bevel : {ui->BvAbout, ui->BvDetails, ui->BvQuit})
        bevel->setFrameShadow(raised ? QFrame::Raised : QFrame::Sunken);
}

void TSaveForm1::mouseMoveEvent(QMouseEvent* event)
{
    setBevels(true);
    QMainWindow::mouseMoveEvent(event);
}

// Right-clicking the window opens the date and hint menu at the cursor.
void TSaveForm1::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->popup(event->globalPos()); }

// Keys that reach the window without going through eventFilter take the same path.
void TSaveForm1::keyPressEvent(QKeyEvent* event)
{
    FormKeyDown(event->key());
    QMainWindow::keyPressEvent(event);
}

bool TSaveForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The window sees its keys before the focused control.
        if (key->key() == Qt::Key_Escape || (key->key() >= Qt::Key_F5 && key->key() <= Qt::Key_F11)) {
            FormKeyDown(key->key());
            return true;
        }
        const bool nameField = watched == ui->EdArchiveName || watched == ui->ComboPath->lineEdit()
            || watched == ui->ComboWildCar->lineEdit();
        // Enter in a name field is consumed. In the destination it adds the text to the history
        // without changing m_destination; in the wildcard field it commits the mask.
        if (nameField && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (watched == ui->ComboPath->lineEdit()) {
                const QSignalBlocker quiet(ui->ComboPath);
                AddNewComboItem(ui->ComboPath);
            } else if (watched == ui->ComboWildCar->lineEdit()) {
                ComboWildCarExit();
            }
            return true;
        }
        // Refused characters are dropped. Keys without text, such as the arrows, pass through.
        if (nameField && !key->text().isEmpty() && !nameKeyAccepted(key->text().at(0)))
            return true;
        break;
    }
    case QEvent::FocusOut:
        if (watched == ui->ComboWildCar->lineEdit())
            ComboWildCarExit();
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == ui->LbFiltre)
            LbFiltreDblClick();
        break;
    case QEvent::MouseButtonRelease:
        if (watched == ui->Image1)
            Image1Click();
        break;
    // Hovering a label sinks its bevel; moving over the window raises all the bevels again.
    case QEvent::MouseMove:
        if (watched == ui->Lb3Quit)
            ui->BvQuit->setFrameShadow(QFrame::Sunken);
        else if (watched == ui->Lb3Details)
            ui->BvDetails->setFrameShadow(QFrame::Sunken);
        else if (watched == ui->Lb3About)
            ui->BvAbout->setFrameShadow(QFrame::Sunken);
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace kvr::explorer
