/*
 * The cut-into-volumes window: the user picks a source file, a destination folder and a volume
 * size, and Decouper hands the file to the backup component BackupFile1 with a maximum size per
 * volume, optionally copying the restore program into the destination. All the cut's state lives
 * in one CutUnit that is shared for the whole run and read through the static accessors; the
 * global FormCut points at the live window. BackupFile1NeedDisk records each volume number asked
 * for and waits for a disk with room, and BackupFile1Progress shows the percentage. Outcomes reach
 * the CutOwner through log and addError, and endCut reports both success and failure.
 */
#include "package/cut/FormCut.h"

#include "package/cut/SplitWindows.h"
#include "package/controls/FileLabel.h"
#include "package/controls/Hint.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/EventPump.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace kvr {

using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;
using splitwindows::ask;
using splitwindows::diskTextOf;

// Set by each new window; the destructor clears it only while it still points at that window.
TFormCut* FormCut = nullptr;

namespace {

// The volume size the floppy choice uses at cut time and after each further volume; the count
// shown before a cut uses kFloppyEstimate.
constexpr qint64 kFloppyVolume = 1440000;
constexpr qint64 kFirstFloppyWithSetup = 1300000;
constexpr qint64 kFloppyEstimate = 1400000;
// Never less than this for a first volume beside the restore program (0 would mean "no limit").
constexpr qint64 kMinFirstVolume = 65536;
// Taken off each volume in the count's estimate: parts = size / (maximum − reserve) + 1.
constexpr qint64 kReservedPerPart = 16384;
constexpr qint64 kKilobyte = 1024;
// The KB field takes at most 5 typed characters; its initial text "   720" is longer.
constexpr int kFreeSizeMaxLength = 5;

const QString kCancelledByUser = QStringLiteral("Split rejection or cancel by user.");

// Unit state: one set for the whole program run, shared by every cut window.
struct CutUnit {
    QString iniPath;
    QString sourcePath;
    QString destination;
    QString archivePath;
    qint64 maxPartSize = kFloppyEstimate;
    qint64 estimatedParts = 0;
    quint16 lastVolumeAsked = 0;
    bool diskReady = true;
    bool result = false;
    QString diskText;
};

// A function-local static built on first call; the ini path is filled lazily, and again after
// ResetUnitState empties it.
CutUnit& unit()
{
    static CutUnit u;
    if (u.iniPath.isEmpty())
        u.iniPath = splitwindows::iniPath();
    return u;
}

// The KB field's value in bytes; nullopt while it is empty.
std::optional<qint64> kilobytesOf(const QLineEdit* edit)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The validator lets only spaces and digits in, so a non-empty trimmed text is digits: "720"
    // gives 737,280 bytes.
    return text.toLongLong() * kKilobyte;
}

} // namespace

TFormCut::TFormCut(CutOwner* owner, QWidget* parent)
    : SplitWindow(parent), m_owner(owner)
{
    kvr::FormCut = this;
    setupUi(this);
    setUpFrame();
    splitwindows::placeOverItemText(edtFreeSize, rgDiskSizeItem1, QStringLiteral("99999"));

    BackupFile1->setBackupMode(archive::bmAll);
    BackupFile1->setCompressionLevel(archive::clNone);
    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setMaxSize(0);
    BackupFile1->setSetArchiveFlag(false);
    BackupFile1->setRestoreFullPath(false);
    BackupFile1->setSaveFileID(false);

    connect(BttnBrowse, &QPushButton::clicked, this, &TFormCut::BttnBrowseClick);
    connect(EdSourceFile, &QLineEdit::textChanged, this, &TFormCut::EdSourceFileChange);
    connect(rgDiskSizeItem0, &QRadioButton::clicked, this, &TFormCut::rgDiskSizeClick);
    connect(rgDiskSizeItem1, &QRadioButton::clicked, this, &TFormCut::rgDiskSizeClick);
    connect(edtFreeSize, &QLineEdit::textChanged, this, &TFormCut::edtFreeSizeChange);
    connect(Bttn3DDelComboPath, &QPushButton::clicked, this, &TFormCut::Bttn3DDelComboPathClick);
    connect(Cut, &QPushButton::clicked, this, &TFormCut::CutClick);
    connect(Cancel, &QPushButton::clicked, this, &TFormCut::CancelClick);
    // Five digits at most, as the item's "99999 Ko" shows: a paste of more, or of anything but
    // digits, is refused as a typed key is.
    edtFreeSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^ *[0-9]{0,5}$")), edtFreeSize));
    edtFreeSize->installEventFilter(this);
    ComboDestCut->lineEdit()->installEventFilter(this);
    // Called last, once the fields and connections exist, since it fills the combo box and checks
    // the first radio item.
    FormCreate();
}

