#pragma once
// The image data of one icon of an icon file.
//
// The icon library "icones.dll" beside the programs is a small container of our own:
//   8 bytes  "KVRICON1"
//   uint32   count (little-endian)
//   count x  { uint32 offset, uint32 length }   - length 0: no icon at that index
//   data     each entry a PNG or ICO image
// An .ico file holds one icon (index 0), in all the sizes it carries.

#include <QByteArray>
#include <QString>

namespace kvr {

// The Linux path of an icon file named the system's way: a Windows path through the drive table,
// a Linux path as it is, else a name beside the programs.
QString iconFilePath(const QString& fileName);

// The image (PNG or ICO bytes) of icon `index` of the file (a Linux path); empty when the file
// holds no icon at that index or is no icon file at all.
QByteArray iconImageData(const QString& nativeFile, int index);

} // namespace kvr
