#pragma once
// The companion's settings file: the product INI beside the programs when it exists, else its
// own KVR_EXPL.INI there (created by the first write).

#include <QString>

namespace kvr::explorer {

QString explorerIniPath();

} // namespace kvr::explorer
