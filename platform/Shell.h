#pragma once
// Shell integration: shortcut files and the special folders. (Folders, documents and addresses
// are opened in other programs by MachineActions.h.)
//
// Shortcuts are freedesktop desktop entries. A shortcut name "X.lnk" is stored as the file
// "X.desktop" in the same folder, and reading "X.lnk" reads "X.desktop"; a name without either
// extension gets ".desktop" appended. The entry's Exec line starts the target (as a Linux path)
// with the arguments, so a desktop environment can start it; the shortcut's own fields are kept
// as written (Windows form) in X-Kelvaris-* keys and read back from there. A desktop entry made
// by another program is read from its Exec, Path and Icon keys.
//
// Special folders come from the XDG base and user directories: Desktop (XDG_DESKTOP_DIR of
// user-dirs.dirs, else $HOME/Desktop), Start Menu (the applications menu folder,
// $XDG_DATA_HOME/applications), Startup ($XDG_CONFIG_HOME/autostart) and the temp folder.

#include "platform/DesktopEntry.h"
#include "platform/XdgFolders.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kvr::platform {

// The fields of a shortcut.
struct ShellLink {
    QString name;              // the shortcut's display name; empty: the file name without extension
    QString target;            // program as written (Windows form or Linux path)
    QString arguments;         // a Windows-style argument text
    QString workingDirectory;
    QString description;
    QString iconFile;
    int iconIndex = 0;
    // An image file (Linux path) showing icon iconIndex of iconFile, for the entry's Icon key:
    // desktops read image files, not icon libraries. Empty: iconFile is named as it is.
    QString iconImage;
    int showCommand = 1;       // SW_ value
    int hotKey = 0;
};

// The desktop-entry file (Linux path) that stands for a shortcut name (Windows or Linux form).
QString shortcutFile(const QString& linkPath);
// The desktop-entry file (Linux path) of the shortcut called `name` directly in `folder` (Windows
// or Linux form): the name is one file name, its separators '\' and '/' taken as '_' (so ".." is
// no step out of the folder), and an entry whose name differs only in case is that entry. Empty
// when nothing is left of the name or the folder is on no drive.
QString shortcutFileIn(const QString& folder, const QString& name);
// Writes the shortcut, replacing an existing one; false when the file cannot be written.
bool writeShortcut(const QString& linkPath, const ShellLink& link);
// Reads it back; nullopt when there is no readable shortcut of that name.
std::optional<ShellLink> readShortcut(const QString& linkPath);

// The shortcuts in a folder (Windows or Linux form), as "<name>.lnk" names in file-name order;
// what a listing of "*.lnk" gives on Windows.
QStringList shortcutsIn(const QString& folder);
// Whether the shortcut was written by writeShortcut, rather than by another program.
bool isOwnShortcut(const QString& linkPath);
// Deletes a shortcut; false when there is none of that name.
bool removeShortcut(const QString& linkPath);

enum class ShellFolder { Desktop, StartMenu, Startup, Temp };

// The folder as a Linux path (no trailing slash).
QString shellFolderNative(ShellFolder folder);
// The folder in Windows form through the drive table (no trailing backslash), or the Linux path
// when no drive holds it.
QString shellFolder(ShellFolder folder);

} // namespace kvr::platform
