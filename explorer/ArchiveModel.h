#pragma once
// The archive window's grid as a model: one row per entry in the component's order, then the
// totals row (none for an archive without entries, which shows one empty row). Large listings
// arrive in slices, so the window stays alive while it fills; ArchiveSortModel sorts by the
// columns' values and keeps the totals row last.

#include "explorer/ArchiveListing.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QTimer>

namespace kvr::explorer {

class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value a column sorts by (sizes and rates as numbers, dates as times, texts as texts).
    static constexpr int SortRole = Qt::UserRole;

    explicit ArchiveModel(QObject* parent = nullptr);

    // Shows the entries: up to `slice` rows at once, the rest one slice per turn of the event
    // loop; `filled` is emitted when every row is there.
    void setEntries(const QList<zip::ZipDirEntry>& entries, int slice = 5000);
    // The rows are coming but not known yet (the archive is being read): one empty row meanwhile.
    void setPending();
    bool filling() const { return m_pending || m_shown < m_entries.size(); }
    const ListingTotals& totals() const { return m_totals; }
    const QList<zip::ZipDirEntry>& entries() const { return m_entries; }

    bool isTotalsRow(int row) const { return !m_entries.isEmpty() && row == m_shown; }
    // The entry of a row; nullptr for the totals row and the empty row.
    const zip::ZipDirEntry* entryAt(int row) const;
    // The stored name of a row (folder part and file name), empty for the totals row.
    QString storedName(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void filled();

private:
    void showMore();

    QList<zip::ZipDirEntry> m_entries;
    qsizetype m_shown = 0;
    bool m_pending = false;
    int m_slice = 5000;
    ListingTotals m_totals;
    QTimer m_more;
};

class ArchiveSortModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ArchiveSortModel(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace kvr::explorer
