/*
 * Checks names stored in an archive before they become paths. A path is split at backslashes, and
 * each part must be non-empty and not "." or "..". It must hold no control character, colon or
 * slash, must not end in a dot or blank, and must not be a device name. Full-path restores keep
 * the stored path below its drive letter; other restores keep only the last part, under the
 * destination.
 */
#include "archive/reader/RestoreName.h"

#include "platform/plain/Text.h"

#include <algorithm>
#include <vector>

namespace kvr::archive {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string trimmedUpper(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return out;
}

bool isDeviceName(std::string_view part)
{
    // Only the part before the first dot counts, trimmed and upper-cased, so "aux.log" and
    // "con.txt" are device names too.
    const std::string base = trimmedUpper(part.substr(0, part.find('.')));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::any_of(std::begin(kDevices), std::end(kDevices), [&](const char* d) { return base == d; }))
        return true;
    // COM1 to COM9 and LPT1 to LPT9 are devices; "COM0" and "COM10" are not.
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' && base[3] <= '9';
}

bool isPlainPart(std::string_view part)
{
    if (part.empty() || part == "." || part == "..")
        return false;
    for (char c : part) {
        if (static_cast<unsigned char>(c) < 32 || c == ':' || c == '/' || c == '\\')
            return false;
    }
    // Windows drops trailing dots and blanks, so "..." or ".. " would name the parent too.
    if (part.back() == '.' || part.back() == ' ')
        return false;
    return !isDeviceName(part);
}

bool isPlainRelativePath(std::string_view path)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('\\', start);
        // Splitting at each backslash means a doubled or trailing backslash yields an empty part,
        // which refuses the whole path.
        if (!isPlainPart(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

bool hasDrivePrefix(std::string_view name)
{
    const char c = name.empty() ? 0 : name[0];
    // At least one character must follow "X:\", so a bare drive root is refused.
    return name.size() > 3 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && name[1] == ':' && name[2] == '\\';
}

} // namespace

std::string storedNameText(std::string_view bytes)
{
    if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
        return std::string(bytes.substr(kUtf8Mark.size()));
    return plain::fromCodePage(bytes);
}

std::optional<std::string> restoreTargetName(const std::string& storedName, const std::string& destDir, bool fullPath)
{
    if (destDir.empty() || fullPath) {
        // The part after the three-character drive prefix must be plain. Example: "c:\data\a.txt"
        // gives "data\a.txt", appended to destDir unless destDir is empty.
        if (!hasDrivePrefix(storedName) || !isPlainRelativePath(std::string_view(storedName).substr(3)))
            return std::nullopt;
        return destDir.empty() ? storedName : destDir + storedName.substr(3);
    }
    // With no backslash the whole name is the file part; otherwise it is what follows the last
    // backslash.
    const std::string filePart = storedName.substr(storedName.rfind('\\') == std::string::npos ? 0 : storedName.rfind('\\') + 1);
    if (!isPlainPart(filePart))
        return std::nullopt;
    return destDir + filePart;
}

} // namespace kvr::archive
