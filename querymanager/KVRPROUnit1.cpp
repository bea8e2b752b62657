#include "querymanager/KVRPROUnit1.h"

#include "ui_KVRPROUnit1.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/FormPswIni.h"
#include "package/LancerDesExe.h"
#include "package/TestTouche.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/KeyFilter.h"
#include "package/config/QueriesWindow.h"
#include "package/controls/FolderDialog.h"
#include "package/controls/Hint.h"
#include "package/query/QueryFile.h"
#include "package/settings/Admini.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "querymanager/KvrSchedules.h"
#include "querymanager/QueryFileCheck.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

namespace kvr::querymanager {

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

// A path as it comes from the shell (a Linux path from a desktop entry) or a command line, in
// the Windows form the system keeps.
QString windowsForm(const QString& path)
{
    return path.startsWith(u'/') ? platform::dosPathOrNative(path) : path;
}

} // namespace

TKvrProForm1::TKvrProForm1(config::TCfgSFX* sfx, TAddForm* picker, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TKvrProForm1>()), CfgSFX(sfx), AddForm(picker)
{
    ui->setupUi(this);
    applyHints(this);
    // Fixed-size, with the system menu and minimise only.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    BFolder1 = new TBrowseForFolderDialog(this);
    PopupMenu1 = ui->PopupMenu1;
    connect(ui->FormatDate, &QMenu::aboutToShow, this, &TKvrProForm1::FormatDateClick);

    iniFileName = CheminProg() + QLatin1String(settings::ProductIniName);
    IconeDefautName = CheminProg() + QLatin1String(settings::IconLibraryName);
    FIni = std::make_unique<platform::TIniFile>(iniFileName);

    ui->Lb3dNewFileKvr->setBlink(QColor(Qt::darkBlue), QColor(Qt::red));
    config::allowTypedCharacters(ui->EdArchiveName, config::nameCharacters());
    config::allowTypedCharacters(ui->ComboPath->lineEdit(), config::nameCharacters());
    // Key preview: the window's keys work whatever control has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    connectHandlers();
    FormCreate();
}

TKvrProForm1::~TKvrProForm1() = default;

void TKvrProForm1::connectHandlers()
{
    connect(platform::Application::instance(), &platform::Application::hintChanged, ui->StatusBar1,
            [this](const QString& hint) { ui->StatusBar1->showMessage(hint); });
    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TKvrProForm1::PageControl1Change);

    connect(ui->Btn3dNew, &QPushButton::clicked, this, &TKvrProForm1::Btn3dNewClick);
    connect(ui->DRLabel2, &TDRLabel::clicked, this, &TKvrProForm1::Btn3dNewClick);
    connect(ui->Bttn3dAdd, &QPushButton::clicked, this, &TKvrProForm1::Bttn3dAddClick);
    connect(ui->DRLabel3, &TDRLabel::clicked, this, &TKvrProForm1::Bttn3dAddClick);
    connect(ui->Bttn3DModifCmd, &QPushButton::clicked, this, &TKvrProForm1::Bttn3DModifCmdClick);
    connect(ui->Lb3dModifCmd, &TDRLabel::clicked, this, &TKvrProForm1::Bttn3DModifCmdClick);
    connect(ui->Bttn3dDelCmd, &QPushButton::clicked, this, &TKvrProForm1::Bttn3dDelCmdClick);
    connect(ui->Lb3DDelCmd, &TDRLabel::clicked, this, &TKvrProForm1::Bttn3dDelCmdClick);
    connect(ui->Bttn3dAddForm, &QPushButton::clicked, this, &TKvrProForm1::Bttn3dAddFormClick);
    connect(ui->Lb3dAddForm, &TDRLabel::clicked, this, &TKvrProForm1::Bttn3dAddFormClick);
    connect(ui->Quitter, &QPushButton::clicked, this, &QDialog::close);

    connect(ui->BttnBrowse, &QPushButton::clicked, this, &TKvrProForm1::BttnBrowseClick);
    // Combo boxes report the user's edits and list choices only, as the window expects.
    connect(ui->ComboKvrFile->lineEdit(), &QLineEdit::textEdited, this, &TKvrProForm1::ComboKvrFileChange);
    connect(ui->ComboKvrFile, &QComboBox::activated, this, &TKvrProForm1::ComboKvrFileChange);
    connect(ui->EdArchiveName, &QLineEdit::textChanged, this, [this] {
        changed();
        UpdateTop();
    });
    connect(ui->CBExe, &QCheckBox::clicked, this, &TKvrProForm1::CBExeClick);
    connect(ui->CBDatePrefix, &QCheckBox::clicked, this, &TKvrProForm1::CBDatePrefixClick);
    connect(ui->Lb3dExeOptions, &TDRLabel::clicked, this, &TKvrProForm1::Lb3dExeOptionsClick);
    connect(ui->ComboPath->lineEdit(), &QLineEdit::textEdited, this, &TKvrProForm1::ComboPathChange);
    connect(ui->ComboPath, &QComboBox::activated, this, &TKvrProForm1::ComboPathChange);
    connect(ui->ComboPath->lineEdit(), &QLineEdit::returnPressed, this, [this] { AddNewComboItem(ui->ComboPath); });
    connect(ui->Bttn3dBrowseFolder, &QPushButton::clicked, this, &TKvrProForm1::Bttn3dBrowseFolderClick);
    connect(ui->Bttn3DDelComboPath, &QPushButton::clicked, this, &TKvrProForm1::Bttn3DDelComboPathClick);

    connect(ui->StorePassword, &QAction::triggered, this, &TKvrProForm1::StorePasswordClick);
    connect(ui->JJMM, &QAction::triggered, this, &TKvrProForm1::JJMMClick);
    connect(ui->MMJJ, &QAction::triggered, this, &TKvrProForm1::MMJJClick);
    connect(ui->AffichageHint, &QAction::triggered, this, &TKvrProForm1::AffichageHintClick);
}

