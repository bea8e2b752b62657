#include "package/Messages.h"

#include <QApplication>

namespace kvr {

bool HasGuiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace kvr
