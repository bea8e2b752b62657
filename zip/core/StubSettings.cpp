#include "zip/core/StubSettings.h"

#include "platform/plain/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <locale.h>

namespace kvr::zipcore {

namespace {

// A member's value, as far as the settings need it.
struct Value {
    enum Kind { String, Number, Other } kind = Other;
    std::string text;
    double number = 0;

    std::string textOrEmpty() const { return kind == String ? text : std::string(); }
    // A whole number in int's range, else 0.
    int whole() const
    {
        if (kind != Number || number != std::trunc(number) || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max())
            return 0;
        return static_cast<int>(number);
    }
};

std::string fromBase64(const std::string& text)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const char* at = std::strchr(kAlphabet, c);
        if (!at || !c)
            continue;  // padding, blanks and stray characters
        bits = (bits << 6) | unsigned(at - kAlphabet);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A JSON text: RFC 8259 with what Qt's reader also takes (a byte order mark first, any escaped
// character standing for itself, a number's digits before or after its point left out) and its
// limit of 1024 nested objects and arrays.
class Json {
public:
    explicit Json(std::string_view text) : m_text(text) {}

    bool document(StubSettings& s)
    {
        if (m_text.size() > 3 && m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_at = 3;
        return take('{') && object(&s) && end();
    }

private:
    static constexpr int kDeepest = 1024;

    // After its '{'; the members of the outermost object go to `s`.
    bool object(StubSettings* s)
    {
        if (++m_depth > kDeepest)
            return false;
        if (!take('}')) {
            do {
                std::string key;
                Value value;
                if (!take('"') || !string(key) || !take(':') || !this->value(value))
                    return false;
                if (s)
                    apply(*s, key, value);
            } while (take(','));
            if (!take('}'))
                return false;
        }
        --m_depth;
        return true;
    }

    // After its '['.
    bool array()
    {
        if (++m_depth > kDeepest)
            return false;
        if (!take(']')) {
            do {
                Value ignored;
                if (!value(ignored))
                    return false;
            } while (take(','));
            if (!take(']'))
                return false;
        }
        --m_depth;
        return true;
    }

    bool value(Value& v)
    {
        skipBlanks();
        switch (peek()) {
        case '"': {
            ++m_at;
            v.kind = Value::String;
            bool escaped = false;
            if (!string(v.text, &escaped))
                return false;
            // Qt's reader keeps a text without escapes as UTF-8, which drops a byte order mark
            // at its start when read; with escapes, as UTF-16, which keeps it.
            if (!escaped && v.text.compare(0, 3, "\xEF\xBB\xBF") == 0)
                v.text.erase(0, 3);
            return true;
        }
        case '{': ++m_at; return object(nullptr);
        case '[': ++m_at; return array();
        case 't': return word("true");
        case 'f': return word("false");
        case 'n': return word("null");
        default: v.kind = Value::Number; return number(v.number);
        }
    }

    static void apply(StubSettings& s, const std::string& key, const Value& v)
    {
        // A key given twice counts the last time, whatever its kind.
        if (key == "options")
            s.options = v.whole();
        else if (key == "overwrite")
            s.overwrite = v.whole() == StubSettings::OverwriteAlways ? StubSettings::OverwriteAlways : StubSettings::OverwriteConfirm;
        else if (key == "caption")
            s.caption = v.textOrEmpty();
        else if (key == "defaultDir")
            s.defaultDir = v.textOrEmpty();
        else if (key == "commandLine")
            s.commandLine = v.textOrEmpty();
        else if (key == "message")
            s.message = v.textOrEmpty();
        else if (key == "icon")
            s.icon = fromBase64(v.textOrEmpty());
    }

    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    bool atDigit() const { return m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9'; }
    void skipBlanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool take(char c)
    {
        skipBlanks();
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    bool end()
    {
        skipBlanks();
        return m_at == m_text.size();
    }
    bool word(std::string_view w)
    {
        if (m_text.compare(m_at, w.size(), w) != 0)
            return false;
        m_at += w.size();
        return true;
    }
    bool hex4(char32_t& unit)
    {
        unit = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            const char c = peek();
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            unit = unit * 16 + char32_t(digit);
        }
        return true;
    }
    // After its opening quote, as UTF-8. Escaped UTF-16 pairs make one character; a half of a
    // pair alone, which UTF-8 cannot hold, reads as U+FFFD.
    bool string(std::string& out, bool* escaped = nullptr)
    {
        char32_t high = 0;  // the first half of a pair, waiting for the second
        const auto put = [&](char32_t c) {
            if (high && c >= 0xDC00 && c <= 0xDFFF) {
                plain::appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00));
                high = 0;
                return;
            }
            if (high)
                plain::appendUtf8(out, 0xFFFD);
            high = 0;
            if (c >= 0xD800 && c <= 0xDBFF)
                high = c;
            else
                plain::appendUtf8(out, c >= 0xDC00 && c <= 0xDFFF ? 0xFFFD : c);
        };
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                if (high)
                    plain::appendUtf8(out, 0xFFFD);
                return true;
            }
            if (c != '\\') {
                const std::optional<char32_t> raw = plain::nextUtf8(m_text, m_at);
                if (!raw)
                    return false;
                put(*raw);
                continue;
            }
            if (++m_at >= m_text.size())
                return false;
            const char e = m_text[m_at++];
            if (escaped)
                *escaped = true;
            switch (e) {
            case 'b': put('\b'); break;
            case 'f': put('\f'); break;
            case 'n': put('\n'); break;
            case 'r': put('\r'); break;
            case 't': put('\t'); break;
            case 'u': {
                char32_t unit = 0;
                if (!hex4(unit))
                    return false;
                put(unit);
                break;
            }
            default: put(static_cast<unsigned char>(e)); break;  // '"', '\\', '/' and any other
            }
        }
        return false;
    }
    bool number(double& value)
    {
        const std::size_t start = m_at;
        if (peek() == '-')
            ++m_at;
        if (peek() == '0')
            ++m_at;
        else
            while (atDigit())
                ++m_at;
        if (peek() == '.') {
            ++m_at;
            while (atDigit())
                ++m_at;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '-' || peek() == '+')
                ++m_at;
            while (atDigit())
                ++m_at;
        }
        // The C library's conversion in the C locale, whatever locale the program runs in (the
        // C++ library's would add its own tens of kilobytes to the stub). A number past double,
        // or one too small for it to hold anything but zero, is no number.
        const std::string text(m_text.substr(start, m_at - start));
        static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        char* end = nullptr;
        value = c ? strtod_l(text.c_str(), &end, c) : std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || std::isinf(value))
            return false;
        const std::string_view mantissa = std::string_view(text).substr(0, text.find_first_of("eE"));
        return value != 0 || mantissa.find_first_of("123456789") == std::string_view::npos;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    int m_depth = 0;
};

} // namespace

