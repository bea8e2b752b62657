#pragma once
// `--help` and `-h` for every program of the system, Qt or not: answered before the program
// reads or writes anything (a settings file, the desktop's associations, the log), so asking a
// program what it takes never changes the machine.

#include <string_view>

namespace kvr::plain {

// True when an argument is exactly "--help" or "-h"; the usage text is then written to standard
// output, followed by the environment variables every program reads. The program then ends with
// status 0.
bool answersHelp(int argc, char** argv, std::string_view usage);

} // namespace kvr::plain
