#pragma once
// A file written onto a drive the way a medium takes it: the Qt device over plain/PartFile.h,
// which keeps it (temporary name, every step checked and flushed, rename, the folder flushed).
// Every Qt writer that puts a whole file on a drive (the copy, the split-archive volumes, the
// zip component's archives, the self-extracting programs) writes through it. On a drive with a
// simulated capacity (platform/Drives.h) the file takes no more than the free space the medium
// had when it was opened: a write past it fails with "No space left on device", as a full
// medium's would. Elsewhere the real file system says when it is full.
//
// Small writes (libzip's headers, a few bytes at a time) are gathered into 64 KB before they go
// to the file. Errors: bool or -1 results with errorString() saying why, as every QIODevice.

#include "platform/plain/PartFile.h"

#include <QIODevice>
#include <QString>

#include <vector>

namespace kvr::platform {

class MediumFile : public QIODevice {
public:
    // The target is a Linux path (nativePath of a Windows-form one).
    explicit MediumFile(const QString& nativeTarget);
    ~MediumFile() override;  // an uncommitted temporary file is removed
    MediumFile(const MediumFile&) = delete;
    MediumFile& operator=(const MediumFile&) = delete;

    // Creates the temporary file (the target's folder must exist); WriteOnly.
    bool open(OpenMode mode) override;
    // Drops what was written, as cancel().
    void close() override;
    bool isSequential() const override { return false; }
    bool seek(qint64 position) override;
    // Cuts the file to `length` bytes (what was gathered is written first).
    bool truncate(qint64 length);
    // Writes out the bytes gathered so far.
    bool flush();
    // Bytes the kernel copies from a descriptor into the file at its position
    // (copy_file_range), without passing through this process: their count; 0 when it cannot
    // (nor on a simulated medium, which counts every byte) and the bytes must go the ordinary
    // way, -1 when what was gathered could not be written.
    qint64 copyFrom(int fd, qint64 length);
    // Keeps the file under the target's name (plain::PartFile::commit). False, with the
    // temporary file removed and errorString() saying why, when any step failed.
    bool commit();
    // Drops what was written.
    void cancel();

    QString target() const { return m_target; }
    // The temporary file while it is open, else -1.
    int descriptor() const { return m_part ? m_part->descriptor() : -1; }
    // The room the simulated medium had when the file was opened; -1 without a simulated capacity.
    qint64 room() const { return m_room; }
    // A step failed (the medium was full, or the file system refused it).
    bool failed() const { return m_part && m_part->failed(); }
    // The step that failed and the system's error number for it.
    plain::PartFile::Step failedStep() const { return m_part ? m_part->step() : plain::PartFile::Step::None; }
    int systemError() const { return m_part ? m_part->errorNumber() : 0; }

protected:
    qint64 readData(char* data, qint64 length) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Takes the part file's reason for a failure as the device's.
    bool failure();
    // Closes the device; the part file stays to tell what became of it.
    void forget();

    QString m_target;
    std::unique_ptr<plain::PartFile> m_part;
    std::vector<char> m_gathered;
    qint64 m_room = -1;
};

} // namespace kvr::platform