void TKvrProForm1::FormCreate()
{
    platform::Application* app = platform::Application::instance();
    app->setHintPause(1000);
    app->setHintShortPause(1000);
    app->setHintHidePause(5000);
    platform::setHint(ui->PnlReset, QStringLiteral("|Reset canvas and prepare for a new query."));

    m_shortcuts = config::prepareShortcutFolders(*FIni);

    const bool dayFirst = settings::read(*FIni, general::kvrpro::dm);
    ui->JJMM->setChecked(dayFirst);
    ui->MMJJ->setChecked(!dayFirst);

    AskPassAdmini();
    if (m_forbidden)
        return;

    ui->EdArchiveName->clear();
    ui->EditComment->clear();
    {
        const QSignalBlocker quiet(ui->PageControl1);
        ui->PageControl1->setCurrentWidget(ui->TabDel);
        m_page = ui->PageControl1->currentIndex();
    }
    ui->Lb3dNewFileKvr->hide();
    LoadCombo(ui->ComboKvrFile, iniFileName, history::KvrFile);
    LoadCombo(ui->ComboPath, iniFileName, history::HistoryNOParmDir);
    ListKvrFile(CheminProg() + QStringLiteral("Kvr\\"), QStringLiteral("*.kvr"));
    ChgInRq = false;
}

void TKvrProForm1::AskPassAdmini()
{
    m_forbidden = config::askAdministratorLock(this, *FIni) == settings::admini::LockResult::Forbidden;
}

void TKvrProForm1::openArgument(const QStringList& arguments)
{
    const QString argument = arguments.value(0);
    if (argument.toUpper().contains(QStringLiteral(".KVR"))) {
        const QString path = GetLongPathName(windowsForm(argument));
        ui->ComboKvrFile->setEditText(path.contains(u'.') ? path : path + QStringLiteral(".KVR"));
    }
    EdNumSectionChange();
}

QString TKvrProForm1::queryFile() const { return ui->ComboKvrFile->currentText(); }

// The page the query on screen belongs to: during a page change, the one being left.
bool TKvrProForm1::onNewPage() const { return ui->PageControl1->widget(m_page) == ui->TabAdd; }

void TKvrProForm1::changed()
{
    if (!m_loading)
        ChgInRq = true;
}

void TKvrProForm1::ListKvrFile(const QString& folder, const QString& mask)
{
    QStringList found;
    // Folders whose names match the mask are searched too; a linked folder that leads back
    // into itself stops at a depth no real tree of query files reaches.
    constexpr int MaxDepth = 32;
    const std::function<void(const QString&, int)> search = [&](const QString& dir, int depth) {
        for (const platform::FileEntry& entry : platform::findFiles(AppendSlash(dir) + mask).entries) {
            if (!(entry.attributes & platform::attr::Directory))
                found << AppendSlash(dir) + entry.name;
            else if (depth < MaxDepth)
                search(AppendSlash(dir) + entry.name, depth + 1);
        }
    };
    search(folder, 0);
    ui->ComboKvrFile->clear();
    ui->ComboKvrFile->setEditText(QString());
    // Keys beyond the list keep what earlier runs left there.
    try {
        platform::TIniFile::Update update(*FIni);
        for (qsizetype i = 0; i < found.size(); ++i)
            FIni->WriteString(history::sectionOf(history::KvrFile), history::itemKey(int(i)), found.at(i));
        update.commit();
    } catch (const platform::IniWriteError&) {
        // A read-only product INI keeps its history; the list still shows what it holds.
    }
    LoadCombo(ui->ComboKvrFile, iniFileName, history::KvrFile);
}

