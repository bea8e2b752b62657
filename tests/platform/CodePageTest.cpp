// The Windows code page: every byte reads as one character and back, the 27 characters above
// Latin-1 have their places, and what does not fit is told.
#include "platform/CodePage.h"

#include <gtest/gtest.h>

using namespace kvr::platform;

TEST(CodePage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCodePage(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(toCodePage(text), all);
}

TEST(CodePage, CharactersAboveLatin1AndOnesThatDoNotFit)
{
    struct Case {
        const char* utf8;
        const char* bytes;  // nullptr: does not fit
    };
    const Case cases[] = {
        {"€", "\x80"}, {"Œuvre", "\x8Cuvre"}, {"“quoted”", "\x93quoted\x94"}, {"™", "\x99"}, {"Ÿ", "\x9F"},
        {"é à ÿ", "\xE9 \xE0 \xFF"}, {"Ж", nullptr}, {"日本", nullptr}, {"\u0100", nullptr},
    };
    for (const Case& c : cases) {
        const auto bytes = toCodePage(QString::fromUtf8(c.utf8));
        if (c.bytes) {
            ASSERT_TRUE(bytes.has_value()) << c.utf8;
            EXPECT_EQ(*bytes, QByteArray(c.bytes)) << c.utf8;
            EXPECT_EQ(fromCodePage(*bytes), QString::fromUtf8(c.utf8));
        } else {
            EXPECT_FALSE(bytes.has_value()) << c.utf8;
        }
    }
    EXPECT_EQ(toCodePageLossy(QString::fromUtf8("a€Жb")), QByteArray("a\x80?b"));
}
