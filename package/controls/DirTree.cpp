/*
 * Shows drives and their folders in a QTreeWidget whose items hold a Windows-form path in
 * kPathRole and a filled flag in kFilledRole. Opening a folder queues a Pending job in m_pending.
 * fillSlice works only on the first job: it reads up to ReadSlice names per call, then sorts them
 * and adds up to FillSlice child items per call, rescheduling itself with zero-delay timers until
 * the queue is empty. Closing a folder deletes its children and drops the queued jobs for it and
 * its descendants, so the folder is read again when reopened. itemOf and Reload run the same
 * slices synchronously when a path must be reached at once.
 */
#include "package/controls/DirTree.h"

#include "platform/Drives.h"

#include <QDirIterator>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace kvr {

namespace {

constexpr int kPathRole = Qt::UserRole;
// Set as soon as a folder's reading is queued, not when it ends, so a second expand does not queue
// the folder twice.
constexpr int kFilledRole = Qt::UserRole + 1;

QString driveKind(platform::DriveType type)
{
    switch (type) {
    case platform::DriveType::Removable: return QStringLiteral("Removable Disk");
    case platform::DriveType::CdRom: return QStringLiteral("CD Drive");
    case platform::DriveType::Remote: return QStringLiteral("Network Drive");
    case platform::DriveType::RamDisk: return QStringLiteral("RAM Disk");
    // Any other drive type is shown as a local disk.
    default: return QStringLiteral("Local Disk");
    }
}

// True for the ancestor itself as well as for any item below it.
bool isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor)
{
    for (; item; item = item->parent())
        if (item == ancestor)
            return true;
    return false;
}

} // namespace

TDirTree::TDirTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    // Names sort once when read; the tree itself keeps the order it is given.
    setSortingEnabled(false);
    setUniformRowHeights(true);
    // Renaming starts from the owner's command only: a double click opens the folder.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemExpanded, this, &TDirTree::fill);
    connect(this, &QTreeWidget::itemCollapsed, this, &TDirTree::drop);
    // Also reached through setCurrentItem in setDirectory; renameFolder emits the signal itself,
    // because a rename does not move the selection.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { Q_EMIT directoryChanged(Directory()); });
    addRoots();
}

void TDirTree::addRoots()
{
    QList<platform::Drive> drives = platform::drives().drives();
    // Drives are ordered by their upper-cased letter, for example A:, C:, D:.
    std::sort(drives.begin(), drives.end(),
              [](const platform::Drive& a, const platform::Drive& b) { return a.letter.toUpper() < b.letter.toUpper(); });
    for (const platform::Drive& drive : drives) {
        const QChar letter = drive.letter.toUpper();
        const QString name = platform::drives().volumeLabel(letter).value_or(QString());
        // A drive with no volume label, or an empty one, is named by its kind, for example "Local
        // Disk (C:)" for the path "C:\".
        auto* item = newFolderItem((name.isEmpty() ? driveKind(drive.type) : name) + QStringLiteral(" (") + letter
                                       + QStringLiteral(":)"),
                                   QString(letter) + QStringLiteral(":\\"));
        addTopLevelItem(item);
    }
}

QTreeWidgetItem* TDirTree::newFolderItem(const QString& name, const QString& path) const
{
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kPathRole, path);
    // The item can be edited only through an explicit edit call, since the constructor turns edit
    // triggers off.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The expand indicator shows before the folder is read; fillSlice hides it if the folder turns
    // out to be empty.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

QString TDirTree::pathOf(const QTreeWidgetItem* item) { return item ? item->data(0, kPathRole).toString() : QString(); }

QString TDirTree::Directory() const { return pathOf(currentItem()); }

bool TDirTree::setDirectory(const QString& path)
{
    QTreeWidgetItem* item = itemOf(path);
    if (!item)
        return false;
    // The parents are already filled by itemOf, so expanding them finds their children in place.
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    setCurrentItem(item);
    scrollToItem(item);
    return true;
}

QTreeWidgetItem* TDirTree::itemOf(const QString& path)
{
    // Slashes and doubled separators are normalized, so "c:/Data//Sub" becomes "c:", "Data",
    // "Sub", and the drive matches the root "C:\" in any case.
    const QStringList parts = QString(path).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return nullptr;
    QTreeWidgetItem* found = nullptr;
    const QString root = parts.first().toUpper() + u'\\';
    for (int i = 0; i < topLevelItemCount() && !found; ++i)
        if (pathOf(topLevelItem(i)).compare(root, Qt::CaseInsensitive) == 0)
            found = topLevelItem(i);
    for (qsizetype p = 1; found && p < parts.size(); ++p) {
        fill(found);
        // A folder being filled in slices is completed first: the one asked for may come last.
        while (std::any_of(m_pending.cbegin(), m_pending.cend(), [found](const Pending& f) { return f.item == found; }))
            fillSlice();
        QTreeWidgetItem* next = nullptr;
        // Children are matched by their shown name, case-insensitively; the folders on the way are
        // filled but not expanded.
        for (int c = 0; c < found->childCount() && !next; ++c)
            if (found->child(c)->text(0).compare(parts.at(p), Qt::CaseInsensitive) == 0)
                next = found->child(c);
        found = next;
    }
    return found;
}

