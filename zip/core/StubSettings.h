#pragma once
// The settings a self-extracting program carries, which the zip component writes
// (zip/SfxLayout.h) between the stub and the zip:
//     [stub][settings][settings length, 4 bytes][magic "KVRSFX01"][zip]
// The settings are a JSON object. This is their one reader, for the stub without Qt and for the
// component, which wraps it; it reads any JSON text as Qt's JSON reader does, so a program
// written by any version reads the same in both.

#include "zip/core/ZipDirectory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::zipcore {

inline constexpr char kSfxMagic[9] = "KVRSFX01";

struct StubSettings {
    // The option bits and overwrite modes as the zip component stores them (zip/ZipMaster.h).
    static constexpr int AskCmdLine = 0x01;
    static constexpr int AskFiles = 0x02;
    static constexpr int AutoRun = 0x04;
    static constexpr int HideOverWriteBox = 0x08;
    static constexpr int NoSuccessMsg = 0x10;
    static constexpr int OverwriteConfirm = 0;
    static constexpr int OverwriteAlways = 1;

    int options = 0;
    int overwrite = OverwriteConfirm;
    std::string caption;
    std::string defaultDir;   // "><" for the user's temporary folder
    std::string commandLine;  // "><" for the folder extracted to
    std::string message;      // first character \x01: OK Cancel, \x02: Yes No, else OK
    std::string icon;         // .ico file contents, empty for none

    bool has(int bit) const { return (options & bit) != 0; }
};

// The settings' text that ends right before the zip starting at `zipStart` in the file open at
// `fd`; nullopt when no length and magic stand there.
std::optional<std::string> stubSettingsText(int fd, std::uint64_t zipStart);

// Where the zip of one of our self-extracting programs starts, found from the front without the
// zip's own end: the first magic followed by a local header, behind settings that read. nullopt
// for any other file. The stub's code holds the local header's signature too, so an archive
// whose end is missing is looked for from here on, not from the file's first byte.
std::optional<std::uint64_t> sfxZipStart(int fd, std::uint64_t fileSize);

// The settings of the program open at `fd`, whose directory the zip core read; nullopt for a
// file that is no self-extracting program of ours.
std::optional<StubSettings> readStubSettings(int fd, const Directory& directory);

// The words of a settings' command line as the stub runs them (and as Qt's QProcess splits a
// command): blanks separate them, double quotes group, three double quotes in a row stand for one.
std::vector<std::string> commandWords(std::string_view commandLine);
// A text as one word of a command line: quoted when it holds a blank or a double quote.
std::string commandWord(std::string_view text);

// The settings' JSON text; nullopt when it is no JSON object. Members of another kind than the
// component writes read as empty or 0, as Qt reads them; a number reads as 0 unless it is a
// whole number in int's range.
std::optional<StubSettings> parseStubSettings(std::string_view json);

} // namespace kvr::zipcore
