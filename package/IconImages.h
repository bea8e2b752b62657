#pragma once
// Icons as the images desktops draw: every picture of one icon of an icon file (IconLibrary.h),
// and the icon of a file type drawn into the user's icon theme under the name its registry value
// stands for (platform/Registry.h).

#include <QImage>
#include <QList>
#include <QString>

namespace kvr {

// The pictures of icon `index` of the icon file (named the system's way), in the order the file
// holds them; empty when it holds no such icon.
QList<QImage> iconImages(const QString& iconFile, int index);

// Draws icon `index` of the icon file into the user's hicolor theme under `name`, one PNG for
// each square size it holds (platform::iconThemeFolder() + "/<n>x<n>/apps/<name>.png"), each
// written again only when it changed. False when the file holds no such icon or an image could
// not be written.
bool installThemeIcon(const QString& name, const QString& iconFile, int index);

} // namespace kvr
