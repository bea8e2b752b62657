#pragma once
// The settings a self-extracting program carries, read back by the stub without Qt. The zip
// component writes them (zip/SfxLayout.h) as a JSON object between the stub and the zip:
//     [stub][settings][settings length, 4 bytes][magic "KVRSFX01"][zip]

#include "zip/core/ZipDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kvr::sfx {

// The option bits and overwrite modes as the zip component stores them (zip/ZipMaster.h).
namespace option {
constexpr int AskCmdLine = 0x01;
constexpr int AskFiles = 0x02;
constexpr int AutoRun = 0x04;
constexpr int HideOverWriteBox = 0x08;
constexpr int NoSuccessMsg = 0x10;
} // namespace option
constexpr int OverwriteConfirm = 0;
constexpr int OverwriteAlways = 1;

struct StubSettings {
    int options = 0;
    int overwrite = OverwriteConfirm;
    std::string caption;
    std::string defaultDir;   // "><" for the user's temporary folder
    std::string commandLine;  // "><" for the folder extracted to
    std::string message;      // first character \x01: OK Cancel, \x02: Yes No, else OK
    std::string icon;         // .ico file contents, empty for none

    bool has(int bit) const { return (options & bit) != 0; }
};

// The settings of the program open at `fd`, whose directory the zip core read; nullopt for a
// file that is no self-extracting program of ours.
std::optional<StubSettings> readStubSettings(int fd, const zipcore::Directory& directory);

// The settings' JSON text as the component writes it; nullopt when it is no such object.
std::optional<StubSettings> parseStubSettings(const std::string& json);

} // namespace kvr::sfx
