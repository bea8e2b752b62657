#pragma once
// Real removable media, as the system's disk service sees them: the USB sticks and cards a user
// plugs in. The drive table (Drives.h) gives a mounted medium its letter; this service reads and
// writes its volume label, reads its serial, formats, mounts and ejects it.
//
// The programs use udisks2 over D-Bus (platform/media, installed by the application object);
// a process without it, or a machine without udisks2, gets answers that say so. Every request
// waits for its end while the windows stay alive (the event pump).

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvr::platform {

// What became of a request to the disk service. Every request returns one (no bool, no
// exception): the windows tell the user which of these kinds stopped the label, format or eject.
struct MediaStatus {
    enum class Kind {
        Done,
        Unavailable,    // no system bus, no service
        Stopped,        // the service went away while it had the request
        Busy,           // a program uses the medium
        NotAuthorised,  // the system's policy refused it to this user
        Refused,        // not a removable medium, or not one this request fits
        Failed,         // anything else the service reported
    };
    Kind kind = Kind::Done;
    QString detail;  // the service's own words

    bool ok() const { return kind == Kind::Done; }
    // The reason as the user reads it: "udisks2 is not available", "the medium is in use (...)".
    QString text() const;
    static MediaStatus done() { return {}; }
    static MediaStatus failure(Kind kind, const QString& detail = {}) { return {kind, detail}; }
};

// A block device holding a file system.
struct RealMedium {
    QString device;           // /dev/sdb1
    QString label;
    QString uuid;             // the file system's serial: F85B-5B19 for FAT
    QString fileSystem;       // as the service names it: vfat, exfat, ext4
    QStringList mountPoints;
    qint64 size = 0;          // bytes of the device
    bool readOnly = false;    // the device, or its mounted file system, cannot be written
    bool system = true;       // a fixed or system disk: never formatted from here
};

// The format window's choices.
struct FormatChoice {
    QString fileSystem = QStringLiteral("vfat");  // vfat (FAT) or exfat
    QString label;
    bool quick = true;  // false: every byte of the medium is overwritten first
};

class RemovableMedia {
public:
    virtual ~RemovableMedia() = default;
    // The block devices with a file system that are not system disks, mounted or not.
    virtual QList<RealMedium> media(MediaStatus* status = nullptr) = 0;
    // The device named by its node or a link to it; nullopt when the service does not know it.
    virtual std::optional<RealMedium> medium(const QString& device, MediaStatus* status = nullptr) = 0;
    virtual MediaStatus setLabel(const QString& device, const QString& label) = 0;
    // Unmounts the device, makes the new file system and waits for the end; refused for a system disk.
    virtual MediaStatus format(const QString& device, const FormatChoice& choice) = 0;
    // Mounts the device where the service mounts media (/media/<user>/<label>).
    virtual MediaStatus mount(const QString& device, QString* mountPoint) = 0;
    // Unmounts every file system of the device's drive, then ejects the drive (or powers it off;
    // a loop device is detached).
    virtual MediaStatus eject(const QString& device) = 0;
};

// The service of this process: udisks2 once the application object installed it, else one that
// answers every request with Unavailable.
RemovableMedia& removableMedia();
// Replaces it (nullptr: none); the caller keeps ownership.
void setRemovableMedia(RemovableMedia* media);

// Why a file system cannot take a volume label, as the user reads it; empty when it can. A
// format checks it first: the formatting programs refuse such a label only once the medium has
// been wiped.
QString labelRefusal(const QString& fileSystem, const QString& label);

} // namespace kvr::platform