void TKvrProForm1::EdNumSectionChange()
{
    m_loading = true;
    const QString file = queryFile();
    const platform::TIniFile ini(file);
    QueryFile f = readQueryFile(ini, QueryReader::QueryManager);
    const QueryOptions& q = f.divers;
    ui->EdArchiveName->setText(q.arch);
    ui->ComboPath->setEditText(q.dest);
    ui->CBExe->setChecked(q.sfx);
    ui->EdTxComp->setValue(q.level);
    ui->EditComment->setText(q.note);
    ui->EdArchAge->setValue(q.maxfile);
    ui->CBDatePrefix->setChecked(q.date);
    ui->CBUpdateZip->setChecked(q.update);
    ui->CBPassWord->setChecked(q.pass);
    ui->CbQuitOS->setChecked(q.qw95);
    ui->CbAutoClose->setChecked(q.autoclose);
    ui->CbEject->setChecked(q.eject);
    ui->Edit1->setText(f.schedule);

    AddForm->EdPatchExe()->setText(f.patchExeKvr);
    AddForm->EdNameExe()->setText(f.nameExeKvr);
    AddForm->CbSubDir()->setChecked(q.subdir);
    AddForm->CbPath()->setChecked(q.storepath);

    QueryOptions sfx = q;
    sfx.iconame = managerIconFile(q.iconame, CheminProg());
    CfgSFX->setOptions(sfx);

    ui->GbSchedule->setChecked(!ui->Edit1->text().isEmpty());
    if (ui->ComboPath->currentText().isEmpty())
        ui->ComboPath->setEditText(FIni->ReadString(history::sectionOf(history::HistoryCfgDir),
                                                    QLatin1String(history::LastKey),
                                                    history::defaultOf(history::HistoryCfgDir)));
    ui->LbZipExt->setText(ui->CBExe->isChecked() ? QStringLiteral(".Exe") : QStringLiteral(".Zip"));
    ui->Lb3dExeOptions->setVisible(ui->CBExe->isChecked());
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), ui->CBDatePrefix->isChecked()));

    AddForm->clearLists();
    for (const QString& line : f.add)
        AddForm->addIncludeEntry(resolveEntryLine(line, f.patchExeKvr, WorkOnDirString));
    for (const QString& line : f.exc)
        AddForm->addExcludeEntry(resolveEntryLine(line, f.patchExeKvr, WorkOnDirString));

    ListBox1Click();
    UpdateTop();
    m_loading = false;
    ChgInRq = false;

    const QStringList problems = queryFileProblems(file);
    if (!problems.isEmpty())
        ask(this,
            QStringLiteral("The query file %1 is not as it should be:\r\n- %2\r\nThe window shows what could be read; "
                           "the file is left as it is unless you save.")
                .arg(file, problems.join(QStringLiteral("\r\n- "))),
            MsgType::Warning, MsgButtons::Ok);
}

void TKvrProForm1::ListBox1Click()
{
    const QString error = ui->GbSchedule->ListBox1Click(ui->Edit1->text());
    if (!error.isEmpty())
        ask(this,
            QStringLiteral("The schedule of %1 cannot be read (%2); the schedule shows what could be read.")
                .arg(queryFile(), error),
            MsgType::Error, MsgButtons::Ok);
}

void TKvrProForm1::relitcomClick() { ui->Edit1->setText(ui->GbSchedule->relitcomClick(queryFile())); }

void TKvrProForm1::UpdateTop()
{
    ui->LbFileRep2Sav->setFileName(onNewPage() ? ui->Lb3dNewFileKvr->text() : queryFile());
    ui->LbFileDest->setFileName(ui->EdArchiveName->text().isEmpty()
                                    ? QStringLiteral("A Zip or Exe archive file")
                                    : ui->ComboPath->currentText() + ui->LbDateZip->text() + ui->EdArchiveName->text()
                                          + ui->LbZipExt->text());
}

