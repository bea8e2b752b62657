#include "explorer/ExplHelp.h"

#include "package/FonctionsUtiles.h"
#include "platform/DosPath.h"
#include "platform/Shell.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

namespace kvr::explorer {

void showHelpTopic(int context, QWidget* parent)
{
    // The desktop's viewer opens the file; it has no notion of a topic number.
    Q_UNUSED(context);
    QString file = platform::Application::instance()->helpFile();
    if (platform::driveLetterOf(file).isNull() && !file.startsWith(u'/'))
        file = CheminProg() + file;
    if (!platform::openDocument(file))
        platform::Dialogs::showMessage(QStringLiteral("Help file not found: ") + file, parent);
}

} // namespace kvr::explorer
