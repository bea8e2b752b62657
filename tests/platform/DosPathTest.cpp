/*
 * Checks the DOS path helpers against Windows behaviour: a parameterized suite runs each
 * mask-and-name row through dosMaskMatch, and a single test covers drive letters, splitting,
 * joining, parents, extensions and name comparison. The helpers are pure string functions, so no
 * test machine or shared state is set up.
 */
#include "platform/DosPath.h"

#include <gtest/gtest.h>

using namespace kvr::platform;

// One row of the mask table: the mask and the name, as UTF-8 literals converted for each run, and
// whether a Windows listing with that mask would include the name.
struct MaskCase {
    const char* mask;
    const char* name;
    bool match;
};

// Has no state of its own; gtest runs MatchesLikeTheWindowsListing once for each row given to
// INSTANTIATE_TEST_SUITE_P below.
class DosMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DosMask, MatchesLikeTheWindowsListing)
{
    const MaskCase& c = GetParam();
    EXPECT_EQ(dosMaskMatch(QString::fromUtf8(c.mask), QString::fromUtf8(c.name)), c.match) << c.mask << " ~ " << c.name;
}

// Rows worth noting: "*.*" takes README, which has no dot; "?" must match one character between
// letters ("a?c.doc" rejects "ac.doc") but may match none just before the dot ("ab?.doc" takes
// "ab.doc"); "*." takes only names without an extension; an empty mask matches nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DosMask,
                         ::testing::Values(MaskCase{"*.*", "README", true}, MaskCase{"*.*", "a.txt", true},
                                           MaskCase{"*", ".hidden", true}, MaskCase{"*.txt", "notes.TXT", true},
                                           MaskCase{"*.txt", "notes.txt.bak", false}, MaskCase{"*.txt", "txt", false},
                                           MaskCase{"a?c.doc", "abc.doc", true}, MaskCase{"a?c.doc", "ac.doc", false},
                                           MaskCase{"ab?.doc", "ab.doc", true}, MaskCase{"*.", "README", true},
                                           MaskCase{"*.", "a.txt", false}, MaskCase{"data*", "DATA2019.zip", true},
                                           MaskCase{"*2019*", "data2019.zip", true}, MaskCase{"x*.zip", "y.zip", false},
                                           MaskCase{"*.001", "backup.001", true}, MaskCase{"", "a", false}));

TEST(DosPath, SplitsAndJoins)
{
    // The letter comes back upper case from a lower-case path, and a path without a drive gives a
    // null QChar.
    EXPECT_EQ(driveLetterOf(QStringLiteral("c:\\Data")), QChar(u'C'));
    EXPECT_TRUE(driveLetterOf(QStringLiteral("Data")).isNull());
    EXPECT_TRUE(isDriveRoot(QStringLiteral("A:\\")));
    EXPECT_TRUE(isDriveRoot(QStringLiteral("a:")));
    EXPECT_FALSE(isDriveRoot(QStringLiteral("A:\\x")));
    // The drive is dropped, and the doubled backslash yields no empty component.
    EXPECT_EQ(dosComponents(QStringLiteral("C:\\Data\\\\Sub\\x.txt")),
              (QStringList{QStringLiteral("Data"), QStringLiteral("Sub"), QStringLiteral("x.txt")}));
    EXPECT_EQ(dosJoin(QStringLiteral("C:\\"), QStringLiteral("x")), QStringLiteral("C:\\x"));
    EXPECT_EQ(dosJoin(QStringLiteral("C:\\Data"), QStringLiteral("\\x")), QStringLiteral("C:\\Data\\x"));
    EXPECT_EQ(dosFileName(QStringLiteral("C:\\Data\\x.tar.gz")), QStringLiteral("x.tar.gz"));
    EXPECT_EQ(dosFileName(QStringLiteral("A:x")), QStringLiteral("x"));
    EXPECT_EQ(dosParent(QStringLiteral("C:\\Data\\x")), QStringLiteral("C:\\Data"));
    // The parent of a file in the root is the bare "C:", without a trailing backslash.
    EXPECT_EQ(dosParent(QStringLiteral("C:\\x")), QStringLiteral("C:"));
    EXPECT_EQ(dosExtension(QStringLiteral("C:\\d.x\\archive.ZIP")), QStringLiteral(".ZIP"));
    EXPECT_EQ(dosExtension(QStringLiteral("C:\\d.x\\archive")), QString());
    // Only the last extension is replaced: ".gz" becomes ".001" and ".tar" stays.
    EXPECT_EQ(dosChangeExtension(QStringLiteral("C:\\d.x\\a.tar.gz"), QStringLiteral(".001")), QStringLiteral("C:\\d.x\\a.tar.001"));
    EXPECT_EQ(dosChangeExtension(QStringLiteral("C:\\d.x\\archive"), QStringLiteral(".zip")), QStringLiteral("C:\\d.x\\archive.zip"));
    EXPECT_EQ(dosChangeExtension(QStringLiteral("a.zip"), QStringLiteral(".exe")), QStringLiteral("a.exe"));
    EXPECT_TRUE(dosNamesEqual(QStringLiteral("c:/DATA/x"), QStringLiteral("C:\\data\\X")));
}
