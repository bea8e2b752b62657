#pragma once
// Opening an archive that the component changes (add, delete, comment).

#include <QString>

#include <zip.h>

namespace kvr::zip {

// zip_open for changing an archive, with zip_open's flags and error code. libzip writes the new
// archive through a platform MediumFile, which keeps it the one way every file is kept (flushed
// to the disk before it takes the name): a full disk or medium fails the write (ZIP_ER_WRITE,
// "No space left on device"), a failed flush too, and the old archive, or none, stays under the
// name.
zip_t* openArchiveForWriting(const QString& nativePath, int flags, int* errorCode);

} // namespace kvr::zip
