/*
 * Answers the help options of every program: when one is given, the program's own usage text and
 * then a fixed note on the environment variables go to standard output, and the caller learns it
 * should end.
 */
#include "platform/plain/Usage.h"

#include <cstdio>
#include <string_view>

namespace kvr::plain {

bool answersHelp(int argc, char** argv, std::string_view usage)
{
    // Index 0 is skipped; the option counts in any later position, and the first match ends the
    // scan.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // What every program reads from its environment, said once for all of them.
            constexpr std::string_view environment =
                "Environment: KVR_DRIVES (the drive table file), KVR_ANSWERS (scripted answers to its\n"
                "questions), KVR_JOURNAL (machine actions written to a file instead of carried out); see the\n"
                "README.\n";
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            std::fwrite(environment.data(), 1, environment.size(), stdout);
            // Flushed before returning, so both texts are out before the program ends.
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

} // namespace kvr::plain
