#pragma once
// The system's disk service for the tests of real media: udisks2 on the system bus, with udev
// under it, and loop devices that udisks2 takes for removable media.
//
// What already runs is used as it is; what is missing (dbus-daemon --system, systemd-udevd,
// udisksd) is started. Several test processes share the daemons: one lock file orders their
// starts and stops, each process holds a share while it lives, and the last one out stops what
// a harness started, never a daemon the machine ran itself. A test that mounts a medium holds
// the media lock for its whole length, so the default drive tables of concurrent tests never
// see each other's media under /media.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kvr::test {

class DiskService {
public:
    // The process's share of the service, started when needed; nullptr with the reason when this
    // machine cannot give one (not root, no loop devices, programs missing).
    static std::shared_ptr<DiskService> acquire(QString* why);
    ~DiskService();
    DiskService(const DiskService&) = delete;
    DiskService& operator=(const DiskService&) = delete;

    // One test's hold on the media: blocks until no other test of any process mounts media.
    class MediaLock {
    public:
        MediaLock();
        ~MediaLock();
        MediaLock(const MediaLock&) = delete;
        MediaLock& operator=(const MediaLock&) = delete;

    private:
        int m_fd = -1;
    };

    // Waits for udev to handle the events so far.
    static void settle();
    // gdbus on the system bus: the call's output, nullopt with the error text in `error`.
    static std::optional<QString> call(const QString& objectPath, const QString& method, const QStringList& arguments,
                                       QString* error = nullptr);
    static bool serviceRunning();

private:
    DiskService() = default;
    int m_usersFd = -1;
};

// An image file made with mkfs (vfat, exfat or ext4) under a label, attached to a loop device of its own
// that udisks2 shows as a removable medium (a udev rule for that image's loop device sets
// UDISKS_SYSTEM=0, as an administrator marks any device). Everything is undone at the end, and
// only what this object made.
class LoopMedium {
public:
    // asMedium false: no rule, so udisks2 takes the device for a system disk.
    LoopMedium(const QString& folder, const QString& name, qint64 bytes, const QString& fileSystem, const QString& label,
               bool asMedium = true);
    ~LoopMedium();
    LoopMedium(const LoopMedium&) = delete;
    LoopMedium& operator=(const LoopMedium&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString image() const { return m_image; }
    QString device() const { return m_device; }  // /dev/loopN
    QString objectPath() const;                  // udisks2's block object
    // Still attached: the loop device holds this image.
    bool attached() const;

    // Mounted through udisks2: the mount point, nullopt with the error in error().
    std::optional<QString> mount();
    bool unmount();
    // Where the device is mounted now (the kernel's mount table); empty when it is not.
    QString mountPoint() const;
    // blkid's value of a tag (LABEL, TYPE, UUID) read from the device.
    QString probe(const QString& tag) const;
    // udisks2 has seen the device with a file system on it (and, given a label, that label).
    bool waitForService(const QString& label = {}) const;

private:
    QString m_image;
    QString m_rule;
    QString m_device;
    QString m_error;
};

} // namespace kvr::test
