/*
 * Opens the companion's help topic through the application's help file and, when that fails, shows
 * the returned problem text in a message over the parent.
 */
#include "explorer/ExplHelp.h"

#include "package/Help.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

namespace kvr::explorer {

void showHelpTopic(QWidget* parent)
{
    const QString problem = openHelp(HelpTopic::Companion, platform::Application::instance()->helpFile());
    if (!problem.isEmpty())
        platform::Dialogs::showMessage(problem, parent);
}

} // namespace kvr::explorer
