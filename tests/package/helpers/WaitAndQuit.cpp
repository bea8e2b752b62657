// A program that waits for a started program with the launch routine while its own
// application is asked to quit (argument 2 "terminate": the application object is told to end):
// the launch routine must end it at once.
#include "platform/gui/Application.h"
#include "package/LancerDesExe.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 90;
    const QString commandLine = QString::fromLocal8Bit(argv[1]);
    const bool terminate = argc > 2 && qstrcmp(argv[2], "terminate") == 0;
    QTimer::singleShot(0, [commandLine, terminate] {
        QTimer::singleShot(200, [terminate] {
            if (terminate)
                kvr::platform::Application::instance()->terminate();
            else
                QCoreApplication::quit();
        });
        kvr::WinExecAndWait32(commandLine, kvr::kShowNormal, true);
        std::puts("returned");
        std::fflush(stdout);
        QCoreApplication::exit(5);
    });
    return app.exec() + 10;
}
