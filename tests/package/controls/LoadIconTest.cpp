// Icon loading over the shipped icon library and icon file, beside a program folder of a
// throw-away machine.
#include "package/controls/LoadIcon.h"
#include "tests/support/FormTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPainter>

using namespace kvr;

namespace {

// Image of the icon at its first listed size, or 32x32 when it lists none, so icons can be
// compared pixel by pixel.
QImage firstImage(const QIcon& icon)
{
    return icon.pixmap(icon.availableSizes().value(0, QSize(32, 32))).toImage();
}

class IconTest : public kvr::test::FormTest {
protected:
    // Resources are looked up in FormTest's program folder, where the icon library and default.ico
    // are placed.
    QString resource(const QString& name) const { return programFolder() + u'/' + name; }
    QString library() const { return resource(QStringLiteral("icones.dll")); }
};
using IconLibrary = IconTest;
using IcoFile = IconTest;

// ExtractIcon on the library gives the icon of each index the programs use; 73, one past the last
// entry, and negative indices give a null icon.
TEST_F(IconLibrary, HoldsEveryIndexTheProgramsAskFor)
{
    // Shortcut icons (all, sys, span, pro, kvr), the query-file icon, the archive icons.
    for (int index : {0, 1, 2, 3, 5, 7, 57, 72}) {
        const QIcon icon = ExtractIcon(library(), index);
        ASSERT_FALSE(icon.isNull()) << index;
        // The first listed size of each library icon is 32x32.
        EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32)) << index;
    }
    EXPECT_TRUE(ExtractIcon(library(), 73).isNull());
    EXPECT_TRUE(ExtractIcon(library(), -1).isNull());
}

TEST_F(IconLibrary, IconsDifferFromOneAnother)
{
    EXPECT_NE(firstImage(ExtractIcon(library(), 0)), firstImage(ExtractIcon(library(), 1)));
    EXPECT_NE(firstImage(ExtractIcon(library(), 5)), firstImage(ExtractIcon(library(), 72)));
}

TEST_F(IconLibrary, TruncatedLibraryGivesNoIcon)
{
    QFile full(library());
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    QTemporaryDir dir;
    QFile cut(dir.filePath(QStringLiteral("cut.dll")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Only the first half of the library's bytes is kept: entry 0 still loads, while entry 72,
    // beyond the cut, gives null rather than a broken icon.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    EXPECT_FALSE(ExtractIcon(cut.fileName(), 0).isNull());  // the first entries are still whole
    EXPECT_TRUE(ExtractIcon(cut.fileName(), 72).isNull());
}

TEST_F(IcoFile, IndexZeroIsTheIconInAllItsSizes)
{
    const QIcon icon = ExtractIcon(resource(QStringLiteral("default.ico")), 0);
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    // For an .ico file, index 0 is the whole file with all its sizes, and any other index is null.
    EXPECT_TRUE(ExtractIcon(resource(QStringLiteral("default.ico")), 1).isNull());
}

class LoadCustomIconTest : public IconTest {
protected:
    // Receives LoadCustomIcon's result; sized 32x32 so that shown() compares with 32-pixel images.
    QLabel image;
    void SetUp() override { image.resize(32, 32); }
    QImage shown() const { return image.pixmap().toImage(); }
};

TEST_F(LoadCustomIconTest, AbsoluteIcoPathShowsThatIcon)
{
    // The icon is written onto the machine's C drive from the bytes of default.ico, so the
    // absolute Windows path resolves through the machine.
    machine.writeFile(QStringLiteral("C:\\Icons\\app.ico"), [this] {
        QFile f(resource(QStringLiteral("default.ico")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    LoadCustomIcon(QStringLiteral("C:\\Icons\\app.ico"), 0, &image);
    ASSERT_FALSE(imageIcon(&image).isNull());
    EXPECT_EQ(shown(), ExtractIcon(resource(QStringLiteral("default.ico")), 0).pixmap(32, 32).toImage());
}

TEST_F(LoadCustomIconTest, NameWithoutDriveIsLookedForBesideTheProgram)
{
    // A bare name has no drive, so the file is taken from the program folder.
    LoadCustomIcon(QStringLiteral("default.ico"), 0, &image);
    EXPECT_FALSE(imageIcon(&image).isNull());
    EXPECT_FALSE(image.pixmap().isNull());
}

TEST_F(LoadCustomIconTest, MissingFileShowsTheLibraryIconOfThatIndex)
{
    // When the file cannot be read, the index picks an icon from the library instead: 7 here, and
    // an empty name does the same with index 1.
    LoadCustomIcon(QStringLiteral("C:\\Nowhere\\gone.ico"), 7, &image);
    EXPECT_EQ(shown(), firstImage(ExtractIcon(library(), 7)));
    LoadCustomIcon(QString(), 1, &image);
    EXPECT_EQ(shown(), firstImage(ExtractIcon(library(), 1)));
}

TEST_F(LoadCustomIconTest, MissingFileAndMissingIndexShowNothing)
{
    // A first load fills the label, so the next call shows that it clears the label rather than
    // leaving the old icon.
    LoadCustomIcon(QStringLiteral("default.ico"), 0, &image);
    ASSERT_FALSE(image.pixmap().isNull());
    // 500 is past the library's last entry, so neither source gives an icon, and both the pixmap
    // and the stored icon are emptied.
    LoadCustomIcon(QStringLiteral("C:\\Nowhere\\gone.ico"), 500, &image);
    EXPECT_TRUE(image.pixmap().isNull());
    EXPECT_TRUE(imageIcon(&image).isNull());
}

TEST_F(LoadCustomIconTest, TextFileShowsNothing)
{
    // A file that exists but holds no icon shows nothing and does not fall back to the library,
    // although index 0 exists there.
    machine.writeFile(QStringLiteral("C:\\notes.txt"), "just some words\r\n");
    LoadCustomIcon(QStringLiteral("C:\\notes.txt"), 0, &image);
    EXPECT_TRUE(image.pixmap().isNull());
    EXPECT_TRUE(imageIcon(&image).isNull());
}

// A sheet of every icon of the library, for a person to look at.
TEST_F(IconLibrary, SheetOfEveryIcon)
{
    // Ten columns of 48-pixel cells in eight rows, room for 80 icons; each cell has the icon at
    // (8,2) and its index in a 14-pixel band beneath it.
    constexpr int kColumns = 10;
    constexpr int kCell = 48;
    QPixmap sheet(kColumns * kCell, 8 * kCell);
    sheet.fill(QColor(0xef, 0xef, 0xef));
    QPainter painter(&sheet);
    int count = 0;
    // Reads indices up to the first null icon, so the count shows that the library holds exactly
    // 73 entries, 0 to 72.
    for (int index = 0;; ++index) {
        const QIcon icon = ExtractIcon(library(), index);
        if (icon.isNull())
            break;
        const QPoint cell((index % kColumns) * kCell, (index / kColumns) * kCell);
        painter.drawPixmap(cell + QPoint(8, 2), icon.pixmap(32, 32));
        painter.drawText(QRect(cell + QPoint(0, 34), QSize(kCell, 14)), Qt::AlignCenter, QString::number(index));
        ++count;
    }
    painter.end();
    EXPECT_EQ(count, 73);
    // The sheet is saved under FormTest's screenshot path for viewing.
    EXPECT_TRUE(sheet.save(screenshotPath(QStringLiteral("icon_library.png"))));
}

} // namespace
