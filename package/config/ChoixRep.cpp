/*
 * Implements a folder chooser around a directory tree, with statistics of the selected folder or
 * drive and a context menu to create, rename, delete, mark or unmark folders and show hidden ones.
 * Each change of directory goes to DirTree1Change, which gathers drive values and calls startScan;
 * the scan runs scanFolder on a worker thread and posts its result back to the dialog, where
 * showStatistics fills six labels. m_scanId and the shared cancel flag let a newer selection,
 * done() or the destructor drop a running scan; stopScan joins the thread and restores the wait
 * cursor set for it. A rename starts as an in-place edit and ends in renameEdited through the
 * tree's itemChanged signal.
 */
#include "package/config/ChoixRep.h"

#include "ui_ChoixRep.h"

#include "package/FonctionsUtiles.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/gui/Dialogs.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QStorageInfo>
#include <QThread>

#include <cmath>

namespace kvr::config {

using platform::Dialogs;

namespace {

// Characters refused in a typed folder name, for both creating and renaming.
const QString kForbiddenInNames = QStringLiteral("/\\:*?<>|\"");

// Counts are shown with the locale's digit grouping.
QString count(qint64 n) { return QLocale().toString(n); }


// Clicks on a panel, and the pointer over it, as on its label.
class PanelButton : public QObject {
public:
    // Parented to the panel, so it is deleted with it; installing the filter is what routes the
    // panel's events here.
    PanelButton(QFrame* panel, std::function<void()> click) : QObject(panel), m_panel(panel), m_click(std::move(click))
    {
        panel->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // Any button release counts as a click; Enter and Leave sink and raise the frame as hover
        // feedback.
        case QEvent::MouseButtonRelease: m_click(); break;
        case QEvent::Enter: m_panel->setFrameShadow(QFrame::Sunken); break;
        case QEvent::Leave: m_panel->setFrameShadow(QFrame::Raised); break;
        default: break;
        }
        // The events are not consumed, so the panel still receives them.
        return QObject::eventFilter(watched, event);
    }

private:
    QFrame* m_panel;
    std::function<void()> m_click;
};

} // namespace

// An empty path stays empty: "" gives "", "C:\Data" gives "C:\Data\".
QString AddBSl(const QString& Path) { return Path.isEmpty() || Path.endsWith(u'\\') ? Path : Path + u'\\'; }

// Only one trailing backslash is removed.
QString DelBSl(const QString& Path) { return Path.endsWith(u'\\') ? Path.chopped(1) : Path; }

// Returns a name, not a path: "C:\Data\" gives "!_Data", and "C:\!_Data" gives "Data".
QString AddDelExclam(const QString& Path)
{
    const QString name = platform::dosFileName(DelBSl(Path));
    return name.startsWith(QLatin1String("!_")) ? name.mid(2) : QStringLiteral("!_") + name;
}

bool SHRenameDir(const QString& OldPath, const QString& NewName)
{
    const QString old = DelBSl(OldPath);
    const QString name = platform::dosFileName(DelBSl(NewName));
    // A blank name, or one holding any of kForbiddenInNames, fails before anything touches the
    // disk.
    if (name.trimmed().isEmpty() || std::any_of(name.cbegin(), name.cend(), [](QChar c) { return kForbiddenInNames.contains(c); }))
        return false;
    // The new folder stays in the old one's parent.
    const QString target = platform::dosJoin(platform::dosParent(old), name);
    // Another case of the same name is the same folder, as on Windows.
    if (target.compare(old, Qt::CaseInsensitive) != 0
        && (platform::fileExists(target) || platform::directoryExists(target)))
        return false;
    platform::renameFile(old, target);
    // Success needs the target folder to exist with exactly the typed name, which also checks a
    // rename that changes only case, as "Data" to "data", where the existence test above was
    // skipped.
    return platform::directoryExists(target)
        && QFileInfo(platform::nativePath(target)).fileName() == name;
}

bool SHDeleteDir(const QString& Path)
{
    const QString folder = DelBSl(Path);
    // A folder that is already gone counts as deleted.
    if (!platform::directoryExists(folder))
        return true;
    // What the shell asks before it moves a folder to the trash.
    const auto answer = Dialogs::messageBox(
        QStringLiteral("Are you sure you want to move the folder \"%1\" and all its contents to the Trash?").arg(folder),
        QStringLiteral("Confirm Folder Delete"), platform::MsgType::Confirmation, platform::MsgButtons::YesNo);
    if (answer == platform::MsgResult::Yes)
        platform::moveToTrash(folder);
    // True only when the folder no longer exists, so answering No gives false.
    return !platform::directoryExists(folder);
}

