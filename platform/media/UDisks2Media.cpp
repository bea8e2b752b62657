/*
 * Lists removable media and changes them through udisks2 over D-Bus. Each public operation first
 * takes a fresh snapshot of every object the service manages (objects), finds the block object of
 * the given device node in it (locate, Objects::blockOf), reads it as a RealMedium
 * (Objects::mediumAt), and then issues method calls through call. call reuses one named bus
 * connection per instance, reconnecting when it dropped, and keeps the event pump running while it
 * waits on long requests. Error replies become MediaStatus kinds through statusOf.
 */
#include "platform/media/UDisks2Media.h"

#include "platform/EventPump.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QFile>
#include <QMap>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {
using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;
} // namespace

// Declares the nested maps so that qdbus_cast can unpack the GetManagedObjects reply;
// registerTypes registers them with the D-Bus type system.
Q_DECLARE_METATYPE(Interfaces)
Q_DECLARE_METATYPE(ManagedObjects)

namespace kvr::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kBlock = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kLoop = QStringLiteral("org.freedesktop.UDisks2.Loop");
const QString kPartition = QStringLiteral("org.freedesktop.UDisks2.Partition");

// Reading; changes to a medium; a format waits as long as the medium takes.
constexpr int kReadMs = 20 * 1000;
// call pumps events for any timeout above kReadMs, so every request using one of these three waits
// with the windows alive.
constexpr int kRequestMs = 2 * 60 * 1000;
constexpr int kQuickFormatMs = 30 * 60 * 1000;
// 48 h is 172,800,000 ms, which still fits in an int.
constexpr int kFullFormatMs = 48 * 60 * 60 * 1000;

void registerTypes()
{
    // The static initializer runs once per process, however many instances are constructed.
    static const bool registered = [] {
        qDBusRegisterMetaType<Interfaces>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(registered)
}

// udisks2 passes paths as NUL-terminated byte arrays.
QString pathOfBytes(QByteArray bytes)
{
    // Strips every trailing NUL, so a value such as "/dev/sdb1" followed by a NUL compares equal
    // to "/dev/sdb1".
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    // decodeName uses the local file-name encoding, matching how the bytes were produced.
    return QFile::decodeName(bytes);
}

// Reads an array of byte arrays (Symlinks, MountPoints); any other value yields an empty list.
QStringList pathsOf(const QVariant& value)
{
    QStringList out;
    // The value may still be a marshalled argument that has to be read element by element;
    // otherwise it is expected to be already converted to a QByteArrayList.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            QByteArray bytes;
            arg >> bytes;
            out << pathOfBytes(bytes);
        }
        arg.endArray();
    } else {
        for (const QByteArray& bytes : value.value<QByteArrayList>())
            out << pathOfBytes(bytes);
    }
    return out;
}