TFormCut::~TFormCut()
{
    if (kvr::FormCut == this)
        kvr::FormCut = nullptr;
}

int TFormCut::ItemIndex() const { return rgDiskSizeItem1->isChecked() ? 1 : 0; }

qint64 TFormCut::MaxPartSize() { return unit().maxPartSize; }
quint16 TFormCut::LastVolumeAsked() { return unit().lastVolumeAsked; }
bool TFormCut::DiskReady() { return unit().diskReady; }
QString TFormCut::ArchivePath() { return unit().archivePath; }

// Every field goes back to its default; iniPath is refilled by the next unit() call.
void TFormCut::ResetUnitState() { unit() = CutUnit{}; }

bool TFormCut::Result() { return unit().result; }

void TFormCut::log(const QString& line)
{
    if (m_owner)
        m_owner->Log(line);
}

void TFormCut::addError(const QString& line)
{
    if (m_owner)
        m_owner->addError(line);
}

void TFormCut::FormCreate()
{
    LoadCombo(ComboDestCut, unit().iniPath, settings::history::cutdir);
    rgDiskSizeItem0->setChecked(true);
    unit().maxPartSize = kFloppyEstimate;
    setHint(rgDiskSize, QStringLiteral("MAXIMUM split size. The size of final splitted files\r"
                                       "may be inferior in order to optimize the segmentation."));
}

void TFormCut::BttnBrowseClick()
{
    if (const auto chosen = Dialogs::openFile(windowTitle(), QString(), QString(), this))
        EdSourceFile->setText(*chosen);
}

void TFormCut::EdSourceFileChange()
{
    unit().sourcePath = EdSourceFile->text();
    FileLabel1->setFileName(platform::dosFileName(unit().sourcePath));
    setHint(FileLabel1, unit().sourcePath);
    // The count is refreshed only when the source exists.
    if (platform::fileExists(unit().sourcePath))
        NumberFiles();
}

void TFormCut::rgDiskSizeClick()
{
    // Item 1 is the typed KB size; while that field is empty the previous maximum stays and the
    // count is not refreshed.
    if (ItemIndex() == 1) {
        edtFreeSize->setFocus();
        const auto bytes = kilobytesOf(edtFreeSize);
        if (!bytes)
            return;
        unit().maxPartSize = *bytes;
    } else {
        unit().maxPartSize = kFloppyEstimate;
    }
    if (platform::fileExists(unit().sourcePath))
        NumberFiles();
}

// Only the digits 0 to 9 pass; any other character beeps and is refused.
bool TFormCut::edtFreeSizeKeyPress(QChar key)
{
    if (key >= u'0' && key <= u'9')
        return true;
    QApplication::beep();
    return false;
}

void TFormCut::edtFreeSizeChange()
{
    if (const auto bytes = kilobytesOf(edtFreeSize))
        unit().maxPartSize = *bytes;
    if (platform::fileExists(unit().sourcePath))
        NumberFiles();
}

