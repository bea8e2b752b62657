// The program block of `setup`: everything happens in the form's creation handler, which ends
// the program.
#include "platform/boxes/Boxes.h"
#include "platform/plain/Usage.h"
#include "restore/UnitRestore.h"

namespace {

// The exit statuses 0 to 2 are those the form sets; the form itself sets neither 3 nor 5.
constexpr const char* kUsage = R"(Usage: setup [<destination folder>]
Restores the split archive whose first volume (*.001) is in the current folder, volume after
volume, into the destination folder (C:\ when none is given). It needs neither Kelvaris nor Qt.
  -h, --help     shows this text
Exit status: 0 restored (or not wanted), 1 the restore failed or was cancelled, 2 no first
volume in the current folder, 3 a question nobody answered, 5 an unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    // -h or --help prints the usage and exits with 0 before any box is shown.
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    kvr::boxes::ProgramQuestions questions;
    // The form is built and run inside the lambda, and the lambda returns the form's exit status
    // to runProgram.
    return kvr::boxes::runProgram(questions, [&] {
        kvr::restore::TFormRest form(questions, kvr::plain::DriveMap::fromEnvironment());
        // argv + 1 drops the program name, as FormCreate expects.
        form.FormCreate(std::vector<std::string>(argv + 1, argv + argc));
        return form.ExitStatus();
    });
}
