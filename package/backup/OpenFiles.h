#pragma once
// Files other processes hold open, as (device, inode) pairs with a process holding each: taken
// once per job, so the in-use test of every zipped file is a look-up instead of a walk over every
// process.

#include <QHash>
#include <QString>

#include <optional>

namespace kvr::backup {

class OpenFilesSnapshot {
public:
    void take();
    bool heldOpen(const QString& nativePath) const { return holderOf(nativePath).has_value(); }
    // The process id of a process holding the file open when the snapshot was taken.
    std::optional<qint64> holderOf(const QString& nativePath) const;
    // The same for a file known by its device and inode.
    std::optional<qint64> holderOf(quint64 device, quint64 inode) const;
    // The name of a running process ("" once it has ended).
    static QString programName(qint64 processId);
    static quint64 key(quint64 device, quint64 inode) { return (device << 40) ^ inode; }
    QHash<quint64, qint64> keys;  // file -> process
};

} // namespace kvr::backup
