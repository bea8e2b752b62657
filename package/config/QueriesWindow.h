#pragma once
// What the two "Queries management" windows share: the settings window of the query sections
// (TCfgForm1) and the query-file manager's window (TKvrProForm1). Their popup menu's date-format
// items, the administrator lock at their creation, the shortcut folders they keep, the checks and
// messages of a save, and their mouse-over effects.

#include "package/settings/General.h"
#include "package/settings/Admini.h"

#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QEvent;
class QFrame;
class QObject;
class QWidget;

namespace kvr {
class THemisphereButton;
namespace platform {
class TIniFile;
}
}

namespace kvr::config {

// The two sub-items: "DayMonthArchive.zip -> " + DD + MM + "MyDatas.zip" and the other order.
void captionDateFormats(QAction* JJMM, QAction* MMJJ);
// Either sub-item swaps the choice; called when `clicked` was triggered, which has already
// toggled its own check mark. Returns whether the day now comes first.
bool swapDateFormat(QAction* clicked, QAction* JJMM, QAction* MMJJ);

// The administrator lock at a window's creation, skipped while the main program runs. A wrong
// password with the settings forbidden shows "Forbidden use by your administrator" and asks the
// application to end. typedDigest receives the digest of what was typed, when it was asked.
settings::admini::LockResult askAdministratorLock(QWidget* window, const platform::TIniFile& ini,
                                                  QString* typedDigest = nullptr);

// The shortcut folders of [general], each created with its parents when missing and kept.
settings::general::ShortcutFolders prepareShortcutFolders(const platform::TIniFile& ini);
// Rebuilds the folders kept, after a save or a deletion.
void rebuildShortcutFolders(const QString& iniFileName, const settings::general::ShortcutFolders& folders);

// Runs a write of a settings file; when the file cannot be written, says so and returns false.
bool writeOrSay(QWidget* window, const std::function<void()>& write, const QString& what);

// The first checks of a save: a missing target folder of more than 3 characters is offered for
// creation; an empty archive name refuses the save with its message.
bool saveChecks(QWidget* window, const QString& target, const QString& archiveName);
// Save refuses an archive name holding one of " * / : < > ? \ | with its message.
bool archiveNameAccepted(QWidget* window, const QString& archiveName);
// The information box after a save.
void sayQuerySaved(QWidget* window);
// Before leaving a query with unsaved changes: asks whether to save them, saves on Yes, and
// returns whether the caller may go on (false when the save was refused; the changes stay).
bool askSaveChange(QWidget* window, bool& changed, const std::function<bool()>& save);
// After a refused save at close: whether to close all the same, losing the changes.
bool closeLosingChanges(QWidget* window);

// Mouse-over: the clickable labels sink while the mouse is over them, the "Esc" button's inner
// bevel is lowered.
void hoverEffect(QObject* watched, QEvent* event, std::initializer_list<QFrame*> labels, THemisphereButton* escape);

} // namespace kvr::config
