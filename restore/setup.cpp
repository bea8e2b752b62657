// The program block of `setup`: everything happens in the form's creation handler, which ends
// the program.
#include "platform/boxes/Boxes.h"
#include "restore/UnitRestore.h"

int main(int argc, char** argv)
{
    kvr::boxes::ProgramQuestions questions;
    return kvr::boxes::runProgram(questions, [&] {
        kvr::restore::TFormRest form(questions, kvr::plain::DriveMap::fromEnvironment());
        form.FormCreate(std::vector<std::string>(argv + 1, argv + argc));
        return form.ExitStatus();
    });
}
