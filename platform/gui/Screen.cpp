/*
 * Tells whether Qt runs on the offscreen or minimal platform, where no window is seen.
 */
#include "platform/gui/Screen.h"

#include <QGuiApplication>

namespace kvr::platform {

bool noScreen()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace kvr::platform
