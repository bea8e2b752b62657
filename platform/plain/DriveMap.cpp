#include "platform/plain/DriveMap.h"

#include "platform/plain/DosName.h"
#include "platform/plain/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::plain {

namespace {

std::string readWhole(const std::string& file)
{
    std::string text;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buffer[8192];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The sections of an INI file as the settings reader takes them: names and keys case-blind,
// the first section of a name and the first key of a section count, lines starting with ';'
// are comments, values are trimmed. Text as the settings reader decodes it.
class IniText {
public:
    explicit IniText(const std::string& file)
    {
        const std::string bytes = readWhole(file);
        const std::string text = readProfileBytes(bytes).text;
        std::string line;
        for (std::size_t at = 0; at <= text.size(); ++at) {
            if (at == text.size() || text[at] == '\n' || text[at] == '\r') {
                m_lines.push_back(line);
                line.clear();
                if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n')
                    ++at;
            } else {
                line += text[at];
            }
        }
    }

    std::vector<std::string> sections() const
    {
        std::vector<std::string> names;
        for (const std::string& line : m_lines)
            if (const auto name = sectionOf(line))
                names.push_back(*name);
        return names;
    }

    std::string value(const std::string& section, const std::string& key, const std::string& fallback) const
    {
        bool inside = false;
        bool seen = false;
        for (const std::string& line : m_lines) {
            if (const auto name = sectionOf(line)) {
                if (inside)
                    break;
                inside = !seen && sameIgnoringCase(*name, section);
                seen = seen || inside;
                continue;
            }
            if (!inside)
                continue;
            const std::string t = trimmed(line);
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos || (!t.empty() && t.front() == ';'))
                continue;
            if (sameIgnoringCase(trimmed(line.substr(0, eq)), key))
                return trimmed(line.substr(eq + 1));
        }
        return fallback;
    }

private:
    static std::optional<std::string> sectionOf(const std::string& line)
    {
        const std::string t = trimmed(line);
        const std::size_t close = t.find(']');
        if (t.empty() || t.front() != '[' || close == std::string::npos)
            return std::nullopt;
        return trimmed(t.substr(1, close - 1));
    }

    std::vector<std::string> m_lines;
};

// Splits at a separator, empty parts included.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

constexpr std::pair<const char*, DriveKind> kKindNames[] = {
    {"fixed", DriveKind::Fixed},   {"removable", DriveKind::Removable}, {"cdrom", DriveKind::CdRom},
    {"remote", DriveKind::Remote}, {"ramdisk", DriveKind::RamDisk},
};

std::optional<std::int64_t> toInteger(const std::string& text, int base)
{
    const std::string t = trimmed(text);
    if (t.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, base);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return v;
}

bool exists(const std::string& native)
{
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0;
}

bool isFolder(const std::string& native)
{
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string childOf(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// The folder's entry of that name in any case; of names that differ only in case the first in
// code-point order, as the Qt table resolves them.
std::optional<std::string> findInFolder(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    const std::string key = foldCase(name);
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (foldCase(n) == key && (!found || n < *found))
            found = n;
    }
    ::closedir(dir);
    return found;
}

std::int64_t bytesUsedBelow(const std::string& folder)
{
    std::int64_t total = 0;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        const std::string path = childOf(folder, n);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            total += bytesUsedBelow(path);
        else if (S_ISREG(st.st_mode))
            total += st.st_size;
    }
    ::closedir(dir);
    return total;
}

} // namespace

std::string notOnAnyDrive(std::string_view dosPath)
{
    const char letter = driveLetterOf(dosPath);
    return (letter ? std::string{letter, ':'} : std::string(dosPath)) + " is on no drive of this computer";
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return cleanPath(home);
    if (const passwd* pw = ::getpwuid(::getuid()))
        return cleanPath(pw->pw_dir);
    return "/";
}

std::string userDriveTableFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/kelvaris/drives.ini";
}

std::string_view driveKindName(DriveKind kind)
{
    for (const auto& [name, k] : kKindNames)
        if (k == kind)
            return name;
    return "unknown";
}

std::optional<DriveKind> driveKindFromName(std::string_view name)
{
    const std::string key = foldCase(trimmed(name));
    for (const auto& [n, kind] : kKindNames)
        if (key == n)
            return kind;
    return std::nullopt;
}

std::vector<MountLine> mountTableOf(std::string_view text)
{
    // The kernel writes a blank, tab, line end or backslash in a field as \ and three octal digits.
    const auto unescaped = [](const std::string& field) {
        const auto octal = [&](std::size_t i) { return i < field.size() && field[i] >= '0' && field[i] <= '7'; };
        std::string out;
        for (std::size_t at = 0; at < field.size(); ++at) {
            if (field[at] == '\\' && octal(at + 1) && field[at + 1] <= '3' && octal(at + 2) && octal(at + 3)) {
                out += char((field[at + 1] - '0') << 6 | (field[at + 2] - '0') << 3 | (field[at + 3] - '0'));
                at += 3;
            } else {
                out += field[at];
            }
        }
        return out;
    };
    std::vector<MountLine> table;
    for (const std::string& line : split(std::string(text), '\n')) {
        const std::vector<std::string> fields = split(line, ' ');
        if (fields.size() < 3)
            continue;
        table.push_back({unescaped(fields[0]), unescaped(fields[1]), unescaped(fields[2])});
    }
    return table;
}

std::vector<MountLine> mountTable() { return mountTableOf(readWhole("/proc/self/mounts")); }

