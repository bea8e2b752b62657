#pragma once
// UTF-8 text for the code without Qt: case-blind keys for names, the Windows code page
// (Windows-1252) of the files the original program wrote, the one reading of the bytes of
// settings files, query files, the drive table and the log, and the small helpers every program
// needs once (the Qt programs take errnoText through platform/ErrnoText.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::plain {

// The name in one case (the simple case folding, platform/plain/CaseFold.h), for case-blind comparison of file names; bytes that are not UTF-8 are
// kept as they are.
std::string foldCase(std::string_view utf8);
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The code page: every byte has a character (the five unassigned ones stand for the control
// characters of the same value, as Windows reads them); a character has a byte when it fits.
char32_t codePageChar(unsigned char byte);
std::optional<unsigned char> codePageByte(char32_t c);
// Code-page bytes as UTF-8.
std::string fromCodePage(std::string_view bytes);

// How a profile (INI) file's bytes hold its text. A byte order mark decides and is never text:
// UTF-16 behind its mark; else each line is UTF-8 when its bytes are, else the code page's, so a
// line typed in another editor garbles neither the others nor itself. Zero bytes outside UTF-16
// (or UTF-16 with a zero character or a unit that is half a character) make the file binary,
// never to be written over; its text is read all the same, each unit that is half a character
// as U+FFFD.
enum class ProfileEncoding {
    Utf8,      // also a missing or empty file
    Utf8Bom,   // whatever its lines hold
    Utf16LE,   // behind its byte order mark
    Utf16BE,   // behind its byte order mark
    CodePage,  // no mark, and a line that is not UTF-8
    Binary,    // not text
};
struct ProfileBytesText {
    std::string text;  // UTF-8, without the byte order mark
    ProfileEncoding encoding = ProfileEncoding::Utf8;
};
ProfileBytesText readProfileBytes(std::string_view bytes);
// The lines of a profile file's text, as every reader of such files takes them: a line ends at
// CR LF, CR or LF, and the end of the text ends the last line (an empty one there is none).
std::vector<std::string> profileLines(std::string_view text);
// The mark that starts a file written in that encoding; none for UTF-8 without it, and for the
// code page and binary files, which are written as UTF-8.
std::string_view byteOrderMark(ProfileEncoding encoding);

// The text with every `from` replaced by `to`.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// The text without the white space (blanks, tabs, line ends, form feeds) at either end.
std::string trimmed(std::string_view text);
// The system's words for an error number ("No space left on device").
std::string errnoText(int error);

void appendUtf8(std::string& out, char32_t c);
// The code point at `at` (advanced past it); nullopt for a byte that starts no valid UTF-8
// sequence (`at` then moves one byte on). Overlong forms, surrogates and values beyond Unicode
// are no UTF-8.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);
bool isValidUtf8(std::string_view text);

} // namespace kvr::plain
