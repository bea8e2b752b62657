#pragma once
// The Windows path form the system keeps (drive letter, backslashes), as UTF-8 text for the code
// without Qt (platform/DosPath.h is the Qt form). Nothing here touches the disk.

#include <string>
#include <string_view>

namespace kvr::plain {

// "C:\Data" -> 'C'; 0 when the path has no drive part.
char driveLetterOf(std::string_view dosPath);
// The part after the last backslash (or after "X:" when there is none).
std::string dosFileName(std::string_view dosPath);
// The path with the file part's extension replaced, or the extension added when it has none.
std::string dosChangeExtension(std::string_view dosPath, std::string_view extension);
// Joins with exactly one backslash between the parts.
std::string dosJoin(std::string_view folder, std::string_view name);

} // namespace kvr::plain
