#include "platform/NameBytes.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvr::platform;

// Every run of bytes comes back as it was; only what is not UTF-8 is escaped.
TEST(NameBytes, EveryNameComesBackByteForByte)
{
    const struct {
        QByteArray bytes;
        const char* shown;   // displayName, as UTF-8
        const char* madeOf;  // codePageReading, as UTF-8
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},              // UTF-8
        {"caf\xe9", "caf\\xE9", "caf\xc3\xa9"},                     // Latin-1
        {"\x80" "euro", "\\x80euro", "\xe2\x82\xac" "euro"},        // a lone continuation byte
        {"\xed\xb2\x80", "\\xED\\xB2\\x80", "\xc3\xad\xc2\xb2\xe2\x82\xac"},  // an encoded surrogate is no UTF-8
        {"\xc0\xaf", "\\xC0\\xAF", "\xc3\x80\xc2\xaf"},            // an overlong form neither
        {"\xe6\x97\xa5\xff", "\xe6\x97\xa5\\xFF", "\xe6\x97\xa5\xc3\xbf"},
    };
    for (const auto& c : cases) {
        const QString name = nameFromBytes(c.bytes);
        EXPECT_EQ(nameBytes(name), c.bytes) << c.shown;
        EXPECT_EQ(displayName(name), QString::fromUtf8(c.shown)) << c.shown;
        EXPECT_EQ(codePageReading(name), QString::fromUtf8(c.madeOf)) << c.shown;
    }
}

// A folder whose name is not UTF-8 is found through the drive table by that text.
TEST(NameBytes, AFolderWhoseNameIsNotUtf8IsFoundThroughTheDriveTable)
{
    kvr::test::TestMachine m;
    const QByteArray folder = QFile::encodeName(m.driveFolder(u'C')) + "/Caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QString dos = QStringLiteral("C:\\") + nameFromBytes("caf\xe9");  // in another case
    EXPECT_TRUE(directoryExists(dos));
    EXPECT_EQ(nameBytes(nativePath(dos)), folder);
    char* argv[] = {const_cast<char*>("kvr_expl"), const_cast<char*>("-#/x/Caf\xe9"), nullptr};
    EXPECT_EQ(nameBytes(argumentsOf(2, argv).value(0)), QByteArray("-#/x/Caf\xe9"));
}
