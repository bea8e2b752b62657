#pragma once
// Actions on the machine itself: shut down, eject a medium, the screen-saver state, sounds.
//
// When the environment variable KVR_JOURNAL names a file, each action (and each folder,
// document or address opened in another program, see Shell.h) is appended to that file as one
// line instead of being carried out, so a test or a trial run never powers off, ejects or plays
// anything. The lines:
//   shutdown
//   eject <letter>:            (a simulated drive of the table also loses its medium; a real
//                              medium stays mounted)
//   screensaver on|off
//   sound <Linux path>
//   open-folder|open-document|open-url <target>

#include "platform/RemovableMedia.h"

#include <QChar>
#include <QString>

#include <optional>

namespace kvr::platform {

// True while KVR_JOURNAL names a file.
bool journalEnabled();
// Appends one line to the journal (one write, so concurrent processes do not interleave).
bool appendJournal(const QString& line);

// Asks the system to power off (systemctl, else loginctl). False when no request could be made.
bool shutdownMachine();

// Ejects the medium of a drive (DriveTable::ejectMedium): a simulated removable drive of the
// table loses its medium, also when journaled; a real medium's file systems are unmounted and
// its drive ejected through the disk service. Refused for a drive without a medium.
MediaStatus ejectMedium(QChar letter);

// Whether the screen saver may start. Journaled, the state lives in
// $XDG_STATE_HOME/kelvaris/screensaver (on until set off). nullopt when it cannot be told.
std::optional<bool> screenSaverActive();
bool setScreenSaverActive(bool active);

// Plays a sound file without waiting (paplay, pw-play or aplay, whichever exists). False when the
// file does not exist or no player is installed.
bool playSound(const QString& file);

} // namespace kvr::platform