FolderStatistics scanFolder(const QString& nativeFolder, qint64 clusterSize, const std::atomic<bool>* cancel)
{
    FolderStatistics s;
    // Hidden and system entries are counted, and the walk descends into every subfolder.
    QDirIterator it(nativeFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The flag is read before each entry, so a cancel returns the partial counts.
        if (cancel && cancel->load())
            break;
        it.next();
        const QFileInfo info = it.fileInfo();
        // Symbolic links to folders fall through and are counted as files.
        if (info.isDir() && !info.isSymLink()) {
            ++s.folders;
            continue;
        }
        ++s.files;
        const qint64 size = info.size();
        s.bytes += size;
        if (clusterSize > 0)
            s.allocated += size == 0 ? clusterSize : (size + clusterSize - 1) / clusterSize * clusterSize;
    }
    return s;
}

// T is a whole and P the part of it not counted; the result is the share counted. T below 1 gives
// an empty text.
QString occupationText(double T, double P)
{
    if (T < 1)
        return {};
    // T=500, P=125 gives p=25 and "75%"; p above 99 gives "<1%".
    const long p = std::lround(100.0 / T * P);
    return p > 99 ? QStringLiteral("<1%") : QString::number(100 - p) + u'%';
}

TChoixRepDlg::TChoixRepDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TChoixRepDlg>())
{
    ui->setupUi(this);
    ui->DirTreeLabelInfo1->setText(QStringLiteral("Serial number : "));
    ui->DirTreeLabelInfo2->setText(QStringLiteral("File number   : "));
    ui->DirTreeLabelInfo3->setText(QStringLiteral("Sub Directory count : "));
    ui->DirTreeLabelInfo4->setText(QStringLiteral("Size HD (bites): "));
    ui->DirTreeLabelInfo5->setText(QStringLiteral("Free space (bites): "));
    ui->DirTreeLabelInfo6->setText(QStringLiteral("Occupation : "));
    ui->Label1->setText(QStringLiteral("Choose path/directory holding your datas."));
    ui->DRLabel3->setBuddy(ui->DirTree1);  // shows "&Ok" with its accelerator

    for (QAction* action : {ui->Insrerunnouveaudossier1, ui->Renommercedossier1, ui->Effacercedossier1, ui->Up1,
                            ui->HideFolder}) {
        // Widget shortcuts fire only while the tree has focus, and the same actions make up the
        // context menu.
        action->setShortcutContext(Qt::WidgetShortcut);
        ui->DirTree1->addAction(action);
    }
    connect(ui->Insrerunnouveaudossier1, &QAction::triggered, this, &TChoixRepDlg::Insrerunnouveaudossier1Click);
    connect(ui->Renommercedossier1, &QAction::triggered, this, &TChoixRepDlg::Renommercedossier1Click);
    connect(ui->Effacercedossier1, &QAction::triggered, this, &TChoixRepDlg::Effacercedossier1Click);
    connect(ui->Up1, &QAction::triggered, this, &TChoixRepDlg::Up1Click);
    connect(ui->HideFolder, &QAction::triggered, this, &TChoixRepDlg::HideFolderClick);
    connect(ui->DirTree1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("DirTreePopupMenu"));
        menu.addActions(ui->DirTree1->actions());
        menu.exec(ui->DirTree1->viewport()->mapToGlobal(at));
    });
    connect(ui->DirTree1, &TDirTree::directoryChanged, this, &TChoixRepDlg::DirTree1Change);
    // The in-place edit of a rename ends: with a new text, or cancelled.
    connect(ui->DirTree1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Only the item under rename reacts, and only when its text differs from the one recorded
        // when editing began.
        if (item != m_renaming || item->text(0) == m_renamingName)
            return;
        // Cleared before renameEdited, so text set back on that item is not taken for a second
        // edit.
        m_renaming = nullptr;
        renameEdited(item, item->text(0));
    });
    connect(ui->DirTree1->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { m_renaming = nullptr; });
    connect(ui->DRLabel3, &TDRLabel::clicked, this, &QDialog::accept);
    new PanelButton(ui->Panel3, [this] { accept(); });

    ui->DirTree1->setDirectory(QStringLiteral("C:\\"));
}

