#include "platform/plain/DriveMap.h"

#include "platform/plain/DosName.h"
#include "platform/plain/Folders.h"
#include "platform/plain/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <unordered_map>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::plain {

namespace {

// An unopenable file gives an empty string; a read error just ends the loop.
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
    explicit IniText(const std::string& file) : m_lines(profileLines(readProfileBytes(readWhole(file)).text)) {}

    // Every header in file order, duplicates included. value reads only the first section of a
    // name, so a repeated letter is read again from that first section.
    std::vector<std::string> sections() const
    {
        std::vector<std::string> names;
        for (const std::string& line : m_lines)
            if (const auto name = sectionOf(line))
                names.push_back(*name);
        return names;
    }

    // `seen` keeps a later section of the same name from being entered. Only lines holding '='
    // count, and the first key that matches case-blind after trimming wins.
    std::string value(const std::string& section, const std::string& key, const std::string& fallback) const
    {
        bool inside = false;
        bool seen = false;
        for (const std::string& line : m_lines) {
            if (const auto name = sectionOf(line)) {
                // Any header after the chosen section ends it.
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
            // The test uses the trimmed line, so blanks before ';' still mark a comment.
            if (eq == std::string::npos || (!t.empty() && t.front() == ';'))
                continue;
            if (sameIgnoringCase(trimmed(line.substr(0, eq)), key))
                return trimmed(line.substr(eq + 1));
        }
        return fallback;
    }

private:
    // "  [ C ] x" gives "C": text after ']' is ignored, and "[]" gives an empty name.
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

// driveKindFromName compares these against the foldCase of the name read.
constexpr std::pair<const char*, DriveKind> kKindNames[] = {
    {"fixed", DriveKind::Fixed},   {"removable", DriveKind::Removable}, {"cdrom", DriveKind::CdRom},
    {"remote", DriveKind::Remote}, {"ramdisk", DriveKind::RamDisk},
};

// The whole trimmed text must be a number in `base`: "12x" and an overflow (ERANGE) give nullopt.
// strtoll also takes a sign, and in base 16 a "0x" prefix; callers reject negatives.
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

// lstat, so a dangling symbolic link still counts as present.
bool exists(const std::string& native)
{
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0;
}

// Avoids "//name" below the root.
std::string childOf(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + '/' + name;
}

// Finding a name in another case lists its folder. The listings, and the folders already
// resolved, are kept per thread so that the many names of one folder cost one listing instead of
// one each. A listing is used again only while the folder's stamp is unchanged, and only when it
// was read later than the folder's last change by more than a file system's time granularity (a
// change in the same clock tick as the reading would leave the stamp as it was); changes the
// thread makes itself are noted into the listing (noteCreated).
struct FolderStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};

    // A folder replaced by another at the same path differs in dev or ino, even with equal times.
    bool operator==(const FolderStamp& o) const
    {
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec
               && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// stat follows links, so a link to a folder counts. A missing path or a plain file gives nullopt.
std::optional<FolderStamp> stampOf(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim};
}

class NameCache {
public:
    // The name as the folder spells it, found in any case; nullopt when it holds none.
    std::optional<std::string> findInFolder(const std::string& folder, const std::string& name)
    {
        const std::optional<FolderStamp> stamp = stampOf(folder);
        if (!stamp)
            return std::nullopt;
        auto it = m_listings.find(folder);
        // The folder is listed again when it has no listing, its listing was read too close to a
        // change, or its stamp moved.
        if (it == m_listings.end() || !it->second.trusted || !(it->second.stamp == *stamp))
            it = read(folder, *stamp);
        const auto found = it->second.names.find(foldCase(name));
        if (found == it->second.names.end())
            return std::nullopt;
        return found->second;
    }

    // A name this thread made or removed in a folder whose listing is kept.
    void noteChange(const std::string& native, bool created)
    {
        // "/x" gives folder "/". Only a listing already kept is updated; other folders are read
        // fresh when first asked.
        const std::size_t slash = native.rfind('/');
        if (slash == std::string::npos)
            return;
        const std::string folder = slash == 0 ? "/" : native.substr(0, slash);
        const std::string name = native.substr(slash + 1);
        auto it = m_listings.find(folder);
        if (it == m_listings.end() || name.empty())
            return;
        const std::optional<FolderStamp> stamp = stampOf(folder);
        // The folder is gone: its listing and its share of m_names are dropped.
        if (!stamp) {
            m_names -= it->second.names.size();
            m_listings.erase(it);
            return;
        }
        Listing& listing = it->second;
        const std::string key = foldCase(name);
        if (created) {
            if (insertName(listing, key, name))
                ++m_names;
        } else if (const auto found = listing.names.find(key); found != listing.names.end() && found->second == name) {
            listing.names.erase(found);
            --m_names;
        }
        // The new stamp spares a re-read caused by this thread's own change.
        listing.stamp = *stamp;
        // The listing now holds what the folder holds, bar a change by another process in the
        // same instant as this one's.
        listing.trusted = true;
    }

