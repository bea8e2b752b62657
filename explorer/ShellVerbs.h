#pragma once
// The file-manager verbs of kvr_expl: "Files To &Zip" on folders, "Exe To &Zip" on programs,
// "Zip To &Exe" and "Zip To &Files" on zip archives, written into and removed from the registry
// stand-in, which turns them into the file managers' context-menu entries.

#include <QString>

#include <functional>

namespace kvr::platform {
class Registry;
}

namespace kvr::explorer {

// The zip class of the installation.
inline constexpr char ZipClassName[] = "zip_auto_file";

// Writes the verbs for `program` (its full path), and the icon of .zip files, drawn from
// default.ico beside it into the user's icon theme. When another program holds .zip files (a
// class in the registry stand-in, or else the desktop's own default program of zip archives),
// `takeZipFiles` is asked with the question text; yes makes ours the program of .zip files,
// no keeps theirs and only adds our two verbs to it. A write that fails ends the installation
// silently; false then.
bool InstallVerbs(platform::Registry& registry, const QString& program,
                  const std::function<bool(const QString& question)>& takeZipFiles);

// Switches the .kvr association and deletes every verb the installation writes (also under a
// zip class that was kept); keys that are not there are skipped. False when a write failed.
bool RemoveVerbs(platform::Registry& registry);

} // namespace kvr::explorer
