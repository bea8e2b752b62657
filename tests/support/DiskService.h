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

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class QProcess;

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

    // One test's hold on the media: blocks until no other test of any process mounts media. A
    // test that reads the machine's mount table takes it too, so that no medium comes or goes
    // while it reads. Without root (no /run to write) it holds nothing, and no test mounts media.
    class MediaLock {
    public:
        MediaLock();
        ~MediaLock();
        MediaLock(const MediaLock&) = delete;
        MediaLock& operator=(const MediaLock&) = delete;

    private:
        int m_fd = -1;
    };

    // A test's hold on real media for its length: a share of the service and the media lock;
    // nullptr with the reason when this machine cannot run the tests of real media.
    struct Hold {
        std::shared_ptr<DiskService> service;
        MediaLock lock;
    };
    static std::unique_ptr<Hold> holdMedia(QString* why);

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

// The base of a test of real media: the hold taken at SetUp, or the test skipped with the reason.
// A fixture's own SetUp calls this one first and returns when IsSkipped().
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override;
    std::unique_ptr<DiskService::Hold> hold;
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
    // udisks2 has seen the device with a file system on it (and, given a label, that label), and
    // as a medium unless made as a system disk; else false, with what it showed in error().
    bool waitForService(const QString& label = {});

private:
    QString m_image;
    QString m_rule;
    QString m_device;
    QString m_error;
};

// A message bus of the test's own (dbus-daemon with the session configuration), ended with the
// object. Programs pointed at it (DBUS_SYSTEM_BUS_ADDRESS) find no udisks2 there, or the relay.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }  // empty when it did not start

    // Puts the relay (tests/support/relay) on this bus in udisks2's name: the real udisks2
    // answers through it, but for the fault given by the relay's arguments ("fail <Method>
    // <error> <message>", "vanish <Method>"). False when it did not come up.
    bool startRelay(const QString& relayProgram, const QStringList& fault);

private:
    QProcess* m_bus = nullptr;
    QProcess* m_relay = nullptr;
    QString m_address;
};

} // namespace kvr::test
