// The folder window is not built yet: the dispatch says so instead of doing nothing.
#include "explorer/FolderWindow.h"

#include "platform/gui/Dialogs.h"

namespace kvr::explorer {

// Exit status of a start whose window is not available.
constexpr int FolderWindowMissing = 4;

int RunFolderWindow(const QString& folder)
{
    platform::Dialogs::messageBox(QStringLiteral("Zipping a folder is not available in this version yet:\r") + folder,
                                  QStringLiteral("KVR_EXPLO"), platform::MsgType::Information, platform::MsgButtons::Ok);
    return FolderWindowMissing;
}

} // namespace kvr::explorer