// Example: a 3,000,000-byte source with the 1,400,000 estimate gives 3,000,000 / 1,383,616 = 2,
// plus 1, so 3 files.
void TFormCut::NumberFiles()
{
    CutUnit& u = unit();
    const qint64 size = TailleFichier(u.sourcePath);
    // A size at or below the reserve gives no count (the division would be by zero or negative).
    QString count = QStringLiteral("XX");
    if (u.maxPartSize > kReservedPerPart) {
        // Always adds one, so a size that divides exactly still counts one part more.
        u.estimatedParts = size / (u.maxPartSize - kReservedPerPart) + 1;
        count = QString::number(u.estimatedParts);
    }
    LbInfoSpan->setText(QStringLiteral("[ ") + platform::dosFileName(u.sourcePath) + QStringLiteral(" ] ")
                        + QStringLiteral("will be distributed on ") + count + QStringLiteral(" file(s)"));
}

// Enter in the combo box's edit ensures a trailing backslash and puts the path in the history.
void TFormCut::ComboDestCutKeyPress()
{
    const QString text = ComboDestCut->currentText();
    if (!text.endsWith(u'\\'))
        ComboDestCut->setEditText(text + u'\\');
    AddNewComboItem(ComboDestCut);
}

void TFormCut::Bttn3DDelComboPathClick()
{
    FileComboWithDrives(ComboDestCut);
}

void TFormCut::CutClick() { Decouper(); }

void TFormCut::Decouper()
{
    CutUnit& u = unit();
    u.sourcePath = EdSourceFile->text();
    u.destination = AppendSlash(ComboDestCut->currentText());

    // The floppy choice cuts with the full volume size, not the smaller estimate used for the
    // count.
    if (ItemIndex() == 0) {
        u.maxPartSize = kFloppyVolume;
    } else {
        const auto bytes = kilobytesOf(edtFreeSize);
        if (!bytes)
            return;
        u.maxPartSize = *bytes;
    }
    // A source smaller than one volume is refused before anything is written or created.
    if (TailleFichier(u.sourcePath) < u.maxPartSize) {
        Dialogs::showMessage(QStringLiteral("Split unuseful or file does not exist !"), this);
        return;
    }
    // The first volume takes the source's name with .001: a part of another tool's set cut into
    // its own folder (movie.7z.001) would be replaced by a volume holding nothing of it.
    const QString firstVolume =
        u.destination + platform::dosChangeExtension(platform::dosFileName(u.sourcePath), QStringLiteral(".001"));
    // When the volume check reports a clash, nothing is written; the failure goes through endCut
    // as an error naming the clashing volume.
    if (const auto clash = archive::TBackupFile::VolumeOverFile(firstVolume, {platform::nativePath(u.sourcePath)})) {
        u.result = false;
        u.lastVolumeAsked = 0;
        endCut(QStringLiteral("[ %1 ] is not cut: its volume %2 would be written over it. Choose another destination folder.")
                   .arg(u.sourcePath, clash->volume));
        return;
    }
    if (!platform::directoryExists(u.destination))
        platform::forceDirectories(u.destination);
    // Our restore program, found in the program folder as the system finds its own programs.
    QString setupProgram = platform::resolveProgram(QStringLiteral("SETUP.EXE"));
    if (setupProgram.isEmpty())
        setupProgram = CheminProg() + QStringLiteral("SETUP.EXE");
    if (CBSetup->isChecked() && ItemIndex() == 0) {
        // The first disk must hold the restore program beside its volume; ours is larger than
        // the room the usual first-volume size leaves, so the volume gives way.
        const qint64 setupSize = std::max<qint64>(0, TailleFichier(setupProgram));
        // Example: a 200,000-byte program leaves 1,240,000; a 50,000-byte one gives 1,390,000,
        // held down to 1,300,000; one over 1,374,464 bytes still leaves 65,536. The max with 0
        // keeps a negative size from raising the limit.
        u.maxPartSize = std::clamp<qint64>(kFloppyVolume - setupSize, kMinFirstVolume, kFirstFloppyWithSetup);
    }

    BackupFile1->setBackupTitle(QString());
    BackupFile1->setBackupMode(archive::bmAll);
    BackupFile1->setCompressionLevel(archive::clNone);
    BackupFile1->setSaveFileID(false);
    BackupFile1->setMaxSize(u.maxPartSize);
    ListBox1->clear();
    // The backup is given only what this list holds: the source file alone.
    ListBox1->addItem(u.sourcePath);

    u.archivePath = firstVolume;

    u.diskReady = true;
    // A cancel here clears diskReady, and the check below then returns before the backup, without
    // logging.
    DskViergeNeeded();

    // Copied after the disk question, so it goes into the destination the user has just confirmed.
    if (CBSetup->isChecked())
        CopyFiles32(setupProgram, u.destination + QStringLiteral("SETUP.EXE"));

    if (!u.diskReady)
        return;
    // Reset before the backup; BackupFile1NeedDisk sets it to each volume number asked for, and
    // endCut logs the last one as the file count.
    u.lastVolumeAsked = 0;
    setWindowTitle(QStringLiteral("- Copy on medium...Wait ") + QStringLiteral(" : ") + platform::dosFileName(u.archivePath));
    QStringList files;
    for (int i = 0; i < ListBox1->count(); ++i)
        files << ListBox1->item(i)->text();
    QString failure;
    // An exception from the backup becomes the failure text, and the result is set to false.
    try {
        u.result = BackupFile1->Backup(files, u.archivePath);
        setWindowTitle(QStringLiteral("- End of copy process."));
        // Read on success too; endCut uses it only when the result is false.
        failure = BackupFile1->ErrorMessage();
    } catch (const std::exception& e) {
        setWindowTitle(QStringLiteral("Error copy on medium."));
        u.result = false;
        failure = QString::fromUtf8(e.what());
    }
    endCut(failure);
}

