// The program folder and start-up information while the process launcher is not linked in.
#include "Process.h"

#include <QCoreApplication>
#include <QDir>

namespace kvr::platform {

QString programFolder()
{
    const QString overridden = qEnvironmentVariable("KVR_PROGRAM_DIR");
    return overridden.isEmpty() ? QCoreApplication::applicationDirPath() : QDir::cleanPath(overridden);
}

StartupInfo startupInfo() { return {}; }

} // namespace kvr::platform
