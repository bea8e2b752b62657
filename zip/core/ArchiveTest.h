#pragma once
// The test of a whole zip archive as `unzip -t` makes it: each entry's data read and checked
// against its CRC (or its authentication code), nothing written. `setup` and the restore window
// run it on every file they restore from a cut: the volumes carry no checksum of their own, and
// what a cut carries is almost always a zip archive, so a damaged volume or a volume of another
// cut shows there.

#include <string>
#include <vector>

namespace kvr::zipcore {

struct ArchiveTest {
    bool isZip = false;
    std::vector<std::string> damaged;  // the damaged entries, as Entry::shownName gives them
    int untested = 0;                  // encrypted entries: without their password they cannot be read
    bool ok() const { return damaged.empty(); }
};

// Tests the file at the Linux path; a file that is no zip archive gives isZip false.
ArchiveTest testArchive(const std::string& native);

} // namespace kvr::zipcore