void TDirTree::fill(QTreeWidgetItem* item)
{
    if (item->data(0, kFilledRole).toBool())
        return;
    item->setData(0, kFilledRole, true);
    QDir::Filters filters = QDir::Dirs | QDir::NoDotAndDotDot;
    // The filter is fixed when the job is queued; setShowHidden reloads the tree so the change
    // reaches folders already read.
    if (m_showHidden)
        filters |= QDir::Hidden;
    m_pending.append(Pending{item, std::make_shared<QDirIterator>(platform::nativePath(pathOf(item)), filters)});
    fillSlice();
}

void TDirTree::fillSlice()
{
    if (m_pending.isEmpty())
        return;
    Pending& job = m_pending.first();
    // The names are read a slice at a time too, then shown in order.
    if (job.reader) {
        // One slice of reading; while names remain, the next call is queued and no child items are
        // added yet.
        for (int n = 0; n < ReadSlice && job.reader->hasNext(); ++n) {
            job.reader->next();
            job.names << job.reader->fileName();
        }
        if (job.reader->hasNext()) {
            QTimer::singleShot(0, this, &TDirTree::fillSlice);
            return;
        }
        job.reader.reset();
        // Sorted once, after the last name is read, case-insensitively: "apps", "Bin", "cache".
        std::sort(job.names.begin(), job.names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        if (job.names.isEmpty())
            job.item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    }
    const QString parentPath = pathOf(job.item);
    // At most FillSlice children are added per call, so 4500 names are listed as 2000, 2000 and
    // 500 over three calls.
    const qsizetype end = std::min(job.names.size(), job.next + FillSlice);
    QList<QTreeWidgetItem*> items;
    items.reserve(end - job.next);
    for (qsizetype i = job.next; i < end; ++i)
        items << newFolderItem(job.names.at(i), parentPath + job.names.at(i) + u'\\');
    if (!items.isEmpty())
        job.item->addChildren(items);
    job.next = end;
    if (job.next == job.names.size()) {
        // The item is copied out because removeFirst destroys job; filled is emitted after the
        // removal, so its slots see the job gone.
        QTreeWidgetItem* done = job.item;
        m_pending.removeFirst();
        Q_EMIT filled(done);
    }
    if (!m_pending.isEmpty())
        QTimer::singleShot(0, this, &TDirTree::fillSlice);
}

void TDirTree::drop(QTreeWidgetItem* item)
{
    // The jobs for the folder and for anything below it are removed first, before their items are
    // deleted.
    m_pending.removeIf([item](const Pending& f) { return isWithin(f.item, item); });
    const QList<QTreeWidgetItem*> children = item->takeChildren();
    qDeleteAll(children);
    // Cleared so that reopening the folder reads it again from disk.
    item->setData(0, kFilledRole, false);
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void TDirTree::setShowHidden(bool show)
{
    m_showHidden = show;
    Reload();
}

void TDirTree::Reload()
{
    const QString selected = Directory();
    QStringList opened;
    // QTreeWidgetItemIterator visits parents before their children, so the paths are reopened from
    // the outside in.
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it)
        if ((*it)->isExpanded())
            opened << pathOf(*it);
    // Pending jobs point at items that clear() deletes, so they are dropped first.
    m_pending.clear();
    clear();
    addRoots();
    for (const QString& path : std::as_const(opened))
        if (QTreeWidgetItem* item = itemOf(path))
            item->setExpanded(true);
    if (!selected.isEmpty())
        setDirectory(selected);
}

void TDirTree::addFolder(QTreeWidgetItem* parent, const QString& name)
{
    // An unread parent only gets its indicator; the new name is read with the others when the
    // folder opens.
    if (!parent->data(0, kFilledRole).toBool()) {
        parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;  // read with the others when the folder opens
    }
    parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    parent->addChild(newFolderItem(name, pathOf(parent) + name + u'\\'));
    // The new item is put in order among its siblings.
    parent->sortChildren(0, Qt::AscendingOrder);
}

void TDirTree::renameFolder(QTreeWidgetItem* item, const QString& newName)
{
    const bool wasOpen = item->isExpanded();
    // When the folder was open, collapsing it drops the children through itemCollapsed; the drop
    // below also covers a folder filled while closed, for example by itemOf.
    item->setExpanded(false);  // its children named the old path
    drop(item);
    item->setText(0, newName);
    // The new path is the parent's path plus the new name, so reopening the folder reads the
    // renamed one.
    item->setData(0, kPathRole, pathOf(item->parent()) + newName + u'\\');
    if (wasOpen)
        item->setExpanded(true);
    // The selection did not move, so currentItemChanged does not fire and the signal is sent here
    // instead.
    if (item == currentItem())
        Q_EMIT directoryChanged(Directory());
}

void TDirTree::removeFolder(QTreeWidgetItem* item)
{
    // Queued jobs for the folder and its sub-folders are removed before delete frees their items.
    m_pending.removeIf([item](const Pending& f) { return isWithin(f.item, item); });
    delete item;
}

void TDirTree::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5) {
        // F5 is consumed here and not passed on to the tree's own key handling.
        Reload();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace kvr
