/*
 * Checks the separator-based string helpers and the text tests. droite, gauche and DroiteDroite
 * cut text at a separator. GaucheNDroite and Extraire_des_Separateurs take the n-th field, and
 * NDroite repeats droite. Path helpers cut or adjust backslashes and extensions. Table-driven
 * cases run through gtest value parameters.
 */
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

using Field = QString (*)(const QString&, const QString&);

// One row per call. routine is printed only to name the failing row.
struct FieldCase {
    const char* routine;
    Field field;
    const char* sep;
    const char* text;
    const char* expected;
};

class FieldRoutines : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRoutines, CutAtTheSeparator)
{
    const FieldCase& c = GetParam();
    // When there is no match, or the separator is empty, the result is empty text, not the input.
    EXPECT_EQ(c.field(QString::fromUtf8(c.sep), QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
        << c.routine << " sep=" << c.sep << " text=" << c.text;
}

// droite keeps what follows the first separator, DroiteDroite what follows the last, and gauche
// what precedes the first. The match is case-sensitive: "X" does not match "x".
INSTANTIATE_TEST_SUITE_P(Cases, FieldRoutines,
    ::testing::Values(
        FieldCase{"droite", droite, "=", "key=a=b", "a=b"},
        FieldCase{"DroiteDroite", DroiteDroite, "=", "key=a=b", "b"},
        FieldCase{"gauche", gauche, "=", "key=a=b", "key"},
        FieldCase{"droite", droite, "|", "abc", ""},
        FieldCase{"gauche", gauche, "|", "abc", ""},
        FieldCase{"DroiteDroite", DroiteDroite, "|", "abc", ""},
        FieldCase{"droite", droite, "", "a=b", ""},
        FieldCase{"gauche", gauche, "", "a=b", ""},
        FieldCase{"droite case-sensitive", droite, "X", "axb", ""},
        FieldCase{"droite multi-char", droite, "<>", "C:\\x<>11", "11"},
        FieldCase{"gauche multi-char", gauche, "<>", "C:\\x<>11", "C:\\x"},
        FieldCase{"droite at end", droite, "=", "key=", ""},
        FieldCase{"gauche at start", gauche, "=", "=v", ""}));

TEST(FonctionsChaine, NbSousChaineCountsNonOverlappingOccurrences)
{
    EXPECT_EQ(NbSousChaine(QStringLiteral("|"), QStringLiteral("|*.tmp|*.bak")), 2);
    EXPECT_EQ(NbSousChaine(QString(), QStringLiteral("|*.tmp|*.bak")), 0);
    EXPECT_EQ(NbSousChaine(QStringLiteral("|"), QStringLiteral("abc")), 0);
    // Counting resumes after each match, so "aa" in "aaaaa" matches at 0 and 2 only, giving 2.
    EXPECT_EQ(NbSousChaine(QStringLiteral("aa"), QStringLiteral("aaaaa")), 2);
}

struct NCase {
    const char* sep;
    const char* text;
    int n;
    const char* expected;
};

class GaucheNDroiteCases : public ::testing::TestWithParam<NCase> {};

TEST_P(GaucheNDroiteCases, FieldNumberN)
{
    const NCase& c = GetParam();
    const QString sep = QString::fromUtf8(c.sep), text = QString::fromUtf8(c.text);
    EXPECT_EQ(GaucheNDroite(sep, text, c.n), QString::fromUtf8(c.expected)) << c.text << " n=" << c.n;
    // Both routines must return the same field for every case.
    EXPECT_EQ(Extraire_des_Separateurs(sep, text, c.n), QString::fromUtf8(c.expected));
}

// Fields are numbered from 0. An empty field between two separators gives empty text, as does a
// number past the last field. Text without a separator is field 0.
INSTANTIATE_TEST_SUITE_P(Cases, GaucheNDroiteCases,
    ::testing::Values(NCase{"|", "a|b|c", 0, "a"}, NCase{"|", "a|b|c", 1, "b"}, NCase{"|", "a|b|c", 2, "c"},
                      NCase{"|", "a|b|c", 3, ""}, NCase{"|", "a||c", 1, ""}, NCase{"|", "a||c", 2, "c"},
                      NCase{"|", "abc", 0, "abc"}, NCase{"|", "|x", 0, ""}, NCase{"|", "|x", 1, "x"},
                      NCase{"", "abc", 0, ""}));

TEST(FonctionsChaine, NDroiteAppliesDroiteNTimes)
{
    EXPECT_EQ(NDroite(QStringLiteral("="), QStringLiteral("key=xyz"), 1), QStringLiteral("xyz"));
    // A count of zero or less returns the text unchanged.
    EXPECT_EQ(NDroite(QStringLiteral("="), QStringLiteral("key=xyz"), 0), QStringLiteral("key=xyz"));
    EXPECT_EQ(NDroite(QStringLiteral("="), QStringLiteral("key=xyz"), -3), QStringLiteral("key=xyz"));
    EXPECT_EQ(NDroite(QStringLiteral("|"), QStringLiteral("a|b|c"), 2), QStringLiteral("c"));
    // A third cut on "a|b|c" finds no separator left, so the result is empty.
    EXPECT_EQ(NDroite(QStringLiteral("|"), QStringLiteral("a|b|c"), 3), QString());
}

TEST(FonctionsChaine, RepParentCutsAtTheLastBackslash)
{
    EXPECT_EQ(RepParent(QStringLiteral("C:\\Prog\\App")), QStringLiteral("C:\\Prog"));
    // A trailing backslash is the last one, so only it is removed.
    EXPECT_EQ(RepParent(QStringLiteral("C:\\Prog\\App\\")), QStringLiteral("C:\\Prog\\App"));
    // With no backslash the parent is empty.
    EXPECT_EQ(RepParent(QStringLiteral("App")), QString());
}

TEST(FonctionsUtiles, TextTests)
{
    EXPECT_TRUE(IsStringNumber(QStringLiteral("0123456789")));
    // Empty text passes both the digit test and the letter test.
    EXPECT_TRUE(IsStringNumber(QString()));
    EXPECT_FALSE(IsStringNumber(QStringLiteral("12a")));
    // Only the characters 0–9 count, so a sign makes the text fail.
    EXPECT_FALSE(IsStringNumber(QStringLiteral("-1")));
    EXPECT_FALSE(IsStringNumber(QStringLiteral("١٢")));  // other digits do not count
    EXPECT_TRUE(IsStringAlpha(QStringLiteral("AbcZz")));
    EXPECT_TRUE(IsStringAlpha(QString()));
    // Only ASCII letters count, so accented letters fail.
    EXPECT_FALSE(IsStringAlpha(QStringLiteral("é")));
    EXPECT_FALSE(IsStringAlpha(QStringLiteral("a1")));
}

TEST(FonctionsUtiles, IsStringGoodForDirectoryRefusesTheNineCharacters)
{
    EXPECT_TRUE(IsStringGoodForDirectory(QStringLiteral("My backup 2")));
    EXPECT_TRUE(IsStringGoodForDirectory(QString()));
    EXPECT_FALSE(IsStringGoodForDirectory(QStringLiteral("a/b")));
    // Each of the nine refused characters is placed inside other text, so a refusal cannot come
    // only from the ends.
    for (QChar c : QStringLiteral("\"*/:<>?\\|"))
        EXPECT_FALSE(IsStringGoodForDirectory(QStringLiteral("x") + c + QStringLiteral("y"))) << QString(c).toStdString();
    // Dots, dashes, underscores, '!' and brackets are allowed.
    EXPECT_TRUE(IsStringGoodForDirectory(QStringLiteral("a.b-c_d!(e)")));
}

TEST(FonctionsUtiles, PathTexts)
{
    // The name is cut at its first dot, so "archive.tar.gz" loses both extensions. Dots in the
    // folder part are ignored.
    EXPECT_EQ(FileNameAlone(QStringLiteral("C:\\x\\archive.tar.gz")), QStringLiteral("archive"));
    EXPECT_EQ(FileNameAlone(QStringLiteral("C:\\x\\archive")), QStringLiteral("archive"));
    EXPECT_EQ(FileNameAlone(QStringLiteral("C:\\x.y\\archive")), QStringLiteral("archive"));
    // An empty path stays empty rather than becoming a lone backslash.
    EXPECT_EQ(AppendSlash(QString()), QString());
    EXPECT_EQ(AppendSlash(QStringLiteral("C:\\Data")), QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(AppendSlash(QStringLiteral("C:\\Data\\")), QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(RemoveSlash(QStringLiteral("C:\\")), QStringLiteral("C:"));
    EXPECT_EQ(RemoveSlash(QStringLiteral("C:\\Data")), QStringLiteral("C:\\Data"));
    // Only one trailing backslash is removed.
    EXPECT_EQ(RemoveSlash(QStringLiteral("C:\\Data\\\\")), QStringLiteral("C:\\Data\\"));
}

} // namespace
} // namespace kvr
