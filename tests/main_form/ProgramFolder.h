#pragma once
// The tests' program folder: a temporary folder holding the shipped data files, set as
// KVR_PROGRAM_DIR once for the whole test binary.

#include <QString>

namespace kvr::test {

QString programDir();
QString resourceFile(const QString& name);  // the file's path in the program folder
QString screenshotPath(const QString& name);

} // namespace kvr::test
