#pragma once
// Files other processes hold open, as (device, inode) pairs: taken once per job, so the in-use
// test of every zipped file is a set look-up instead of a walk over every process.

#include <QSet>
#include <QString>

namespace kvr::backup {

class OpenFilesSnapshot {
public:
    void take();
    bool heldOpen(const QString& nativePath) const;
    static quint64 key(quint64 device, quint64 inode) { return (device << 40) ^ inode; }
    QSet<quint64> keys;
};

} // namespace kvr::backup
