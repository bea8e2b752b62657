#pragma once
// The self-extractor stub's run: from the settings and the zip appended to its own program file, it
// asks what the settings ask, extracts, runs the command line and reports.

#include "platform/Questions.h"
#include "zip/SfxLayout.h"

#include <QString>

#include <optional>

namespace kvr::sfx {

// Exit codes of the stub.
namespace exitcode {
constexpr int Done = 0;
constexpr int Cancelled = 1;
constexpr int NotAnArchive = 2;
constexpr int Errors = 3;
} // namespace exitcode

// `self` is the Linux path of the running program, `settings` what readSfxSettings found in it;
// the questions and messages go to `questions`.
int runSfx(const QString& self, const std::optional<zip::SfxSettings>& settings, platform::Questions& questions);

// "><" in the command line stands for the folder extracted to (Windows form, trailing backslash).
QString expandCommandLine(const QString& commandLine, const QString& dosFolder);

} // namespace kvr::sfx
