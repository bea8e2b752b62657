// The floppy-spreading program: the cut window over the archive copy its command line names.
#include "hosts/KvrSpan.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    using namespace kvr;
    return platform::runProgram(argc, argv, [] {
        platform::Application::instance()->setTitle(QStringLiteral("KVR_SPAN"));
        const int status = span::runSpan(span::spanRequest(QCoreApplication::arguments().mid(1)));
        if (platform::Dialogs::unexpectedQuestion())
            return platform::UnexpectedQuestionExit;
        return status;
    });
}
