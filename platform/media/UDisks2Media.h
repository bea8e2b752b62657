#pragma once
// Removable media through udisks2's D-Bus API (org.freedesktop.UDisks2), as the desktop's file
// managers reach them: the block objects' labels, serials and mounts, Filesystem.SetLabel,
// Block.Format, Filesystem.Mount and Unmount, Drive.Eject and PowerOff, Loop.Delete.

#include "platform/RemovableMedia.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace kvr::platform {

class UDisks2Media : public RemovableMedia {
public:
    // udisks2 on the system bus (DBUS_SYSTEM_BUS_ADDRESS where set), or on the bus at `busAddress`.
    explicit UDisks2Media(const QString& busAddress = {});
    ~UDisks2Media() override;

    QList<RealMedium> media(MediaStatus* status = nullptr) override;
    std::optional<RealMedium> medium(const QString& device, MediaStatus* status = nullptr) override;
    MediaStatus setLabel(const QString& device, const QString& label) override;
    MediaStatus format(const QString& device, const FormatChoice& choice) override;
    MediaStatus mount(const QString& device, QString* mountPoint) override;
    MediaStatus eject(const QString& device) override;

    // How an error udisks2 or the bus answered reads as a status.
    static MediaStatus statusOf(const QString& errorName, const QString& message);

private:
    struct Objects;
    // Every object udisks2 manages; the status says why there are none.
    Objects objects(MediaStatus& status);
    // The objects and the block object of a device (that holds a file system, when asked).
    MediaStatus locate(const QString& device, Objects& all, QString& path, bool withFileSystem);
    // Calls a method of udisks2 and waits for its answer, the windows kept alive.
    MediaStatus call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
                     int timeoutMs, QDBusMessage* reply = nullptr);
    QDBusConnection bus(MediaStatus& status);

    QString m_address;
    QString m_connectionName;
};

} // namespace kvr::platform
