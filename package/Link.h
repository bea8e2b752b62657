#pragma once
// The shortcut set: one shortcut per query section and per query file, each starting the main
// program on that query with one double click, and the fixed shortcuts (all queries, restore,
// the main program without argument, the query-file manager).
//
// Shortcuts are desktop entries (platform/Shell.h). Desktops show image files, not icon
// libraries, so the icon a shortcut names is drawn from its icon file into an image file of its
// own in shortcutIconFolder().

#include <QString>
#include <QStringList>

namespace kvr {

// Writes one shortcut (".lnk" appended unless the name ends so), replacing an existing one. A
// shortcut that cannot be written is silently missing.
void CreFicLien(const QString& Target, const QString& Arguments, const QString& LinkFile, const QString& IconFile,
                int IconIndex);

// Rebuilds the shortcut folder (with its trailing backslash) from the queries of the product
// INI at IniPath and the query files in the program folder's Kvr\. Only shortcuts this set
// wrote are removed first: the folder may be shared with other programs' entries, which are
// never written over. Each name is one file name in its folder ('\' and '/' taken as '_'); a
// shortcut whose name is another program's entry is named "<name> (2)" (or the next free
// number); of two shortcuts of the rebuild named alike the later one (a query file after the
// queries) has the name and the earlier one is numbered, a query named as a later query being
// replaced by that one's. Returns what was named otherwise or not made, one sentence each, for the caller to say.
QStringList CreerIconesDemarrer2(const QString& IniPath, const QString& Folder);

// One shortcut in Folder per query file matching Mask in Dir (with its trailing backslash);
// sub-folders whose names match the mask are searched too. A name holding a backslash gets none:
// the programs would read it as a folder. Returns what was named otherwise or not made.
QStringList LnkKVRAllFile(const QString& Folder, const QString& Dir, const QString& Mask);

// Says what a rebuild noted on standard error, each line behind the program's name.
void printShortcutNotes(const QStringList& notes);

// Readers offered to callers: the target path and the arguments stored in a shortcut (empty when
// it cannot be read); LireLink opens a shortcut and reads its fields without handing them back.
QString LireLinkCible(const QString& LinkFile);
QString LireLinkArguments(const QString& LinkFile);
void LireLink(const QString& LinkFile);

// The folder of the shortcuts' icon images (Linux path): $XDG_DATA_HOME/kelvaris/icons.
QString shortcutIconFolder();

} // namespace kvr
