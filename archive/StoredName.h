#pragma once
// Where an entry of a split archive is restored to. Stored names come from another machine, so a
// name that would leave its target folder is refused rather than written.

#include <QString>

#include <optional>

namespace kvr::archive {

// destDir empty: the stored path itself; else destDir (ending in '\') followed by the stored
// name's file part, or with fullPath by the stored path without its drive ("c:\data\a.txt" ->
// destDir + "data\a.txt"). nullopt when the name is not a plain drive path or holds a part that
// is empty, "." or "..", a device name, or a character that would change its meaning.
std::optional<QString> restoreTargetName(const QString& storedName, const QString& destDir, bool fullPath);

} // namespace kvr::archive
