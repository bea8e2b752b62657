// A program that waits for a started program with the launch routine while its own
// application is asked to quit: the launch routine must end it at once.
#include "LancerDesExe.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 90;
    const QString commandLine = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, [commandLine] {
        QTimer::singleShot(200, [] { QCoreApplication::quit(); });
        kvr::WinExecAndWait32(commandLine, kvr::kShowNormal, true);
        std::puts("returned");
        std::fflush(stdout);
        QCoreApplication::exit(5);
    });
    return app.exec() + 10;
}
