/*
 * Holds the archive window's entries as a table model with a trailing totals row, and reveals
 * large listings a slice at a time. A zero-interval single-shot timer inserts each next slice on a
 * later turn of the event loop. setEntries and setPending reset the model, and showMore appends
 * rows until filled is emitted. ArchiveSortModel orders rows by column through compareColumn and
 * keeps the totals row last in either direction.
 */
#include "explorer/ArchiveModel.h"

#include <QBrush>
#include <QFont>

namespace kvr::explorer {

namespace {

template <typename T>
int compareValues(const T& a, const T& b)
{
    // Uses only operator< to give -1, 1 or 0, like a three-way comparison.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareColumn(const zip::ZipDirEntry& a, const zip::ZipDirEntry& b, int column)
{
    switch (column) {
    case ColFiles:
        // Names and folders compare without case, so "b.txt" and "B.TXT" tie.
        return a.Name().compare(b.Name(), Qt::CaseInsensitive);
    case ColDate:
        return compareValues(a.ModTime, b.ModTime);
    case ColRate:
        // Rates are compared as rounded whole percents, so 87.4 % and 87.6 % both count as 87 and
        // 88 respectively, while 87.6 % and 88.4 % tie.
        return compareValues(compressionRate(a.CompressedSize, a.UncompressedSize),
                             compressionRate(b.CompressedSize, b.UncompressedSize));
    case ColAfter:
        return compareValues(a.CompressedSize, b.CompressedSize);
    case ColBefore:
        return compareValues(a.UncompressedSize, b.UncompressedSize);
    case ColPath:
        return a.Folder().compare(b.Folder(), Qt::CaseInsensitive);
    case ColType:
        return entryExtension(a).compare(entryExtension(b), Qt::CaseInsensitive);
    default:
        return 0;
    }
}

} // namespace

ArchiveModel::ArchiveModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // Single-shot with interval 0: each start queues exactly one more slice, which runs once the
    // event loop is free.
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    connect(&m_more, &QTimer::timeout, this, &ArchiveModel::showMore);
}

void ArchiveModel::setEntries(const QList<zip::ZipDirEntry>& entries, int slice)
{
    // Stopping first means no slice of the previous listing fires after the reset; the timer is
    // started again below only if rows remain.
    m_more.stop();
    beginResetModel();
    m_pending = false;
    m_entries = entries;
    m_totals = totalsOf(entries);
    // A slice of 0 or less becomes 1. Example: 12000 entries with slice 5000 show 5000 rows now,
    // then 5000 and 2000 on the next two turns.
    m_slice = std::max(1, slice);
    m_shown = std::min<qsizetype>(m_slice, m_entries.size());
    endResetModel();
    // When everything fits in the first slice, filled is emitted at once.
    if (filling())
        m_more.start();
    else
        Q_EMIT filled();
}

void ArchiveModel::setPending()
{
    m_more.stop();
    beginResetModel();
    // m_pending keeps filling() true while no rows are known; filled is not emitted until
    // setEntries follows.
    m_pending = true;
    m_entries.clear();
    m_totals = {};
    m_shown = 0;
    endResetModel();
}

void ArchiveModel::showMore()
{
    // n is 0 or less once every row is shown, and then nothing is inserted.
    const qsizetype n = std::min<qsizetype>(m_slice, m_entries.size() - m_shown);
    if (n <= 0)
        return;
    // The new rows go in before the totals row.
    beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(m_shown + n - 1));
    m_shown += n;
    endInsertRows();
    if (filling())
        m_more.start();
    else
        Q_EMIT filled();
}

const zip::ZipDirEntry* ArchiveModel::entryAt(int row) const
{
    // Rows at or beyond m_shown, that is the totals row and rows not yet revealed, give nullptr.
    return row >= 0 && row < m_shown ? &m_entries.at(row) : nullptr;
}

QString ArchiveModel::storedName(int row) const
{
    const zip::ZipDirEntry* e = entryAt(row);
    return e ? e->FileName : QString();
}

int ArchiveModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The entries and the totals row, or one empty row.
    return m_entries.isEmpty() ? 1 : static_cast<int>(m_shown) + 1;
}

int ArchiveModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ArchiveModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool totals = isTotalsRow(row);
    const zip::ZipDirEntry* e = entryAt(row);
    switch (role) {
    case Qt::DisplayRole:
        if (totals)
            return totalsText(m_totals, column);
        return e ? entryText(*e, column) : QVariant();
    case Qt::TextAlignmentRole:
        // The name and folder columns are left-aligned; the numbers, date and type are
        // right-aligned.
        return QVariant::fromValue(Qt::AlignVCenter
                                   | (column == ColFiles || column == ColPath ? Qt::AlignLeft : Qt::AlignRight));
    case Qt::FontRole:
        if (totals) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        return totals ? QVariant(QBrush(Qt::red)) : QVariant();
    // Numeric columns return numbers, so 9 sorts before 10; the other columns return their cell
    // text.
    case SortRole:
        if (!e)
            return {};
        switch (column) {
        case ColDate:
            return e->ModTime;
        case ColRate:
            return compressionRate(e->CompressedSize, e->UncompressedSize);
        case ColAfter:
            return e->CompressedSize;
        case ColBefore:
            return e->UncompressedSize;
        default:
            return entryText(*e, column);
        }
    default:
        return {};
    }
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnHeader(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

ArchiveSortModel::ArchiveSortModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // The window sorts when a listing is complete and at each header click.
    setDynamicSortFilter(false);
}

bool ArchiveSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // The source must be an ArchiveModel, because the cast is not checked.
    const auto* model = static_cast<const ArchiveModel*>(sourceModel());
    // The totals row comes last in either direction (the sort reverses the comparison when
    // descending).
    if (model->isTotalsRow(left.row()))
        return sortOrder() == Qt::DescendingOrder;
    if (model->isTotalsRow(right.row()))
        return sortOrder() == Qt::AscendingOrder;
    const zip::ZipDirEntry* a = model->entryAt(left.row());
    const zip::ZipDirEntry* b = model->entryAt(right.row());
    // Rows without an entry never count as less, so they keep their relative place.
    return a && b && compareColumn(*a, *b, left.column()) < 0;
}

} // namespace kvr::explorer
