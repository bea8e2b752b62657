#pragma once
// The names (and the other texts) of a split archive as the Qt programs write and read them;
// archive/reader/RestoreName.h reads them without Qt, and decides where an entry is restored to.

#include <QByteArray>
#include <QString>

namespace kvr::archive {

// Names (and the other texts) of a split archive as bytes: in the Windows code page
// (Windows-1252), as the original program wrote them, when every character fits; otherwise the
// UTF-8 byte order mark followed by UTF-8, which tells the reader apart and round-trips exactly
// (Cyrillic, CJK, ...). A code-page name that happens to begin with the mark's three characters
// is written the UTF-8 way too, so reading never mistakes one form for the other.
QByteArray storedNameBytes(const QString& name);
QString storedNameText(const QByteArray& bytes);

} // namespace kvr::archive