    std::optional<std::string> resolvedFolder(const std::string& key) const
    {
        const auto it = m_folders.find(key);
        return it == m_folders.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // At kMaxFolders the whole map is cleared rather than one entry evicted, which keeps memory
    // bounded.
    void rememberFolder(const std::string& key, const std::string& native)
    {
        if (m_folders.size() >= kMaxFolders)
            m_folders.clear();
        m_folders[key] = native;
    }
    void forgetFolder(const std::string& key) { m_folders.erase(key); }

private:
    static constexpr std::size_t kMaxFolders = 100000;
    // Limit on m_names, the names held across all listings.
    static constexpr std::size_t kMaxNames = 2000000;
    // Time granularity of the coarsest file systems in use with case-sensitive names.
    static constexpr time_t kGranularity = 1;

    struct Listing {
        FolderStamp stamp;
        bool trusted = false;
        std::unordered_map<std::string, std::string> names;  // case-folded -> as on disk
    };

    // Of names that differ only in case the first in code-point order is found, whatever the
    // order of the folder. True when the key is new.
    static bool insertName(Listing& listing, const std::string& key, const std::string& name)
    {
        // std::string compares bytes as unsigned, which for UTF-8 is code-point order. With
        // "Readme" and "README" in one folder, "README" is kept, as 'E' sorts before 'e'.
        const auto [it, added] = listing.names.try_emplace(key, name);
        if (!added && name < it->second)
            it->second = name;
        return added;
    }

    // Both mtime and ctime must lie more than kGranularity whole seconds before now. A folder
    // changed at 100.4 s and read at 101.9 gives 101 < 101, false, so it is untrusted; read at
    // 102.0 it is trusted.
    std::unordered_map<std::string, Listing>::iterator read(const std::string& folder, const FolderStamp& stamp)
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        Listing listing;
        listing.stamp = stamp;
        listing.trusted = stamp.mtime.tv_sec + kGranularity < now.tv_sec && stamp.ctime.tv_sec + kGranularity < now.tv_sec;
        // An unreadable folder leaves an empty listing, so no name is found in it.
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                const char* n = e->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                    continue;
                insertName(listing, foldCase(n), n);
            }
            ::closedir(dir);
        }
        // The replaced listing's count is taken off first so m_names stays the sum of all
        // listings.
        if (const auto old = m_listings.find(folder); old != m_listings.end())
            m_names -= old->second.names.size();
        // Past kMaxNames every listing is dropped before this one goes in.
        if (m_names + listing.names.size() > kMaxNames) {
            m_listings.clear();
            m_names = 0;
        }
        m_names += listing.names.size();
        return m_listings.insert_or_assign(folder, std::move(listing)).first;
    }

    std::unordered_map<std::string, Listing> m_listings;  // Linux folder -> its names
    // Sum of the names maps' sizes over m_listings.
    std::size_t m_names = 0;
    std::unordered_map<std::string, std::string> m_folders;  // drive folder + '\n' + parts as written -> Linux folder
};

// One cache per thread, so no locking. Other threads notice a change only through the folder's
// stamp.
NameCache& nameCache()
{
    thread_local NameCache cache;
    return cache;
}

struct ResolvedFolder {
    std::string native;
    bool exists = false;  // false: from the first missing part on, the parts as written
};

// The Linux folder of the first `count` parts of a path below a drive's folder.
ResolvedFolder resolveFolder(const std::string& driveFolder, const std::vector<std::string>& parts, std::size_t count)
{
    // Zero parts is the drive's folder, taken as present unchecked.
    if (count == 0)
        return {driveFolder, true};
    NameCache& cache = nameCache();
    // Drive folder "/home/u" with parts "Docs" and "Old" (count 2) gives the key
    // "/home/u\nDocs\Old".
    std::string key = driveFolder + '\n';
    for (std::size_t i = 0; i < count; ++i)
        key += (i ? "\\" : "") + parts[i];
    // A remembered folder is used only while it is still a folder; otherwise it is resolved again.
    if (const std::optional<std::string> known = cache.resolvedFolder(key)) {
        if (stampOf(*known))
            return {*known, true};
        cache.forgetFolder(key);
    }
    // Parents are resolved first, each remembered, so a second name in the same folder is found by
    // one key lookup.
    const ResolvedFolder parent = resolveFolder(driveFolder, parts, count - 1);
    const std::string& name = parts[count - 1];
    const std::string asWritten = childOf(parent.native, name);
    // Once a part is missing, the rest are joined as written.
    if (!parent.exists)
        return {asWritten, false};
    std::string native = asWritten;
    // The spelling as written is tried first; the folder is listed only when that misses.
    if (!exists(asWritten)) {
        const std::optional<std::string> onDisk = cache.findInFolder(parent.native, name);
        if (!onDisk)
            return {asWritten, false};
        native = childOf(parent.native, *onDisk);
    }
    // A plain file in the middle of a path: what follows cannot exist below it.
    if (!stampOf(native))
        return {native, false};
    // Only folders that exist are remembered.
    cache.rememberFolder(key, native);
    return {native, true};
}

