// The administrator program: sets the restrictions of [admini] and the administrator password.
#include "hosts/AdminForm.h"

#include "package/FonctionsUtiles.h"
#include "package/settings/Sections.h"
#include "platform/gui/Application.h"


int main(int argc, char** argv)
{
    return kvr::platform::runProgram(argc, argv, [] {
        kvr::platform::Application::instance()->setTitle(QStringLiteral("KVR_ADMIN"));
        return kvr::admin::runAdministrator(kvr::CheminProg() + QLatin1String(kvr::settings::ProductIniName));
    });
}
