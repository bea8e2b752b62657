// ZipSFX.bin: the stub of the self-extracting programs the zip component writes. The program
// file is stub + settings + zip; see SfxRunner.
#include "platform/boxes/Boxes.h"
#include "platform/plain/Usage.h"
#include "sfx/SfxRunner.h"

#include <climits>
#include <unistd.h>

namespace {

constexpr const char* kUsage = R"(Usage: <self-extracting program>
A self-extracting archive: run without arguments, it extracts the files it carries into the
folder its maker chose (or the one typed in its window), then may start a program of them.
  -h, --help     shows this text
Exit status: 0 done, 1 cancelled, 2 not a self-extracting program, 3 errors (or a question
nobody answered), 5 an unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    kvr::boxes::ProgramQuestions questions;
    return kvr::boxes::runProgram(questions, [&] {
        char self[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        self[length > 0 ? length : 0] = '\0';
        return kvr::sfx::runSfx(self, questions, kvr::plain::DriveMap::fromEnvironment());
    });
}