QueryOptions TKvrProForm1::controlsQuery() const
{
    QueryOptions q = defaultQueryOptions(QueryReader::QueryManager);
    q.arch = ui->EdArchiveName->text();
    q.dest = ui->ComboPath->currentText();
    q.sfx = ui->CBExe->isChecked();
    q.date = ui->CBDatePrefix->isChecked();
    q.pass = ui->CBPassWord->isChecked();
    q.update = ui->CBUpdateZip->isChecked();
    q.level = ui->EdTxComp->value();
    q.maxfile = ui->EdArchAge->value();
    q.note = ui->EditComment->text();
    q.qw95 = ui->CbQuitOS->isChecked();
    q.autoclose = ui->CbAutoClose->isChecked();
    q.eject = ui->CbEject->isChecked();
    CfgSFX->readOptions(q);
    // The program run after extraction counts only while its option is ticked.
    if (!q.runfile)
        q.scmd.clear();
    return q;
}

bool TKvrProForm1::writeToIni(const std::function<void()>& write, const QString& what)
{
    return config::writeOrSay(this, write, what);
}

bool TKvrProForm1::Enregistrer()
{
    if (!config::saveChecks(this, ui->ComboPath->currentText(), ui->EdArchiveName->text()))
        return false;
    const QString file = queryFile();
    const QueryOptions q = controlsQuery();
    const bool scheduled = ui->GbSchedule->isChecked();
    const std::optional<QString> schedule = scheduled ? std::optional<QString>(ui->Edit1->text()) : std::nullopt;
    // The whole file or nothing: a file that cannot be written keeps what it held.
    platform::TIniFile kvrFile(file);
    if (!writeToIni(
            [&] {
                platform::forceDirectories(platform::dosParent(file));
                platform::TIniFile::Update update(kvrFile);
                writeQueryFile(kvrFile, q, AddForm->includeEntries(), AddForm->excludeEntries(), schedule);
                update.commit();
            },
            QStringLiteral("The query file ") + file))
        return false;
    writeToIni([&] { rewriteKvrSchedules(*FIni, file, ui->Edit1->text(), scheduled); },
               QStringLiteral("The schedule of ") + file);
    config::rebuildShortcutFolders(iniFileName, m_shortcuts);
    config::sayQuerySaved(this);
    ChgInRq = false;
    return true;
}

bool TKvrProForm1::saveInto(const QString& file)
{
    ui->ComboKvrFile->setEditText(file);
    relitcomClick();
    // A refused or failed save keeps the entries: nothing is loaded over them.
    if (!Enregistrer())
        return false;
    EdNumSectionChange();
    return true;
}

bool TKvrProForm1::Bttn3dAddClick()
{
    const std::optional<QString> chosen =
        Dialogs::saveFile(QStringLiteral("Type a name for this new KVR file"), CheminProg() + QStringLiteral("kvr\\"),
                          QStringLiteral("Query files KVR (*.kvr)"), this);
    if (!chosen || chosen->isEmpty())
        return false;
    QString file = *chosen;
    if (platform::dosExtension(file).isEmpty())
        file += QStringLiteral(".kvr");
    if (platform::fileExists(file)
        && ask(this, QStringLiteral("[ ") + file + QStringLiteral(" ]") + QStringLiteral(" already exist. Do you want to overwrite ?"),
               MsgType::Confirmation, MsgButtons::YesNo)
               != MsgResult::Yes)
        return false;
    ui->Lb3dNewFileKvr->setText(file);
    ui->ComboKvrFile->setEditText(file);
    AddNewComboItem(ui->ComboKvrFile);
    return saveInto(file);
}

bool TKvrProForm1::Bttn3DModifCmdClick()
{
    // A new query has no file of its own yet: it gets one through "Save as".
    if (onNewPage())
        return Bttn3dAddClick();
    if (!platform::fileExists(queryFile())) {
        ask(this, QStringLiteral("You must choose an existing queries file KVR !"), MsgType::Information, MsgButtons::Ok);
        return false;
    }
    if (!config::archiveNameAccepted(this, ui->EdArchiveName->text()))
        return false;
    return saveInto(queryFile());
}

bool TKvrProForm1::AskSaveChange()
{
    return config::askSaveChange(this, ChgInRq, [this] { return Bttn3DModifCmdClick(); });
}

