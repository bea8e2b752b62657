#pragma once
// A restored file that is a zip archive is tested entry by entry (each entry's data and CRC, as
// `unzip -t` does): the split format has no checksum of its own, and what a cut carries is almost
// always a zip archive, so a damaged volume or a volume of another cut shows there. The split
// reader runs it on every file it restores for `setup` and the restore window, before the file
// takes its name.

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

// What the restore says of a damaged archive restored as `target`: its damaged entries (the first
// ones, with how many more), and that the file is kept; with `keptAs`, that it is kept under that
// name beside the file of its own name that was there, which stays as it was.
std::string damagedZipText(const std::string& target, const ZipCheck& check, const std::string& keptAs = {});

} // namespace kvr::archive
