/*
 * Finds and removes the temporary files that killed writers left beside their targets. A name is
 * recognised by its form alone (digitsOf), or, for one target, by rebuilding the name
 * partFileName() would give from the same eight digits. A file is removed only when it is a
 * regular file of the given owner and its exclusive flock can be taken at once, tested on the very
 * file the name pointed to. removeLeftoverPartsOf keeps a per-folder list of temporary names,
 * shared by all threads, and rereads a folder only when its list is older than thirty seconds.
 */
#include "platform/plain/PartLeftovers.h"

#include "platform/plain/PartName.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::plain {

namespace {

constexpr std::string_view kMiddle = ".kvr-";
constexpr std::string_view kEnd = ".part";
constexpr std::size_t kDigits = 8;

bool lowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The eight digits of a temporary name; empty when the name is not of that form.
std::string_view digitsOf(std::string_view name)
{
    // The nineteen bytes around the target's name. The name must be longer than that, so a name of
    // exactly nineteen bytes, whose target part is empty, is not taken.
    const std::size_t around = 1 + kMiddle.size() + kDigits + kEnd.size();
    if (name.size() <= around || name.front() != '.' || !name.ends_with(kEnd))
        return {};
    // Counted from the end: for ".a.kvr-0123abcd.part" (20 bytes) the digits start at 20 - 5 - 8 =
    // 7 and ".kvr-" at 2.
    const std::string_view digits = name.substr(name.size() - kEnd.size() - kDigits, kDigits);
    const std::string_view middle = name.substr(name.size() - kEnd.size() - kDigits - kMiddle.size(), kMiddle.size());
    if (middle != kMiddle)
        return {};
    // Upper-case digits are refused, since partFileName() writes them with %08x.
    for (char c : digits)
        if (!lowerHex(c))
            return {};
    return digits;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    // Entries of other forms are dropped while reading. A folder that cannot be opened gives an
    // empty list, so the sweep then removes nothing.
    while (const dirent* entry = ::readdir(dir)) {
        if (isPartFileName(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

// Removes the file when it is a regular file of `owner` that no writer holds locked.
bool removeIfLeftover(const std::string& path, uid_t owner)
{
    struct stat named {};
    // lstat so that a symbolic link of that name is never followed. Another owner's file, or
    // anything but a regular file, stays.
    if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != owner)
        return false;
    // O_NOFOLLOW refuses a link put in the name's place since the lstat, and O_NONBLOCK keeps the
    // open from waiting on a special file put there. The device and inode compared below confirm
    // it is the file that was tested.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened {};
    bool removed = false;
    // Removed under the lock, so that no writer can take the file up between the test and the
    // removal; a writer that created it just now waits for the lock and then finds it gone.
    if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Adds a slash only when the folder lacks one: "a" and "a/" both give "a/x" for the name "x".
std::string joined(const std::string& folder, std::string_view name)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace

bool isPartFileName(std::string_view name) { return !digitsOf(name).empty(); }

bool isPartFileNameOf(std::string_view name, std::string_view targetName)
{
    const std::string_view digits = digitsOf(name);
    if (digits.empty() || targetName.empty())
        return false;
    // Eight hex digits always fit in 32 bits, so the cast loses nothing.
    const auto random = static_cast<uint32_t>(std::strtoul(std::string(digits).c_str(), nullptr, 16));
    // Rebuilding the name, rather than comparing prefixes, also matches names that partFileName()
    // shortened for a long target. A name of another target with the same digits does not match.
    return partFileName(targetName, random) == name;
}

std::vector<std::string> removeLeftoverParts(const std::string& folder,
                                             const std::function<bool(std::string_view name)>& belongs, uid_t owner)
{
    std::vector<std::string> removed;
    for (const std::string& name : namesIn(folder)) {
        const std::string path = joined(folder, name);
        // belongs() is asked first, so a name it refuses is never examined or opened.
        if (belongs(name) && removeIfLeftover(path, owner))
            removed.push_back(path);
    }
    return removed;
}

std::vector<std::string> removeLeftoverParts(const std::string& folder,
                                             const std::function<bool(std::string_view name)>& belongs)
{
    return removeLeftoverParts(folder, belongs, ::geteuid());
}

void removeLeftoverPartsOf(const std::string& target)
{
    // The target "dir/f" gives the folder "dir" and the name "f". A bare "f" is looked for in the
    // current folder ".".
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string_view name = slash == std::string::npos ? std::string_view(target) : std::string_view(target).substr(slash + 1);

    // The temporary names seen in each folder lately; the extraction workers share them.
    struct Seen {
        std::chrono::steady_clock::time_point when;
        std::vector<std::string> names;
    };
    constexpr auto kFresh = std::chrono::seconds(30);
    static std::mutex mutex;
    static std::map<std::string, Seen> seen;
    std::vector<std::string> candidates;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (seen.size() >= 4096)  // a long run through many folders keeps only the recent ones
            seen.clear();
        auto [at, added] = seen.try_emplace(folder);
        // A folder is listed on first use and again once its list is older than kFresh. In
        // between, temporary files created after the listing are not seen.
        if (added || now - at->second.when > kFresh)
            at->second = {now, namesIn(folder)};
        std::vector<std::string>& names = at->second.names;
        // Matching names are taken out of the shared list, so another worker writing the same
        // target within the window does not try them again. The removals below run outside the
        // mutex, so slow file calls do not hold up other workers.
        for (auto it = names.begin(); it != names.end();) {
            if (isPartFileNameOf(*it, name)) {
                candidates.push_back(std::move(*it));
                it = names.erase(it);
            } else {
                ++it;
            }
        }
    }
    const uid_t owner = ::geteuid();
    for (const std::string& candidate : candidates)
        removeIfLeftover(joined(folder, candidate), owner);
}

} // namespace kvr::plain