void TFormCut::endCut(const QString& failure)
{
    const CutUnit& u = unit();
    log((u.result ? QStringLiteral("-Segmentation on several disk ---> OK  File number : ")
                   : QStringLiteral("-Segmentation on several disk ---> ERRORS !"))
        + QString::number(u.lastVolumeAsked));
    // A volume that could not be written is no cancel: the error list says what failed and why.
    if (!u.result)
        addError(failure.isEmpty() ? kCancelledByUser : failure);
    // Auto-close happens only after the result is logged and any error passed on.
    if (CBCutAutoClose->isChecked())
        close();
}

// The OK answer of both disk questions: a used floppy may be erased, then the disk counts as ready.
static void diskAccepted(TFormCut* form, const QString& destination)
{
    // Only drive A is offered erasing; an empty destination gives a null letter, which never
    // matches.
    const QChar letter = destination.isEmpty() ? QChar() : destination.at(0);
    if ((letter == u'A' || letter == u'a') && CheckForDisk(u'A') == DS_WITH_FILES)
        form->EffaceDsk144();
    unit().diskReady = true;
    platform::waitPumping(0);
}

// No disk in the destination drive (nothing to wait for), or a disk with room for the next volume.
static bool noQuestionNeeded()
{
    const CutUnit& u = unit();
    // The whole maximum volume size must be free; with no disk in the drive there is nothing to
    // wait for.
    const QChar letter = u.destination.isEmpty() ? QChar() : u.destination.at(0).toUpper();
    return CheckForDisk(letter) == DS_NO_DISK || platform::drives().freeBytes(letter) >= u.maxPartSize;
}

void TFormCut::DskViergeNeeded()
{
    CutUnit& u = unit();
    // Repeats after OK so the new disk is checked again, and ends on Cancel or once a disk fits;
    // any other answer asks again.
    do {
        if (noQuestionNeeded())
            return;
        const MsgResult answer =
            ask(this, QStringLiteral("Insert a formatted disk.\rthen click Ok to continue"), MsgType::Information,
                MsgButtons::OkCancel);
        if (answer == MsgResult::Ok)
            diskAccepted(this, u.destination);
        else if (answer == MsgResult::Cancel)
            u.diskReady = false;
    } while (u.diskReady);
}

