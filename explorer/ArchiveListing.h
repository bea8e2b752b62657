#pragma once
// What the archive window's grid shows of an entry, of the totals row and in the grid's hint.

#include "zip/ZipMaster.h"

#include <QDateTime>
#include <QString>

namespace kvr::explorer {

// The grid's columns, in their order.
enum ListingColumn { ColFiles, ColDate, ColRate, ColAfter, ColBefore, ColPath, ColType, ColumnCount };

QString columnHeader(int column);

// The compression rate in whole percent, halves to the even number; 0 without data.
int compressionRate(qint64 compressed, qint64 uncompressed);

// The cell text of an entry's column.
QString entryText(const zip::ZipDirEntry& entry, int column);
// The file name, the folder part with its trailing backslash, the extension in lower case.
QString entryFileName(const zip::ZipDirEntry& entry);
QString entryFolder(const zip::ZipDirEntry& entry);
QString entryType(const zip::ZipDirEntry& entry);
// The file name's extension as stored (from its last dot), empty without one.
QStringView entryExtension(const zip::ZipDirEntry& entry);
// The entry's modification time (local), as precisely as the archive holds it; invalid when unknown.
QDateTime entryDateTime(const zip::ZipDirEntry& entry);

struct ListingTotals {
    int files = 0;
    qint64 compressed = 0;
    qint64 uncompressed = 0;
};
ListingTotals totalsOf(const QList<zip::ZipDirEntry>& entries);
// The totals row's cell text ("Total", the sums and the rate with its blank before "%").
QString totalsText(const ListingTotals& totals, int column);

// "|Date : <today> / <n> File(s) / Reduction : <r>% / <size of the archive file>".
QString listingHint(const ListingTotals& totals, const QDate& today, qint64 archiveBytes);

} // namespace kvr::explorer
