#pragma once
// The journal of a trial run. When the environment variable KVR_JOURNAL names a file, each machine
// action (MachineActions.h) and each folder, document or address opened in another program is
// appended to that file as one line instead of being carried out, so a test or a trial run never
// powers off, ejects or plays anything. The lines:
//   shutdown
//   eject <letter>:            (a simulated drive of the table also loses its medium; a real
//                              medium stays mounted)
//   screensaver on|off
//   sound <Linux path>
//   open-folder|open-document|open-url <target>

#include <QString>

namespace kvr::platform {

// True while KVR_JOURNAL names a file.
bool journalEnabled();
// Appends one line to the journal (one write, so concurrent processes do not interleave).
bool appendJournal(const QString& line);

} // namespace kvr::platform
