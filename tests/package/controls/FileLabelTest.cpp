#include "package/controls/FileLabel.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

using kvr::sBreakApart;
using kvr::TFileLabel;

namespace {

int w(const TFileLabel& label, const QString& text)
{
    return label.fontMetrics().horizontalAdvance(text);
}

const QString kPath = QStringLiteral("C:\\Program Files\\Backup\\Archives\\Daily.zip");

struct BreakCase {
    const char* text;
    const char* separator;
    QStringList pieces;
};

TEST(BreakApart, PiecesBetweenSeparatorsEmptyOnesIncluded)
{
    const BreakCase cases[] = {
        {"C:\\a\\b", "\\", {QStringLiteral("C:"), QStringLiteral("a"), QStringLiteral("b")}},
        {"\\\\srv\\x", "\\", {QString(), QString(), QStringLiteral("srv"), QStringLiteral("x")}},
        {"dir\\", "\\", {QStringLiteral("dir"), QString()}},
        {"", "\\", {QString()}},
        {"a--b--c", "--", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"name", "", {QStringLiteral("name")}},
    };
    for (const BreakCase& c : cases) {
        QStringList list{QStringLiteral("kept")};
        sBreakApart(QString::fromUtf8(c.text), QString::fromUtf8(c.separator), list);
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

TEST(FileLabel, FromLeftKeepsTheLastMiddleParts)
{
    TFileLabel label;
    // Just wide enough for C:\...\Archives\Daily.zip, part by part as the label measures.
    const int width = w(label, QStringLiteral("Daily.zip")) + w(label, QStringLiteral("...\\")) + w(label, QStringLiteral("C:\\"))
        + w(label, QStringLiteral("Archives\\"));
    label.resize(width, 16);
    label.setFileName(kPath);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\...\\Archives\\Daily.zip"));
}

TEST(FileLabel, FromRightKeepsTheFirstMiddleParts)
{
    TFileLabel label;
    const int width = w(label, QStringLiteral("Daily.zip")) + w(label, QStringLiteral("...\\")) + w(label, QStringLiteral("C:\\"))
        + w(label, QStringLiteral("Program Files\\"));
    label.resize(width, 16);
    label.setDirection(TFileLabel::drFromRight);
    label.setFileName(kPath);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\Program Files\\...\\Daily.zip"));
}

TEST(FileLabel, FittingPathShownWholeAndWideningShowsMoreParts)
{
    TFileLabel label;
    label.show();  // a hidden widget gets its resize events only when shown
    label.resize(w(label, kPath) + 2, 16);
    label.setFileName(kPath);
    EXPECT_EQ(label.Caption(), kPath);

    label.resize(w(label, QStringLiteral("C:\\...\\Daily.zip")) + 1, 16);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\...\\Daily.zip"));
    label.resize(w(label, QStringLiteral("Daily.zip")) + w(label, QStringLiteral("...\\")) + w(label, QStringLiteral("C:\\"))
                     + w(label, QStringLiteral("Backup\\Archives\\")) + 1,
                 16);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\...\\Backup\\Archives\\Daily.zip"));
}

TEST(FileLabel, NameWithoutSeparatorShownWhole)
{
    TFileLabel label;
    label.resize(20, 16);
    label.setFileName(QStringLiteral("AVeryLongArchiveNameWithoutAnyFolder.zip"));
    EXPECT_EQ(label.Caption(), QStringLiteral("AVeryLongArchiveNameWithoutAnyFolder.zip"));
}

TEST(FileLabel, LastPartAloneWhenDotsDoNotFit)
{
    TFileLabel label;
    label.resize(w(label, QStringLiteral("Daily.zip")) + 2, 16);
    label.setFileName(kPath);
    EXPECT_EQ(label.Caption(), QStringLiteral("Daily.zip"));
}

TEST(FileLabel, DotsAndLastWhenTheDriveDoesNotFitToo)
{
    TFileLabel label;
    label.resize(w(label, QStringLiteral("Daily.zip")) + w(label, QStringLiteral("...\\")) + 1, 16);
    label.setFileName(kPath);
    EXPECT_EQ(label.Caption(), QStringLiteral("...\\Daily.zip"));
}

TEST(FileLabel, PathWithoutDriveStartsWithDots)
{
    TFileLabel label;
    const QString unc = QStringLiteral("\\\\server\\share\\dir\\file");
    label.resize(w(label, QStringLiteral("file")) + w(label, QStringLiteral("...\\")) + w(label, QStringLiteral("dir\\")) + 1, 16);
    label.setFileName(unc);
    EXPECT_EQ(label.Caption(), QStringLiteral("...\\dir\\file"));
}

TEST(FileLabel, FontChangeRefits)
{
    TFileLabel label;
    QFont small = label.font();
    small.setPixelSize(10);
    label.setFont(small);
    label.show();
    label.setFileName(kPath);
    label.resize(w(label, kPath) + 1, 16);
    ASSERT_EQ(label.Caption(), kPath);
    QFont big = small;
    big.setPixelSize(20);
    label.setFont(big);
    EXPECT_NE(label.Caption(), kPath);
    EXPECT_TRUE(label.Caption().startsWith(QStringLiteral("C:\\...\\"))) << label.Caption().toStdString();
}

TEST(FileLabel, TrailingSeparatorKeepsAnEmptyLastPart)
{
    TFileLabel label;
    const QString folder = QStringLiteral("C:\\Program Files\\Backup\\Archives\\");
    label.resize(w(label, QStringLiteral("...\\")) + w(label, QStringLiteral("C:\\")) + w(label, QStringLiteral("Archives\\")) + 1, 16);
    label.setFileName(folder);
    EXPECT_EQ(label.Caption(), QStringLiteral("C:\\...\\Archives\\"));
}

TEST(FileLabel, OtherSeparator)
{
    TFileLabel label;
    label.setSeparator(QStringLiteral("/"));
    label.resize(w(label, QStringLiteral("c.txt")) + w(label, QStringLiteral(".../")) + w(label, QStringLiteral("b/")) + 1, 16);
    label.setFileName(QStringLiteral("/a/very/long/b/c.txt"));
    EXPECT_EQ(label.Caption(), QStringLiteral(".../b/c.txt"));
}

} // namespace
