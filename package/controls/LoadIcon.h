#pragma once
// Icon loading: icon number N of an icon file, falling back to the icon library beside the
// programs.
//
// The icon library "icones.dll" is a small container of our own:
//   8 bytes  "KVRICON1"
//   uint32   count (little-endian)
//   count x  { uint32 offset, uint32 length }   - length 0: no icon at that index
//   data     each entry a PNG or ICO image
// An .ico file holds one icon (index 0), in all the sizes it carries.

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
