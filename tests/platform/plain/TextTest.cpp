// UTF-8 as every reader of names and texts takes it: one decoder for the zip core, the drive
// table, the settings of a self-extracting program and the zip component's file names.

#include "platform/plain/CaseFold.h"
#include "platform/plain/Text.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <vector>

using kvr::plain::isValidUtf8;
using kvr::plain::nextUtf8;

TEST(Utf8, ValidAndInvalidSequences)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"nothing", "", true},
        {"ASCII with a zero", std::string("a\0b", 3), true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"the last character of Unicode", "\xF4\x8F\xBF\xBF", true},
        {"a continuation byte alone", "a\x80", false},
        {"a lead byte at the end", "ab\xC3", false},
        {"a three-byte sequence cut short", "\xE2\x82", false},
        {"a lead byte before ASCII", "\xC3(", false},
        {"an overlong zero", "\xC0\x80", false},
        {"an overlong slash in three bytes", "\xE0\x80\xAF", false},
        {"an overlong form in four bytes", "\xF0\x80\x80\x80", false},
        {"an encoded surrogate", "\xED\xA0\x80", false},
        {"past Unicode", "\xF4\x90\x80\x80", false},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"the bytes that never occur", "\xFE\xFF", false},
        {"Windows-1252 text", "caf\xE9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
    }
}

// A byte that starts no character is stepped over alone; what follows it reads again.
TEST(Utf8, DecodingStepsOverOneBadByte)
{
    const std::string text = "a\xC3(\xE2\x82\xAC\xFFz";
    std::vector<std::optional<char32_t>> read;
    for (std::size_t at = 0; at < text.size();)
        read.push_back(nextUtf8(text, at));
    const std::vector<std::optional<char32_t>> expected{U'a', std::nullopt, U'(', U'\u20AC', std::nullopt, U'z'};
    EXPECT_EQ(read, expected);
}

// The stand-alone programs' own table of the simple case folding is Qt's, code point for code
// point, so every program takes the same names for one.
TEST(CaseFold, TheTableIsQtsFoldingOfEveryCodePoint)
{
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString folded = QStringView(QChar::fromUcs4(c)).toString().toCaseFolded();
        const QList<uint> qt = folded.toUcs4();
        ASSERT_EQ(qt.size(), 1) << std::hex << unsigned(c);
        if (kvr::plain::caseFolded(c) != qt.front() && ++differences <= 10)
            ADD_FAILURE() << std::hex << "U+" << unsigned(c) << " folds to U+" << unsigned(kvr::plain::caseFolded(c))
                          << ", Qt folds it to U+" << qt.front();
    }
    EXPECT_EQ(differences, 0);
    // The folding of whole names, bytes that are not UTF-8 kept.
    EXPECT_EQ(kvr::plain::foldCase("\xCE\x9B\xCE\x9F\xCE\x93\xCE\x9F\xCE\xA3 \xC5\xBFTORE \xFF"),
              "\xCE\xBB\xCE\xBF\xCE\xB3\xCE\xBF\xCF\x83 store \xFF");
}
