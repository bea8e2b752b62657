#pragma once
// The XDG base folders, with the defaults of the base-directory specification: where the
// programs keep their state and find the desktop's configuration and data.

#include <QString>
#include <QStringList>

namespace kvr::platform {

QString xdgConfigHome();
QString xdgDataHome();
QString xdgStateHome();
// The user's folder first, then the system's.
QStringList xdgConfigDirs();
QStringList xdgDataDirs();

} // namespace kvr::platform
