/*
 * Checks ExtractIcon, which pulls one icon by index out of an icon library or an .ico file, and
 * LoadCustomIcon, which shows an icon on a QLabel. ExtractIcon gives a null icon for an index past
 * the end, for a negative index, or for one whose data lies beyond a cut file. LoadCustomIcon
 * tries the named file first, falls back to the library icon of the given index, and clears the
 * label when both fail; imageIcon reads back what it set. All files come from the program folder
 * prepared by ProgramFolder.cpp.
 */
#include "main/LoadIcon.h"
#include "tests/main_form/ProgramFolder.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

using namespace kvr::mainprog;

namespace {

QImage firstImage(const QIcon& icon)
{
    // value(0, default) falls back to 32x32 when the icon lists no sizes, so an image can be
    // compared either way.
    return icon.pixmap(icon.availableSizes().value(0, QSize(32, 32))).toImage();
}

QString library() { return kvr::test::resourceFile(QStringLiteral("icones.dll")); }

TEST(IconLibrary, HoldsEveryIndexTheProgramsAskFor)
{
    // Shortcut icons (all, sys, span, pro, kvr), the query-file icon, the archive icons.
    for (int index : {0, 1, 2, 3, 5, 7, 57, 72}) {
        const QIcon icon = ExtractIcon(library(), index);
        ASSERT_FALSE(icon.isNull()) << index;
        EXPECT_EQ(icon.availableSizes().value(0), QSize(32, 32)) << index;
    }
    // The library holds indexes 0 to 72, so 73 and -1 are both out of range.
    EXPECT_TRUE(ExtractIcon(library(), 73).isNull());
    EXPECT_TRUE(ExtractIcon(library(), -1).isNull());
}

TEST(IconLibrary, IconsDifferFromOneAnother)
{
    EXPECT_NE(firstImage(ExtractIcon(library(), 0)), firstImage(ExtractIcon(library(), 1)));
    EXPECT_NE(firstImage(ExtractIcon(library(), 5)), firstImage(ExtractIcon(library(), 72)));
}

TEST(IconLibrary, TruncatedLibraryGivesNoIcon)
{
    QFile full(library());
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray bytes = full.readAll();
    QTemporaryDir dir;
    QFile cut(dir.filePath(QStringLiteral("cut.dll")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Keeping the first half leaves the early entries whole, so index 0 still loads while index 72
    // falls beyond the cut.
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    EXPECT_FALSE(ExtractIcon(cut.fileName(), 0).isNull());  // the first entries are still whole
    EXPECT_TRUE(ExtractIcon(cut.fileName(), 72).isNull());
}

TEST(IcoFile, IndexZeroIsTheIconInAllItsSizes)
{
    const QIcon icon = ExtractIcon(kvr::test::resourceFile(QStringLiteral("default.ico")), 0);
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(32, 32)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(ExtractIcon(kvr::test::resourceFile(QStringLiteral("default.ico")), 1).isNull());
}

class LoadCustomIconTest : public ::testing::Test {
protected:
    kvr::test::TestMachine machine;
    QLabel image;
    // A 32x32 label matches the 32x32 pixmap that shown() is compared against.
    void SetUp() override { image.resize(32, 32); }
    QImage shown() const { return image.pixmap().toImage(); }
};

TEST_F(LoadCustomIconTest, AbsoluteIcoPathShowsThatIcon)
{
    // The lambda is called at once to pass the .ico bytes to writeFile.
    machine.writeFile(QStringLiteral("C:\\Icons\\app.ico"), [] {
        QFile f(kvr::test::resourceFile(QStringLiteral("default.ico")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    LoadCustomIcon(QStringLiteral("C:\\Icons\\app.ico"), 0, &image);
    ASSERT_FALSE(imageIcon(&image).isNull());
    EXPECT_EQ(shown(), ExtractIcon(kvr::test::resourceFile(QStringLiteral("default.ico")), 0).pixmap(32, 32).toImage());
}

TEST_F(LoadCustomIconTest, NameWithoutDriveIsLookedForBesideTheProgram)
{
    LoadCustomIcon(QStringLiteral("default.ico"), 0, &image);
    EXPECT_FALSE(imageIcon(&image).isNull());
    EXPECT_FALSE(image.pixmap().isNull());
}

TEST_F(LoadCustomIconTest, MissingFileShowsTheLibraryIconOfThatIndex)
{
    LoadCustomIcon(QStringLiteral("C:\\Nowhere\\gone.ico"), 7, &image);
    EXPECT_EQ(shown(), firstImage(ExtractIcon(library(), 7)));
    LoadCustomIcon(QString(), 1, &image);
    EXPECT_EQ(shown(), firstImage(ExtractIcon(library(), 1)));
}

TEST_F(LoadCustomIconTest, MissingFileAndMissingIndexShowNothing)
{
    // Loading an icon first shows that the later call clears the label, rather than merely finding
    // it empty.
    LoadCustomIcon(QStringLiteral("default.ico"), 0, &image);
    ASSERT_FALSE(image.pixmap().isNull());
    LoadCustomIcon(QStringLiteral("C:\\Nowhere\\gone.ico"), 500, &image);
    EXPECT_TRUE(image.pixmap().isNull());
    EXPECT_TRUE(imageIcon(&image).isNull());
}

TEST_F(LoadCustomIconTest, TextFileShowsNothing)
{
    machine.writeFile(QStringLiteral("C:\\notes.txt"), "just some words\r\n");
    LoadCustomIcon(QStringLiteral("C:\\notes.txt"), 0, &image);
    EXPECT_TRUE(image.pixmap().isNull());
    EXPECT_TRUE(imageIcon(&image).isNull());
}

} // namespace
