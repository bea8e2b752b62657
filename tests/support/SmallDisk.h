#pragma once
// A small real file system for one test: a tmpfs mounted on a folder, which the test can fill to
// the last byte, as a full disk is. Mounting needs root (as in CI); without it the test is to
// skip, saying why. The file system is unmounted when the object goes.

#include <QString>

namespace kvr::test {

class SmallDisk {
public:
    // Mounts a tmpfs of `bytes` on the folder, made when missing; what the folder held is
    // hidden until the end.
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }  // why it is not mounted
    QString folder() const { return m_folder; }

    // Takes every byte left with a hidden file of its own; free() gives them back.
    void fill();
    void free();

private:
    QString m_folder;
    QString m_error;
    bool m_mounted = false;
};

} // namespace kvr::test
