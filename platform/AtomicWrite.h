#pragma once
// The whole content of a file the system keeps (settings, the log, the registry stand-in, desktop
// entries, the archive-bit store, the cipher's output, markers) written at once, kept the one
// way plain/PartFile.h keeps a file: a hidden temporary file beside it, every write and the
// flushes checked, renamed over it only once whole. On any failure (a full disk above all) the
// temporary file is removed and the file stays as it was, byte for byte.
//
// QSaveFile is not used for this: with Qt 6.4 its commit() succeeds after its buffered write
// failed on a full disk, which puts an empty file under the final name.
//
// Errors: bool, with `error` (the system's reason) filled when given; the caller names the file.

#include <QByteArray>
#include <QString>

namespace kvr::platform {

// Replaces the file at the Linux path with `content`, or creates it; its folder must exist. A
// symbolic link is followed, so the file it names is replaced and the link stays; an existing
// file keeps its permissions (and owner), a new one gets `newFileMode` less the umask (0600 for
// a file only its user may read). False, with `error` saying why ("No space left on device"),
// when the file was not replaced.
bool writeFileAtomically(const QString& nativePath, const QByteArray& content, QString* error = nullptr,
                         unsigned newFileMode = 0666);

} // namespace kvr::platform
