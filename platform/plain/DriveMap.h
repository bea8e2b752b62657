#pragma once
// The drive table for every program: the file (its format in platform/Drives.h), the defaults,
// Windows-form paths to Linux ones and back (names found in any case by the one case folding,
// CaseFold.h), which drive holds a path and the free room of a simulated medium. The stand-alone
// programs use it as it is; the Qt programs' platform::DriveTable holds one and adds what
// changes media (labels, ejection, media that move). Nothing here writes the table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::plain {

// Values as the Windows drive-type call reports them, so stored numbers keep their meaning.
enum class DriveKind : int { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

// The table file's names of the kinds ("fixed", "removable", "cdrom", "remote", "ramdisk"); a
// name is taken in any case, blanks around it left out.
std::string_view driveKindName(DriveKind kind);  // "unknown" for the others
std::optional<DriveKind> driveKindFromName(std::string_view name);

// One line of the kernel's mount table (/proc/self/mounts), its fields unescaped (a mount point
// /media/u/BK\UP is written BK\134UP there). The one reading of the table, for both drive tables.
struct MountLine {
    std::string device;
    std::string mountPoint;
    std::string fileSystem;
};
std::vector<MountLine> mountTable();
// The lines of a mount table's text.
std::vector<MountLine> mountTableOf(std::string_view text);

struct DriveEntry {
    char letter = 0;           // 'A' to 'Z'
    std::string folder;        // Linux folder of the drive's root
    DriveKind kind = DriveKind::Fixed;
    std::int64_t capacity = -1;  // simulated medium size in bytes, -1 for the real figures
    std::string label;           // empty: none stored in the table
    std::optional<std::uint32_t> serial;
    std::string device;          // a real medium's block device (/dev/sdb1), mounted under /media or /run/media
};

class DriveMap {
public:
    // KVR_DRIVES, else $XDG_CONFIG_HOME/kelvaris/drives.ini when present, else defaults().
    static DriveMap fromEnvironment();
    // The whole table: only the letters the file names. KVR_DRIVES files are read so, which keeps
    // a throw-away machine away from the real home folder and media.
    static DriveMap fromFile(const std::string& iniFile);
    // The user's own file: its letters replace those of the defaults, which keep the others (a
    // file holding only [E] for a stick leaves C: the home folder).
    static DriveMap fromUserFile(const std::string& iniFile);
    // C: the home folder, Z: "/", mounted media under /media and /run/media from D: on.
    static DriveMap defaults();
    // The defaults around the drives of `own`: C: and Z: where it names none, and mounted media
    // it does not name on the letters left free.
    static DriveMap withDefaults(DriveMap own);

    const std::vector<DriveEntry>& drives() const { return m_drives; }
    const DriveEntry* find(char letter) const;
    DriveKind kind(char letter) const;  // NoRootDir for an unknown letter
    void add(DriveEntry drive);  // replaces the drive of the same letter in place

    // A Windows-form path as a Linux path, case-insensitively for the parts that exist; parts
    // that do not are kept as written. A Linux path (starting with '/') comes back as it is; an
    // unknown drive gives an empty text.
    std::string toNative(const std::string& path) const;
    // The Windows form of a Linux path through the drive whose folder holds it most closely;
    // empty when none does.
    std::string toDos(const std::string& native) const;
    // The Windows form, or the Linux path itself where no drive holds it.
    std::string toDosOrNative(const std::string& native) const;
    // The drive whose folder holds the Linux path most closely; nullptr when none does.
    const DriveEntry* holding(const std::string& native) const;
    // The free bytes of the simulated medium holding the Linux path; -1 without a simulated
    // capacity (the real file system then says itself when it is full), 0 without a medium.
    std::int64_t simulatedFreeBytes(const std::string& native) const;

private:
    const DriveEntry* holdingClean(const std::string& cleanNative) const;

    std::vector<DriveEntry> m_drives;
};

// Names this thread created or removed (Linux paths): the folder listings kept for finding names
// in another case take them in instead of being read again after every change.
void noteCreated(const std::string& native);
void noteRemoved(const std::string& native);

// Why a Windows-form path whose drive letter the table lacks cannot be reached, as the programs
// say it: "Q: is on no drive of this computer".
std::string notOnAnyDrive(std::string_view dosPath);

// The user's home folder: $HOME, else the user database's (a service started without HOME), so
// that every program puts C: in the same place.
std::string homeFolder();
// $XDG_CONFIG_HOME/kelvaris/drives.ini, ~/.config/kelvaris/drives.ini without it.
std::string userDriveTableFile();

// "/a//b/./c/../d/" -> "/a/b/d", as Qt's cleanPath; relative paths are taken from the current
// folder first when `absolute` is set.
std::string cleanPath(const std::string& path, bool absolute = false);

} // namespace kvr::plain
