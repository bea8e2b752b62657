#pragma once
// Text-level handling of the Windows path form the system keeps everywhere
// (drive letter, backslashes, case-insensitive names). Nothing here touches the disk.

#include <QString>
#include <QStringList>

namespace kvr::platform {

// "C:\Data\x.txt" -> 'C'; 0 when the path has no drive part.
QChar driveLetterOf(const QString& dosPath);

// True for "C:", "C:\", "c:\" and the like.
bool isDriveRoot(const QString& dosPath);

// Splits "C:\Data\Sub\x.txt" into {"Data","Sub","x.txt"} (drive part dropped, empty parts skipped).
QStringList dosComponents(const QString& dosPath);

// Joins with exactly one backslash between the parts.
QString dosJoin(const QString& folder, const QString& name);

// The part after the last backslash (or after "X:" when there is none).
QString dosFileName(const QString& dosPath);

// The part before the last backslash, without it ("C:\Data\x" -> "C:\Data", "C:\x" -> "C:").
QString dosParent(const QString& dosPath);

// Extension with its dot ("x.tar.gz" -> ".gz"), empty when the file part has none.
QString dosExtension(const QString& dosPath);

// The path with the file part's extension replaced, or the extension added when it has none
// ("C:\d.x\a.zip", ".exe" -> "C:\d.x\a.exe").
QString dosChangeExtension(const QString& dosPath, const QString& extension);

// Converts forward slashes to backslashes.
QString toBackslashes(QString path);

// Case-insensitive comparison of two names or paths the way the file system compares them.
bool dosNamesEqual(const QString& a, const QString& b);

// DOS wildcard match, case-insensitive: '*' any run, '?' one character (or none at the end of
// the name part), and "*.*" / "*." also match names without a dot, as the Windows listing does.
bool dosMaskMatch(const QString& mask, const QString& name);

// True when the text holds a '*' or '?'.
bool hasWildcards(const QString& text);

// Whether a listing for the mask takes the name: a DOS wildcard match, or for a mask without
// wildcards the same name in any case.
bool dosNameMatches(const QString& mask, const QString& name);

} // namespace kvr::platform