void TKvrProForm1::Bttn3dDelCmdClick()
{
    if (ask(this, QStringLiteral("Really want to delete this query file ?"), MsgType::Confirmation, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    const QString file = queryFile();
    if (platform::fileExists(file) && !platform::removeFile(file)) {
        ask(this, QStringLiteral("The query file %1 could not be deleted: %2.").arg(file, platform::lastFileError()),
            MsgType::Error, MsgButtons::Ok);
        return;
    }
    // The scheduler must not go on starting a file that is gone, nor its shortcut stay.
    writeToIni([&] { rewriteKvrSchedules(*FIni, file, QString(), false); }, QStringLiteral("The schedule of ") + file);
    config::rebuildShortcutFolders(iniFileName, m_shortcuts);
    const int index = ui->ComboKvrFile->findText(file, Qt::MatchFixedString);
    if (index >= 0)
        ui->ComboKvrFile->removeItem(index);
    ui->ComboKvrFile->setEditText(ui->ComboKvrFile->count() > 0 ? ui->ComboKvrFile->itemText(0) : QString());
    EdNumSectionChange();
}

void TKvrProForm1::Btn3dNewClick()
{
    ui->GbSchedule->Reset();
    ui->ComboKvrFile->setEditText(CheminProg() + QStringLiteral("SansNom.kvr"));
    UpdateTop();
}

void TKvrProForm1::BttnBrowseClick()
{
    const std::optional<QString> chosen =
        Dialogs::openFile(QStringLiteral("Open un query file KVR for changes"), CheminProg() + QStringLiteral("kvr\\"),
                          QStringLiteral("Queries files KVR (*.kvr)"), this);
    if (!chosen || chosen->isEmpty())
        return;
    QString file = *chosen;
    if (platform::dosExtension(file).isEmpty())
        file += QStringLiteral(".kvr");
    if (!AskSaveChange())
        return;
    ui->ComboKvrFile->setEditText(file);
    AddNewComboItem(ui->ComboKvrFile);
    EdNumSectionChange();
}

void TKvrProForm1::ComboKvrFileChange()
{
    // An emptied box loads nothing, so nothing is asked yet.
    const QString text = queryFile();
    if (text.isEmpty() || !AskSaveChange())
        return;
    if (!text.contains(u'.')) {
        // The extension follows the typed name; the user goes on typing the name.
        QLineEdit* edit = ui->ComboKvrFile->lineEdit();
        const int cursor = edit->cursorPosition();
        ui->ComboKvrFile->setEditText(text + QStringLiteral(".KVR"));
        edit->setCursorPosition(cursor);
    }
    EdNumSectionChange();
}

void TKvrProForm1::ComboKvrFileClick(bool ctrlHeld)
{
    if (ctrlHeld) {
        const QString text = queryFile();
        ui->ComboKvrFile->clear();
        ui->ComboKvrFile->setEditText(text);
    }
}

void TKvrProForm1::PageControl1Change(int page)
{
    if (!AskSaveChange()) {
        const QSignalBlocker quiet(ui->PageControl1);
        ui->PageControl1->setCurrentIndex(m_page);
        return;
    }
    m_page = page;
    const bool newPage = onNewPage();
    ui->ComboKvrFile->setVisible(!newPage);
    ui->BttnBrowse->setVisible(!newPage);
    ui->Lb3dNewFileKvr->setVisible(newPage);
    if (newPage) {
        AddForm->clearLists();
        ui->Lb3dNewFileKvr->setText(Jour(ui->JJMM->isChecked(), true) + QStringLiteral("NoName.kvr"));
        ui->EdArchiveName->setText(QStringLiteral("NoName"));
        ui->GbSchedule->Reset();
        UpdateTop();
    } else {
        ui->ComboKvrFile->setEditText(
            FIni->ReadString(history::sectionOf(history::KvrFile), QLatin1String(history::LastKey), QString()));
        ui->GbSchedule->Reset();
        UpdateTop();
        EdNumSectionChange();
    }
}

void TKvrProForm1::Bttn3dAddFormClick()
{
    ChgInRq = true;
    Dialogs::execModal(AddForm);
}

void TKvrProForm1::Lb3dExeOptionsClick() { Dialogs::execModal(CfgSFX); }

void TKvrProForm1::Bttn3dBrowseFolderClick()
{
    BFolder1->SetTitle(QString());
    BFolder1->Execute();
    ui->ComboPath->setEditText(BFolder1->Folder.isEmpty() ? QStringLiteral("C:\\") : AppendSlash(BFolder1->Folder));
    AddNewComboItem(ui->ComboPath);
    changed();
    UpdateTop();
}

void TKvrProForm1::Bttn3DDelComboPathClick()
{
    FileComboWithDrives(ui->ComboPath);
    UpdateTop();
}

void TKvrProForm1::ComboPathChange()
{
    changed();
    UpdateTop();
}

void TKvrProForm1::CBExeClick(bool checked)
{
    changed();
    // No program writes a [divers] section into the product INI: the icon index takes the
    // defaults, the icon library's archive icon or none.
    CfgSFX->setIconIndex(checked ? 1 : 0);
    ui->LbZipExt->setText(checked ? QStringLiteral(".Exe") : QStringLiteral(".Zip"));
    ui->Lb3dExeOptions->setVisible(checked);
    UpdateTop();
}

void TKvrProForm1::CBDatePrefixClick(bool checked)
{
    changed();
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), checked));
    UpdateTop();
}

