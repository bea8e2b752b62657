#include "package/Messages.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QApplication>

namespace kvr {

bool HasGuiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

void ProcessMessages()
{
    if (HasGuiApplication())
        platform::Application::instance()->processMessages();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool ApplicationTerminated() { return HasGuiApplication() && platform::Application::instance()->terminated(); }

int TerminationStatus() { return platform::Dialogs::unexpectedQuestion() ? platform::UnexpectedQuestionExit : 0; }

} // namespace kvr