// stat follows links, so a /dev/disk/by-* link yields the number of the block device it points to;
// a missing node or a non-block file gives nullopt.
std::optional<dev_t> deviceNumberOf(const QString& node)
{
    struct stat st {};
    if (::stat(QFile::encodeName(node).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    return st.st_rdev;
}

// A failing statvfs counts as writable.
bool mountedReadOnly(const QString& mountPoint)
{
    struct statvfs vfs {};
    return ::statvfs(QFile::encodeName(mountPoint).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

} // namespace

// One snapshot of the service's objects, keyed by object path, each holding its interfaces and
// their properties.
struct UDisks2Media::Objects {
    QMap<QString, Interfaces> byPath;

    // The block object of a device node (or a link to it).
    QString blockOf(const QString& device) const
    {
        // When the node resolves, only DeviceNumber is compared; otherwise the string is matched
        // against Device, PreferredDevice and Symlinks. The first match in path order wins, and an
        // empty string means no object matched.
        const std::optional<dev_t> number = deviceNumberOf(device);
        for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
            const QVariantMap block = it->value(kBlock);
            if (block.isEmpty())
                continue;
            if (number && block.value(QStringLiteral("DeviceNumber")).toULongLong() == *number)
                return it.key();
            if (!number
                && (pathOfBytes(block.value(QStringLiteral("Device")).toByteArray()) == device
                    || pathOfBytes(block.value(QStringLiteral("PreferredDevice")).toByteArray()) == device
                    || pathsOf(block.value(QStringLiteral("Symlinks"))).contains(device)))
                return it.key();
        }
        return {};
    }

    RealMedium mediumAt(const QString& path) const
    {
        // A path missing from the map yields an empty object, hence an empty medium.
        const Interfaces& object = byPath[path];
        const QVariantMap block = object.value(kBlock);
        RealMedium m;
        // PreferredDevice is shown when the service sets it, with Device as the fallback.
        m.device = pathOfBytes(block.value(QStringLiteral("PreferredDevice")).toByteArray());
        if (m.device.isEmpty())
            m.device = pathOfBytes(block.value(QStringLiteral("Device")).toByteArray());
        m.label = block.value(QStringLiteral("IdLabel")).toString();
        m.uuid = block.value(QStringLiteral("IdUUID")).toString();
        // fileSystem stays empty unless the block holds a file system.
        if (block.value(QStringLiteral("IdUsage")).toString() == QStringLiteral("filesystem"))
            m.fileSystem = block.value(QStringLiteral("IdType")).toString();
        m.size = static_cast<qint64>(block.value(QStringLiteral("Size")).toULongLong());
        // A block with no HintSystem counts as a system one, so media() leaves it out and format
        // refuses it.
        m.system = block.value(QStringLiteral("HintSystem"), true).toBool();
        m.readOnly = block.value(QStringLiteral("ReadOnly")).toBool();
        if (object.contains(kFilesystem))
            m.mountPoints = pathsOf(object.value(kFilesystem).value(QStringLiteral("MountPoints")));
        // The medium is read-only when the block says so or when any of its mounts is mounted
        // read-only.
        for (const QString& point : m.mountPoints)
            m.readOnly = m.readOnly || mountedReadOnly(point);
        return m;
    }
};

// The object's address in hex makes the connection name unique to this instance, so the destructor
// closes only its own connection.
UDisks2Media::UDisks2Media(const QString& busAddress)
    : m_address(busAddress), m_connectionName(QStringLiteral("kvr-udisks2-%1").arg(quintptr(this), 0, 16))
{
    registerTypes();
}

UDisks2Media::~UDisks2Media() { QDBusConnection::disconnectFromBus(m_connectionName); }

// Bus-level failures map to Unavailable or Stopped, the service's refusals to Busy or
// NotAuthorised, and anything else to Failed with the error name standing in for an empty message.
MediaStatus UDisks2Media::statusOf(const QString& errorName, const QString& message)
{
    using Kind = MediaStatus::Kind;
    const auto is = [&](const char* name) { return errorName == QLatin1String(name); };
    if (is("org.freedesktop.DBus.Error.ServiceUnknown") || is("org.freedesktop.DBus.Error.NameHasNoOwner")
        || errorName.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn")))
        return MediaStatus::failure(Kind::Unavailable, message);
    if (is("org.freedesktop.DBus.Error.NoReply") || is("org.freedesktop.DBus.Error.Disconnected")
        || is("org.freedesktop.DBus.Error.Timeout") || is("org.freedesktop.DBus.Error.TimedOut"))
        return MediaStatus::failure(Kind::Stopped, message);
    if (is("org.freedesktop.UDisks2.Error.DeviceBusy"))
        return MediaStatus::failure(Kind::Busy, message);
    if (errorName.startsWith(QLatin1String("org.freedesktop.UDisks2.Error.NotAuthorized"))
        || is("org.freedesktop.DBus.Error.AccessDenied"))
        return MediaStatus::failure(Kind::NotAuthorised, message);
    return MediaStatus::failure(Kind::Failed, message.isEmpty() ? errorName : message);
}

QDBusConnection UDisks2Media::bus(MediaStatus& status)
{
    // Looks up the named connection made earlier; a dead one is dropped before reconnecting,
    // because the name cannot be reused while it is registered.
    QDBusConnection connection(m_connectionName);
    if (!connection.isConnected()) {
        // A bus that went away (or never was) is tried again at each request.
        QDBusConnection::disconnectFromBus(m_connectionName);
        connection = m_address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                                         : QDBusConnection::connectToBus(m_address, m_connectionName);
    }
    // On failure the bus's own error text goes into the status.
    status = connection.isConnected() ? MediaStatus::done()
                                      : MediaStatus::failure(MediaStatus::Kind::Unavailable, connection.lastError().message());
    return connection;
}

MediaStatus UDisks2Media::call(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments, int timeoutMs, QDBusMessage* reply)
{
    MediaStatus status;
    QDBusConnection connection = bus(status);
    if (!status.ok())
        return status;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = connection.asyncCall(message, timeoutMs);
    // Reading is quick and happens inside windows' own handlers: it waits without the pump.
    // Changes to a medium may take minutes: the windows stay alive meanwhile.
    if (timeoutMs > kReadMs) {
        // Pumps in 15 ms steps until the answer comes or the run ends; after that waitForFinished
        // blocks for what remains.
        while (!pending.isFinished() && !runEnded())
            waitPumping(15);
    }
    // For reads (timeout at most kReadMs) this is the only wait, done without pumping.
    pending.waitForFinished();
    const QDBusMessage answer = pending.reply();
    // An error reply is turned into a status, and the caller's reply stays untouched.
    if (answer.type() == QDBusMessage::ErrorMessage)
        return statusOf(answer.errorName(), answer.errorMessage());
    if (reply)
        *reply = answer;
    return status;
}

UDisks2Media::Objects UDisks2Media::objects(MediaStatus& status)
{
    Objects out;
    QDBusMessage reply;
    status = call(QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                  QStringLiteral("GetManagedObjects"), {}, kReadMs, &reply);
    // On failure or an empty reply the snapshot is empty and the status says why.
    if (!status.ok() || reply.arguments().isEmpty())
        return out;
    // The reply's single argument maps each object path to its interfaces and their properties.
    const ManagedObjects managed = qdbus_cast<ManagedObjects>(reply.arguments().constFirst());
    for (auto it = managed.cbegin(); it != managed.cend(); ++it)
        out.byPath.insert(it.key().path(), it.value());
    return out;
}

QList<RealMedium> UDisks2Media::media(MediaStatus* status)
{
    MediaStatus s;
    const Objects all = objects(s);
    if (status)
        *status = s;
    QList<RealMedium> out;
    for (auto it = all.byPath.cbegin(); it != all.byPath.cend(); ++it) {
        // Only blocks that carry a file system are listed, and system blocks are skipped.
        if (!it->contains(kBlock) || !it->contains(kFilesystem))
            continue;
        const RealMedium m = all.mediumAt(it.key());
        if (!m.system)
            out << m;
    }
    return out;
}

std::optional<RealMedium> UDisks2Media::medium(const QString& device, MediaStatus* status)
{
    Objects all;
    QString path;
    // No file system is required here, so an unformatted block or a whole disk is still described.
    const MediaStatus s = locate(device, all, path, false);
    if (status)
        *status = s;
    if (!s.ok())
        return std::nullopt;
    return all.mediumAt(path);
}

// Takes a fresh snapshot on every call; an unknown device, or one lacking a file system when
// withFileSystem is set, is Refused.
MediaStatus UDisks2Media::locate(const QString& device, Objects& all, QString& path, bool withFileSystem)
{
    MediaStatus status;
    all = objects(status);
    if (!status.ok())
        return status;
    path = all.blockOf(device);
    if (path.isEmpty())
        return MediaStatus::failure(MediaStatus::Kind::Refused, QStringLiteral("udisks2 does not know ") + device);
    // A block object without the Filesystem interface cannot take SetLabel, Mount or Unmount.
    if (withFileSystem && !all.byPath.value(path).contains(kFilesystem))
        return MediaStatus::failure(MediaStatus::Kind::Refused, QStringLiteral("no file system on ") + device);
    return status;
}

MediaStatus UDisks2Media::setLabel(const QString& device, const QString& label)
{
    Objects all;
    QString path;
    const MediaStatus status = locate(device, all, path, true);
    if (!status.ok())
        return status;
    return call(path, kFilesystem, QStringLiteral("SetLabel"), {label, QVariantMap()}, kRequestMs);
}

MediaStatus UDisks2Media::format(const QString& device, const FormatChoice& choice)
{
    Objects all;
    QString path;
    MediaStatus status = locate(device, all, path, false);
    if (!status.ok())
        return status;
    const RealMedium m = all.mediumAt(path);
    // Only media the service does not hint as system ones may be formatted.
    if (m.system)
        return MediaStatus::failure(MediaStatus::Kind::Refused, device + QStringLiteral(" is not a removable medium"));
    // Checked here: a label the formatting program refuses would leave the medium wiped and empty.
    if (const QString refusal = labelRefusal(choice.fileSystem, choice.label); !refusal.isEmpty())
        return MediaStatus::failure(MediaStatus::Kind::Refused, refusal);
    // The service wipes the device before it makes the file system: it must be unmounted first.
    for (int i = 0; i < m.mountPoints.size(); ++i) {
        // Each Unmount call removes one mount, so a medium mounted twice gets two calls; the first
        // failure ends the format.
        status = call(path, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()}, kRequestMs);
        if (!status.ok())
            return status;
    }
    QVariantMap options;
    if (!choice.label.isEmpty())
        options.insert(QStringLiteral("label"), choice.label);
    if (!choice.quick)
        options.insert(QStringLiteral("erase"), QStringLiteral("zero"));
    // For a partition the service is also asked to set the partition type to match the new file
    // system.
    if (all.byPath.value(path).contains(kPartition))
        options.insert(QStringLiteral("update-partition-type"), true);
    return call(path, kBlock, QStringLiteral("Format"), {choice.fileSystem, options}, choice.quick ? kQuickFormatMs : kFullFormatMs);
}

MediaStatus UDisks2Media::mount(const QString& device, QString* mountPoint)
{
    Objects all;
    QString path;
    MediaStatus status = locate(device, all, path, true);
    if (!status.ok())
        return status;
    const RealMedium m = all.mediumAt(path);
    // An already mounted medium reports its first mount point without a new Mount call.
    if (!m.mountPoints.isEmpty()) {
        if (mountPoint)
            *mountPoint = m.mountPoints.constFirst();
        return status;
    }
    QDBusMessage reply;
    status = call(path, kFilesystem, QStringLiteral("Mount"), {QVariantMap()}, kRequestMs, &reply);
    if (status.ok() && mountPoint)
        *mountPoint = reply.arguments().value(0).toString();
    return status;
}

MediaStatus UDisks2Media::eject(const QString& device)
{
    Objects all;
    QString path;
    MediaStatus status = locate(device, all, path, false);
    if (!status.ok())
        return status;
    // A block with no drive gives a path that is not in the snapshot, so hasDrive is false.
    const QString drive = all.byPath.value(path).value(kBlock).value(QStringLiteral("Drive")).value<QDBusObjectPath>().path();
    const bool hasDrive = all.byPath.contains(drive) && all.byPath.value(drive).contains(kDrive);
    // Every file system of the drive goes, not only the one the letter shows.
    QStringList blocks{path};
    // Collects the other blocks whose Drive is the same, such as sibling partitions.
    if (hasDrive) {
        for (auto it = all.byPath.cbegin(); it != all.byPath.cend(); ++it)
            if (it.key() != path && it->value(kBlock).value(QStringLiteral("Drive")).value<QDBusObjectPath>().path() == drive)
                blocks << it.key();
    }
    for (const QString& block : blocks) {
        if (!all.byPath.value(block).contains(kFilesystem))
            continue;
        // The count comes from the snapshot taken before any unmount, one call per mount point.
        for (int i = all.mediumAt(block).mountPoints.size(); i > 0; --i) {
            status = call(block, kFilesystem, QStringLiteral("Unmount"), {QVariantMap()}, kRequestMs);
            if (!status.ok())
                return status;
        }
    }
    if (hasDrive) {
        const QVariantMap properties = all.byPath.value(drive).value(kDrive);
        // Eject is sent only when the drive reports itself ejectable.
        if (properties.value(QStringLiteral("Ejectable")).toBool()) {
            status = call(drive, kDrive, QStringLiteral("Eject"), {QVariantMap()}, kRequestMs);
            if (!status.ok())
                return status;
        }
        // What the desktop's "safely remove" does: the stick's light goes out. The medium is
        // already safe, so a refusal here changes nothing for the user.
        if (properties.value(QStringLiteral("CanPowerOff")).toBool())
            call(drive, kDrive, QStringLiteral("PowerOff"), {QVariantMap()}, kRequestMs);
        // Once the file systems are unmounted the result is done, whatever PowerOff answered.
        return MediaStatus::done();
    }
    // A block with no drive that is a loop device is detached; anything else is left after the
    // unmounts.
    if (all.byPath.value(path).contains(kLoop))
        return call(path, kLoop, QStringLiteral("Delete"), {QVariantMap()}, kRequestMs);
    return MediaStatus::done();
}

} // namespace kvr::platform
