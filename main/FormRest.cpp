#include "main/FormRest.h"

#include "package/controls/FormControls.h"
#include "main/SplitWindows.h"
#include "main/Unit1.h"

#include "package/ComboIniStock.h"
#include "package/FonctionsUtiles.h"
#include "package/LancerDesExe.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace kvr::mainprog {

using platform::Dialogs;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;
using splitwindows::ask;

TFormRest* FormRest = nullptr;

namespace {

// Unit state: one set for the whole program run.
struct RestUnit {
    QString iniPath;
    QStringList firstVolumes;  // sorted without regard to case, no duplicates
    QString firstVolumePath;
    QString destination;
    QString lastFile;
    bool result = false;
};

RestUnit& unit()
{
    static RestUnit u;
    if (u.iniPath.isEmpty())
        u.iniPath = splitwindows::iniPath();
    return u;
}

void pump() { platform::Application::instance()->processMessages(); }

// The volume n beside the first one: the extension becomes its three digits.
QString volumePath(const QString& firstVolume, quint16 n)
{
    return platform::dosChangeExtension(firstVolume, QStringLiteral(".%1").arg(n, 3, 10, QLatin1Char('0')));
}

} // namespace

TFormRest::TFormRest(TForm1* Form1, QWidget* parent)
    : QDialog(parent), BackupFile1(std::make_unique<archive::TBackupFile>()), m_form1(Form1)
{
    FormRest = this;
    buildForm();
    FormCreate();
}

TFormRest::~TFormRest()
{
    if (FormRest == this)
        FormRest = nullptr;
}

