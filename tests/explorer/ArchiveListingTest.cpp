// The grid's texts: entry cells, the totals row and the grid's hint.
#include "explorer/ArchiveListing.h"

#include <gtest/gtest.h>

using namespace kvr::explorer;
using kvr::zip::ZipDirEntry;

namespace {

// Sets only the name and the two sizes; every other field keeps its default, which is why the date
// cell comes out empty.
ZipDirEntry entry(const QString& name, qint64 compressed, qint64 uncompressed)
{
    ZipDirEntry e;
    e.FileName = name;
    e.CompressedSize = compressed;
    e.UncompressedSize = uncompressed;
    return e;
}

TEST(ArchiveListing, EntryCells)
{
    // The file cell keeps only what follows the last backslash, the path cell keeps the folders
    // with their trailing backslash, and the type cell is the last dot's suffix in lower case.
    const ZipDirEntry e = entry(QStringLiteral("Docs\\Sub\\Report.Final.TXT"), 250, 1000);
    EXPECT_EQ(entryText(e, ColFiles), QStringLiteral("Report.Final.TXT"));
    EXPECT_EQ(entryText(e, ColRate), QStringLiteral("75% "));
    EXPECT_EQ(entryText(e, ColAfter), QStringLiteral("250"));
    EXPECT_EQ(entryText(e, ColBefore), QStringLiteral("1000"));
    EXPECT_EQ(entryText(e, ColPath), QStringLiteral("Docs\\Sub\\"));
    EXPECT_EQ(entryText(e, ColType), QStringLiteral(".txt"));
    EXPECT_EQ(entryText(e, ColDate), QString());  // no time known
    // With no backslash and no dot, the path and type cells are empty; 0 of 0 still prints "0% ".
    const ZipDirEntry top = entry(QStringLiteral("noext"), 0, 0);
    EXPECT_EQ(entryText(top, ColPath), QString());
    EXPECT_EQ(entryText(top, ColType), QString());
    EXPECT_EQ(entryText(top, ColRate), QStringLiteral("0% "));
}

TEST(ArchiveListing, RateRoundsHalvesToEven)
{
    EXPECT_EQ(compressionRate(125, 1000), 88);  // 87.5
    EXPECT_EQ(compressionRate(135, 1000), 86);  // 86.5
    // A stored entry bigger than its source gives a negative rate: 1010 of 1000 is -1.
    EXPECT_EQ(compressionRate(1010, 1000), -1); // stored entries can grow
    // An uncompressed size of zero gives 0.
    EXPECT_EQ(compressionRate(5, 0), 0);
}

TEST(ArchiveListing, TotalsRow)
{
    // These sizes exceed 32 bits, so the totals need 64-bit sums.
    const ListingTotals t = totalsOf({entry(QStringLiteral("a"), 100, 400), entry(QStringLiteral("b"), 3000000000LL, 4000000000LL)});
    EXPECT_EQ(t.files, 2);
    EXPECT_EQ(totalsText(t, ColFiles), QStringLiteral("Total"));
    EXPECT_EQ(totalsText(t, ColDate), QString());
    // Sums past 32 bits stay right.
    EXPECT_EQ(totalsText(t, ColAfter), QStringLiteral("3000000100"));
    EXPECT_EQ(totalsText(t, ColBefore), QStringLiteral("4000000400"));
    EXPECT_EQ(totalsText(t, ColRate), QStringLiteral("25% "));
    // An all-empty total prints "0 % ", with a space that the entry cells lack.
    EXPECT_EQ(totalsText(totalsOf({entry(QStringLiteral("empty"), 0, 0)}), ColRate), QStringLiteral("0 % "));
}

TEST(ArchiveListing, Hint)
{
    const ListingTotals t = totalsOf({entry(QStringLiteral("a"), 250, 1000)});
    // The 3000 shows as 2.93 Ko: 3000 / 1024 = 2.9297, rounded to two places.
    const QString h = listingHint(t, QDate(2024, 2, 29), 3000);
    EXPECT_TRUE(h.startsWith(QStringLiteral("|Date : "))) << h.toStdString();
    EXPECT_TRUE(h.endsWith(QStringLiteral(" / 1 File(s) / Reduction : 75% / 2.93 Ko"))) << h.toStdString();
}

} // namespace
