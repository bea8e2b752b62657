/*
 * Reads back the settings a self-extracting program carries between its stub and its zip, and
 * parses them without Qt. readStubSettings takes the lowest local-header offset in the zip
 * directory as the zip's start, reads the 12-byte trailer just before it (a 4-byte little-endian
 * length, then the magic), reads that many bytes of JSON before the trailer, and hands them to
 * parseStubSettings. Parsing runs a small reader that keeps a reference to the text and one cursor
 * shared by all its steps. It fills the known keys into a StubSettings and passes over unknown
 * ones; any text it cannot read yields nullopt.
 */
#include "sfx/StubSettings.h"

#include "platform/plain/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kvr::sfx {

namespace {

// Compared with the last 8 bytes of the trailer through memcmp, so the array's terminating NUL is
// never part of the file.
constexpr char kMagic[] = "KVRSFX01";

// A flat JSON object of strings and integers, as QJsonDocument writes it compactly.
class Json {
public:
    explicit Json(const std::string& text) : m_text(text) {}

    // Accepts '{', then either '}' or key:value pairs joined by commas, then '}' with nothing but
    // blanks after it. Values may only be strings or integers: an array, a nested object, true,
    // false or null fails in number(). A repeated key is read again and the later value wins. A
    // trailing comma, as in {"a":1,}, fails because string() then needs a '"'.
    bool object(StubSettings& s)
    {
        if (!take('{'))
            return false;
        if (take('}'))
            return end();
        do {
            std::string key;
            if (!string(key) || !take(':'))
                return false;
            skipBlanks();
            // The next character decides the kind of value, so a string value never reaches
            // number().
            if (peek() == '"') {
                std::string value;
                if (!string(value))
                    return false;
                if (key == "caption")
                    s.caption = value;
                else if (key == "defaultDir")
                    s.defaultDir = value;
                else if (key == "commandLine")
                    s.commandLine = value;
                else if (key == "message")
                    s.message = value;
                else if (key == "icon")
                    s.icon = fromBase64(value);
            } else {
                long long value = 0;
                if (!number(value))
                    return false;
                // The long long is narrowed to int. Any overwrite value other than OverwriteAlways
                // becomes OverwriteConfirm, so 7 reads as confirm.
                if (key == "options")
                    s.options = int(value);
                else if (key == "overwrite")
                    s.overwrite = value == OverwriteAlways ? OverwriteAlways : OverwriteConfirm;
            }
        } while (take(','));
        return take('}') && end();
    }

private:
    // Past the end this gives '\0', which matches none of the characters the callers look for, so
    // they need no bounds check of their own.
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void skipBlanks()
    {
        while (m_at < m_text.size() && std::strchr(" \t\r\n", m_text[m_at]))
            ++m_at;
    }
    bool take(char c)
    {
        skipBlanks();
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    bool end()
    {
        skipBlanks();
        return m_at == m_text.size();
    }
    // Reads exactly four hex digits of either case and moves the cursor past them: "00e9" gives
    // 0xE9.
    bool hex4(unsigned& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            const char c = peek();
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + unsigned(digit);
        }
        return true;
    }
    // Appends to `out` without clearing it. Bytes other than a backslash or a quote are copied as
    // they stand, so UTF-8 text passes through unchanged. Text that ends before the closing quote
    // returns false.
    bool string(std::string& out)
    {
        if (!take('"'))
            return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash at the very end reads '\0' here and fails in the default case.
            const char e = peek();
            ++m_at;
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned unit = 0;
                if (!hex4(unit))
                    return false;
                char32_t c32 = unit;
                // A surrogate pair.
                if (unit >= 0xD800 && unit < 0xDC00 && m_text.compare(m_at, 2, "\\u") == 0) {
                    m_at += 2;
                    unsigned low = 0;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    c32 = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                plain::appendUtf8(out, c32);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // strtoll skips leading blanks itself, accepts a sign, and clamps values out of range. It
    // stops at a '.' or an exponent, so "1.5" reads as 1 and the '.' then makes object() fail. The
    // string's terminating NUL keeps it from reading past the text.
    bool number(long long& value)
    {
        skipBlanks();
        const char* start = m_text.c_str() + m_at;
        char* end = nullptr;
        value = std::strtoll(start, &end, 10);
        if (end == start)
            return false;
        m_at += std::size_t(end - start);
        return true;
    }
    // Gathers 6 bits for each alphabet character and outputs a byte whenever 8 or more are
    // gathered. Padding '=' and line breaks are skipped, and leftover bits short of a byte are
    // dropped. For example, "TWE=" gives 19, 22 and 4, which come out as the two bytes "Ma".
    static std::string fromBase64(const std::string& text)
    {
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (char c : text) {
            const char* at = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c);
            // strchr would find the alphabet's terminator for a '\0' character, so that character
            // is excluded by hand.
            if (!at || !c)
                continue;
            bits = (bits << 6) | unsigned(at - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += char((bits >> count) & 0xFF);
            }
        }
        return out;
    }

    // Only a reference: a Json must not outlive the string it was built on.
    const std::string& m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<StubSettings> parseStubSettings(const std::string& json)
{
    // Keys missing from the JSON keep the struct's defaults.
    StubSettings s;
    Json reader(json);
    if (!reader.object(s))
        return std::nullopt;
    return s;
}

std::optional<StubSettings> readStubSettings(int fd, const zipcore::Directory& directory)
{
    // The zip begins at the lowest local header its directory points at; the settings end right
    // before it.
    if (directory.entries.empty())
        return std::nullopt;
    // With no entries there is no start, which is why the empty directory was turned away first.
    std::uint64_t start = std::numeric_limits<std::uint64_t>::max();
    for (const zipcore::Entry& e : directory.entries)
        start = std::min(start, e.localOffset);
    char trailer[12];
    // A start below 12 leaves no room for the trailer, and a short read counts as a failure.
    if (start < sizeof trailer || zipcore::readAt(fd, trailer, sizeof trailer, start - sizeof trailer) != sizeof trailer
        || std::memcmp(trailer + 4, kMagic, 8) != 0)
        return std::nullopt;
    // Built byte by byte, so the host's byte order plays no part: bytes 2C 01 00 00 give 300.
    const std::uint32_t length = std::uint32_t(std::uint8_t(trailer[0])) | std::uint32_t(std::uint8_t(trailer[1])) << 8
        | std::uint32_t(std::uint8_t(trailer[2])) << 16 | std::uint32_t(std::uint8_t(trailer[3])) << 24;
    // Also keeps start - 12 - length below from wrapping around.
    if (length > start - sizeof trailer)
        return std::nullopt;
    std::string json(length, '\0');
    if (zipcore::readAt(fd, json.data(), length, start - sizeof trailer - length) != int64_t(length))
        return std::nullopt;
    return parseStubSettings(json);
}

} // namespace kvr::sfx
