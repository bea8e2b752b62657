#pragma once
// Where an entry of a split archive is restored to. Stored names come from another machine, so a
// name that would leave its target folder is refused rather than written.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kvr::archive {

// Names (and the other texts) of a split archive as bytes: in the Windows code page
// (Windows-1252), as the original program wrote them, when every character fits; otherwise the
// UTF-8 byte order mark followed by UTF-8, which tells the reader apart and round-trips exactly
// (Cyrillic, CJK, ...). A code-page name that happens to begin with the mark's three characters
// is written the UTF-8 way too, so reading never mistakes one form for the other.
QByteArray storedNameBytes(const QString& name);
QString storedNameText(const QByteArray& bytes);

// destDir empty: the stored path itself; else destDir (ending in '\') followed by the stored
// name's file part, or with fullPath by the stored path without its drive ("c:\data\a.txt" ->
// destDir + "data\a.txt"). nullopt when the name is not a plain drive path or holds a part that
// is empty, "." or "..", a device name, or a character that would change its meaning.
std::optional<QString> restoreTargetName(const QString& storedName, const QString& destDir, bool fullPath);

} // namespace kvr::archive
