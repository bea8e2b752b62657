// A child program for the process tests: reports what it received (its program name, the show
// mode handed over, its arguments and working folder) as lines appended to the file named by KVR_TEST_REPORT, then
// sleeps and exits as its arguments "--sleep=<ms>" and "--exit=<code>" ask. KVR_TEST_CHILD_SLEEP_MS
// makes it sleep that long too, for callers that hand it arguments of their own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    int exitCode = 0;
    const char* sleepVar = std::getenv("KVR_TEST_CHILD_SLEEP_MS");
    int sleepMs = sleepVar ? std::atoi(sleepVar) : 0;
    std::string report;
    // Copies of this program stand in for several programs: the name tells which was started.
    const std::string self = argv[0];
    report += "program=" + self.substr(self.find_last_of('/') + 1) + "\n";
    const char* showMode = std::getenv("KVR_SHOWMODE");
    report += std::string("showmode=") + (showMode ? showMode : "none") + "\n";
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd))
        report += std::string("cwd=") + cwd + "\n";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        report += "arg=" + arg + "\n";
        if (arg.rfind("--exit=", 0) == 0)
            exitCode = std::atoi(arg.c_str() + 7);
        else if (arg.rfind("--sleep=", 0) == 0)
            sleepMs = std::atoi(arg.c_str() + 8);
    }
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    report += "end\n";
    const char* reportFile = std::getenv("KVR_TEST_REPORT");
    FILE* out = reportFile ? std::fopen(reportFile, "a") : stdout;
    if (!out)
        return 99;
    std::fputs(report.c_str(), out);
    if (out != stdout)
        std::fclose(out);
    return exitCode;
}
