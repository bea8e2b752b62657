// The main backup program: the program block.
#include "main/MainUnit.h"
#include "main/ProgramServices.h"
#include "main/Unit1.h"

#include "platform/Process.h"
#include "platform/gui/Application.h"
#include "platform/plain/Usage.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Printed by answersHelp for -h or --help, after which main returns 0 before any settings or
// window are touched.
constexpr const char* kUsage = R"(Usage: kelvaris [<n> | TOUS | <file>.kvr | _REST_A]
The backup program. Its settings (kelvaris.ini), its work folder Sas_Zip and its log
KVRLogrun.txt are beside it.
  (no argument)  the launcher window: runs, creates and changes the queries
  <n>            runs query section [n] of kelvaris.ini (digits only)
  TOUS           runs every query whose data folder exists
  <file>.kvr     runs a query file (an argument holding ".kvr" in any case)
  _REST_A        opens the window that restores a split archive (*.001, *.002, ...)
  -h, --help     shows this text
Exit status: 0 done, 1 the run failed, 2 an argument it does not take, 3 a question nobody
answered, 5 an unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    using namespace kvr;
    using namespace kvr::mainprog;
    // Done before runProgram, so it is in place before the program body runs.
    platform::nameTheZoneFileOnce();
    return platform::runProgram(argc, argv, [] {
        platform::Application* app = platform::Application::instance();
        app->setTitle(QStringLiteral("KELVARIS"));

        MainUnit& unit = initialiseMainUnit();
        // An empty program folder means no drive letter could be given to it. The program stops
        // with UnexpectedErrorExit before any window exists.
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

        // StartUp rejects the first argument it cannot handle. Exit status 2 matches the usage
        // text, and the message quotes that argument.
        if (!form.StartUp()) {
            std::fprintf(stderr, "kelvaris: unrecognised argument \"%s\"\n",
                         qPrintable(QCoreApplication::arguments().value(1)));
            return 2;
        }
        // The event loop's result becomes the exit status returned through runProgram.
        return app->run();
    });
}
