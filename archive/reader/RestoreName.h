#pragma once
// Where an entry of a split archive is restored to. Stored names come from another machine, so a
// name that would leave its target folder is refused rather than written.

#include <optional>
#include <string>
#include <string_view>

namespace kvr::archive {

// A stored name as UTF-8: behind the UTF-8 byte order mark it is UTF-8 already, else it is in
// the Windows code page (Windows-1252), as the original program wrote it.
std::string storedNameText(std::string_view bytes);

// destDir empty: the stored path itself; else destDir (ending in '\') followed by the stored
// name's file part, or with fullPath by the stored path without its drive ("c:\data\a.txt" ->
// destDir + "data\a.txt"). nullopt when the name is not a plain drive path or holds a part that
// is empty, "." or "..", a device name, or a character that would change its meaning.
std::optional<std::string> restoreTargetName(const std::string& storedName, const std::string& destDir, bool fullPath);

} // namespace kvr::archive