void TFormCut::BackupFile1NeedDisk(archive::TBackupFile*, quint16 DiskID, bool& Continue)
{
    CutUnit& u = unit();
    u.lastVolumeAsked = DiskID;
    u.diskText = diskTextOf(DiskID);
    // The floppy choice goes back to the full volume for later volumes, so only the first volume
    // is shrunk to leave room for the setup program.
    if (ItemIndex() == 0)
        u.maxPartSize = kFloppyVolume;
    BackupFile1->setMaxSize(u.maxPartSize);

    // Continue is in and out: when the first check passes, it keeps the caller's value; OK sets it
    // true and rechecks, while Cancel sets it false and ends the loop.
    do {
        if (noQuestionNeeded())
            return;
        const MsgResult answer = ask(this,
                                     QStringLiteral("Insert a formatted disk.") + u.diskText + QStringLiteral("\r")
                                         + QStringLiteral("then click Ok to continue"),
                                     MsgType::Information, MsgButtons::OkCancel);
        if (answer == MsgResult::Ok) {
            diskAccepted(this, u.destination);
            Continue = true;
        } else if (answer == MsgResult::Cancel) {
            u.diskReady = false;
            log(QStringLiteral(" Cancel : no medium insertion") + u.diskText);
            Continue = false;
        }
        delay(300);
    } while (Continue);
}

void TFormCut::EffaceDsk144()
{
    const MsgResult answer = ask(this, QStringLiteral("Delete file(s) on this 1.44 Mo floppy disk ?"), MsgType::Warning,
                                 MsgButtons::YesNo);
    // Any answer but No erases everything on A:.
    if (answer == MsgResult::No)
        return;
    DelAllFile(QStringLiteral("A:\\"), QStringLiteral("*.*"));
    // The helper does not report a file it could not delete: what is left on the disk tells.
    if (CheckForDisk(u'A') == DS_WITH_FILES)
        log(QStringLiteral(" Erasure of old file(s) on disk ---> ERRORS !"));
    else
        log(QStringLiteral(" Erasure of old file(s) on disk ---> OK "));
}

void TFormCut::BackupFile1Progress(archive::TBackupFile*, const QString&, archive::TPercentage Percent, bool&)
{
    Label1->setText(QString::number(Percent) + QStringLiteral(" %"));
    splitwindows::showPercent(ProgressBar1, Percent);
}

void TFormCut::CancelClick()
{
    if (BackupFile1->Busy()) {
        if (!stopRunningSplit())
            return;
        log(kCancelledByUser);
        addError(kCancelledByUser);
    }
    if (m_owner && m_owner->jobRunning())
        addError(kCancelledByUser);
    // Destination history is saved only on this path, so an auto-close after a cut does not save
    // it.
    SaveCombo(ComboDestCut, unit().iniPath, settings::history::cutdir);
    close();
}

void TFormCut::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape)
        CancelClick();
}

bool TFormCut::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == edtFreeSize) {
            // Keys that make a character (Backspace and Enter included) go through the filter;
            // Esc still reaches the window, and Tab and Delete make none.
            const int k = key->key();
            if (k != Qt::Key_Escape && k != Qt::Key_Tab && k != Qt::Key_Delete && !key->text().isEmpty()) {
                if (!edtFreeSizeKeyPress(key->text().at(0)))
                    return true;
                // The character would replace the selection, so the length left without the
                // selection must stay under 5: "1234" takes one more digit, while "12345" takes
                // one only over a selection.
                if (edtFreeSize->text().size() - edtFreeSize->selectedText().size() >= kFreeSizeMaxLength)
                    return true;
            }
        } else if (watched == ComboDestCut->lineEdit()
                   && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // Enter is consumed so neither the edit nor the dialog also acts on it.
            ComboDestCutKeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kvr
