// The main backup program: the program block.
#include "main/MainUnit.h"
#include "main/ProgramServices.h"
#include "main/Unit1.h"

#include "platform/gui/Application.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kvr;
    using namespace kvr::mainprog;
    platform::chooseGuiPlatform();
    QApplication qtApp(argc, argv);
    platform::Application* app = platform::Application::instance();
    app->setTitle(QStringLiteral("KELVARIS"));

    MainUnit& unit = initialiseMainUnit();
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
}
