#pragma once
// Actions on the machine itself: shut down, eject a medium, the screen-saver state, sounds, and
// opening folders, documents and addresses in the desktop's programs. Under KVR_JOURNAL each is a
// line of the journal instead (Journal.h).

#include "platform/Journal.h"
#include "platform/RemovableMedia.h"

#include <QChar>
#include <QString>

#include <optional>

namespace kvr::platform {

// Asks the system to power off (systemctl, else loginctl). False when no request could be made.
bool shutdownMachine();

// Ejects the medium of a drive (DriveTable::ejectMedium): a simulated removable drive of the
// table loses its medium; a real medium's file systems are unmounted and its drive ejected
// through the disk service. Refused for a drive without a medium. Journaled, nothing is ejected:
// the line is written and the same refusals are made.
MediaStatus ejectMedium(QChar letter);

// Whether the screen saver may start. Journaled, the state lives in
// $XDG_STATE_HOME/kelvaris/screensaver (on until set off). nullopt when it cannot be told.
std::optional<bool> screenSaverActive();
bool setScreenSaverActive(bool active);

// Plays a sound file without waiting (paplay, pw-play or aplay, whichever exists). False when the
// file does not exist or no player is installed.
bool playSound(const QString& file);

// Opening in other programs (xdg-open), detached. Journaled: "open-folder <path>",
// "open-document <path>", "open-url <address>", paths in Linux form. False when the target does
// not exist or nothing could be started.
bool openFolder(const QString& folder);
bool openDocument(const QString& document);
bool openUrl(const QString& url);

// The Linux path of a path in either form: a Windows-form path through the drive table; a Linux
// path, the tail of which may be joined with backslashes (a special folder outside every drive +
// "\name") and is taken as folders.
QString nativePathOfEitherForm(const QString& path);

} // namespace kvr::platform
