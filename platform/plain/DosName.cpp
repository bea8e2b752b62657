/*
 * Handles the text of Windows paths. dosFileName finds the name part after the last backslash or
 * drive prefix, and dosChangeExtension cuts the name's extension from the original path by length.
 * dosJoin glues a folder and a name together.
 */
#include "platform/plain/DosName.h"

namespace kvr::plain {

namespace {
std::string withBackslashes(std::string_view path)
{
    std::string p(path);
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}
} // namespace

char driveLetterOf(std::string_view dosPath)
{
    if (dosPath.size() < 2 || dosPath[1] != ':')
        return 0;
    const char c = dosPath[0];
    if (c >= 'a' && c <= 'z')
        return char(c - 32);
    return c >= 'A' && c <= 'Z' ? c : 0;
}

std::string dosFileName(std::string_view dosPath)
{
    const std::string p = withBackslashes(dosPath);
    const std::size_t slash = p.rfind('\\');
    if (slash != std::string::npos)
        return p.substr(slash + 1);
    // With no backslash, "C:file.txt" gives "file.txt".
    return driveLetterOf(p) ? p.substr(2) : p;
}

std::string dosChangeExtension(std::string_view dosPath, std::string_view extension)
{
    const std::string name = dosFileName(dosPath);
    const std::size_t dot = name.rfind('.');
    // Slashes are swapped one for one, so lengths still match dosPath. For "C:\a\b.txt", name
    // "b.txt", the dot is at 1 and cut = 5 - 1 = 4. The result is "C:\a\b" + extension, so the
    // extension must bring its own dot.
    const std::size_t cut = dot == std::string::npos ? 0 : name.size() - dot;
    return std::string(dosPath.substr(0, dosPath.size() - cut)) + std::string(extension);
}

std::string dosJoin(std::string_view folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    // Leading backslashes of the name are dropped, so "C:\x" joined with "\y" gives "C:\x\y".
    while (!name.empty() && name.front() == '\\')
        name.remove_prefix(1);
    if (folder.back() == '\\')
        return std::string(folder) + std::string(name);
    return std::string(folder) + '\\' + std::string(name);
}

} // namespace kvr::plain
