/*
 * Restores a file spread over numbered volumes (.001, .002, ...). The window lists the first
 * volumes found in a chosen folder, lets the user pick one and a destination, and then has
 * BackupFile1 rebuild the file there. The chosen paths, the result, the last restored name and the
 * failure count live in one program-wide unit state, which the static accessors read and which
 * outlives the window; ResetUnitState clears it. A change of folder searches "*.001" again and
 * then refreshes the selection. The need-disk handler asks for the next volume unless it already
 * lies beside the first one on a drive that is not removable.
 */
#include "main/FormRest.h"

#include "package/cut/SplitWindows.h"
#include "main/Unit1.h"
#include "package/controls/FormControls.h"
#include "package/controls/Hint.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/MachineActions.h"
#include "platform/EventPump.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "zip/core/ArchiveTest.h"

#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>

namespace kvr::mainprog {

using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;
using splitwindows::ask;

// Set by the constructor, and cleared by the destructor only while it still points at that window.
TFormRest* FormRest = nullptr;

namespace {

// Unit state: one set for the whole program run.
struct RestUnit {
    // Filled by unit() from splitwindows::iniPath() whenever it is empty, which includes the call
    // after ResetUnitState.
    QString iniPath;
    QStringList firstVolumes;  // sorted without regard to case, no duplicates
    QString firstVolumePath;
    // Taken from RestoreDest at each folder change and at each destination change.
    QString destination;
    QString lastFile;
    // True only when the last restore finished and found no damaged zip.
    bool result = false;
    // Counted over the whole run and never lowered; only ResetUnitState sets it back to zero.
    int failures = 0;
};

RestUnit& unit()
{
    // A function static, built at the first call and shared by all windows.
    static RestUnit u;
    if (u.iniPath.isEmpty())
        u.iniPath = splitwindows::iniPath();
    return u;
}

// The volume n beside the first one: the extension becomes its three digits.
QString volumePath(const QString& firstVolume, quint16 n)
{
    // The number is padded with zeros to three digits: 2 gives ".002", 12 gives ".012".
    return platform::dosChangeExtension(firstVolume, QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0')));
}

} // namespace

TFormRest::TFormRest(TForm1* Form1, QWidget* parent)
    : SplitWindow(parent), m_form1(Form1)
{
    mainprog::FormRest = this;
    setupUi(this);
    setUpFrame();
    // Only the destination completes as the user types.
    ComboBoxPath001->setCompleter(nullptr);
    ComboBox1->setCompleter(nullptr);
    // Inline completion writes the rest of a matching entry into the edit as the user types.
    RestoreDest->completer()->setCompletionMode(QCompleter::InlineCompletion);

    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setRestoreFullPath(false);
    // The volumes carry no checksum of their own: what they carry is tested before it takes its name.
    BackupFile1->TestRestored = [](const std::string& native) { return zipcore::testArchive(native).damaged; };
    BackupFile1->OnRestoreFile = [this](archive::TBackupFile* s, QString& name, qint32 date, bool& doRestore) {
        BackupFile1RestoreFile(s, name, date, doRestore);
    };

    // Only the user's edits and list choices count as changes.
    connect(ComboBoxPath001->lineEdit(), &QLineEdit::textEdited, this, &TFormRest::ComboBoxPath001Change);
    // Qt also reports an item as activated when the edit loses the focus on a text that names
    // it (a disk question takes the focus): that is no new choice, and searching again then
    // would read whatever disk is in the drive at that moment.
    connect(ComboBoxPath001, &QComboBox::activated, this, [this] {
        // m_searchedFolder is the folder of the last search, set in ComboBoxPath001Change.
        if (ComboBoxPath001->currentText() != m_searchedFolder)
            ComboBoxPath001Change();
    });
    connectComboChange(ComboBox1, this, &TFormRest::ComboBox1Change);
    connectComboChange(RestoreDest, this, &TFormRest::RestoreDestChange);
    connect(BttnBrowse001, &QPushButton::clicked, this, &TFormRest::BttnBrowse001Click);
    connect(Bttn3DDelComboPath, &QPushButton::clicked, this, &TFormRest::Bttn3DDelComboPathClick);
    connect(Bttn3dDelHist, &QPushButton::clicked, this, &TFormRest::Bttn3dDelHistClick);
    connect(BttnRestore, &QPushButton::clicked, this, &TFormRest::BttnRestoreClick);
    connect(BttnQuit, &QPushButton::clicked, this, &TFormRest::BttnQuitClick);
    // Catches Return and Enter in the folder's edit (see eventFilter).
    ComboBoxPath001->lineEdit()->installEventFilter(this);
    // FormCreate comes last because its first search uses the widgets set up and connected above.
    FormCreate();
}

TFormRest::~TFormRest()
{
    if (mainprog::FormRest == this)
        mainprog::FormRest = nullptr;
}

QStringList TFormRest::FirstVolumes() { return unit().firstVolumes; }
QString TFormRest::FirstVolumePath() { return unit().firstVolumePath; }
QString TFormRest::Destination() { return unit().destination; }
QString TFormRest::LastFileRestored() { return unit().lastFile; }
bool TFormRest::Result() { return unit().result; }

int TFormRest::FailedRestores() { return unit().failures; }
// A fresh RestUnit also empties iniPath, which the next unit() call fills again.
void TFormRest::ResetUnitState() { unit() = RestUnit{}; }

void TFormRest::log(const QString& line)
{
    // Without a main window the log lines are dropped.
    if (m_form1)
        m_form1->Log(line);
}

void TFormRest::FormCreate()
{
    const QString ini = unit().iniPath;
    LoadCombo(RestoreDest, ini, settings::history::restoredir);
    // A history with fewer than two entries is replaced by the list of drives.
    if (RestoreDest->count() < 2)
        FileComboWithDrives(RestoreDest);
    LoadCombo(ComboBoxPath001, ini, settings::history::dir001);
    if (ComboBoxPath001->count() < 2)
        FileComboWithDrives(ComboBoxPath001);
    // The first search makes the first-volume list and the labels match the loaded folder.
    ComboBoxPath001Change();
}

void TFormRest::ComboBoxPath001Change()
{
    // The destination is taken here as well, so it is known even when the user never edits
    // RestoreDest.
    unit().destination = RestoreDest->currentText();
    m_searchedFolder = ComboBoxPath001->currentText();
    RechSplit00X(ComboBoxPath001->currentText(), QStringLiteral("*.001"));
    ComboBox1Change();
}

void TFormRest::RechSplit00X(const QString& folder, const QString& mask)
{
    RestUnit& u = unit();
    u.firstVolumes.clear();
    // A folder that does not exist returns with the list emptied but ComboBox1 untouched.
    if (!platform::directoryExists(folder))
        return;
    // The process's current folder follows the searched folder.
    QDir::setCurrent(platform::nativePath(folder));
    const platform::FindResult found = platform::findFiles(platform::dosJoin(folder, mask));
    for (const platform::FileEntry& entry : found.entries) {
        // Window messages are handled inside the loop so the window stays usable during a slow
        // read of the medium.
        platform::pumpEvents();
        // A folder named like a first volume is not one.
        if (entry.name != QLatin1String(".") && entry.name != QLatin1String("..")
            && !(entry.attributes & platform::attr::Directory)
            && !u.firstVolumes.contains(entry.name, Qt::CaseInsensitive))
            u.firstVolumes << entry.name;
        platform::pumpEvents();
    }
    ComboBox1->clear();
    if (u.firstVolumes.isEmpty()) {
        ComboBox1->setEditText(QString());
        return;
    }
    // Sorted without regard to case, so with "b.001" and "A.001" found, "A.001" is the one shown.
    u.firstVolumes.sort(Qt::CaseInsensitive);
    ComboBox1->addItems(u.firstVolumes);
    ComboBox1->setEditText(u.firstVolumes.first());
}

void TFormRest::showSelection(const QString& path)
{
    LbInfoSpan->setText(QStringLiteral("Your selection --> ") + platform::dosFileName(path));
    setHint(LbInfoSpan, path);
}

void TFormRest::ComboBox1Change()
{
    RestUnit& u = unit();
    u.firstVolumePath = AppendSlash(ComboBoxPath001->currentText()) + ComboBox1->currentText();
    showSelection(u.firstVolumePath);
    // The hint label shows only while no first volume is selected.
    Label2->setVisible(ComboBox1->currentText().isEmpty());
    Label1->setText(u.firstVolumePath);
}

void TFormRest::BttnBrowse001Click()
{
    RestUnit& u = unit();
    const auto chosen = Dialogs::openFile(windowTitle(), QStringLiteral("C:\\"),
                                          QStringLiteral("First part of file (*.001)"), this);
    // After a cancelled dialog the previous path stays, and its folder is still searched again
    // below.
    if (chosen)
        u.firstVolumePath = *chosen;
    showSelection(u.firstVolumePath);
    // The chosen file's folder becomes the searched folder and is added to the history.
    ComboBoxPath001->setEditText(AppendSlash(platform::dosParent(u.firstVolumePath)));
    AddNewComboItem(ComboBoxPath001);
    ComboBoxPath001Change();
    // The folder's search selects the set that sorts first; the set restored is the one chosen.
    if (chosen)
        selectFirstVolume(platform::dosFileName(*chosen));
}

void TFormRest::selectFirstVolume(const QString& name)
{
    // An exact match with case is tried first, then one without case; when neither exists, the
    // name is still put into the edit.
    int index = ComboBox1->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = ComboBox1->findText(name, Qt::MatchFixedString);
    if (index >= 0)
        ComboBox1->setCurrentIndex(index);
    ComboBox1->setEditText(index >= 0 ? ComboBox1->itemText(index) : name);
    ComboBox1Change();
}

void TFormRest::ComboBoxPath001KeyPress()
{
    const QString text = ComboBoxPath001->currentText();
    // Enter makes sure the folder ends in a backslash and adds it to the history.
    if (!text.endsWith(u'\\'))
        ComboBoxPath001->setEditText(text + u'\\');
    AddNewComboItem(ComboBoxPath001);
}

void TFormRest::RestoreDestChange() { unit().destination = RestoreDest->currentText(); }

void TFormRest::Bttn3DDelComboPathClick() { FileComboWithDrives(RestoreDest); }

void TFormRest::Bttn3dDelHistClick()
{
    FileComboWithDrives(ComboBoxPath001);
    // Clearing the folder history also empties the first-volume choice.
    ComboBox1->clear();
    ComboBox1->setEditText(QString());
}

void TFormRest::BttnRestoreClick() { Restaurer(); }

void TFormRest::Restaurer()
{
    RestUnit& u = unit();
    // Without an existing first volume nothing happens and no message is shown.
    if (!platform::fileExists(u.firstVolumePath))
        return;
    // Both modes are set again before each restore, as in the constructor.
    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setRestoreFullPath(false);
    setWindowTitle(QStringLiteral("- Copy on medium...Wait "));
    // An exception from the component counts as a failed restore.
    try {
        u.result = BackupFile1->Restore(u.firstVolumePath, u.destination);
        setWindowTitle(QStringLiteral("- End of copy process."));
    } catch (const std::exception&) {
        setWindowTitle(QStringLiteral("Error copy on medium."));
        u.result = false;
    }
    // A damaged zip archive restored whole is a failed restore all the same.
    const QStringList damage = u.result ? BackupFile1->DamagedZips() : QStringList();
    u.result = u.result && damage.isEmpty();
    if (!u.result)
        ++u.failures;
    log(u.result ? QStringLiteral("-Splitted files restoration ---> OK ")
                 : QStringLiteral("-Splitted files restoration ---> ERRORS !"));
    for (const QString& text : std::as_const(damage)) {
        // Carriage returns become blanks for the one-line log, while the message box gets the text
        // unchanged.
        log(QStringLiteral(" ") + QString(text).replace(u'\r', u' '));
        ask(this, text, MsgType::Warning, MsgButtons::Ok);
    }
    // lastFile is the last name the component announced through OnRestoreFile.
    if (u.result && CBRunAfterRestore->isChecked()) {
        const MsgResult answer =
            ask(this,
                QStringLiteral("[ ") + u.lastFile + QStringLiteral(" ] ")
                    + QStringLiteral(" is restored. Open this archive now ?\r\rESC key to quit KELVARIS."),
                MsgType::Information, MsgButtons::OkCancel);
        if (answer == MsgResult::Ok) {
            // The desktop opens the file as one argument, whatever its name holds: a name is never
            // a command line to be split again.
            platform::openDocument(u.lastFile);
            log(QStringLiteral(" Run : ") + u.lastFile);
        }
    }
    // Closes after any outcome, successful or not.
    if (CBCutAutoClose->isChecked())
        close();
}

void TFormRest::BackupFile1RestoreFile(archive::TBackupFile*, QString& Filename, qint32, bool&)
{
    // Each announced name replaces the one before, so the last name wins.
    unit().lastFile = Filename;
}

void TFormRest::BackupFile1Progress(archive::TBackupFile*, const QString&, archive::TPercentage Percent, bool&)
{
    Label4->setText(QStringLiteral(" Restoring = ") + QString::number(Percent) + QStringLiteral(" %"));
    splitwindows::showPercent(ProgressBar1, Percent);
}

void TFormRest::BackupFile1NeedDisk(archive::TBackupFile*, quint16 DiskID, bool& Continue)
{
    const QString diskText = splitwindows::diskTextOf(DiskID);
    const QString firstVolume = unit().firstVolumePath;
    // The drive is the first character of the path; an empty path gives a null letter.
    const QChar letter = firstVolume.isEmpty() ? QChar() : firstVolume.at(0).toUpper();
    // On a fixed drive the volumes lie side by side: no question while the next one is there.
    // When it is missing, asking is the only way out (the component would look again forever).
    if (platform::drives().type(letter) != platform::DriveType::Removable
        && platform::fileExists(volumePath(firstVolume, DiskID))) {
        Continue = true;
        return;
    }
    const MsgResult answer = ask(this,
                                 QStringLiteral("Insert next disk ") + diskText + QStringLiteral("\r")
                                     + QStringLiteral("then click Ok to continue"),
                                 MsgType::Information, MsgButtons::OkCancel);
    // An answer that is neither Ok nor Cancel leaves Continue as the component passed it.
    if (answer == MsgResult::Ok) {
        Continue = true;
    } else if (answer == MsgResult::Cancel) {
        log(QStringLiteral(" Cancel : no medium insertion") + diskText);
        Continue = false;
    }
    delay(300);
}

void TFormRest::BttnQuitClick()
{
    // While a restore is running and the user does not stop it, the window stays open and no
    // history is saved.
    if (BackupFile1->Busy() && !stopRunningSplit())
        return;
    // The histories are written only on this path.
    SaveCombo(ComboBoxPath001, unit().iniPath, settings::history::dir001);
    SaveCombo(RestoreDest, unit().iniPath, settings::history::restoredir);
    close();
}

void TFormRest::FormKeyDown(int key)
{
    // Escape goes through Quit, so the busy check and the history saving apply.
    if (key == Qt::Key_Escape)
        BttnQuitClick();
}

bool TFormRest::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ComboBoxPath001->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ComboBoxPath001KeyPress();
            // Returning true swallows the key, so the combo box does not handle Enter itself.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kvr::mainprog
