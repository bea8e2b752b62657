/*
 * Converts between UTF-8, UTF-16 and a single-byte code page whose bytes 0x80 to 0x9F come from a
 * table, with every other byte standing for the same number; it also gives small text helpers.
 * nextUtf8 decodes one strict UTF-8 character and, on an invalid byte, steps past that byte alone
 * so callers can carry on. isValidUtf8, foldCase and the line decoder build on it.
 * readProfileBytes chooses the encoding of a file's bytes from its byte order mark, its zero bytes
 * and its UTF-8 validity, and returns both the UTF-8 text and that choice.
 */
#include "platform/plain/Text.h"

#include "platform/plain/CaseFold.h"

#include <algorithm>
#include <cstring>

namespace kvr::plain {

namespace {

// 0x80 to 0x9F; the rest of the page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

// at must be below text.size(). A valid character moves it past all its bytes; anything else moves
// it by one byte only, so the caller resumes at the next byte. Example: C3 A9 gives 3 from the
// first byte, then (3 << 6) | 0x29 = 0xE9, and at moves by 2.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        ++at;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
    } else {
        ++at;
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is invalid, rather than read past the end.
    if (at + std::size_t(length) > text.size()) {
        ++at;
        return std::nullopt;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char b = byte(at + std::size_t(i));
        if ((b & 0xC0) != 0x80) {
            ++at;
            return std::nullopt;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, which is below kLeast[2] = 0x80, so it is refused.
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return std::nullopt;
    }
    at += std::size_t(length);
    return c;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        // Most text is ASCII: eight bytes at a time while it is.
        std::uint64_t eight;
        // memcpy reads the eight bytes without an unaligned access. The mask keeps each byte's top
        // bit, which is zero only for ASCII.
        if (at + 8 <= text.size() && (std::memcpy(&eight, text.data() + at, 8), (eight & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        if (static_cast<unsigned char>(text[at]) < 0x80)
            ++at;
        else if (!nextUtf8(text, at))
            return false;
    }
    return true;
}

// c is not checked here. Examples: 0xE9 gives C3 A9, and 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string foldCase(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t start = at;
        const std::optional<char32_t> c = nextUtf8(utf8, at);
        // Invalid bytes are copied unchanged, so folding never loses bytes of a name that is not
        // UTF-8. The result's length may differ from the input's.
        if (c)
            appendUtf8(out, caseFolded(*c));
        else
            out += utf8[start];
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t at = 0;
    // An empty `from` skips the loop and returns the text unchanged. Matches are found left to
    // right and do not overlap, so "aaa" with "aa" replaced by "b" gives "ba".
    for (std::size_t found; !from.empty() && (found = text.find(from, at)) != std::string_view::npos; at = found + from.size()) {
        out += text.substr(at, found - at);
        out += to;
    }
    out += text.substr(at);
    return out;
}

std::string trimmed(std::string_view text)
{
    // Only these ASCII blanks are trimmed, at both ends; other Unicode spaces stay.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string errnoText(int error) { return std::strerror(error); }

// Equal bytes answer at once, without folding either side.
bool sameIgnoringCase(std::string_view a, std::string_view b) { return a == b || foldCase(a) == foldCase(b); }

// Bytes 0x80 to 0x9F are looked up in kHigh; every other byte stands for the character of the same
// number.
char32_t codePageChar(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte; }

std::optional<unsigned char> codePageByte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    // Outside the two direct ranges, only the 32 table entries have a byte, found by a linear
    // search. Any other character gives nullopt.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::string fromCodePage(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes)
        appendUtf8(out, codePageChar(static_cast<unsigned char>(b)));
    return out;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

// A byte order mark at the start of what follows the one that chose the encoding goes too, as
// Qt's decoders drop it.
void dropMark(std::string& utf8)
{
    if (utf8.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0)
        utf8.erase(0, kUtf8Mark.size());
}

// UTF-16 into `out`, each unit that is half a character (a surrogate without its other half, a
// last byte alone) read as U+FFFD. Whether every unit was a character other than zero.
bool fromUtf16(std::string_view bytes, bool littleEndian, std::string& out)
{
    const auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? char32_t(a | b << 8) : char32_t(b | a << 8);
    };
    bool text = bytes.size() % 2 == 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unitAt(i);
        // A high surrogate joins the next unit only if that unit is a low surrogate and both lie
        // within the bytes. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 4 <= bytes.size() && unitAt(i + 2) >= 0xDC00 && unitAt(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
            text = false;
        }
        // A zero unit still goes into the text, but it marks the input as not text, which makes it
        // Binary.
        text = text && c != 0;
        appendUtf8(out, c);
    }
    // An odd last byte adds one replacement character; `text` was already false from the start.
    if (bytes.size() % 2 != 0)
        appendUtf8(out, kReplacement);
    return text;
}

// Line by line, each line UTF-8 when its bytes are, else the code page's; line ends as they are
// (no character of either holds their bytes). Whether every line was UTF-8.
bool fromUtf8Lines(std::string_view bytes, std::string& out)
{
    bool utf8 = true;
    for (std::size_t at = 0; at < bytes.size();) {
        // Each CR and each LF ends a line, so CR LF yields an empty line between them, which is
        // valid and copies the LF as is. A line that is not UTF-8 is converted on its own, leaving
        // the other lines' bytes untouched.
        const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
        const std::string_view line = bytes.substr(at, end - at);
        if (isValidUtf8(line)) {
            out += line;
        } else {
            out += fromCodePage(line);
            utf8 = false;
        }
        // The end character is copied only when one was found; at the end of the bytes nothing is
        // added.
        out += bytes.substr(end, end < bytes.size() ? 1 : 0);
        at = end + 1;
    }
    return utf8;
}

} // namespace