// lstat, so links are neither followed nor counted. Only regular files add their size, and an
// unreadable folder adds 0.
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

// Must be called on the thread that made the change, since each thread has its own cache.
void noteCreated(const std::string& native) { nameCache().noteChange(native, true); }

void noteRemoved(const std::string& native) { nameCache().noteChange(native, false); }

// "Q:\x" names "Q:"; a path without a drive letter is named whole.
std::string notOnAnyDrive(std::string_view dosPath)
{
    const char letter = driveLetterOf(dosPath);
    return (letter ? std::string{letter, ':'} : std::string(dosPath)) + " is on no drive of this computer";
}

// HOME when set and not empty, else the user's passwd entry, else "/".
std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return cleanPath(home);
    if (const passwd* pw = ::getpwuid(::getuid()))
        return cleanPath(pw->pw_dir);
    return "/";
}

// XDG_CONFIG_HOME counts only when absolute; otherwise ~/.config is used.
std::string userDriveTableFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/kelvaris/drives.ini";
}

// A kind missing from kKindNames, such as NoRootDir, is written as "unknown".
std::string_view driveKindName(DriveKind kind)
{
    for (const auto& [name, k] : kKindNames)
        if (k == kind)
            return name;
    return "unknown";
}

// The name is trimmed and folded first; an unknown name gives nullopt.
std::optional<DriveKind> driveKindFromName(std::string_view name)
{
    const std::string key = foldCase(trimmed(name));
    for (const auto& [n, kind] : kKindNames)
        if (key == n)
            return kind;
    return std::nullopt;
}

