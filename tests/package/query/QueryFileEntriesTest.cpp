// Query-file entries resolved with the package's WorkOnDirString, as the runner does it.
#include "package/FonctionsUtiles.h"
#include "package/query/QueryFile.h"

#include <gtest/gtest.h>

using namespace kvr;

struct EntryCase {
    const char* line;
    const char* resolved;
};

TEST(QueryFileEntries, ResolvedAgainstTheApplicationFolder)
{
    // The key and its '=' are dropped; "(app)" and a leading backslash resolve under C:\PROG,
    // "(.)" under its drive, and an absolute path stays as written. An '=' inside the path and the
    // "<>" flag suffix pass through unchanged.
    const EntryCase cases[] = {
        {"2=(app)\\SAVE\\*.*", "C:\\PROG\\SAVE\\*.*"},
        {"3=(.)\\Shared\\*.dat<>01", "C:\\Shared\\*.dat<>01"},
        {"4=\\Data\\x.db", "C:\\PROG\\Data\\x.db"},
        {"5=(app)\\A=B\\*.*", "C:\\PROG\\A=B\\*.*"},
        {"6=\\A=B\\*.*", "C:\\PROG\\A=B\\*.*"},
        {"1=C:\\DATA\\*.*<>10", "C:\\DATA\\*.*<>10"},
    };
    for (const EntryCase& c : cases)
        EXPECT_EQ(resolveEntryLine(QString::fromUtf8(c.line), QStringLiteral("C:\\PROG"), &WorkOnDirString),
                  QString::fromUtf8(c.resolved))
            << c.line;
}

TEST(QueryFileEntries, FlagsAfterResolution)
{
    const QStringList lines = resolveEntryLines(
        {QStringLiteral("1=C:\\DATA\\*.*<>10"), QStringLiteral("2=(app)\\SAVE\\*.*")}, QStringLiteral("C:\\PROG"),
        &WorkOnDirString);
    // With storepath false and subdir true as the starting flags, the first entry's "<>10"
    // overrides both and is removed from its path.
    const QList<IncludeEntry> entries = includeEntries(lines, false, true);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0), (IncludeEntry{QStringLiteral("C:\\DATA\\*.*"), true, false}));
    // The entry without suffix keeps the flags of the one above: paths stored, no recursion.
    EXPECT_EQ(entries.at(1), (IncludeEntry{QStringLiteral("C:\\PROG\\SAVE\\*.*"), true, false}));
}
