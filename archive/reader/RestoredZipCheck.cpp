/*
 * Opens a restored file as a zip archive and runs the extractor in test mode over every entry.
 * Failures reach the check through the Findings event handler. A file whose directory cannot be
 * read counts as a zip only when it starts with the "PK" signature, and it is then reported
 * damaged with the directory's problem. damagedZipText turns the damaged list into the message
 * shown.
 */
#include "archive/reader/RestoredZipCheck.h"

#include "platform/plain/Text.h"
#include "zip/core/Extractor.h"

#include <fcntl.h>
#include <unistd.h>

namespace kvr::archive {

namespace {

constexpr std::size_t kNamesShown = 10;

// Slashes in entry names become backslashes, matching the DOS-style paths the restore reports.
std::string shownName(const zipcore::Entry& e) { return plain::replaceAll(e.displayName(), "/", "\\"); }

class Findings final : public zipcore::ExtractEvents {
public:
    explicit Findings(ZipCheck& check) : m_check(check) {}
    // Password and unsupported-method failures only raise the untested count; every other failure
    // adds the entry's name to the damaged list.
    bool failed(const zipcore::Failure& f) override
    {
        using zipcore::Problem;
        switch (f.problem) {
        case Problem::NeedPassword:
        case Problem::WrongPassword:
        case Problem::UnsupportedEncryption:
        case Problem::UnsupportedMethod: ++m_check.untested; break;
        default: m_check.damaged.push_back(shownName(f.entry)); break;
        }
        return true;
    }

private:
    ZipCheck& m_check;
};

bool startsAsZip(int fd)
{
    char signature[2] = {};
    return zipcore::readAt(fd, signature, 2, 0) == 2 && signature[0] == 'P' && signature[1] == 'K';
}

} // namespace

ZipCheck checkRestoredZip(const std::string& native)
{
    ZipCheck check;
    const zipcore::ArchiveFile archive(native);
    if (!archive.isOpen())
        return check;
    const zipcore::Directory& directory = archive.directory();
    if (directory.entries.empty() && !directory.readable()) {
        // A zip whose directory is gone is damaged; any other file is no zip.
        check.isZip = startsAsZip(archive.fd());
        if (check.isZip)
            check.damaged.push_back(directory.problem);
        return check;
    }
    check.isZip = true;
    // A directory read only in part still yields entries, which are tested, and its problem is
    // listed first among the damages.
    if (!directory.readable())
        check.damaged.push_back(directory.problem);
    // Every entry index is collected, so the test covers the whole archive.
    std::vector<std::uint32_t> all;
    for (const zipcore::Entry& e : directory.entries)
        all.push_back(e.index);
    zipcore::ExtractOptions options;
    options.test = true;
    Findings findings(check);
    zipcore::extract(archive.fd(), directory, all, options, findings);
    return check;
}

std::string damagedZipText(const std::string& target, const ZipCheck& check, const std::string& keptAs)
{
    std::string names;
    // At most ten names are listed, joined by commas.
    for (std::size_t i = 0; i < check.damaged.size() && i < kNamesShown; ++i)
        names += (i ? ", " : "") + check.damaged[i];
    // Example: 13 damaged entries show ten names followed by " and 3 more".
    if (check.damaged.size() > kNamesShown)
        names += " and " + std::to_string(check.damaged.size() - kNamesShown) + " more";
    const std::string text = "[ " + target + " ] The restored zip archive is damaged: " + names + ".\r";
    if (keptAs.empty())
        return text + "The file is kept: its other entries are good and can be extracted.";
    return text + "It is kept as " + keptAs + ": its other entries are good and can be extracted.\r" + target
        + " is the file that was there before, left as it was.";
}

} // namespace kvr::archive
