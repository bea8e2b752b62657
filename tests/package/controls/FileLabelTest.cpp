/*
 * Checks two things: sBreakApart, which appends to a list the pieces of a text found between
 * separators, and TFileLabel, which shows a path shortened to its own width. Each fit case sets
 * the label width to the summed pixel widths of chosen parts, so the expected caption depends only
 * on how the label measures part by part, not on a particular font. From the left, the default,
 * the label keeps the first part, a "...\" marker and as many of the last parts as fit; from the
 * right it keeps the first middle parts instead. The later tests resize a shown label and change
 * its font, and expect the caption to be refitted each time.
 */
#include "package/controls/FileLabel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

using kvr::sBreakApart;
using kvr::TFileLabel;

namespace {

// Pixel width of the text in the label's current font; the label widths below are built from sums
// of these, so they hold for whatever font the platform supplies.
int w(const TFileLabel& label, const QString& text)
{
    return label.fontMetrics().horizontalAdvance(text);
}

// Five parts under backslash separators, too long for every narrowed width used below.
const QString kPath = QStringLiteral("C:\\Program Files\\Backup\\Archives\\Daily.zip");

// One call of sBreakApart: the input text, the separator, and the pieces expected after whatever
// the list already held.
struct BreakCase {
    const char* text;
    const char* separator;
    QStringList pieces;
};

TEST(BreakApart, PiecesBetweenSeparatorsEmptyOnesIncluded)
{
    // A leading double separator gives two empty pieces, a trailing one gives an empty last piece,
    // an empty text gives one empty piece, a two-character separator splits as one unit, and an
    // empty separator leaves the text whole.
    const BreakCase cases[] = {
        {"C:\\a\\b", "\\", {QStringLiteral("C:"), QStringLiteral("a"), QStringLiteral("b")}},
        {"\\\\srv\\x", "\\", {QString(), QString(), QStringLiteral("srv"), QStringLiteral("x")}},
        {"dir\\", "\\", {QStringLiteral("dir"), QString()}},
        {"", "\\", {QString()}},
        {"a--b--c", "--", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"name", "", {QStringLiteral("name")}},
    };
    for (const BreakCase& c : cases) {
        // The list starts non-empty to show that sBreakApart appends to it rather than clearing
        // it.
        QStringList list{QStringLiteral("kept")};
        sBreakApart(QString::fromUtf8(c.text), QString::fromUtf8(c.separator), list);
        // The case's text goes into the failure message to tell which case failed.
        EXPECT_EQ(list, QStringList{QStringLiteral("kept")} + c.pieces) << c.text;
    }
}

TEST(FileLabel, NewLabelDefaults)
{
    TFileLabel label;
    EXPECT_EQ(label.Direction(), TFileLabel::drFromLeft);
    EXPECT_EQ(label.Separator(), QStringLiteral("\\"));
    EXPECT_TRUE(label.FileName().isEmpty());
    EXPECT_FALSE(label.wordWrap());
}

// A label as wide as some texts together (plus a few pixels), and the caption it fits.
struct FitCase {
    const char* what;
    QString path;
    // Texts whose measured widths are summed into the label width; extra adds that many pixels,
    // small enough that no further part fits.
    QStringList wideAs;
    int extra;
    QString caption;
    TFileLabel::TDirection direction = TFileLabel::drFromLeft;
    QString separator = QStringLiteral("\\");
};

TEST(FileLabel, CaptionFitsTheWidth)
{
    const QString dots = QStringLiteral("...\\");
    const QString daily = QStringLiteral("Daily.zip");
    const QString drive = QStringLiteral("C:\\");
    const FitCase cases[] = {
        // Just wide enough for C:\...\Archives\Daily.zip, part by part as the label measures.
        {"from the left, the last middle parts", kPath, {daily, dots, drive, QStringLiteral("Archives\\")}, 0,
         QStringLiteral("C:\\...\\Archives\\Daily.zip")},
        {"from the right, the first middle parts", kPath, {daily, dots, drive, QStringLiteral("Program Files\\")}, 0,
         QStringLiteral("C:\\Program Files\\...\\Daily.zip"), TFileLabel::drFromRight},
        {"a name without separator whole", QStringLiteral("AVeryLongArchiveNameWithoutAnyFolder.zip"), {}, 20,
         QStringLiteral("AVeryLongArchiveNameWithoutAnyFolder.zip")},
        {"the last part alone when the dots do not fit", kPath, {daily}, 2, daily},
        {"dots and the last part when the drive does not fit too", kPath, {daily, dots}, 1, dots + daily},
        {"a path without drive starts with dots", QStringLiteral("\\\\server\\share\\dir\\file"),
         {QStringLiteral("file"), dots, QStringLiteral("dir\\")}, 1, QStringLiteral("...\\dir\\file")},
        {"a trailing separator keeps an empty last part", QStringLiteral("C:\\Program Files\\Backup\\Archives\\"),
         {dots, drive, QStringLiteral("Archives\\")}, 1, QStringLiteral("C:\\...\\Archives\\")},
        {"another separator", QStringLiteral("/a/very/long/b/c.txt"),
         {QStringLiteral("c.txt"), QStringLiteral(".../"), QStringLiteral("b/")}, 1, QStringLiteral(".../b/c.txt"),
         TFileLabel::drFromLeft, QStringLiteral("/")},
    };
    for (const FitCase& c : cases) {
        TFileLabel label;
        label.setSeparator(c.separator);
        // The extra pixels come first, then each part's width in the label's own font.
        int width = c.extra;
        for (const QString& text : c.wideAs)
            width += w(label, text);
        // The label is hidden and its size is set before the file name, so the caption must
        // already follow this width when setFileName runs.
        label.resize(width, 16);
        label.setDirection(c.direction);
        label.setFileName(c.path);
        EXPECT_EQ(label.Caption(), c.caption) << c.what;
    }
}

TEST(FileLabel, FittingPathShownWholeAndWideningShowsMoreParts)
{
    TFileLabel label;
    label.show();  // a hidden widget gets its resize events only when shown
    // Two spare pixels, so the whole path fits and is shown unchanged.
    label.resize(w(label, kPath) + 2, 16);
    label.setFileName(kPath);
    EXPECT_EQ(label.Caption(), kPath);

    // Narrowing the shown label refits it at once, down to drive, dots and file name plus one
    // pixel.
    label.resize(w(label, QStringLiteral("C:\\...\\Daily.zip")) + 1, 16);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\...\\Daily.zip"));
    // Widening brings back the last two middle parts, Backup and Archives, and not Program Files,
    // because the default direction keeps the last middle parts.
    label.resize(w(label, QStringLiteral("Daily.zip")) + w(label, QStringLiteral("...\\")) + w(label, QStringLiteral("C:\\"))
                     + w(label, QStringLiteral("Backup\\Archives\\")) + 1,
                 16);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\...\\Backup\\Archives\\Daily.zip"));
}

TEST(FileLabel, FontChangeRefits)
{
    TFileLabel label;
    // A 10-pixel font first, so that the whole path fits; doubling it later must shorten the
    // caption without any resize.
    QFont small = label.font();
    small.setPixelSize(10);
    label.setFont(small);
    label.show();
    // Here the file name comes before the width, so the fit relies on the resize event of the
    // shown label.
    label.setFileName(kPath);
    label.resize(w(label, kPath) + 1, 16);
    ASSERT_EQ(label.Caption(), kPath);
    QFont big = small;
    big.setPixelSize(20);
    label.setFont(big);
    // After the font grows, the caption still starts with the drive and the dots.
    EXPECT_NE(label.Caption(), kPath);
    EXPECT_TRUE(label.Caption().startsWith(QStringLiteral("C:\\...\\"))) << label.Caption().toStdString();
}

} // namespace
