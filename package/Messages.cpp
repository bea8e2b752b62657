#include "Messages.h"

#include <QCoreApplication>

namespace kvr {

void ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool ApplicationTerminated() { return false; }

} // namespace kvr
