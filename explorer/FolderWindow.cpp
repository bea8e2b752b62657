// The program block's hand-over to the folder window.
#include "explorer/FolderWindow.h"

#include "explorer/SaveForm1Unit.h"

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

namespace kvr::explorer {

int RunFolderWindow(const QString& folder)
{
    using platform::Dialogs;
    TSaveForm1 form(folder);
    // A form that never showed ends the program at once, with UnexpectedQuestionExit when
    // Dialogs::unexpectedQuestion() holds, else with the form's own end status.
    if (!form.shown())
        return Dialogs::unexpectedQuestion() ? platform::UnexpectedQuestionExit : form.endStatus();
    platform::Application* app = platform::Application::instance();
    // The form becomes the main form and goes to driveMainWindow before run() starts the loop
    // whose result is the exit status.
    app->setMainForm(&form);
    Dialogs::driveMainWindow(&form);
    return app->run();
}

} // namespace kvr::explorer