// The scan thread captures this dialog, so it is stopped and joined before the dialog goes away.
TChoixRepDlg::~TChoixRepDlg() { stopScan(); }

QString TChoixRepDlg::folder() const { return ui->DirTree1->Directory(); }

bool TChoixRepDlg::setFolder(const QString& path) { return ui->DirTree1->setDirectory(path); }

bool TChoixRepDlg::ContinueAction()
{
    return Dialogs::messageBox(QStringLiteral("WARNING, Rename the directory ?"), QString(), platform::MsgType::Warning,
                               platform::MsgButtons::YesNo)
        == platform::MsgResult::Yes;
}

void TChoixRepDlg::DirTree1Change()
{
    const QString D = ui->DirTree1->Directory();
    if (D.isEmpty())
        return;
    setWindowTitle(QStringLiteral("Your selection --> ") + AddBSl(GetLongPathName(D)));
    const QChar letter = D.at(0).toUpper();
    // A drive root has at most 3 characters, as "C:\"; a root is scanned only while
    // CkBoxInfoDossier is checked.
    const bool root = D.size() < 4;
    if (root && !ui->CkBoxInfoDossier->isChecked()) {
        stopScan();
        return;
    }
    // A drive without a volume label from platform::drives(), or a folder that no longer exists,
    // cancels any scan and keeps the labels as they were.
    if (!platform::drives().volumeLabel(letter) || (!root && !platform::directoryExists(D))) {
        stopScan();
        return;
    }
    const QString native = platform::nativePath(D);
    const qint64 cluster = QStorageInfo(native).blockSize();
    const qint64 total = platform::drives().totalBytes(letter);
    const qint64 free = platform::drives().freeBytes(letter);
    // The serial number as 8 uppercase hex digits, 0 when none is known: 0x1A2B gives "00001A2B".
    const QString serial = QStringLiteral("%1").arg(platform::drives().serialNumber(letter).value_or(0), 8, 16, QChar(u'0')).toUpper();
    startScan(native, root, cluster, total, free, serial);
}

void TChoixRepDlg::startScan(const QString& folder, bool wholeDrive, qint64 clusterSize, qint64 total, qint64 free,
                             const QString& serial)
{
    stopScan();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each scan gets a new id; a result whose id is no longer m_scanId is dropped when it arrives.
    const int id = ++m_scanId;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own copy of the flag, so the flag lives as long as the thread.
    auto cancel = m_cancel;
    m_scan = QThread::create([this, folder, clusterSize, cancel, id, wholeDrive, total, free, serial] {
        const FolderStatistics s = scanFolder(folder, clusterSize, cancel.get());
        // A cancelled scan posts nothing.
        if (cancel->load())
            return;
        // Posted with this dialog as context, so the labels are updated on the dialog's thread.
        QMetaObject::invokeMethod(this, [this, s, id, wholeDrive, total, free, serial] {
            if (id != m_scanId || !m_scan)
                return;
            // The scan has ended by now, so stopScan only joins the thread and restores the cursor
            // before the labels are filled.
            stopScan();
            showStatistics(s, wholeDrive, total, free, serial);
        });
    });
    m_scan->start();
}

void TChoixRepDlg::stopScan()
{
    if (!m_scan)
        return;
    m_cancel->store(true);
    // Blocks until scanFolder next reads the flag, at most one directory entry later.
    m_scan->wait();
    delete m_scan;
    m_scan = nullptr;
    // Pairs with the override cursor set in startScan.
    QApplication::restoreOverrideCursor();
}

