#pragma once
// Formatting the medium of a removable drive: which drives may be formatted from here, and the
// format itself. A medium the drive table simulates gets the effect of a quick format (every file
// and folder erased, the new label set); a real medium is formatted through the disk service
// (RemovableMedia.h) and mounted again, its letter following it. A fixed or system disk is never
// formatted. The format window (main/FormatDialog.h) only asks and shows.

#include "platform/Drives.h"
#include "platform/RemovableMedia.h"

#include <QChar>
#include <QString>

namespace kvr::platform {

// A removable drive holding a medium that may be formatted from here: a simulated one, or a real
// one the disk service does not count as a system disk.
bool formattable(QChar letter);
// The drive a format works on for a letter: the letter itself when it is formattable, else A:;
// on a machine whose A: is not, the first formattable drive from B: on (a stick where there is
// no floppy drive). A: when none is.
QChar formatTarget(QChar letter);

// Erases every file and folder of a simulated medium and gives it the label; false for a drive
// that is not simulated, has no medium, or when something could not be erased.
bool quickFormatSimulatedMedium(QChar letter, const QString& label = {});

// What became of a format.
struct FormatOutcome {
    MediaStatus formatted;  // done: the medium is formatted
    MediaStatus mounted;    // a real medium mounted again after its format
};
// Formats the medium of the drive (as the table held it when the format was chosen) with the
// choices: a simulated one by a quick format, a real one through the disk service, after which it
// is mounted again and the drive table follows it.
FormatOutcome formatMedium(const Drive& drive, const FormatChoice& choice);

} // namespace kvr::platform
