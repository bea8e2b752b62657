// The administrator program: sets the restrictions of [admini] and the administrator password.
#include "hosts/AdminForm.h"

#include "package/FonctionsUtiles.h"
#include "package/settings/Sections.h"
#include "platform/gui/Application.h"
#include "platform/plain/Usage.h"


namespace {

// Printed for -h or --help, after which main returns 0.
constexpr const char* kUsage = R"(Usage: kvr_admin
The administrator program: the permissions of [admini] in kelvaris.ini and the administrator
password. It takes no argument.
  -h, --help     shows this text
Exit status: 0 done, 1 a wrong administrator password, 3 a question nobody answered, 5 an
unexpected error.
)";

} // namespace

int main(int argc, char** argv)
{
    if (kvr::plain::answersHelp(argc, argv, kUsage))
        return 0;
    // runAdministrator's exit status is the lambda's result.
    return kvr::platform::runProgram(argc, argv, [] {
        kvr::platform::Application::instance()->setTitle(QStringLiteral("KVR_ADMIN"));
        // The product INI beside the programs; runAdministrator asks for the administrator
        // password before it shows the window.
        return kvr::admin::runAdministrator(kvr::CheminProg() + QLatin1String(kvr::settings::ProductIniName));
    });
}
