#pragma once
// The self-extractor stub's run: from the settings and the zip appended to its own program file, it
// asks what the settings ask, extracts, runs the command line and reports. Plain C++: the stub
// runs where neither Kelvaris nor Qt is installed; it extracts through the zip core the zip
// component wraps.

#include "platform/plain/Asking.h"
#include "platform/plain/DriveMap.h"

#include <string>
#include <vector>

namespace kvr::sfx {

// Exit codes of the stub.
namespace exitcode {
constexpr int Done = 0;
constexpr int Cancelled = 1;
constexpr int NotAnArchive = 2;
constexpr int Errors = 3;
} // namespace exitcode

// `self` is the Linux path of the running program; the questions and messages go to `questions`,
// Windows-form paths through `drives`.
int runSfx(const std::string& self, plain::Asker& questions, const plain::DriveMap& drives);

// "><" in the command line stands for the folder extracted to (Windows form, trailing backslash):
// the command as the question shows it.
std::string expandCommandLine(const std::string& commandLine, const std::string& dosFolder);

// The words the command line runs with: split first, then "><" in each word replaced by the
// folder, so a blank in the folder stays inside its word.
std::vector<std::string> commandArguments(const std::string& commandLine, const std::string& dosFolder);

} // namespace kvr::sfx
