#pragma once
// A restored file that is a zip archive is tested entry by entry (each entry's data and CRC, as
// `unzip -t` does): the split format has no checksum of its own, and what a cut carries is almost
// always a zip archive, so a damaged volume or a volume of another cut shows there. `setup` and
// the restore window run it on every file they restored.

#include <string>
#include <vector>

namespace kvr::archive {

struct ZipCheck {
    bool isZip = false;
    std::vector<std::string> damaged;  // the damaged entries, as the archive names them
    int untested = 0;                  // encrypted entries: without their password they cannot be read
    bool ok() const { return damaged.empty(); }
};

// Tests the file at the Linux path; a file that is no zip archive gives isZip false.
ZipCheck checkRestoredZip(const std::string& native);

// What the restore says of a damaged archive: its damaged entries (the first ones, with how
// many more), and that the file is kept.
std::string damagedZipText(const ZipCheck& check);

} // namespace kvr::archive
