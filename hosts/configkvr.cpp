// The settings program: the queries management window with its dialogs. Its first argument, a
// query number, opens that query; without one a new query is shown.
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/CfgUnit1.h"
#include "package/config/ChoixRep.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/plain/Usage.h"

#include <QCoreApplication>

namespace {

constexpr const char* kUsage = R"(Usage: configkvr [<n>]
The settings window "Queries management": creates, changes and deletes the query sections of
kelvaris.ini beside the programs.
  (no argument)  shows a new query
  <n>            opens query section [n]
  -h, --help     shows this text
Exit status: 0 done, 3 a question nobody answered, 4 a wrong administrator password, 5 a
settings file that cannot be written.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    return kvr::platform::runProgram(argc, argv, [] {
        kvr::platform::Application* app = kvr::platform::Application::instance();
        // The dialogs first: the window loads its first query into them when it is created.
        kvr::config::TCfgSFX CfgSFX;
        kvr::config::TCfgExcluFilter CfgExcluFilter;
        kvr::config::TChoixRepDlg ChoixRepDlg;
        kvr::config::TCfgForm1 CfgForm1(&CfgSFX, &CfgExcluFilter, &ChoixRepDlg, QCoreApplication::arguments().mid(1));
        // A wrong administrator password with the settings forbidden: the window is never used.
        if (CfgForm1.forbidden())
            return kvr::config::ForbiddenExit;
        app->setMainForm(&CfgForm1);
        // Shown through the dialog service, so scripted answers drive the window like any other.
        kvr::platform::Dialogs::execModal(&CfgForm1);
        app->terminate();
        return app->run();
    });
}
