// The scheduler's host program: the scheduler window as its hidden main window.
#include "package/scheduler/KvrRUNForm1.h"

#include "platform/gui/Application.h"


int main(int argc, char** argv)
{
    return kvr::platform::runProgram(argc, argv, [] {
        kvr::platform::Application* app = kvr::platform::Application::instance();
        kvr::scheduler::TKvrRUNForm1 form;  // hidden unless in test mode
        app->setMainForm(&form);
        // The main program finds it by this caption and closes it; with automation off it ends at once.
        if (!app->terminated())
            app->setTitle(form.windowTitle());
        return app->run();
    });
}