void TChoixRepDlg::showStatistics(const FolderStatistics& s, bool wholeDrive, qint64 total, qint64 free,
                                  const QString& serial)
{
    // For a drive, occupation is the used share: occupationText(total, free).
    if (wholeDrive) {
        ui->DirTreeLabelInfo1->setText(QStringLiteral("Serial number : ") + serial);
        ui->DirTreeLabelInfo2->setText(QStringLiteral("File number : ") + count(s.files));
        ui->DirTreeLabelInfo3->setText(QStringLiteral("Sub Directory count : ") + count(s.folders));
        ui->DirTreeLabelInfo4->setText(QStringLiteral("Size HD (bytes): ") + count(total));
        ui->DirTreeLabelInfo5->setText(QStringLiteral("Free space (bytes): ") + count(free));
        ui->DirTreeLabelInfo6->setText(QStringLiteral("Occupation : ") + occupationText(double(total), double(free)));
    } else {
        const qint64 used = total - free;
        ui->DirTreeLabelInfo1->setText(QStringLiteral("File number : ") + count(s.files));
        ui->DirTreeLabelInfo2->setText(QStringLiteral("Sub Directory count : ") + count(s.folders));
        ui->DirTreeLabelInfo3->setText(QStringLiteral("Files size (bytes): ") + count(s.bytes));
        ui->DirTreeLabelInfo4->setText(QStringLiteral("Space used (bytes): ") + count(s.allocated));
        ui->DirTreeLabelInfo5->setText(QStringLiteral("Space wasted (bytes): ") + count(s.allocated - s.bytes));
        // For a folder, occupation is its allocated share of the drive's used space: used 1000 and
        // allocated 250 give p=75 and "25%".
        ui->DirTreeLabelInfo6->setText(QStringLiteral("Occupation : ")
                                       + occupationText(double(used), double(used - s.allocated)));
    }
    Q_EMIT statisticsShown();
}

void TChoixRepDlg::Insrerunnouveaudossier1Click()
{
    QTreeWidgetItem* item = ui->DirTree1->currentItem();
    if (!item)
        return;
    const QString D = folder();
    const auto name = Dialogs::inputBox(QStringLiteral("Insert new directory"), QStringLiteral("Current path : ") + D,
                                        QStringLiteral("SansNom"), false, this);
    // A cancelled box, a blank name or a forbidden character creates nothing.
    if (!name || name->trimmed().isEmpty()
        || std::any_of(name->cbegin(), name->cend(), [](QChar c) { return kForbiddenInNames.contains(c); }))
        return;
    // The tree gains the item only when the folder was absent and its creation succeeded.
    if (!platform::directoryExists(AddBSl(D) + *name) && platform::createDirectory(AddBSl(D) + *name))
        ui->DirTree1->addFolder(item, *name);
}

void TChoixRepDlg::Renommercedossier1Click()
{
    QTreeWidgetItem* item = ui->DirTree1->currentItem();
    // Root items have no parent and are never renamed; the delete and mark actions below keep the
    // same rule.
    if (!item || !item->parent())
        return;
    m_renaming = item;
    m_renamingName = item->text(0);
    ui->DirTree1->editItem(item);
}

void TChoixRepDlg::renameEdited(QTreeWidgetItem* item, const QString& typed)
{
    const QString oldPath = TDirTree::pathOf(item);
    const QString oldName = platform::dosFileName(DelBSl(oldPath));
    // Signals are blocked so setting the item's text here does not reach the itemChanged handler
    // again.
    const QSignalBlocker quiet(ui->DirTree1);
    if (ContinueAction() && SHRenameDir(oldPath, typed)) {
        Dialogs::showMessage(DelBSl(oldPath) + QStringLiteral("  ") + typed, this);
        ui->DirTree1->renameFolder(item, typed);
    } else {
        // A refused or failed rename puts the old name back on the item.
        item->setText(0, oldName);
    }
}

void TChoixRepDlg::Effacercedossier1Click()
{
    QTreeWidgetItem* item = ui->DirTree1->currentItem();
    if (!item || !item->parent())
        return;
    // The item leaves the tree only when the folder is gone from disk.
    if (SHDeleteDir(folder()))
        ui->DirTree1->removeFolder(item);
}

void TChoixRepDlg::Up1Click()
{
    QTreeWidgetItem* item = ui->DirTree1->currentItem();
    if (!item || !item->parent())
        return;
    const QString P = DelBSl(GetLongPathName(folder()));
    const QString N = AddDelExclam(P);
    // The mark "!_" is added or removed through the same rename checks, and the tree is reloaded
    // after the item is renamed.
    if (SHRenameDir(P, N)) {
        ui->DirTree1->renameFolder(item, N);
        ui->DirTree1->Reload();
    }
}

// A checked HideFolder action makes hidden folders show in the tree.
void TChoixRepDlg::HideFolderClick() { ui->DirTree1->setShowHidden(ui->HideFolder->isChecked()); }

void TChoixRepDlg::keyPressEvent(QKeyEvent* event)
{
    // Return or Enter accepts the dialog with the current folder.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TChoixRepDlg::done(int result)
{
    // Closing stops and joins any running scan first.
    stopScan();
    QDialog::done(result);
}

} // namespace kvr::config