std::optional<StubSettings> parseStubSettings(std::string_view json)
{
    StubSettings s;
    Json reader(json);
    if (!reader.document(s))
        return std::nullopt;
    return s;
}

std::vector<std::string> commandWords(std::string_view command)
{
    std::vector<std::string> words;
    std::string word;
    int quotes = 0;
    bool inQuote = false;
    for (char c : command) {
        if (c == '"') {
            // Three in a row stand for the quote itself.
            if (++quotes == 3) {
                quotes = 0;
                word += c;
            }
            continue;
        }
        if (quotes) {
            if (quotes == 1)
                inQuote = !inQuote;
            quotes = 0;
        }
        if (!inQuote && std::strchr(" \t\r\n\v\f", c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string commandWord(std::string_view text)
{
    if (!text.empty() && text.find_first_of(" \t\r\n\v\f\"") == std::string_view::npos)
        return std::string(text);
    std::string word = "\"";
    for (char c : text)
        word += c == '"' ? std::string("\"\"\"") : std::string(1, c);
    return word + '"';
}

std::optional<std::string> stubSettingsText(int fd, std::uint64_t zipStart)
{
    char trailer[12];
    if (zipStart < sizeof trailer || readAt(fd, trailer, sizeof trailer, zipStart - sizeof trailer) != sizeof trailer
        || std::memcmp(trailer + 4, kSfxMagic, 8) != 0)
        return std::nullopt;
    const std::uint32_t length = std::uint32_t(std::uint8_t(trailer[0])) | std::uint32_t(std::uint8_t(trailer[1])) << 8
        | std::uint32_t(std::uint8_t(trailer[2])) << 16 | std::uint32_t(std::uint8_t(trailer[3])) << 24;
    if (length > zipStart - sizeof trailer)
        return std::nullopt;
    std::string text(length, '\0');
    if (readAt(fd, text.data(), length, zipStart - sizeof trailer - length) != int64_t(length))
        return std::nullopt;
    return text;
}

std::optional<std::uint64_t> sfxZipStart(int fd, std::uint64_t fileSize)
{
    // Our programs are ELF programs: any other file (a damaged archive of gigabytes) is not read
    // through once more for nothing.
    char elf[4];
    if (readAt(fd, elf, sizeof elf, 0) != sizeof elf || std::memcmp(elf, "\x7f" "ELF", sizeof elf) != 0)
        return std::nullopt;
    // The magic is in the stub's own data too, so it counts only with a local header right
    // behind it and settings that read in front of it.
    static constexpr char kLocalHeader[4] = {'P', 'K', '\x03', '\x04'};
    constexpr std::size_t kMagic = sizeof kSfxMagic - 1;
    constexpr std::size_t kBuffer = 64 * 1024;
    std::vector<char> buffer(kBuffer + kMagic + sizeof kLocalHeader - 1);
    for (std::uint64_t pos = 0; pos < fileSize; pos += kBuffer) {
        const int64_t got = readAt(fd, buffer.data(), buffer.size(), pos);
        if (got < int64_t(kMagic + sizeof kLocalHeader))
            break;
        const char* const end = buffer.data() + got - sizeof kLocalHeader;
        for (const char* at = buffer.data(); (at = std::search(at, end, kSfxMagic, kSfxMagic + kMagic)) != end; ++at) {
            if (std::memcmp(at + kMagic, kLocalHeader, sizeof kLocalHeader) != 0)
                continue;
            const std::uint64_t zipStart = pos + std::uint64_t(at - buffer.data()) + kMagic;
            const std::optional<std::string> settings = stubSettingsText(fd, zipStart);
            if (settings && parseStubSettings(*settings))
                return zipStart;
        }
    }
    return std::nullopt;
}

std::optional<StubSettings> readStubSettings(int fd, const Directory& directory)
{
    // The zip begins at the lowest local header its directory points at.
    if (directory.entries.empty())
        return std::nullopt;
    std::uint64_t start = std::numeric_limits<std::uint64_t>::max();
    for (const Entry& e : directory.entries)
        start = std::min(start, e.localOffset);
    const std::optional<std::string> text = stubSettingsText(fd, start);
    if (!text)
        return std::nullopt;
    return parseStubSettings(*text);
}

} // namespace kvr::zipcore
