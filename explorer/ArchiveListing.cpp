/*
 * Turns zip directory entries into the grid's cell texts, its totals row and the hint line under
 * the grid. entryText picks one field per column. totalsOf sums the sizes once, and totalsText and
 * listingHint format those sums. All three use compressionRate, so entry rows, the totals row and
 * the hint round their percentages the same way.
 */
#include "explorer/ArchiveListing.h"

#include "package/FonctionsUtiles.h"

#include <QLocale>

#include <cmath>

namespace kvr::explorer {

QString columnHeader(int column)
{
    // The array follows the ListingColumn order; a column outside 0 to ColumnCount-1 gets an empty
    // string rather than reading past the array.
    static const char* const kHeaders[ColumnCount] = {"Files", "Date", "%", "After", "Before", "Path", "Type"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kHeaders[column]) : QString();
}

int compressionRate(qint64 compressed, qint64 uncompressed)
{
    // An entry with no uncompressed bytes would divide by zero, so it shows 0 instead.
    if (uncompressed == 0)
        return 0;
    // nearbyint rounds halves to the even number in the default rounding mode.
    return static_cast<int>(std::nearbyint((1.0 - double(compressed) / double(uncompressed)) * 100.0));
}

QString entryFileName(const zip::ZipDirEntry& entry) { return entry.Name().toString(); }

QString entryFolder(const zip::ZipDirEntry& entry) { return entry.Folder().toString(); }

QStringView entryExtension(const zip::ZipDirEntry& entry)
{
    const QStringView name = entry.Name();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last dot counts and the dot stays in the result: "a.tar.gz" gives ".gz", and a name
    // without a dot gives an empty view.
    return dot < 0 ? QStringView() : name.mid(dot);
}

QString entryType(const zip::ZipDirEntry& entry) { return entryExtension(entry).toString().toLower(); }

QDateTime entryDateTime(const zip::ZipDirEntry& entry)
{
    // A ModTime of 0 is taken as unknown, so the Date cell stays blank instead of showing the
    // epoch.
    return entry.ModTime == 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(entry.ModTime);
}

QString entryText(const zip::ZipDirEntry& entry, int column)
{
    switch (column) {
    case ColFiles:
        return entryFileName(entry);
    case ColDate: {
        const QDateTime when = entryDateTime(entry);
        return when.isValid() ? getmod(when) : QString();
    }
    case ColRate:
        // The blank after "%" matches the rate text of the totals row.
        return QString::number(compressionRate(entry.CompressedSize, entry.UncompressedSize)) + QStringLiteral("% ");
    case ColAfter:
        return QString::number(entry.CompressedSize);
    case ColBefore:
        return QString::number(entry.UncompressedSize);
    case ColPath:
        return entryFolder(entry);
    case ColType:
        return entryType(entry);
    default:
        return {};
    }
}

ListingTotals totalsOf(const QList<zip::ZipDirEntry>& entries)
{
    ListingTotals t;
    // Sizes are summed in qint64, so totals above 4 GB do not wrap.
    t.files = static_cast<int>(entries.size());
    for (const zip::ZipDirEntry& e : entries) {
        t.compressed += e.CompressedSize;
        t.uncompressed += e.UncompressedSize;
    }
    return t;
}

QString totalsText(const ListingTotals& totals, int column)
{
    switch (column) {
    case ColFiles:
        return QStringLiteral("Total");
    case ColRate:
        // With no uncompressed bytes the cell reads "0 % "; otherwise it shows the rounded rate,
        // e.g. 250 of 1000 bytes gives "75% ".
        return totals.uncompressed == 0
                   ? QStringLiteral("0 % ")
                   : QString::number(compressionRate(totals.compressed, totals.uncompressed)) + QStringLiteral("% ");
    case ColAfter:
        return QString::number(totals.compressed);
    case ColBefore:
        return QString::number(totals.uncompressed);
    default:
        return {};
    }
}

QString listingHint(const ListingTotals& totals, const QDate& today, qint64 archiveBytes)
{
    // If either sum is 0 the reduction is shown as 0, so there is no division by zero.
    const int reduction = totals.compressed != 0 && totals.uncompressed != 0
                              ? compressionRate(totals.compressed, totals.uncompressed)
                              : 0;
    // A negative archive size is clamped to 0 before getkb formats it.
    return QStringLiteral("|Date : ") + QLocale().toString(today, QLocale::ShortFormat) + QStringLiteral(" / ")
           + QString::number(totals.files) + QStringLiteral(" File(s)") + QStringLiteral(" / ")
           + QStringLiteral("Reduction : ") + QString::number(reduction) + QStringLiteral("%") + QStringLiteral(" / ")
           + getkb(std::max<qint64>(archiveBytes, 0));
}

} // namespace kvr::explorer
