#pragma once
// The ZIP-100 drive: a removable drive of about 100 million bytes.

#include <QChar>

namespace kvr::mainprog {

// Looks at C: to Z: in turn; the first unreadable drive (missing, or a removable or CD drive
// without a medium) ends the search with a blank. The first drive of 96 to 104 million bytes
// ends it too: its letter when it is removable, else a blank. A blank after Z:.
QChar FindZip100Drive();

} // namespace kvr::mainprog
