#include "package/Messages.h"

#include "platform/gui/Application.h"

#include <QApplication>

namespace kvr {

bool HasGuiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

std::optional<platform::WindowRef> IsPrevInstance()
{
    if (!HasGuiApplication())
        return std::nullopt;
    // Our own windows bear the title too; only another process counts.
    const QString title = platform::Application::instance()->title();
    for (const platform::WindowRef& window : platform::WindowCaptions::findWindows(title))
        if (window.pid != QCoreApplication::applicationPid())
            return window;
    return std::nullopt;
}

} // namespace kvr