void TFormRest::buildForm()
{
    splitwindows::setUpFixedDialog(this, "FormRest", QStringLiteral("Splitted file(s) restoration"), 323, 226);
    using splitwindows::named;

    GroupBox3 = new QGroupBox(QStringLiteral(" Informations "), this);
    named(GroupBox3, "GroupBox3")->setGeometry(4, 0, 315, 38);
    LbInfoSpan = new QLabel(QStringLiteral("Select first part 001"), GroupBox3);
    named(LbInfoSpan, "LbInfoSpan")->setGeometry(6, 16, 303, 16);
    LbInfoSpan->setAlignment(Qt::AlignCenter);

    GroupBox4 = new QGroupBox(QStringLiteral("1\u00B0 Choose the first part of your file : "), this);
    named(GroupBox4, "GroupBox4")->setGeometry(4, 40, 315, 86);
    Bttn3dDelHist = new THemisphereButton(QStringLiteral("-"), GroupBox4);
    named(Bttn3dDelHist, "Bttn3dDelHist")->setGeometry(8, 17, 22, 22);
    setHint(Bttn3dDelHist, QStringLiteral("|Del history."));
    ComboBoxPath001 = new QComboBox(GroupBox4);
    named(ComboBoxPath001, "ComboBoxPath001")->setGeometry(34, 17, 244, 22);
    ComboBoxPath001->setEditable(true);
    ComboBoxPath001->setInsertPolicy(QComboBox::NoInsert);
    // Only the destination completes as the user types.
    ComboBoxPath001->setCompleter(nullptr);
    setHint(ComboBoxPath001, QStringLiteral("Localisation of 001 file"));
    BttnBrowse001 = new QPushButton(QStringLiteral("..."), GroupBox4);
    named(BttnBrowse001, "BttnBrowse001")->setGeometry(282, 17, 26, 22);
    setHint(BttnBrowse001, QStringLiteral("Browse..."));
    ComboBox1 = new QComboBox(GroupBox4);
    named(ComboBox1, "ComboBox1")->setGeometry(34, 42, 128, 22);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setCompleter(nullptr);
    // The hint is set but not shown.
    ComboBox1->setProperty("hint", QStringLiteral("Detected *.001 file list."));
    Label2 = new QLabel(QStringLiteral("+  Name of first part 001 "), GroupBox4);
    named(Label2, "Label2")->setGeometry(166, 45, 144, 16);
    Label1 = new QLabel(GroupBox4);
    named(Label1, "Label1")->setGeometry(8, 66, 300, 16);

    GroupBox5 = new QGroupBox(QStringLiteral(" 2. Restoration Unit / Path : "), this);
    named(GroupBox5, "GroupBox5")->setGeometry(4, 128, 315, 44);
    Bttn3DDelComboPath = new THemisphereButton(QStringLiteral("-"), GroupBox5);
    named(Bttn3DDelComboPath, "Bttn3DDelComboPath")->setGeometry(8, 16, 22, 22);
    setHint(Bttn3DDelComboPath, QStringLiteral("|Del history."));
    RestoreDest = new QComboBox(GroupBox5);
    named(RestoreDest, "RestoreDest")->setGeometry(34, 16, 274, 22);
    RestoreDest->setEditable(true);
    RestoreDest->setInsertPolicy(QComboBox::NoInsert);
    RestoreDest->completer()->setCompletionMode(QCompleter::InlineCompletion);
    RestoreDest->setEditText(QStringLiteral("C:\\"));

    CBCutAutoClose = new QCheckBox(QStringLiteral("AutoClose after restitution."), this);
    named(CBCutAutoClose, "CBCutAutoClose")->setGeometry(8, 175, 196, 18);
    CBCutAutoClose->setChecked(true);
    CBRunAfterRestore = new QCheckBox(QStringLiteral("Run the file after restitution."), this);
    named(CBRunAfterRestore, "CBRunAfterRestore")->setGeometry(8, 193, 196, 18);
    CBRunAfterRestore->setChecked(true);
    BttnRestore = new QPushButton(QStringLiteral("Restore"), this);
    named(BttnRestore, "BttnRestore")->setGeometry(207, 176, 54, 24);
    BttnQuit = new QPushButton(QStringLiteral("Quit"), this);
    named(BttnQuit, "BttnQuit")->setGeometry(265, 176, 54, 24);

    Label4 = new QLabel(QStringLiteral("Restoration % "), this);
    named(Label4, "Label4")->setGeometry(8, 208, 120, 16);
    ProgressBar1 = new QProgressBar(this);
    named(ProgressBar1, "ProgressBar1")->setGeometry(132, 209, 187, 14);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setVisible(false);

    for (QPushButton* b : {BttnBrowse001, static_cast<QPushButton*>(Bttn3dDelHist),
                           static_cast<QPushButton*>(Bttn3DDelComboPath), BttnRestore, BttnQuit}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setRestoreFullPath(false);
    BackupFile1->OnProgress = [this](archive::TBackupFile* s, const QString& f, archive::TPercentage p, bool& c) {
        BackupFile1Progress(s, f, p, c);
    };
    BackupFile1->OnNeedDisk = [this](archive::TBackupFile* s, quint16 disk, bool& c) { BackupFile1NeedDisk(s, disk, c); };
    BackupFile1->OnRestoreFile = [this](archive::TBackupFile* s, QString& name, qint32 date, bool& doRestore) {
        BackupFile1RestoreFile(s, name, date, doRestore);
    };
    splitwindows::answerThrough(*BackupFile1, this);

    // Only the user's edits and list choices count as changes.
    connect(ComboBoxPath001->lineEdit(), &QLineEdit::textEdited, this, &TFormRest::ComboBoxPath001Change);
    // Qt also reports an item as activated when the edit loses the focus on a text that names
    // it (a disk question takes the focus): that is no new choice, and searching again then
    // would read whatever disk is in the drive at that moment.
    connect(ComboBoxPath001, &QComboBox::activated, this, [this] {
        if (ComboBoxPath001->currentText() != m_searchedFolder)
            ComboBoxPath001Change();
    });
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TFormRest::ComboBox1Change);
    connect(ComboBox1, &QComboBox::activated, this, &TFormRest::ComboBox1Change);
    connect(RestoreDest->lineEdit(), &QLineEdit::textEdited, this, &TFormRest::RestoreDestChange);
    connect(RestoreDest, &QComboBox::activated, this, &TFormRest::RestoreDestChange);
    connect(BttnBrowse001, &QPushButton::clicked, this, &TFormRest::BttnBrowse001Click);
    connect(Bttn3DDelComboPath, &QPushButton::clicked, this, &TFormRest::Bttn3DDelComboPathClick);
    connect(Bttn3dDelHist, &QPushButton::clicked, this, &TFormRest::Bttn3dDelHistClick);
    connect(BttnRestore, &QPushButton::clicked, this, &TFormRest::BttnRestoreClick);
    connect(BttnQuit, &QPushButton::clicked, this, &TFormRest::BttnQuitClick);
    ComboBoxPath001->lineEdit()->installEventFilter(this);
}

QStringList TFormRest::FirstVolumes() { return unit().firstVolumes; }
QString TFormRest::FirstVolumePath() { return unit().firstVolumePath; }
QString TFormRest::Destination() { return unit().destination; }
QString TFormRest::LastFileRestored() { return unit().lastFile; }
bool TFormRest::Result() { return unit().result; }
void TFormRest::ResetUnitState() { unit() = RestUnit{}; }

void TFormRest::log(const QString& line)
{
    if (m_form1)
        m_form1->Log(line);
}

void TFormRest::FormCreate()
{
    const QString ini = unit().iniPath;
    LoadCombo(RestoreDest, ini, settings::history::restoredir);
    if (RestoreDest->count() < 2)
        FileComboWithDrives(RestoreDest);
    LoadCombo(ComboBoxPath001, ini, settings::history::dir001);
    if (ComboBoxPath001->count() < 2)
        FileComboWithDrives(ComboBoxPath001);
    ComboBoxPath001Change();
}

void TFormRest::ComboBoxPath001Change()
{
    unit().destination = RestoreDest->currentText();
    m_searchedFolder = ComboBoxPath001->currentText();
    RechSplit00X(ComboBoxPath001->currentText(), QStringLiteral("*.001"));
    ComboBox1Change();
}

