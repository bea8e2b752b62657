#pragma once
// The registry stand-in: a file-backed store for the keys the system writes, with their Linux
// effect applied.
//
// The store is a profile file ($XDG_CONFIG_HOME/kelvaris/registry.ini, or the file given), one
// section per key ("HKEY_CLASSES_ROOT\kvrfile\shell\open\command"), one line per value, "@" for
// the default value. Key and value names are case-insensitive as in the registry. A value that
// would not survive a profile line as written (leading or trailing blanks, line breaks) is
// stored as "~~" followed by its percent-encoding.
//
// Linux effects, brought up to date after every change:
// - Software\Microsoft\Windows\CurrentVersion\Run (machine or user): each value becomes the
//   autostart entry $XDG_CONFIG_HOME/autostart/kelvaris-run-<root>-<name>.desktop that starts its
//   command line; deleting the value removes the entry.
// - ...\RunOnce (machine or user): each value becomes the autostart entry
//   $XDG_CONFIG_HOME/autostart/kelvaris-runonce-<root>-<name>.desktop, which at the next logon
//   deletes itself and then starts the command line. The value lives as long as its entry: once
//   the entry is gone it reads as absent, and the next change of the Run keys drops it.
// - HKEY_CLASSES_ROOT: every class with shell verbs that a MIME type reaches (an extension key
//   naming the class, "Folder" = inode/directory, "exefile" = the type of *.exe) becomes the
//   desktop entry $XDG_DATA_HOME/applications/kelvaris-class-<class>.desktop: its Exec runs the
//   default verb ("open", else the first), every verb is a desktop action, "%1" becomes "%f".
//   The class's icon value ("<file>,<index>") is named by the icon-theme name
//   registryIconName() once images of it are in the user's hicolor theme (iconThemeFolder()),
//   which the writer of the value draws there: desktops draw images, not icon files.
//   The types are listed as added associations in $XDG_CONFIG_HOME/mimeapps.list; a class whose
//   name or icon is stored is also the default application of the types its extensions reach
//   (a class that only holds verbs belongs to another program). Extensions the MIME
//   database does not know (".exe" too when no database is found) get a type
//   "application/x-kelvaris-<class>" in the shared-mime-info package
//   $XDG_DATA_HOME/mime/packages/kelvaris.xml (update-mime-database is run when present).
//   The verbs other than "open" also become context-menu entries of the file managers that only
//   show a desktop entry's actions for the default program: the Dolphin service menu
//   $XDG_DATA_HOME/kio/servicemenus/kelvaris-class-<class>.desktop ("&" marks the accelerator,
//   as in Qt menus) and one Nemo action $XDG_DATA_HOME/nemo/actions/kelvaris-class-<class>-<verb>
//   .nemo_action per verb ("_" marks it, as in GTK menus).
// - The Shell Folders key (Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders of
//   the current user) is not stored: its values "Desktop", "Start Menu" and "Startup" are read
//   from the XDG folders (Shell.h).

#include <QString>
#include <QStringList>

#include <optional>

namespace kvr::platform {

enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// The icon-theme name of a registry icon value ("<file>,<index>"): "kelvaris-" and a digest of
// the value.
QString registryIconName(const QString& iconValue);
// The user's hicolor icon theme, whose images are <size>x<size>/apps/<name>.png:
// $XDG_DATA_HOME/icons/hicolor.
QString iconThemeFolder();

QString registryRootName(RegistryRoot root);  // "HKEY_CLASSES_ROOT", ...

class Registry {
public:
    Registry();
    explicit Registry(const QString& storeFile);

    static QString defaultStoreFile();
    QString storeFile() const { return m_file; }

    // name empty: the key's default value.
    std::optional<QString> readValue(RegistryRoot root, const QString& key, const QString& name = {}) const;
    bool valueExists(RegistryRoot root, const QString& key, const QString& name = {}) const;
    bool keyExists(RegistryRoot root, const QString& key) const;
    QStringList valueNames(RegistryRoot root, const QString& key) const;  // "" for the default value
    QStringList subKeys(RegistryRoot root, const QString& key) const;     // direct subkeys, file order

    // Writers create missing keys; false when the store or a file of its Linux effect cannot be
    // written (each file is written whole or left as it was).
    bool writeValue(RegistryRoot root, const QString& key, const QString& name, const QString& value);
    bool deleteValue(RegistryRoot root, const QString& key, const QString& name = {});
    // Deletes the key with its subkeys; false when it did not exist or could not be written.
    bool deleteKey(RegistryRoot root, const QString& key);

    // The command of the default verb of a file class, reached from an extension (".kvr") or
    // the class name ("kvrfile"); empty when none.
    QString classCommand(const QString& extensionOrClass) const;

private:
    // False when a file of the effect could not be written.
    bool applyEffects(RegistryRoot root, const QString& key) const;
    bool applyRunKeys() const;
    bool applyClasses() const;

    QString m_file;
};

// The program (Linux path) that opens the document, an existing file named by a Windows or
// Linux path: the system's own association in the registry stand-in first, then the
// freedesktop MIME database (the file's type and its parent types, mimeapps.list defaults and
// added associations, then any installed desktop entry naming the type; entries that need a
// terminal are passed over). An existing folder gives "explorer.exe". Empty when none.
QString associatedProgram(const QString& document);

} // namespace kvr::platform
