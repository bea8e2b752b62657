#pragma once
// The query-file association the manager writes at every start: a double click on a query file
// runs it in the main program, the verb "Edit KVR file" opens it in the manager, and the files
// show the icon library's icon 5. On Linux the registry stand-in turns it into a MIME type, a
// desktop entry with an edit action and the default application of that type; the icon is drawn
// into the user's icon theme for that entry.

#include <QString>

namespace kvr::querymanager {

// programFolder: Windows form with its trailing backslash. False when a value could not be
// written (the values written before it stay).
bool writeKvrAssociation(const QString& programFolder);

} // namespace kvr::querymanager
