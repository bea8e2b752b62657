// ZipSFX.bin: the stub of the self-extracting programs the zip component writes. The program
// file is stub + settings + zip; see SfxRunner.
#include "platform/boxes/Boxes.h"
#include "sfx/SfxRunner.h"

#include <climits>
#include <unistd.h>

int main(int, char**)
{
    kvr::boxes::ProgramQuestions questions;
    return kvr::boxes::runProgram(questions, [&] {
        char self[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        self[length > 0 ? length : 0] = '\0';
        return kvr::sfx::runSfx(self, questions, kvr::plain::DriveMap::fromEnvironment());
    });
}
