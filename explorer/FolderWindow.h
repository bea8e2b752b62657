#pragma once
// The folder window TSaveForm1: zips the folder the file manager's "Files To Zip" hands over.
// The program block calls RunFolderWindow and ends with the status it returns.

#include <QString>

namespace kvr::explorer {

// Shows the folder window for the folder (as the command line gave it, the "-#" switch
// removed) and runs it until it closes; the program's exit status.
int RunFolderWindow(const QString& folder);

} // namespace kvr::explorer