std::string_view byteOrderMark(ProfileEncoding encoding)
{
    switch (encoding) {
    case ProfileEncoding::Utf8Bom:
        return kUtf8Mark;
    case ProfileEncoding::Utf16LE:
        return kUtf16LEMark;
    case ProfileEncoding::Utf16BE:
        return kUtf16BEMark;
    case ProfileEncoding::Utf8:
    case ProfileEncoding::CodePage:
    case ProfileEncoding::Binary:
        break;
    }
    return {};
}

// CR, LF and CR LF each end one line. A final line end adds no empty line, but an empty line in
// the middle stays: "a\r\n\nb" gives "a", "", "b".
std::vector<std::string> profileLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r')
            continue;
        lines.emplace_back(text.substr(start, at - start));
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        start = at + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

ProfileBytesText readProfileBytes(std::string_view bytes)
{
    ProfileBytesText read;
    read.text.reserve(bytes.size());
    // The UTF-16 marks are tested first, and their two bytes are skipped before decoding. A zero
    // unit, a lone surrogate or an odd length makes the result Binary.
    const bool le = bytes.substr(0, 2) == kUtf16LEMark;
    if (le || bytes.substr(0, 2) == kUtf16BEMark) {
        const bool text = fromUtf16(bytes.substr(2), le, read.text);
        read.encoding = !text ? ProfileEncoding::Binary : le ? ProfileEncoding::Utf16LE : ProfileEncoding::Utf16BE;
        dropMark(read.text);
        return read;
    }
    const bool marked = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    const bool utf8 = fromUtf8Lines(bytes.substr(marked ? kUtf8Mark.size() : 0), read.text);
    dropMark(read.text);
    // Any zero byte anywhere in the input makes it Binary, even when it is marked or valid UTF-8;
    // the text is decoded all the same.
    if (bytes.find('\0') != std::string_view::npos)
        read.encoding = ProfileEncoding::Binary;
    else if (marked)
        read.encoding = ProfileEncoding::Utf8Bom;
    else
        read.encoding = utf8 ? ProfileEncoding::Utf8 : ProfileEncoding::CodePage;
    return read;
}

} // namespace kvr::plain
