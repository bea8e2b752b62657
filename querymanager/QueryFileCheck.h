#pragma once
// What is wrong with a query file as it lies on disk, for the manager to tell the user before
// anything is saved over it: an empty or binary file, lines that are no profile lines, a last
// line cut short, include or exclude entries with a broken flag suffix, and drives the drive
// table lacks. The file is only read.

#include <QString>
#include <QStringList>

namespace kvr::querymanager {

// One sentence per problem, without the file's name; none for a sound file or a missing one.
QStringList queryFileProblems(const QString& dosPath);

} // namespace kvr::querymanager
