#pragma once
// A file written whole or not at all: the bytes go to a hidden temporary file beside the target
// (platform/plain/PartName.h), which takes its permission bits and time and is renamed over the target
// once complete. A failed or abandoned file leaves nothing under either name.

#include <cstdint>
#include <string>

namespace kvr::zipcore {

class OutputFile {
public:
    // `room`: the bytes the file may take (a simulated medium's free space); -1 for no limit.
    explicit OutputFile(std::string target, int64_t room = -1);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open();
    bool write(const void* data, size_t size);
    // Sets the mode and the modification time (seconds since 1970, 0 unknown; `timeSet` tells
    // whether it was set) and renames the file into place.
    bool commit(uint32_t mode, int64_t modTime, bool* timeSet);
    // errno of the last failure.
    int error() const { return m_error; }

private:
    void discard();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    int64_t m_room;
    int64_t m_written = 0;
    int m_error = 0;
};

} // namespace kvr::zipcore
