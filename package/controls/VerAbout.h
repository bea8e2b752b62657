#pragma once
// The version text of the running program, read from its version block: a resource
// ":/kvr/version.ini" built into the program, "Name=Value" lines under [StringFileInfo].

#include <QString>

namespace kvr {

enum class TInfo { CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, OriginalFilename,
                   ProductName, ProductVersion };

// The version block every program carries.
inline constexpr char VersionBlockResource[] = ":/kvr/version.ini";

// Sets Value to the version value Info names; leaves it as it was when the program has no
// version block or the value is missing or empty.
void GetVersionString(TInfo Info, QString& Value);

} // namespace kvr
