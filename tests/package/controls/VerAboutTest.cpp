// The version text from the program's version block (this test program carries one).
#include "package/controls/VerAbout.h"

#include <gtest/gtest.h>

#include <QDir>

using kvr::GetVersionString;
using kvr::TInfo;

// The resource macros declare their functions where they stand: at global scope.
static void withoutVersionBlock() { Q_CLEANUP_RESOURCE(version); }
static void withVersionBlock() { Q_INIT_RESOURCE(version); }

namespace {

TEST(VersionText, ValuesOfTheVersionBlock)
{
    QString value = QStringLiteral("kept");
    GetVersionString(TInfo::FileVersion, value);
    EXPECT_EQ(value, QStringLiteral("9.8.7.6"));
    GetVersionString(TInfo::CompanyName, value);
    EXPECT_EQ(value, QStringLiteral("Kelvaris test"));
}

TEST(VersionText, MissingOrEmptyValueLeavesTheCallersText)
{
    QString value = QStringLiteral("kept");
    GetVersionString(TInfo::ProductName, value);  // present but empty
    EXPECT_EQ(value, QStringLiteral("kept"));
    GetVersionString(TInfo::LegalCopyright, value);  // absent
    EXPECT_EQ(value, QStringLiteral("kept"));
}

TEST(VersionText, ProgramWithoutVersionBlockLeavesTheCallersText)
{
    withoutVersionBlock();
    QString value = QStringLiteral("kept");
    GetVersionString(TInfo::FileVersion, value);
    withVersionBlock();
    EXPECT_EQ(value, QStringLiteral("kept"));
}

} // namespace
