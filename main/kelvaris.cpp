// The main backup program: the program block.
#include "main/MainUnit.h"
#include "main/ProgramServices.h"
#include "main/Unit1.h"

#include "platform/Process.h"
#include "platform/gui/Application.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {
// Without TZ the C library looks at the zone file again for every local time it converts: one
// look per file added and per entry of an archive read. Naming the file it would read anyway
// keeps the same zone and spares those looks (an empty TZ means UTC and is left alone).
void nameTheZoneFileOnce()
{
    const char* zoneFile = "/etc/localtime";
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QString::fromLatin1(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
}
} // namespace

int main(int argc, char** argv)
{
    using namespace kvr;
    using namespace kvr::mainprog;
    nameTheZoneFileOnce();
    return platform::runProgram(argc, argv, [] {
        platform::Application* app = platform::Application::instance();
        app->setTitle(QStringLiteral("KELVARIS"));

        MainUnit& unit = initialiseMainUnit();
        if (unit.programFolder.isEmpty()) {
            std::fprintf(stderr, "kelvaris: no drive letter is free for the program folder %s\n",
                         qPrintable(platform::programFolder()));
            return platform::UnexpectedErrorExit;
        }
        // Started minimised (by the scheduler): the job runs without showing its window.
        if (unit.showMode == platform::sw::Minimize || unit.showMode == platform::sw::ShowMinNoActive)
            app->showApplicationWindow(unit.showMode);

        TForm1 form;  // hidden until a runner or the launcher shows it
        connectProgramServices(form);
        app->setMainForm(&form);

        if (!form.StartUp()) {
            std::fprintf(stderr, "kelvaris: unrecognised argument \"%s\"\n",
                         qPrintable(QCoreApplication::arguments().value(1)));
            return 2;
        }
        return app->run();
    });
}