void TFormRest::RechSplit00X(const QString& folder, const QString& mask)
{
    RestUnit& u = unit();
    u.firstVolumes.clear();
    if (!platform::directoryExists(folder))
        return;
    QDir::setCurrent(platform::nativePath(folder));
    const platform::FindResult found = platform::findFiles(platform::dosJoin(folder, mask));
    for (const platform::FileEntry& entry : found.entries) {
        pump();
        // A folder named like a first volume is not one.
        if (entry.name != QLatin1String(".") && entry.name != QLatin1String("..")
            && !(entry.attributes & platform::attr::Directory)
            && !u.firstVolumes.contains(entry.name, Qt::CaseInsensitive))
            u.firstVolumes << entry.name;
        pump();
    }
    ComboBox1->clear();
    if (u.firstVolumes.isEmpty()) {
        ComboBox1->setEditText(QString());
        return;
    }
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
    Label2->setVisible(ComboBox1->currentText().isEmpty());
    Label1->setText(u.firstVolumePath);
}

void TFormRest::BttnBrowse001Click()
{
    RestUnit& u = unit();
    if (const auto chosen = Dialogs::openFile(windowTitle(), QStringLiteral("C:\\"),
                                              QStringLiteral("First part of file (*.001)"), this))
        u.firstVolumePath = *chosen;
    showSelection(u.firstVolumePath);
    ComboBoxPath001->setEditText(AppendSlash(platform::dosParent(u.firstVolumePath)));
    AddNewComboItem(ComboBoxPath001);
    ComboBoxPath001Change();
}

void TFormRest::ComboBoxPath001KeyPress()
{
    const QString text = ComboBoxPath001->currentText();
    if (!text.endsWith(u'\\'))
        ComboBoxPath001->setEditText(text + u'\\');
    AddNewComboItem(ComboBoxPath001);
}

void TFormRest::RestoreDestChange() { unit().destination = RestoreDest->currentText(); }

void TFormRest::Bttn3DDelComboPathClick() { FileComboWithDrives(RestoreDest); }

void TFormRest::Bttn3dDelHistClick()
{
    FileComboWithDrives(ComboBoxPath001);
    ComboBox1->clear();
    ComboBox1->setEditText(QString());
}

void TFormRest::BttnRestoreClick() { Restaurer(); }

void TFormRest::Restaurer()
{
    RestUnit& u = unit();
    if (!platform::fileExists(u.firstVolumePath))
        return;
    BackupFile1->setRestoreMode(archive::rmAll);
    BackupFile1->setRestoreFullPath(false);
    setWindowTitle(QStringLiteral("- Copy on medium...Wait "));
    try {
        u.result = BackupFile1->Restore(u.firstVolumePath, u.destination);
        setWindowTitle(QStringLiteral("- End of copy process."));
    } catch (const std::exception&) {
        setWindowTitle(QStringLiteral("Error copy on medium."));
        u.result = false;
    }
    log(u.result ? QStringLiteral("-Splitted files restoration ---> OK ")
                 : QStringLiteral("-Splitted files restoration ---> ERRORS !"));
    if (u.result && CBRunAfterRestore->isChecked()) {
        const MsgResult answer =
            ask(this,
                QStringLiteral("[ ") + u.lastFile + QStringLiteral(" ] ")
                    + QStringLiteral(" is restored. Open this archive now ?\r\rESC key to quit KELVARIS."),
                MsgType::Information, MsgButtons::OkCancel);
        if (answer == MsgResult::Ok) {
            // Quoted, so a path with blanks stays one document.
            WinExecAndWait32(QLatin1Char('"') + u.lastFile + QLatin1Char('"'), platform::sw::ShowNormal, false);
            log(QStringLiteral(" Run : ") + u.lastFile);
        }
    }
    if (CBCutAutoClose->isChecked())
        close();
}

void TFormRest::BackupFile1RestoreFile(archive::TBackupFile*, QString& Filename, qint32, bool&)
{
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
    if (BackupFile1->Busy()) {
        if (ask(this, QStringLiteral("Do you want to stop the split process ?"), MsgType::Warning, MsgButtons::YesNo)
            == MsgResult::No)
            return;
        BackupFile1->Stop();
    }
    SaveCombo(ComboBoxPath001, unit().iniPath, settings::history::dir001);
    SaveCombo(RestoreDest, unit().iniPath, settings::history::restoredir);
    close();
}

void TFormRest::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape)
        BttnQuitClick();
}

void TFormRest::keyPressEvent(QKeyEvent* event)
{
    // Esc belongs to the Quit button, not to the dialog's own reject.
    if (event->key() == Qt::Key_Escape) {
        FormKeyDown(event->key());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormRest::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ComboBoxPath001->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ComboBoxPath001KeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kvr::mainprog
