// The scheduler's host program: the scheduler window as its hidden main window.
#include "package/scheduler/KvrRUNForm1.h"

#include "platform/gui/Application.h"
#include "platform/plain/Usage.h"


namespace {

constexpr const char* kUsage = R"(Usage: kvr_run
The scheduler: while [general] automate=1 in kelvaris.ini it stays hidden and starts kelvaris
with each query ([RunService]) and query file ([RunServiceKvr]) at its scheduled times. It takes
no argument.
  -h, --help     shows this text
Exit status: 0 done, 3 a question nobody answered, 5 an unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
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
