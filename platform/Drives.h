#pragma once
// The drive table: how the drive letters of the system's Windows-form paths map to Linux folders.
//
// A table file (named by KVR_DRIVES, else $XDG_CONFIG_HOME/kelvaris/drives.ini) has one section
// per letter. A KVR_DRIVES file is the whole table; the user's drives.ini adds its letters to the
// defaults below, replacing only those it names.
//   [A]
//   path=/some/folder
//   type=removable      ; fixed | removable | cdrom | remote | ramdisk
//   capacity=1457664    ; optional simulated medium size: free = capacity - bytes used
//   label=KVR-3-2       ; optional volume label (setting a label writes this key)
//   serial=1A2B3C4D     ; optional volume serial number (hex)
// Without a file: C: is the home folder, Z: is "/", and mounted removable media (under /media
// and /run/media) take the next free letters from D:.
//
// A simulated removable or cdrom drive holds a medium while its folder exists; an unreadable
// folder, or a plain file where the folder would be, is an unformatted medium. Ejecting renames
// the folder aside (<folder>.ejected); under KVR_JOURNAL the eject is only journaled
// (MachineActions.h), so the medium stays for the next run.
//
// A real medium's letter belongs to its block device, not to the folder it is mounted on: when
// it is mounted again elsewhere (relabelled, formatted) followMedia() moves the letter's folder
// with it, and a letter whose medium went away takes the one put in its place. Its label,
// serial, formatting and ejection go through the disk service (RemovableMedia.h).

#include "platform/RemovableMedia.h"
#include "platform/plain/DriveMap.h"

#include <QChar>
#include <QList>
#include <QString>

#include <optional>

namespace kvr::platform {

// Values as the Windows drive-type call reports them, so stored numbers keep their meaning.
using DriveType = plain::DriveKind;

enum class MediumState { Ready, NoDisk, Unformatted };

struct Drive {
    QChar letter;
    QString folder;          // Linux folder of the drive's root
    DriveType type = DriveType::Fixed;
    qint64 capacity = -1;    // simulated medium size in bytes, -1 for the real file system's figures
    QString label;           // empty: none stored in the table
    std::optional<quint32> serial;
    bool realMount = false;  // a mounted medium found under /media or /run/media
    QString device;          // a real medium's block device (/dev/sdb1)
};

// The table of every program (plain::DriveMap: the file, the defaults, the paths and the case
// folding), with what the Qt programs do to media besides.
class DriveTable {
public:
    DriveTable() = default;
    explicit DriveTable(plain::DriveMap map);

    // Only the letters the file names (a KVR_DRIVES file).
    static DriveTable fromFile(const QString& iniFile);
    // The defaults, the file's letters replacing theirs (the user's drives.ini).
    static DriveTable fromUserFile(const QString& iniFile);
    static DriveTable defaults();
    // KVR_DRIVES, else the user's drives.ini, else defaults().
    static DriveTable fromEnvironment();

    QString sourceFile() const { return m_file; }
    const QList<Drive>& drives() const { return m_drives; }
    const Drive* find(QChar letter) const;
    void add(const Drive& drive);  // replaces a drive of the same letter

    // Bit 0 for A:, bit 1 for B:, ... for every drive of the table.
    quint32 logicalDriveMask() const;
    DriveType type(QChar letter) const;  // NoRootDir for an unknown letter
    MediumState mediumState(QChar letter) const;
    qint64 freeBytes(QChar letter) const;   // -1 without a medium
    qint64 totalBytes(QChar letter) const;  // -1 without a medium
    // nullopt without a readable medium. A real medium's label as the disk service reads it,
    // else the name it is mounted under.
    std::optional<QString> volumeLabel(QChar letter) const;
    // A simulated medium's label is written to the table file too (DriveLabel.cpp).
    MediaStatus setVolumeLabel(QChar letter, const QString& label);
    // A real medium's file-system serial (the FAT volume serial), else a number stable for the
    // life of the medium.
    std::optional<quint32> serialNumber(QChar letter) const;
    // The medium's file system is mounted read-only (or its device is).
    bool isReadOnly(QChar letter) const;
    MediaStatus ejectMedium(QChar letter);
    // What ejectMedium would refuse (no such removable drive, no medium), without ejecting: done
    // when it would try.
    MediaStatus ejectRefusal(QChar letter);

    // Real media mounted since the table was read or moved to another folder: each letter
    // follows its device, and a letter whose medium is gone takes a medium no letter holds.
    // Only the default table follows media; call it before looking at a real medium.
    void followMedia();

    // Resolves a Windows-form path to a Linux path, case-insensitively for the parts that exist
    // (C:\DATA finds ~/Data); parts that do not exist are kept as written. A path that already
    // is a Linux path (starting with '/') is returned unchanged. Empty when the drive is unknown.
    QString toNative(const QString& path) const;
    // The Windows form of a Linux path, through the drive whose folder holds it most closely.
    QString toDos(const QString& nativePath) const;
    // The drive whose folder holds the Linux path most closely; nullptr when none does.
    const Drive* driveHolding(const QString& nativePath) const;
    // The free bytes of the simulated medium holding the Linux path; -1 when its drive has no
    // simulated capacity (the real file system then says itself when it is full).
    qint64 simulatedFreeBytes(const QString& nativePath) const;

private:
    bool writeKey(QChar letter, const QString& key, const QString& value);
    // m_drives again from m_map, in place while the letters stay.
    void mirror();

    QString m_file;
    plain::DriveMap m_map;
    QList<Drive> m_drives;  // m_map's drives as the Qt programs name them
    bool m_followsMedia = false;
};

// The drive table of this process: loaded from the environment on first use.
DriveTable& drives();
// Replaces it (test machines, or after the environment changed).
void setDrives(DriveTable table);
void reloadDrivesFromEnvironment();

// drives().followMedia().
void followMedia();

// Shorthands through drives().
QString nativePath(const QString& dosPath);
QString dosPath(const QString& nativePath);
// The Linux path of a file to be written under exactly its name: its folders resolved as
// nativePath resolves them, its name kept as written. On Linux another case is another file, so
// a file of the user's whose name differs only in case is never taken for it.
QString nativePathAsNamed(const QString& dosPath);
// The Windows form when a drive holds the Linux path, else the Linux path itself (which every
// call taking a Windows-form path accepts too): a program run from a folder outside the drive
// table still names its files.
QString dosPathOrNative(const QString& nativePath);
// Why a Windows-form path cannot be reached ("C: is on no drive of this computer"); empty when its
// drive is in the table or it has no drive letter.
QString notOnAnyDrive(const QString& dosPath);
// The Windows form of a folder that must stay reachable (the program folder): when no drive of
// the table holds it, it becomes the root of the last free letter for this process (the table's
// file is not changed). Empty only when every letter is taken.
QString reachableDosPath(const QString& nativeFolder);

// Names this thread created or removed (Linux paths), so that the folder listings kept for
// case-insensitive resolution stay in use instead of being read again after every change.
void noteCreated(const QString& nativePath);
void noteRemoved(const QString& nativePath);

QString driveTypeName(DriveType type);
std::optional<DriveType> driveTypeFromName(const QString& name);

// One line of the kernel's mount table (/proc/self/mounts).
struct MountEntry {
    QString device;
    QString mountPoint;
    QString fileSystem;
};
QList<MountEntry> mountTable();

} // namespace kvr::platform