void TKvrProForm1::done(int result)
{
    if (!m_closing && !m_forbidden) {
        if (!AskSaveChange() && !config::closeLosingChanges(this))
            return;
        m_closing = true;
        // Quoted: a program folder may hold blanks. Started whatever the schedules: it reads them.
        WinExecAndWait32(u'"' + CheminProg() + QStringLiteral("KVR_Run.exe\""), kShowNormal, false);
        SaveCombo(ui->ComboKvrFile, iniFileName, history::KvrFile);
        SaveCombo(ui->ComboPath, iniFileName, history::HistoryNOParmDir);
        SaveCombo(AddForm->ComboWildCar(), iniFileName, history::HWC);
    }
    QDialog::done(result);
}

void TKvrProForm1::StorePasswordClick()
{
    TFormPswIni dialog(this);
    Dialogs::execModal(&dialog);
}

void TKvrProForm1::FormatDateClick() { config::captionDateFormats(ui->JJMM, ui->MMJJ); }

void TKvrProForm1::JJMMClick() { dateFormatChosen(ui->JJMM); }

void TKvrProForm1::MMJJClick() { dateFormatChosen(ui->MMJJ); }

void TKvrProForm1::dateFormatChosen(QAction* clicked)
{
    config::swapDateFormat(clicked, ui->JJMM, ui->MMJJ);
    writeToIni([this] { settings::write(*FIni, general::kvrpro::dm, ui->JJMM->isChecked()); },
               QStringLiteral("The date-prefix format"));
    ui->LbDateZip->setText(Jour(ui->JJMM->isChecked(), ui->CBDatePrefix->isChecked()));
    if (onNewPage())
        ui->Lb3dNewFileKvr->setText(Jour(ui->JJMM->isChecked(), true) + QStringLiteral("NoName.kvr"));
    UpdateTop();
}

void TKvrProForm1::AffichageHintClick()
{
    const bool show = ui->AffichageHint->isChecked();
    platform::Application::instance()->setShowHint(show);
    writeToIni([this, show] { settings::write(*FIni, general::kvrpro::vhint, show); }, QStringLiteral("The hint switch"));
}

bool TKvrProForm1::formKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool altOnly = (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier;
    if (altOnly && key == Qt::Key_F11)
        WinExecAndWait32(u'"' + iniFileName + u'"', kShowNormal, false);
    if (altOnly && key == Qt::Key_F12)
        WinExecAndWait32(QStringLiteral("notepad.exe \"") + queryFile() + u'"', kShowNormal, false);
    if (key == Qt::Key_Escape)
        close();
    else if (key == Qt::Key_F12)
        ListKvrFile(CheminProg() + QStringLiteral("Kvr\\"), QStringLiteral("*.kvr"));
    else
        return altOnly && key == Qt::Key_F11;
    return true;
}

bool TKvrProForm1::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this
            && formKey(key->key(), key->modifiers()))
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
        if (watched == ui->ComboKvrFile || watched == ui->ComboKvrFile->lineEdit())
            ComboKvrFileClick(static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier) || TestCTRL_LR());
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
        else if (watched == ui->PnlAddForm)
            Bttn3dAddFormClick();
        break;
    case QEvent::Enter:
    case QEvent::Leave:
        config::hoverEffect(watched, event, {ui->Lb3dExeOptions}, ui->Quitter);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TKvrProForm1::contextMenuEvent(QContextMenuEvent* event) { PopupMenu1->exec(event->globalPos()); }

} // namespace kvr::querymanager
