// libFuzzer target for the plain zip reader of kvr_zipcore: the end records and central
// directory (Zip64, leading bytes), the local-header scan, the names' meanings, every entry read
// and checked (stored, deflated, traditional and AES encryption) and the extraction's test run.
#include "zip/core/EntryReader.h"
#include "zip/core/Extractor.h"
#include "zip/core/ZipDirectory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kvr::zipcore;
    static const int fd = memfd_create("zip-core-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const Directory dir = readDirectory(fd);
    std::vector<uint8_t> buf(64 * 1024);
    std::vector<uint32_t> all;
    for (const Entry& e : dir.entries) {
        all.push_back(e.index);
        (void)e.diskName();
        (void)e.displayName();
        (void)e.isDirectory();
        (void)e.modTime();
        EntryReader reader(fd, e, dir.dataEnd);
        if (reader.open("pw") != ReadStatus::Ok)
            continue;
        uint64_t total = 0;
        for (int64_t n; (n = reader.read(buf.data(), buf.size())) > 0;) {
            total += static_cast<uint64_t>(n);
            if (total > 64 * 1024 * 1024)
                break;  // bombs are slow, not wrong
        }
    }
    ExtractOptions options;
    options.test = true;
    options.threads = 2;
    options.password = "pw";
    Quiet events;
    extract(fd, dir, all, options, events);
    return 0;
}
