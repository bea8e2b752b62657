#pragma once
// A write-protected disk: a small read-only tmpfs mounted over a folder for the life of the
// object, so that writing there fails for root too ("Read-only file system"). Needs the right to
// mount (CI runs as root); mounted() says whether it could.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

namespace kvr::test {

class ReadOnlyDisk {
public:
    explicit ReadOnlyDisk(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
    }
    ~ReadOnlyDisk()
    {
        if (m_mounted && ::umount2(m_folder.constData(), 0) != 0)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    ReadOnlyDisk(const ReadOnlyDisk&) = delete;
    ReadOnlyDisk& operator=(const ReadOnlyDisk&) = delete;

    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

} // namespace kvr::test
