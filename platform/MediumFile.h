#pragma once
// A file written onto a drive the way a medium takes it. Every writer that puts a whole file on a
// drive (the copy, the split-archive volumes, the zip component's archives) writes through it:
// - the bytes go to a hidden temporary file beside the target (.<name>.kvr-<eight hex digits>.part,
//   which the next run removes when no process holds it), and commit() renames it over the
//   target only once it is whole, so a failed or interrupted write never leaves a torn file under
//   the final name;
// - on a drive with a simulated capacity (platform/Drives.h) the file takes no more than the free
//   space the medium had when it was opened: a write past it fails with "No space left on
//   device", as a full medium's would. Elsewhere the real file system says when it is full.

#include <QFile>
#include <QString>

namespace kvr::platform {

class MediumFile : public QFile {
public:
    // The target is a Linux path (nativePath of a Windows-form one).
    explicit MediumFile(const QString& nativeTarget);
    ~MediumFile() override;  // an uncommitted temporary file is removed
    MediumFile(const MediumFile&) = delete;
    MediumFile& operator=(const MediumFile&) = delete;

    // Creates the temporary file (the target's folder must exist); WriteOnly or ReadWrite.
    bool open(OpenMode mode) override;
    // Writes out what is buffered and renames the temporary file over the target. False, with
    // the temporary file removed and errorString() saying why, when a write failed or the rename
    // did not succeed.
    bool commit();
    // Drops what was written.
    void cancel();

    QString target() const { return m_target; }
    // The room the simulated medium had when the file was opened; -1 without a simulated capacity.
    qint64 room() const { return m_room; }
    // A write failed (the medium was full, or the file system refused it).
    bool failed() const { return m_failed; }

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    void removeTemporary();
    // Marks the file failed with the system's reason for it.
    void failWithCause();

    QString m_target;
    QString m_temporary;
    qint64 m_room = -1;
    bool m_failed = false;
};

} // namespace kvr::platform
