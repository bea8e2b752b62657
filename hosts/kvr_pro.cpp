// The query-file manager: creates, edits, deletes and schedules query files. Its first argument,
// when it holds ".KVR", is the query file to open; every start writes the .kvr association.
#include "package/FonctionsUtiles.h"
#include "package/config/CfgSFXUnit.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"
#include "querymanager/KvrAssociation.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    return kvr::platform::runProgram(argc, argv, [] {
        kvr::platform::Application* app = kvr::platform::Application::instance();
        kvr::querymanager::TAddForm AddForm;
        kvr::config::TCfgSFX CfgSFX;
        kvr::querymanager::TKvrProForm1 KvrProForm1(&CfgSFX, &AddForm);
        // Written at every start, also when the administrator forbids the rest: the file manager's
        // switch may have taken it away. A registry that cannot be written does not stop the start.
        if (!kvr::querymanager::writeKvrAssociation(kvr::CheminProg()))
            std::fprintf(stderr, "kvr_pro: the .kvr file association could not be written\n");
        if (KvrProForm1.forbidden())
            return kvr::querymanager::ForbiddenExit;
        KvrProForm1.openArgument(QCoreApplication::arguments().mid(1));
        app->setMainForm(&KvrProForm1);
        // Shown through the dialog service, so scripted answers drive the window like any other.
        kvr::platform::Dialogs::execModal(&KvrProForm1);
        app->terminate();
        return app->run();
    });
}
