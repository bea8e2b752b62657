#include "querymanager/KVRPROUnit1.h"

#include "ui_KVRPROUnit1.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/LancerDesExe.h"
#include "package/TestTouche.h"
#include "package/config/CfgSFXUnit.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"
#include "package/query/QueryFile.h"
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

#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

namespace kvr::querymanager {

namespace history = settings::history;

namespace {

// A path as it comes from the shell (a Linux path from a desktop entry) or a command line, in
// the Windows form the system keeps.
QString windowsForm(const QString& path)
{
    return path.startsWith(u'/') ? platform::dosPathOrNative(path) : path;
}

} // namespace

TKvrProForm1::TKvrProForm1(config::TCfgSFX* sfx, TAddForm* picker, QWidget* parent)
    : QueriesWindow(sfx, parent), ui(std::make_unique<Ui::TKvrProForm1>()), AddForm(picker)
{
    ui->setupUi(this);
    // Fixed-size, with the system menu and minimise only.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    ui->Lb3dNewFileKvr->setBlink(QColor(Qt::darkBlue), QColor(Qt::red));
    setUpControls(config::QueriesControls::of(*ui), {ui->Lb3dExeOptions});
    connectHandlers();
    FormCreate();
}

TKvrProForm1::~TKvrProForm1() = default;

void TKvrProForm1::connectHandlers()
{
    connect(ui->Bttn3dAddForm, &QPushButton::clicked, this, &TKvrProForm1::Bttn3dAddFormClick);
    connect(ui->Lb3dAddForm, &TDRLabel::clicked, this, &TKvrProForm1::Bttn3dAddFormClick);
    // Combo boxes report the user's edits and list choices only, as the window expects.
    connectComboChange(ui->ComboKvrFile, this, &TKvrProForm1::ComboKvrFileChange);
}

void TKvrProForm1::FormCreate()
{
    m_shortcuts = config::prepareShortcutFolders(*FIni);
    if (!createShared())
        return;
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

void TKvrProForm1::openArgument(const QStringList& arguments)
{
    const QString argument = arguments.value(0);
    if (argument.toUpper().contains(QStringLiteral(".KVR"))) {
        const QString path = GetLongPathName(windowsForm(argument));
        ui->ComboKvrFile->setEditText(path.contains(u'.') ? path : path + QStringLiteral(".KVR"));
    }
    EdNumSectionChange();
}

QString TKvrProForm1::queryFile() const { return m_queryFile; }

void TKvrProForm1::showQueryFile(const QString& file)
{
    ui->ComboKvrFile->setEditText(file);
    EdNumSectionChange();
}

// The page the query on screen belongs to: during a page change, the one being left.
bool TKvrProForm1::onNewPage() const { return ui->PageControl1->widget(m_page) == ui->TabAdd; }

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
    // The list shows the history's last file; the box keeps naming the file on screen.
    if (!m_queryFile.isEmpty())
        ui->ComboKvrFile->setEditText(m_queryFile);
}

void TKvrProForm1::EdNumSectionChange()
{
    m_loading = true;
    const QString file = ui->ComboKvrFile->currentText();
    m_queryFile = file;
    // Taken before the read: a change made while reading shows as a change at the save.
    m_readVersion = QueryFileVersion::of(file);
    const platform::TIniFile ini(file);
    QueryFile f = readQueryFile(ini, QueryReader::QueryManager);
    const QueryOptions& q = f.divers;
    showOptions(q, f.schedule);
    AddForm->EdPatchExe()->setText(f.patchExeKvr);
    AddForm->EdNameExe()->setText(f.nameExeKvr);
    AddForm->CbSubDir()->setChecked(q.subdir);
    AddForm->CbPath()->setChecked(q.storepath);

    QueryOptions sfx = q;
    sfx.iconame = managerIconFile(q.iconame, CheminProg());
    CfgSFX->setOptions(sfx);

    AddForm->clearLists();
    for (const QString& line : f.add)
        AddForm->addIncludeEntry(resolveEntryLine(line, f.patchExeKvr, WorkOnDirString));
    for (const QString& line : f.exc)
        AddForm->addExcludeEntry(resolveEntryLine(line, f.patchExeKvr, WorkOnDirString));
    finishLoading();

    const QStringList problems = queryFileProblems(file);
    if (!problems.isEmpty())
        ask(QStringLiteral("The query file %1 is not as it should be:\r\n- %2\r\nThe window shows what could be read; "
                           "the file is left as it is unless you save.")
                .arg(file, problems.join(QStringLiteral("\r\n- "))),
            MsgType::Warning, MsgButtons::Ok);
}

void TKvrProForm1::ListBox1Click()
{
    const QString error = ui->GbSchedule->ListBox1Click(ui->Edit1->text(), queryFile());
    if (!error.isEmpty() && ui->Edit1->text() != m_savedSchedule)
        ask(QStringLiteral("The schedule of %1 cannot be read (%2); the schedule shows what could be read. "
                           "It is kept as it is stored unless you change it.")
                .arg(queryFile(), error),
            MsgType::Error, MsgButtons::Ok);
}

void TKvrProForm1::relitcomClick() { ui->Edit1->setText(ui->GbSchedule->relitcomClick(queryFile())); }

QString TKvrProForm1::sourceText() const { return onNewPage() ? ui->Lb3dNewFileKvr->text() : queryFile(); }

QueryOptions TKvrProForm1::controlsQuery() const
{
    QueryOptions q = defaultQueryOptions(QueryReader::QueryManager);
    readOptions(q);
    CfgSFX->readOptions(q);
    return q;
}

bool TKvrProForm1::mayOverwrite()
{
    if (QueryFileVersion::of(m_queryFile) == m_readVersion)
        return true;
    const MsgResult choice = ask(
        QStringLiteral("The query file %1 was changed by another program since this window read it.\r\n\r\n"
                       "Yes: overwrite it with the query of this window (the other program's changes are lost).\r\n"
                       "No: show the file as it is now (the changes made in this window are lost).\r\n"
                       "Cancel: save nothing; the file and this window stay as they are.")
            .arg(m_queryFile),
        MsgType::Warning, MsgButtons::YesNoCancel);
    if (choice == MsgResult::No)
        showQueryFile(m_queryFile);
    return choice == MsgResult::Yes;
}

bool TKvrProForm1::writeQuery()
{
    const QString file = queryFile();
    if (!m_replaceOnSave && !mayOverwrite())
        return false;
    const QueryOptions q = controlsQuery();
    const bool scheduled = ui->GbSchedule->isChecked();
    const std::optional<QString> schedule = scheduled ? std::optional<QString>(ui->Edit1->text()) : std::nullopt;
    // The whole file or nothing: a file that cannot be written keeps what it held.
    platform::TIniFile kvrFile(file);
    if (!writeToIni(
            [&] {
                platform::forceDirectories(platform::dosParent(file));
                platform::TIniFile::Update update(kvrFile);
                if (m_replaceOnSave)
                    kvrFile.Clear();
                writeQueryFile(kvrFile, q, AddForm->includeEntries(), AddForm->excludeEntries(), schedule);
                update.commit();
            },
            QStringLiteral("The query file ") + file))
        return false;
    writeToIni([&] { rewriteKvrSchedules(*FIni, file, ui->Edit1->text(), scheduled); },
               QStringLiteral("The schedule of ") + file);
    return true;
}

settings::general::ShortcutFolders TKvrProForm1::shortcutFolders() const { return m_shortcuts; }

bool TKvrProForm1::saveInto(const QString& file, bool replace)
{
    const QString shown = m_queryFile;
    m_queryFile = file;
    m_replaceOnSave = replace;
    ui->ComboKvrFile->setEditText(file);
    const bool saved = saveAndLoad();
    m_replaceOnSave = false;
    if (!saved) {
        m_queryFile = shown;
        ui->ComboKvrFile->setEditText(shown);
    }
    return saved;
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
        && ask(QStringLiteral("[ ") + file + QStringLiteral(" ]") + QStringLiteral(" already exist. Do you want to overwrite ?"),
               MsgType::Confirmation, MsgButtons::YesNo)
               != MsgResult::Yes)
        return false;
    ui->Lb3dNewFileKvr->setText(file);
    ui->ComboKvrFile->setEditText(file);
    AddNewComboItem(ui->ComboKvrFile);
    // A file overwritten is replaced: nothing of the old query (its program run before each
    // backup, its application) goes on under the new one.
    return saveInto(file, true);
}

