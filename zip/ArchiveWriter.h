#pragma once
// Opening an archive that the component changes (add, delete, comment).

#include <QString>

#include <zip.h>

namespace kvr::zip {

// zip_open for changing an archive, with zip_open's flags and error code. On a drive with a
// simulated capacity libzip writes the new archive through a platform MediumFile, so a full
// medium fails the write (ZIP_ER_WRITE, "No space left on device") as a real one would and the
// old archive, or none, stays under the name; elsewhere libzip writes its own temporary file.
zip_t* openArchiveForWriting(const QString& nativePath, int flags, int* errorCode);

} // namespace kvr::zip
