#pragma once
// The system's words for an error number ("No space left on device") as the Qt programs' messages
// carry them: the plain text of plain::errnoText.

#include "platform/plain/Text.h"

#include <QString>

namespace kvr::platform {

inline QString errnoText(int error) { return QString::fromStdString(plain::errnoText(error)); }

} // namespace kvr::platform
