#pragma once
// The self-extractor stub's run: from the settings and the zip appended to its own program file, it
// asks what the settings ask, extracts, runs the command line and reports.

#include "zip/SfxLayout.h"

#include <QString>

#include <optional>

namespace kvr::sfx {

// The questions the stub asks; the program connects them to message boxes.
class SfxUi {
public:
    enum class Buttons { Ok, OkCancel, YesNo };
    virtual ~SfxUi() = default;
    // True for OK or Yes.
    virtual bool message(const QString& caption, const QString& text, Buttons buttons, bool error = false) = 0;
    virtual std::optional<QString> input(const QString& caption, const QString& prompt, const QString& text,
                                         bool masked = false) = 0;
};

// Exit codes of the stub.
namespace exitcode {
constexpr int Done = 0;
constexpr int Cancelled = 1;
constexpr int NotAnArchive = 2;
constexpr int Errors = 3;
} // namespace exitcode

// `self` is the Linux path of the running program, `settings` what readSfxSettings found in it.
int runSfx(const QString& self, const std::optional<zip::SfxSettings>& settings, SfxUi& ui);

// "><" in the command line stands for the folder extracted to (Windows form, trailing backslash).
QString expandCommandLine(const QString& commandLine, const QString& dosFolder);

} // namespace kvr::sfx