bool TKvrProForm1::Bttn3DModifCmdClick()
{
    // A new query has no file of its own yet: it gets one through "Save as".
    if (onNewPage())
        return Bttn3dAddClick();
    if (!platform::fileExists(queryFile())) {
        ask(QStringLiteral("You must choose an existing queries file KVR !"), MsgType::Information, MsgButtons::Ok);
        return false;
    }
    if (!config::archiveNameAccepted(this, ui->EdArchiveName->text()))
        return false;
    return saveInto(queryFile(), false);
}

void TKvrProForm1::Bttn3dDelCmdClick()
{
    if (ask(QStringLiteral("Really want to delete this query file ?"), MsgType::Confirmation, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    const QString file = queryFile();
    QString why;
    if (platform::fileExists(file) && !platform::removeFile(file, &why)) {
        ask(QStringLiteral("The query file %1 could not be deleted: %2.").arg(file, why),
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
    m_queryFile = CheminProg() + QStringLiteral("SansNom.kvr");
    m_readVersion = QueryFileVersion::of(m_queryFile);
    ui->ComboKvrFile->setEditText(m_queryFile);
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
    const QString text = ui->ComboKvrFile->currentText();
    if (text.isEmpty())
        return;
    QLineEdit* edit = ui->ComboKvrFile->lineEdit();
    const int cursor = edit->cursorPosition();
    // Saving the changes goes to the file they belong to and shows it again; the choice is held
    // meanwhile, and dropped when the changes stay.
    if (!AskSaveChange()) {
        ui->ComboKvrFile->setEditText(m_queryFile);
        return;
    }
    // The extension follows the typed name; the user goes on typing the name.
    ui->ComboKvrFile->setEditText(text.contains(u'.') ? text : text + QStringLiteral(".KVR"));
    edit->setCursorPosition(cursor);
    EdNumSectionChange();
}

void TKvrProForm1::ComboKvrFileClick(bool ctrlHeld)
{
    if (ctrlHeld) {
        const QString text = ui->ComboKvrFile->currentText();
        ui->ComboKvrFile->clear();
        ui->ComboKvrFile->setEditText(text);
    }
}

void TKvrProForm1::showPage()
{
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

void TKvrProForm1::Lb3dExeOptionsClick()
{
    QueryOptions before;
    CfgSFX->readOptions(before);
    Dialogs::execModal(CfgSFX);
    QueryOptions after;
    CfgSFX->readOptions(after);
    if (after != before)
        changed();
}

// No program writes a [divers] section into the product INI: the icon index takes the defaults,
// the icon library's archive icon or none.
int TKvrProForm1::sfxIconIndex(bool sfx) const { return sfx ? 1 : 0; }

void TKvrProForm1::closing()
{
    // Quoted: a program folder may hold blanks. Started whatever the schedules: it reads them.
    WinExecAndWait32(u'"' + CheminProg() + QStringLiteral("KVR_Run.exe\""), kShowNormal, false);
    SaveCombo(ui->ComboKvrFile, iniFileName, history::KvrFile);
    SaveCombo(ui->ComboPath, iniFileName, history::HistoryNOParmDir);
    SaveCombo(AddForm->ComboWildCar(), iniFileName, history::HWC);
}

void TKvrProForm1::dateFormatChanged()
{
    if (onNewPage())
        ui->Lb3dNewFileKvr->setText(Jour(ui->JJMM->isChecked(), true) + QStringLiteral("NoName.kvr"));
}

bool TKvrProForm1::formKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool altOnly = (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier;
    // A document is looked up by its bare name; the launch routine quotes it for its program.
    if (altOnly && key == Qt::Key_F11)
        WinExecAndWait32(iniFileName, kShowNormal, false);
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
    if (event->type() == QEvent::MouseButtonPress && (watched == ui->ComboKvrFile || watched == ui->ComboKvrFile->lineEdit()))
        ComboKvrFileClick(static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier) || TestCTRL_LR());
    else if (event->type() == QEvent::MouseButtonRelease && watched == ui->PnlAddForm)
        Bttn3dAddFormClick();
    return QueriesWindow::eventFilter(watched, event);
}

} // namespace kvr::querymanager
