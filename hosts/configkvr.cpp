// The settings program: the queries management window with its dialogs. Its first argument, a
// query number, opens that query; without one a new query is shown.
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/CfgUnit1.h"
#include "package/config/ChoixRep.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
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
