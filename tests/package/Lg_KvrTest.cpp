/*
 * Checks the fixed default names for the save folder, icon library, shortcuts, zip file and log
 * file.
 */
#include "package/Lg_Kvr.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(Lg_Kvr, DefaultNames)
{
    // Only the save folder ends with a backslash, and only the config shortcut name includes
    // ".lnk".
    EXPECT_EQ(NameRepSauvegarde, QStringLiteral("Data Saving\\"));
    EXPECT_EQ(IconeDefautN, QStringLiteral("icones.dll"));
    EXPECT_EQ(LnkNameRestSpan, QStringLiteral("Restoring multi-DSK"));
    EXPECT_EQ(LnkNameKvrCfg, QStringLiteral("KELVARIS Config.lnk"));
    EXPECT_EQ(LnkNameAll, QStringLiteral("ALL Queries"));
    EXPECT_EQ(LnkNameKvrPro, QStringLiteral("Query file KVR"));
    EXPECT_EQ(NameZipFileDefault, QStringLiteral("NoName"));
    EXPECT_EQ(LogFileName, QStringLiteral("KVRLogrun.txt"));
}

} // namespace
} // namespace kvr
