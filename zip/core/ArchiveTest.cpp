/*
 * Tests a zip archive by running the extractor in test mode over every entry and tallying the
 * failures it reports into an ArchiveTest. Entries that cannot be read for want of a password or
 * of support count as untested; every other failure names a damaged entry.
 */
#include "zip/core/ArchiveTest.h"

#include "zip/core/Extractor.h"

namespace kvr::zipcore {

namespace {

class Findings final : public ExtractEvents {
public:
    explicit Findings(ArchiveTest& test) : m_test(test) {}
    bool failed(const Failure& f) override
    {
        switch (f.problem) {
        case Problem::NeedPassword:
        case Problem::WrongPassword:
        case Problem::UnsupportedEncryption:
        case Problem::UnsupportedMethod: ++m_test.untested; break;
        default: m_test.damaged.push_back(f.entry.shownName()); break;
        }
        // Returning true keeps the run going, so each entry is tested.
        return true;
    }

private:
    ArchiveTest& m_test;
};

bool startsAsZip(int fd)
{
    char signature[2] = {};
    return readAt(fd, signature, 2, 0) == 2 && signature[0] == 'P' && signature[1] == 'K';
}

} // namespace

ArchiveTest testArchive(const std::string& native)
{
    ArchiveTest test;
    const ArchiveFile archive(native);
    // A file that cannot be opened gives isZip false and no damage.
    if (!archive.isOpen())
        return test;
    const Directory& directory = archive.directory();
    if (directory.entries.empty() && !directory.readable()) {
        // A zip whose directory is gone is damaged; any other file is no zip.
        test.isZip = startsAsZip(archive.fd());
        if (test.isZip)
            test.damaged.push_back(directory.problem);
        return test;
    }
    test.isZip = true;
    // Entries that are still listed get tested, with the directory's problem recorded as well.
    if (!directory.readable())
        test.damaged.push_back(directory.problem);
    std::vector<std::uint32_t> all;
    for (const Entry& e : directory.entries)
        all.push_back(e.index);
    ExtractOptions options;
    options.test = true;
    Findings findings(test);
    extract(archive.fd(), directory, all, options, findings);
    return test;
}

} // namespace kvr::zipcore
