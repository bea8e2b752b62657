/*
 * Passes the compiled zip message table to Qt callers as QString text.
 */
#include "zip/ZipMessages.h"

namespace kvr::zip {

QString messageText(int id) { return QString::fromStdString(zipText(id)); }

int messageCount() { return zipTextCount(); }

} // namespace kvr::zip
