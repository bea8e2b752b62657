#pragma once
// The one way a file the system keeps (settings, the log, the registry stand-in, desktop entries,
// the archive-bit store, the cipher's output, markers) is replaced: the new content goes to a
// hidden temporary file beside it (plain/PartFile's: .<name>.kvr-<eight hex digits>.part, the name
// shortened near the 255-byte limit), every write and the flush to the disk are checked, and only
// then is it renamed over the file. On any failure (a full disk above all) the temporary file is
// removed and the file stays as it was, byte for byte.
//
// QSaveFile is not used for this: with Qt 6.4 its commit() succeeds after its buffered write
// failed on a full disk, which puts an empty file under the final name.

#include <QByteArray>
#include <QString>

namespace kvr::platform {

// Replaces the file at the Linux path with `content`, or creates it; its folder must exist. A
// symbolic link is followed, so the file it names is replaced and the link stays; an existing
// file keeps its permissions. False, with `error` saying why ("No space left on device"), when
// the file was not replaced.
bool writeFileAtomically(const QString& nativePath, const QByteArray& content, QString* error = nullptr);

} // namespace kvr::platform
