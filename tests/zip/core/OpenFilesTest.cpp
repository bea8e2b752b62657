// Extracting more files than the process may hold open: the written files waiting to be kept
// together stay well under the descriptor limit, whatever the number of entries and of workers.
// Each case runs in a child process whose limit is lowered with setrlimit, as `ulimit -n` would.
#include "tests/zip/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

using namespace kvr::zipcore;
using namespace kvr::zipcore::test;

namespace {

// An archive of `count` small files spread over a few folders.
std::string manyFiles(const TempDir& d, int count)
{
    const std::string name = "many" + std::to_string(count) + ".zip";
    const int made = python(d, "import zipfile\n"
                               "with zipfile.ZipFile('" + name + "', 'w') as z:\n"
                               "    for i in range(" + std::to_string(count) + "):\n"
                               "        z.writestr('f%d/%d.txt' % (i % 7, i), 'file %d\\n' % i)\n");
    EXPECT_EQ(made, 0);
    return d / name;
}

struct Counts {
    int done = -1;
    int failed = -1;
    std::string firstFailure;
};

class FirstFailure : public ExtractEvents {
public:
    std::string text;
    bool failed(const Failure& f) override
    {
        if (text.empty())
            text = f.path + ": " + f.detail;
        return true;
    }
};

// Extracts the archive in a child process whose descriptor limit is `limit`.
Counts extractUnderLimit(const TempDir& d, const std::string& archive, rlim_t limit, int threads)
{
    const std::string report = d / "report.txt";
    const std::string out = d / ("out-" + std::to_string(limit) + "-" + std::to_string(threads));
    fs::create_directories(out);
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = limit;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            ::_exit(2);
        ArchiveFile file(archive);
        std::vector<uint32_t> all;
        for (const Entry& e : file.directory().entries)
            all.push_back(e.index);
        ExtractOptions options;
        options.baseFolder = out;
        options.overwrite = Overwrite::Always;
        options.threads = threads;
        FirstFailure events;
        const ExtractResult r = extract(file.fd(), file.directory(), all, options, events);
        FILE* f = std::fopen(report.c_str(), "w");
        if (!f)
            ::_exit(3);
        std::fprintf(f, "%d %d %s", r.done, r.failed, events.text.c_str());
        std::fclose(f);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Counts counts;
    std::istringstream in(readFile(report));
    in >> counts.done >> counts.failed;
    std::getline(in, counts.firstFailure);
    return counts;
}

struct LimitCase {
    rlim_t limit;
    int entries;
    int threads;  // 0: as many as the run takes; -1: on the calling thread
};

class ZipCoreOpenFiles : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ZipCoreOpenFiles, EveryFileIsExtractedUnderTheDescriptorLimit)
{
    const LimitCase c = GetParam();
    TempDir d;
    const std::string archive = manyFiles(d, c.entries);
    const Counts counts = extractUnderLimit(d, archive, c.limit, c.threads);
    EXPECT_EQ(counts.done, c.entries) << counts.firstFailure;
    EXPECT_EQ(counts.failed, 0);
    int present = 0;
    for (const auto& e : fs::recursive_directory_iterator(d / ("out-" + std::to_string(c.limit) + "-" + std::to_string(c.threads))))
        present += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(present, c.entries);
}

INSTANTIATE_TEST_SUITE_P(Limits, ZipCoreOpenFiles,
                         ::testing::Values(LimitCase{64, 300, 0}, LimitCase{64, 300, -1}, LimitCase{64, 300, 16},
                                           LimitCase{1024, 1500, 0}, LimitCase{1024, 1500, -1}),
                         [](const auto& info) {
                             const LimitCase& c = info.param;
                             return "limit" + std::to_string(c.limit) + "_" + std::to_string(c.entries) + "files_"
                                    + (c.threads < 0 ? std::string("noWorkers")
                                       : c.threads == 0 ? std::string("defaultWorkers") : std::to_string(c.threads) + "workers");
                         });

} // namespace
