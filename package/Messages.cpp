#include "Messages.h"

#include "Application.h"
#include "Dialogs.h"

#include <QApplication>

namespace kvr {

namespace {
bool hasGuiApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
} // namespace

void ProcessMessages()
{
    if (hasGuiApplication())
        platform::Application::instance()->processMessages();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool ApplicationTerminated() { return hasGuiApplication() && platform::Application::instance()->terminated(); }

int TerminationStatus() { return platform::Dialogs::unexpectedQuestion() ? platform::UnexpectedQuestionExit : 0; }

} // namespace kvr
