#pragma once
// The temporary files (.<name>.kvr-<eight hex digits>.part, plain/PartName.h) that writers killed
// mid-write leave beside their targets, and their removal. A writer holds an exclusive flock on
// its temporary file from its creation until it has its name (createPartFile), so a temporary
// file whose lock can be taken has no writer any more: that holds for the writers of every user,
// where the list of another user's open files cannot be read. Only files of this form, owned by
// the user running the sweep, are ever removed; a user's own file of a like name stays.
// Plain C++ (no Qt): the stand-alone programs sweep with it too.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace kvr::plain {

// Whether a file name has the form partFileName() gives, for any target.
bool isPartFileName(std::string_view name);
// Whether it is a temporary name of the file named `targetName` (in the same folder).
bool isPartFileNameOf(std::string_view name, std::string_view targetName);

// In `folder`: removes the temporary files no writer holds whose names `belongs` accepts (of the
// form above), owned by `owner` (this process's effective user unless a test says another).
// The paths removed.
std::vector<std::string> removeLeftoverParts(const std::string& folder,
                                             const std::function<bool(std::string_view name)>& belongs,
                                             uid_t owner);
std::vector<std::string> removeLeftoverParts(const std::string& folder,
                                             const std::function<bool(std::string_view name)>& belongs);

// The leftovers of the one file about to be written at `target` (a Linux path), removed as above.
// A folder is read once in a while, not for every file, so that writing thousands of files into
// it does not read it thousands of times.
void removeLeftoverPartsOf(const std::string& target);

} // namespace kvr::plain
