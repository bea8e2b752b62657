#pragma once
// Icon loading: icon number N of an icon file, falling back to the icon library beside the
// programs.
// The icon library's format: package/IconLibrary.h.

#include <QIcon>
#include <QString>

class QLabel;

namespace kvr {

// The icon IconIndex of the file (a Windows-form path, or a Linux path); a null icon when the
// file holds none at that index or is no icon file at all.
QIcon ExtractIcon(const QString& fileName, int iconIndex);

// Shows icon IconIndex of FileName in the image; a name without ":\" is taken beside the
// running program, a missing file is replaced by the icon library. The image stays empty when
// no icon is found.
void LoadCustomIcon(const QString& FileName, int IconIndex, QLabel* Image);

// The icon an image label holds (the one LoadCustomIcon put there), null when none.
QIcon imageIcon(const QLabel* Image);

} // namespace kvr