// Lines split at '\n' and fields at single blanks. Lines with fewer than three fields, such as the
// empty one after the last line end, are skipped.
std::vector<MountLine> mountTableOf(std::string_view text)
{
    // The kernel writes a blank, tab, line end or backslash in a field as \ and three octal digits.
    const auto unescaped = [](const std::string& field) {
        const auto octal = [&](std::size_t i) { return i < field.size() && field[i] >= '0' && field[i] <= '7'; };
        std::string out;
        for (std::size_t at = 0; at < field.size(); ++at) {
            // A first digit of at most 3 keeps the value within a byte (\377 is 255). "My\040Disk"
            // gives "My Disk".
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

// An unreadable file gives an empty table.
std::vector<MountLine> mountTable() { return mountTableOf(readWhole("/proc/self/mounts")); }

// "/a/../../b" gives "/b", since ".." at the root is dropped. "../x/.." gives "..", as a relative
// path keeps its leading "..". An empty relative path gives ".".
std::string cleanPath(const std::string& path, bool absolute)
{
    std::string p = path;
    if (absolute && (p.empty() || p.front() != '/')) {
        // getcwd with a null buffer allocates, and the memory is freed below; on failure "/"
        // stands for the working folder.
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

// The same letter replaces an entry in place. A new one is appended and the list re-sorted, so
// m_drives stays in letter order.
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

// Only single-letter sections count, in either case ("c" gives 'C'), and a section without a path
// is skipped. A missing or unknown type gives Fixed, and a missing, bad or negative capacity gives
// -1. A serial is read in hex and taken only within 32 bits.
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
        d.label = ini.value(section, "label", "");
        const std::optional<std::int64_t> serial = toInteger(ini.value(section, "serial", ""), 16);
        if (serial && *serial >= 0 && *serial <= 0xFFFFFFFF)
            d.serial = std::uint32_t(*serial);
        map.add(std::move(d));
    }
    return map;
}

DriveMap DriveMap::defaults() { return withDefaults(DriveMap()); }

// C: and Z: are added only when the map lacks them. Each media mount not already named gets the
// next free letter from D to Y; with C and Z in use, two sticks get D and E.
DriveMap DriveMap::withDefaults(DriveMap own)
{
    DriveMap map = std::move(own);
    if (!map.find('C'))
        map.add({'C', homeFolder(), DriveKind::Fixed, -1, {}, {}, {}});
    if (!map.find('Z'))
        map.add({'Z', "/", DriveKind::Fixed, -1, {}, {}, {}});
    char next = 'D';
    for (const MountLine& m : mountTable()) {
        // rfind at 0 tests whether the mount point starts with the prefix.
        if (m.mountPoint.rfind("/media/", 0) != 0 && m.mountPoint.rfind("/run/media/", 0) != 0)
            continue;
        // A medium the user's table names already has its letter.
        const bool named = std::any_of(map.m_drives.begin(), map.m_drives.end(),
                                       [&](const DriveEntry& d) { return d.folder == m.mountPoint; });
        if (named)
            continue;
        // `next` stays put after an add; find skips it on the next mount.
        while (next < 'Z' && map.find(next))
            ++next;
        if (next >= 'Z')
            break;
        // iso9660 and udf mounts count as optical drives; any other file system counts as
        // removable.
        const bool optical = m.fileSystem == "iso9660" || m.fileSystem == "udf";
        // Its label: the name it is mounted under, as the desktop names the folder.
        map.add({next, m.mountPoint, optical ? DriveKind::CdRom : DriveKind::Removable, -1,
                 m.mountPoint.substr(m.mountPoint.rfind('/') + 1), {}, m.device});
    }
    return map;
}

// A user file gets the defaults added; a KVR_DRIVES file is taken alone.
DriveMap DriveMap::fromUserFile(const std::string& iniFile) { return withDefaults(fromFile(iniFile)); }

// KVR_DRIVES first, then the user's drives.ini if present, else the defaults only.
DriveMap DriveMap::fromEnvironment()
{
    if (const char* file = std::getenv("KVR_DRIVES"); file && *file)
        return fromFile(file);
    const std::string user = userDriveTableFile();
    if (exists(user))
        return fromUserFile(user);
    return defaults();
}

const DriveEntry* DriveMap::find(char letter) const
{
    // The letter goes through driveLetterOf, so 'c' finds C: and a non-letter gives 0.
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

// A path starting with '/' is already Linux and only has its backslashes turned. A path without a
// drive letter stays relative with slashes. A letter with no drive gives an empty string.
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
    // What follows "X:" is read from the drive's root, so "C:a" acts as "C:\a".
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
    if (parts.empty())
        return d->folder;
    // Names written as the disk spells them are the common case: one look settles it.
    std::string direct = d->folder;
    for (const std::string& part : parts)
        direct = childOf(direct, part);
    if (exists(direct))
        return direct;
    // "C:\docs\Report.txt" with "Docs/Report.txt" on disk misses directly. "docs" resolves to
    // ".../Docs", and the name as written is found under it; "report.TXT" would be found through
    // the listing.
    const ResolvedFolder folder = resolveFolder(d->folder, parts, parts.size() - 1);
    const std::string asWritten = childOf(folder.native, parts.back());
    if (!folder.exists)
        return asWritten;  // the rest does not exist yet: kept as written
    if (asWritten != direct && exists(asWritten))
        return asWritten;
    const std::optional<std::string> onDisk = nameCache().findInFolder(folder.native, parts.back());
    // When the name is not found, it is kept as written inside the resolved folder, so a new file
    // lands in the existing "Docs".
    return onDisk ? childOf(folder.native, *onDisk) : asWritten;
}

const DriveEntry* DriveMap::holding(const std::string& native) const { return holdingClean(cleanPath(native, true)); }

// The longest drive folder equal to the path, or its prefix up to a '/', wins. "/" holds
// everything, and with C: at /home/u the path "/home/user2" falls to Z: only.
const DriveEntry* DriveMap::holdingClean(const std::string& clean) const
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
    const DriveEntry* best = holdingClean(clean);
    if (!best)
        return {};
    // With C: at /home/u, "/home/u/a/b" gives "C:\a\b", and "/home/u" gives "C:\" through the min.
    // With Z: at "/", "/etc/x" gives "Z:\etc\x".
    std::string rest = best->folder == "/" ? clean.substr(1) : clean.substr(std::min(clean.size(), best->folder.size() + 1));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::string(1, best->letter) + ":\\" + rest;
}

std::string DriveMap::toDosOrNative(const std::string& native) const
{
    const std::string dos = toDos(native);
    return dos.empty() ? native : dos;
}

// -1 when no drive holds the path or its drive has no capacity. Otherwise capacity minus the bytes
// of the files below the drive's folder, walked again on every call and floored at 0: capacity
// 1000 with 1200 used gives 0.
std::int64_t DriveMap::simulatedFreeBytes(const std::string& native) const
{
    const DriveEntry* d = holding(native);
    if (!d || d->capacity < 0)
        return -1;
    // No medium, or one without a file system: no room at all.
    if (!isFolder(d->folder) || ::access(d->folder.c_str(), R_OK | X_OK) != 0)
        return 0;
    return std::max<std::int64_t>(0, d->capacity - bytesUsedBelow(d->folder));
}

} // namespace kvr::plain
