// libFuzzer target for the plain zip reader of kvr_zipcore: the end records and central
// directory (Zip64, leading bytes), the local-header scan, the names' meanings, every entry read
// and checked (stored, deflated, traditional and AES encryption) by the extraction's test run, and
// a real extraction, which must write nothing beside its folder.
#include "zip/core/Extractor.h"
#include "zip/core/ZipDirectory.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Quiet : public kvr::zipcore::ExtractEvents {
public:
    std::optional<std::string> askPassword(const kvr::zipcore::Entry&, bool again) override
    {
        if (again)
            return std::nullopt;
        return std::string("foofoofoo");
    }
};

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// What a folder holds besides "." and "..".
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kvr::zipcore;
    static const int fd = memfd_create("zip-core-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const Directory dir = readDirectory(fd);
    std::vector<uint32_t> all;
    for (const Entry& e : dir.entries) {
        all.push_back(e.index);
        (void)e.diskName();
        (void)e.displayName();
        (void)e.isDirectory();
        (void)e.modTime();
    }
    // The test run reads and checks every entry, as Test does; on this thread, runs are
    // reproducible (and a thread is costly under the sanitizers).
    ExtractOptions options;
    options.test = true;
    options.threads = -1;
    options.password = "pw";
    Quiet events;
    extract(fd, dir, all, options, events);

    // Extracted for real into a folder of a scratch folder, which must hold nothing else after.
    std::string pattern = "/tmp/kvr-zip-core-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return 0;
    const std::string scratch = pattern;
    const std::string base = scratch + "/in";
    ::mkdir(base.c_str(), 0700);
    options.test = false;
    options.baseFolder = base;
    options.overwrite = Overwrite::Always;
    extract(fd, dir, all, options, events);
    if (namesIn(scratch) != std::vector<std::string>{"in"})
        std::abort();  // something landed beside the base folder
    ::nftw(scratch.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
