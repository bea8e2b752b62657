// The query-file manager: creates, edits, deletes and schedules query files. Its first argument,
// when it holds ".KVR", is the query file to open; every start writes the .kvr association.
#include "package/FonctionsUtiles.h"
#include "package/config/CfgSFXUnit.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/plain/Usage.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"
#include "querymanager/KvrAssociation.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr const char* kUsage = R"(Usage: kvr_pro [<file>.kvr]
The query-file manager "Queries management": creates, edits, schedules and deletes the query
files *.kvr in Kvr\ beside the programs. Each start writes the .kvr file association.
  (no argument)  opens the window on the query files of Kvr\
  <file>.kvr     opens that query file
  -h, --help     shows this text, changing nothing
Exit status: 0 done, 3 a question nobody answered, 4 a wrong administrator password, 5 an
unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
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
