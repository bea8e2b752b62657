#pragma once
// UTF-8 text for the code without Qt: case-blind keys for names, and the Windows code page
// (Windows-1252) of the files the original program wrote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr::plain {

// The name in one case, for case-blind comparison of file names; bytes that are not UTF-8 are
// kept as they are.
std::string foldCase(std::string_view utf8);
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The code page: every byte has a character (the five unassigned ones stand for the control
// characters of the same value, as Windows reads them); a character has a byte when it fits.
char32_t codePageChar(unsigned char byte);
std::optional<unsigned char> codePageByte(char32_t c);
// Code-page bytes as UTF-8.
std::string fromCodePage(std::string_view bytes);

// How a profile (INI) file's bytes hold its text: a byte order mark decides; without one, UTF-8
// when the bytes are valid UTF-8, else the code page. Zero bytes outside UTF-16 (or a UTF-16
// text that does not decode, or holds a zero character) make the file binary; its text is then
// read in the code page all the same.
enum class ProfileEncoding {
    Utf8,      // also a missing or empty file
    Utf8Bom,
    Utf16LE,   // behind its byte order mark
    Utf16BE,   // behind its byte order mark
    CodePage,  // Windows-1252
    Binary,    // not text
};
ProfileEncoding profileEncodingOf(std::string_view bytes);
// The text of the bytes in that encoding, as UTF-8 without the byte order mark.
std::string profileText(std::string_view bytes, ProfileEncoding encoding);

// The text with every `from` replaced by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

void appendUtf8(std::string& out, char32_t c);
// The code point at `at` (advanced past it); nullopt for a byte that starts no valid UTF-8
// sequence (`at` then moves one byte on). Overlong forms, surrogates and values beyond Unicode
// are no UTF-8.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);
bool isValidUtf8(std::string_view text);

} // namespace kvr::plain