std::string cleanPath(const std::string& path, bool absolute)
{
    std::string p = path;
    if (absolute && (p.empty() || p.front() != '/')) {
        char* cwd = ::getcwd(nullptr, 0);
        p = std::string(cwd ? cwd : "/") + '/' + p;
        std::free(cwd);
    }
    const bool rooted = !p.empty() && p.front() == '/';
    std::vector<std::string> parts;
    for (const std::string& part : split(p, '/')) {
        if (part.empty() || part == ".")
            continue;
        if (part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
            continue;
        }
        if (part == ".." && rooted)
            continue;
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out.empty() ? (rooted ? "/" : ".") : out;
}

void DriveMap::add(DriveEntry drive)
{
    for (DriveEntry& d : m_drives)
        if (d.letter == drive.letter) {
            d = std::move(drive);
            return;
        }
    m_drives.push_back(std::move(drive));
    std::sort(m_drives.begin(), m_drives.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
}

DriveMap DriveMap::fromFile(const std::string& iniFile)
{
    DriveMap map;
    const IniText ini(iniFile);
    for (const std::string& section : ini.sections()) {
        const char letter = section.size() == 1 ? driveLetterOf(section + ':') : 0;
        if (!letter)
            continue;
        DriveEntry d;
        d.letter = letter;
        const std::string folder = ini.value(section, "path", "");
        if (folder.empty())
            continue;
        d.folder = cleanPath(folder);
        d.kind = driveKindFromName(ini.value(section, "type", "fixed")).value_or(DriveKind::Fixed);
        const std::optional<std::int64_t> capacity = toInteger(ini.value(section, "capacity", ""), 10);
        d.capacity = capacity && *capacity >= 0 ? *capacity : -1;
        map.add(std::move(d));
    }
    return map;
}

DriveMap DriveMap::defaults()
{
    DriveMap map;
    map.add({'C', homeFolder(), DriveKind::Fixed, -1});
    map.add({'Z', "/", DriveKind::Fixed, -1});
    char next = 'D';
    for (const MountLine& m : mountTable()) {
        if (m.mountPoint.rfind("/media/", 0) != 0 && m.mountPoint.rfind("/run/media/", 0) != 0)
            continue;
        while (next < 'Z' && map.find(next))
            ++next;
        if (next >= 'Z')
            break;
        const bool optical = m.fileSystem == "iso9660" || m.fileSystem == "udf";
        map.add({next, m.mountPoint, optical ? DriveKind::CdRom : DriveKind::Removable, -1});
    }
    return map;
}

DriveMap DriveMap::fromEnvironment()
{
    if (const char* file = std::getenv("KVR_DRIVES"); file && *file)
        return fromFile(file);
    const std::string user = userDriveTableFile();
    if (exists(user))
        return fromFile(user);
    return defaults();
}

const DriveEntry* DriveMap::find(char letter) const
{
    const char up = driveLetterOf(std::string(1, letter) + ':');
    for (const DriveEntry& d : m_drives)
        if (d.letter == up)
            return &d;
    return nullptr;
}

DriveKind DriveMap::kind(char letter) const
{
    const DriveEntry* d = find(letter);
    return d ? d->kind : DriveKind::NoRootDir;
}

std::string DriveMap::toNative(const std::string& path) const
{
    if (path.empty())
        return {};
    std::string p = path;
    if (p.front() == '/') {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    }
    std::replace(p.begin(), p.end(), '/', '\\');
    const char letter = driveLetterOf(p);
    if (!letter) {
        std::replace(p.begin(), p.end(), '\\', '/');
        return p;
    }
    const DriveEntry* d = find(letter);
    if (!d)
        return {};
    std::vector<std::string> parts;
    for (const std::string& part : split(p.substr(2), '\\')) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())  // never above the drive's root
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string native = d->folder;
    bool resolving = true;  // the parts so far exist: the next is looked for case-blind
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string asWritten = childOf(native, parts[i]);
        if (!resolving || exists(asWritten)) {
            native = asWritten;
        } else {
            const std::optional<std::string> onDisk = findInFolder(native, parts[i]);
            native = onDisk ? childOf(native, *onDisk) : asWritten;
            resolving = onDisk.has_value();
        }
        // A plain file in the middle of a path: what follows cannot exist below it.
        if (resolving && i + 1 < parts.size() && !isFolder(native))
            resolving = false;
    }
    return native;
}

const DriveEntry* DriveMap::holding(const std::string& clean) const
{
    const DriveEntry* best = nullptr;
    for (const DriveEntry& d : m_drives) {
        const bool holds = d.folder == "/" || clean == d.folder || clean.rfind(d.folder + '/', 0) == 0;
        if (holds && (!best || d.folder.size() > best->folder.size()))
            best = &d;
    }
    return best;
}

std::string DriveMap::toDos(const std::string& native) const
{
    const std::string clean = cleanPath(native, true);
    const DriveEntry* best = holding(clean);
    if (!best)
        return {};
    std::string rest = best->folder == "/" ? clean.substr(1) : clean.substr(std::min(clean.size(), best->folder.size() + 1));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::string(1, best->letter) + ":\\" + rest;
}

std::string DriveMap::toDosOrNative(const std::string& native) const
{
    const std::string dos = toDos(native);
    return dos.empty() ? native : dos;
}

std::int64_t DriveMap::simulatedFreeBytes(const std::string& native) const
{
    const DriveEntry* d = holding(cleanPath(native, true));
    if (!d || d->capacity < 0)
        return -1;
    // No medium, or one without a file system: no room at all.
    if (!isFolder(d->folder) || ::access(d->folder.c_str(), R_OK | X_OK) != 0)
        return 0;
    return std::max<std::int64_t>(0, d->capacity - bytesUsedBelow(d->folder));
}

} // namespace kvr::plain
