// The main backup program: the program block.
#include "main/MainUnit.h"
#include "main/ProgramServices.h"
#include "main/Unit1.h"

#include "platform/Process.h"
#include "platform/gui/Application.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kvr;
    using namespace kvr::mainprog;
    platform::nameTheZoneFileOnce();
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
