/*
 * Takes a snapshot of a file: its size, its modification time in milliseconds and the SHA-256 of
 * its content.
 */
#include "querymanager/QueryFileVersion.h"

#include "platform/Drives.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace kvr::querymanager {

QueryFileVersion QueryFileVersion::of(const QString& path)
{
    const QString native = platform::nativePath(path);
    const QFileInfo info(native);
    QFile file(native);
    // A missing or unreadable file, a directory, or a failed read while hashing gives the default
    // version with exists false. All such cases therefore compare equal to each other.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch(), hash.result()};
}

} // namespace kvr::querymanager
