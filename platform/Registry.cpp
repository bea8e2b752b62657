/*
 * Emulates a Windows-style registry on top of an INI store. Each key is a section named by its
 * root's name plus the cleaned key path, and each value is an entry in that section, with "@"
 * standing for the unnamed value. Values that would not survive the file as they are get
 * percent-encoded behind "~~". Every successful write or delete ends in applyEffects, which
 * mirrors the affected part of the store onto the desktop: Run and RunOnce values become autostart
 * entries, and classes-root keys become application entries, context menus, mimeapps.list lines
 * and a shared-mime-info package. Each sync rebuilds its whole set from the store and removes
 * files carrying its own prefix that it did not write this time.
 */
#include "platform/Registry.h"

#include "platform/AtomicWrite.h"
#include "platform/CommandWords.h"
#include "platform/DesktopEntry.h"
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/XdgFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamWriter>

namespace kvr::platform {

namespace {

// The stored name of a key's unnamed value; storedName maps an empty name to it, and valueNames
// turns it back into an empty name.
const QString kDefaultName = QStringLiteral("@");
// Marks a percent-encoded value. encodeValue also adds it to a value that itself begins with the
// mark, so decodeValue never decodes a plain value by mistake.
const QString kEncodedMark = QStringLiteral("~~");
// These key constants must stay lower case with single backslashes: callers compare them against
// cleanKey(key).toLower() for exact equality.
const QString kRunKey = QStringLiteral("software\\microsoft\\windows\\currentversion\\run");
const QString kRunOnceKey = QStringLiteral("software\\microsoft\\windows\\currentversion\\runonce");
const QString kShellFoldersKey = QStringLiteral("software\\microsoft\\windows\\currentversion\\explorer\\shell folders");
// The cleanup passes delete every file matching these prefixes that the current pass did not
// write, so no other file may use them. "kelvaris-run-*" does not match the runonce files, because
// their next character is "o", not "-".
const QString kClassEntryPrefix = QStringLiteral("kelvaris-class-");
const QString kRunEntryPrefix = QStringLiteral("kelvaris-run-");
const QString kRunOnceEntryPrefix = QStringLiteral("kelvaris-runonce-");
// knownType ignores types with this prefix, so a type of ours already installed in the MIME
// database is still rebuilt as ours rather than taken for a system type.
const QString kOwnMimePrefix = QStringLiteral("application/x-kelvaris-");

QString cleanKey(const QString& key)
{
    // Drops empty parts but keeps the case, e.g. "\\Software\\\\A\\" becomes "Software\\A".
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

QString sectionOf(RegistryRoot root, const QString& key)
{
    // E.g. CurrentUser and "Software\\A" give "HKEY_CURRENT_USER\\Software\\A"; an empty key gives
    // the root's name alone, which is the section for values stored on the root itself.
    const QString clean = cleanKey(key);
    return clean.isEmpty() ? registryRootName(root) : registryRootName(root) + u'\\' + clean;
}

QString storedName(const QString& name) { return name.isEmpty() ? kDefaultName : name; }

QString encodeValue(const QString& value)
{
    // A value is stored as it is only when it has no leading or trailing whitespace, no CR or LF,
    // and does not begin with the mark. E.g. " a" is stored as "~~%20a" and "x\ny" as "~~x%0Ay".
    const bool plain = value == value.trimmed() && !value.startsWith(kEncodedMark)
        && !value.contains(u'\n') && !value.contains(u'\r');
    return plain ? value : kEncodedMark + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString decodeValue(const QString& stored)
{
    // Values without the mark are returned unchanged; marked ones have the mark stripped and are
    // percent-decoded from their Latin-1 bytes as UTF-8.
    if (!stored.startsWith(kEncodedMark))
        return stored;
    return QUrl::fromPercentEncoding(stored.mid(kEncodedMark.size()).toLatin1());
}

// A name usable in a file name or a desktop action id.
QString fileSafe(const QString& name)
{
    // Keeps ASCII letters, digits, "-" and "_", and replaces every other character with "_": "My
    // App.exe" becomes "My_App_exe".
    QString out;
    for (const QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' ? c : QChar(u'_');
    return out;
}

// Every root other than LocalMachine, including ClassesRoot, gets the "hkcu" tag.
QString rootTagOf(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? QStringLiteral("hklm") : QStringLiteral("hkcu"); }

// The autostart entry that stands for a RunOnce value.
QString runOnceEntry(RegistryRoot root, const QString& name)
{
    // E.g. LocalMachine and "Setup 2" give "<startup
    // folder>/kelvaris-runonce-hklm-Setup_2.desktop". readValue, valueNames and applyRunKeys all
    // find a value's entry by this same name.
    return shellFolderNative(ShellFolder::Startup) + u'/' + kRunOnceEntryPrefix + rootTagOf(root) + u'-' + fileSafe(name)
           + QStringLiteral(".desktop");
}

// The key is compared case-insensitively and with stray backslashes ignored, so
// "\\SOFTWARE\\...\\RunOnce\\" matches as well.
bool isRunOnceKey(const QString& key) { return cleanKey(key).toLower() == kRunOnceKey; }

// The program (a Linux path) and arguments of a registry command line.
QStringList commandArguments(const QString& command)
{
    // The installed program's resolution is tried first; an empty result is what triggers the
    // fallback below.
    QStringList parts = resolveCommandLine(command);
    if (parts.isEmpty()) {
        // The program is not installed yet: keep its path so the entry works once it is.
        parts = splitCommandLine(command);
        // A command that splits into nothing yields an empty list, which callers treat as
        // unusable.
        if (parts.isEmpty())
            return {};
        const QString native = nativePath(parts.first());
        if (!native.isEmpty())
            parts[0] = native;
    }
    return parts;
}

// The arguments quoted one by one, with `fileCode` where the command had "%1".
QString joinCommand(const QStringList& parts, QString (*quote)(const QString&), const QString& fileCode)
{
    // Each argument is split at "%1", every non-empty piece is quoted on its own, and the pieces
    // are rejoined with fileCode left unquoted so the placeholder stays bare. E.g. "--in=%1" with
    // "%f" becomes quote("--in=") + "%f", and an argument of just "%1" becomes "%f".
    QStringList quoted;
    for (const QString& arg : parts) {
        const QStringList pieces = arg.split(QStringLiteral("%1"));
        QStringList quotedPieces;
        for (const QString& piece : pieces)
            quotedPieces << (piece.isEmpty() ? QString() : quote(piece));
        quoted << quotedPieces.join(fileCode);
    }
    return quoted.join(u' ');
}

// The Exec arguments of a registry command line; "%1" becomes the file placeholder.
QString execOfCommand(const QString& command)
{
    // Returns an empty string when the command cannot be split; applyRunKeys uses that to skip the
    // value.
    return joinCommand(commandArguments(command), &DesktopEntry::quoteExecArgument, QStringLiteral("%f"));
}

// A RunOnce value's autostart entry: at the next logon it removes itself, and only then starts
// the command, so that it runs once even when the command does not end.
bool writeRunOnceEntry(RegistryRoot root, const QString& name, const QString& command)
{
    // Writes nothing and returns false for an unnamed value or an unusable command. The store
    // write has already happened by then, and the caller ignores this result.
    const QStringList parts = commandArguments(command);
    if (name.isEmpty() || parts.isEmpty())
        return false;
    // The file is named by runOnceEntry, so the value is readable exactly as long as this file
    // exists.
    const QString file = runOnceEntry(root, name);
    DesktopEntry entry;
    const QString g = QStringLiteral("Desktop Entry");
    entry.setValue(g, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(g, QStringLiteral("Name"), name);
    // The entry's path and the command reach the shell as its arguments, never as script text.
    entry.setValue(g, QStringLiteral("Exec"),
                   DesktopEntry::joinExec(QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                      QStringLiteral("rm -f -- \"$0\" && exec \"$@\""), file}
                                          + parts));
    entry.setValue(g, QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.setValue(g, QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
    // These markers record which value and command the entry came from; the code that reads and
    // syncs entries goes by file name, not by these keys.
    entry.setValue(g, QStringLiteral("X-Kelvaris-RunOnceValue"), name);
    entry.setValue(g, QStringLiteral("X-Kelvaris-Command"), command);
    // The autostart folder may not exist yet on a fresh profile.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return entry.save(file);
}

// Shell quoting as a Nemo action's command line is split (single quotes where needed).
QString shellQuote(const QString& argument)
{
    // Arguments made only of ASCII letters, digits and these characters stay bare. Anything else,
    // including the empty argument, is single-quoted with each "'" written as '\'' — e.g. "it's"
    // becomes 'it'\''s' and "" becomes ''.
    static const QString plain = QStringLiteral("/._-+=:,@");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || !((c.isLetterOrNumber() && c.unicode() < 128) || plain.contains(c));
    return needsQuotes ? u'\'' + QString(argument).replace(QStringLiteral("'"), QStringLiteral("'\\''")) + u'\'' : argument;
}

// A verb's caption in a GTK menu: the accelerator marked by "_" instead of "&", a literal "_"
// doubled ("&&" is a literal "&").
QString gtkMnemonic(const QString& caption)
{
    // "&&" collapses to a literal "&", a single "&" becomes the "_" accelerator, and a literal "_"
    // is doubled. E.g. "Zip && &Send_To" becomes "Zip & _Send__To". A trailing lone "&" becomes
    // "_".
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == u'&' && i + 1 < caption.size() && caption.at(i + 1) == u'&')
            out += caption.at(++i);
        else if (c == u'&')
            out += u'_';
        else if (c == u'_')
            out += QStringLiteral("__");
        else
            out += c;
    }
    return out;
}

// True when the file was written; `ok` is cleared when it could not be.
bool writeIfChanged(const QString& file, const QByteArray& content, bool& ok)
{
    // A file that cannot be opened or read counts as changed. An identical file is left alone, so
    // its callers can skip work that depends on a change.
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
        return false;
    current.close();
    QDir().mkpath(QFileInfo(file).absolutePath());
    const bool written = writeFileAtomically(file, content);
    // ok is only ever cleared here, never set, so one failure among several writes survives to the
    // end.
    ok = ok && written;
    return written;
}

// The name desktop entries give a class's icon: the theme name of its value once the theme holds
// an image of it; none before (a path to an icon file is nothing a desktop can draw).
QString classIconName(const QString& iconValue)
{
    // An empty value, or an icon the theme does not hold yet in any size folder as
    // apps/<name>.png, gives no name at all. The entries then carry no Icon key.
    if (iconValue.isEmpty())
        return {};
    const QString name = registryIconName(iconValue);
    const QDir theme(iconThemeFolder());
    for (const QString& size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(theme.filePath(size + QStringLiteral("/apps/") + name + QStringLiteral(".png"))))
            return name;
    }
    return {};
}

// One class as gathered from the classes root, keyed in applyClasses by its lower-case name; name
// keeps the first spelling met.
struct FileClass {
    QString name;
    QString description;
    QString icon;
    // From "<class>\\shell\\<verb>\\command" sections with a non-empty default value.
    QList<QPair<QString, QString>> verbs;  // verb, command, in store order
    QStringList extensions;                // extension keys naming this class
};

// A desktop action id ([A-Za-z0-9-]) for a verb: "Zip To &Files" -> "verb-Zip-To-Files".
QString actionId(const QString& verb)
{
    // Runs of ASCII letters and digits are joined by "-". Any other character starts a new run,
    // except "&", which is skipped without breaking one, so "Un&zip" becomes "verb-Unzip".
    QString id = QStringLiteral("verb");
    bool dash = true;
    for (const QChar c : verb) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            if (dash)
                id += u'-';
            id += c;
            dash = false;
        } else if (c != u'&') {
            dash = true;
        }
    }
    return id;
}

// Context-menu entries of the file managers that do not show a desktop entry's actions for a
// program that is not the default one: a Dolphin service menu per class and a Nemo action per
// verb. The default verb "open" is what opening the file does, and is no menu entry of its own.
QString serviceMenuFolder() { return xdgDataHome() + QStringLiteral("/kio/servicemenus"); }
// Both folders live under the XDG data home. applyClasses empties them of "kelvaris-class-*" files
// it did not write in the current pass.
QString nemoActionFolder() { return xdgDataHome() + QStringLiteral("/nemo/actions"); }

// Writes one Dolphin service menu for the class and one Nemo action per verb, leaving out every
// "open" verb case-insensitively. A class with no other verb gets neither. Each path written goes
// into `written` so that applyClasses keeps it.
void writeContextMenus(const FileClass& cls, const QStringList& types, const QString& entryId, QStringList& written,
                       bool& ok)
{
    QList<QPair<QString, QString>> verbs;
    for (const auto& verb : cls.verbs) {
        if (verb.first.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
            verbs.append(verb);
    }
    if (verbs.isEmpty())
        return;
    const QString icon = classIconName(cls.icon);
    // E.g. "kelvaris-class-zipfile.desktop" gives "kelvaris-class-zipfile", the prefix of the
    // class's Nemo action files; it also carries the class prefix that the cleanup matches.
    const QString base = entryId.chopped(QStringLiteral(".desktop").size());

    // Dolphin: Qt menus mark the accelerator with "&" as the registry does. The file must be
    // executable to be trusted; its type is Application so that it is a valid desktop entry.
    DesktopEntry menu;
    const QString g = QStringLiteral("Desktop Entry");
    menu.setValue(g, QStringLiteral("Type"), QStringLiteral("Application"));
    menu.setValue(g, QStringLiteral("Name"), cls.description.isEmpty() ? cls.name : cls.description);
    menu.setValue(g, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    // The menu's own Exec is the first remaining verb's command; the actions below carry each
    // verb's own.
    menu.setValue(g, QStringLiteral("Exec"), execOfCommand(verbs.first().second));
    menu.setValue(g, QStringLiteral("MimeType"), types.join(u';') + u';');
    QStringList actions;
    for (const auto& [verb, command] : verbs) {
        const QString action = actionId(verb);
        actions << action;
        const QString ag = QStringLiteral("Desktop Action ") + action;
        menu.setValue(ag, QStringLiteral("Name"), verb);
        menu.setValue(ag, QStringLiteral("Exec"), execOfCommand(command));
        if (!icon.isEmpty())
            menu.setValue(ag, QStringLiteral("Icon"), icon);
    }
    menu.setValue(g, QStringLiteral("Actions"), actions.join(u';') + u';');
    menu.setValue(g, QStringLiteral("X-KDE-ServiceTypes"), QStringLiteral("KonqPopupMenu/Plugin"));
    menu.setValue(g, QStringLiteral("X-KDE-Priority"), QStringLiteral("TopLevel"));
    menu.setValue(g, QStringLiteral("X-Kelvaris-Class"), cls.name);
    const QString menuFile = serviceMenuFolder() + u'/' + entryId;
    QDir().mkpath(serviceMenuFolder());
    // The owner-execute bit is added to whatever permissions the saved file already has.
    if (menu.save(menuFile))
        QFile::setPermissions(menuFile, QFile::permissions(menuFile) | QFile::ExeOwner | QFile::ExeUser);
    else
        ok = false;
    // The path is recorded even when saving failed, so the cleanup in applyClasses leaves any
    // earlier file of that name in place.
    written << menuFile;

    // Nemo: GTK menus take "_"; the selected path replaces %F, in double quotes.
    QDir().mkpath(nemoActionFolder());
    for (const auto& [verb, command] : verbs) {
        DesktopEntry action;
        const QString ng = QStringLiteral("Nemo Action");
        action.setValue(ng, QStringLiteral("Name"), gtkMnemonic(verb));
        action.setValue(ng, QStringLiteral("Comment"), QString(verb).remove(u'&'));
        // %F stands where the registry command had "%1"; Quote=double then wraps the selected path
        // in double quotes.
        action.setValue(ng, QStringLiteral("Exec"), joinCommand(commandArguments(command), &shellQuote, QStringLiteral("%F")));
        action.setValue(ng, QStringLiteral("Selection"), QStringLiteral("s"));
        action.setValue(ng, QStringLiteral("Mimetypes"), types.join(u';') + u';');
        action.setValue(ng, QStringLiteral("Quote"), QStringLiteral("double"));
        action.setValue(ng, QStringLiteral("X-Kelvaris-Class"), cls.name);
        // E.g. "kelvaris-class-zipfile-verb-Extract-Here.nemo_action".
        const QString file = nemoActionFolder() + u'/' + base + u'-' + actionId(verb) + QStringLiteral(".nemo_action");
        // The save comes before "&& ok" so that it is still attempted after an earlier failure.
        ok = action.save(file) && ok;
        written << file;
    }
}

} // namespace

QString registryIconName(const QString& iconValue)
{
    // The name is a function of the trimmed value alone: "kelvaris-" plus the first 16 hex digits
    // of its SHA-1. Any code can therefore compute the icon name a stored value gets.
    const QByteArray digest = QCryptographicHash::hash(iconValue.trimmed().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("kelvaris-") + QString::fromLatin1(digest.toHex().left(16));
}

// The user's hicolor theme; classIconName looks in each of its size folders.
QString iconThemeFolder() { return xdgDataHome() + QStringLiteral("/icons/hicolor"); }

// These names are the first part of every section in the store; changing them would hide
// everything already stored.
QString registryRootName(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RegistryRoot::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case RegistryRoot::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return {};
}

// Only the path is kept. Each method opens the INI file anew, so every call sees the store as it
// is on disk.
Registry::Registry() : m_file(defaultStoreFile()) {}

Registry::Registry(const QString& storeFile) : m_file(storeFile) {}

QString Registry::defaultStoreFile() { return xdgConfigHome() + QStringLiteral("/kelvaris/registry.ini"); }

std::optional<QString> Registry::readValue(RegistryRoot root, const QString& key, const QString& name) const
{
    // The shell-folder names are answered from the XDG folders and never from the store; any other
    // name under this key reads as absent, even when it is stored.
    if (root == RegistryRoot::CurrentUser && cleanKey(key).toLower() == kShellFoldersKey) {
        const QString n = name.toLower();
        if (n == QLatin1String("desktop"))
            return shellFolder(ShellFolder::Desktop);
        if (n == QLatin1String("start menu"))
            return shellFolder(ShellFolder::StartMenu);
        if (n == QLatin1String("startup"))
            return shellFolder(ShellFolder::Startup);
        return std::nullopt;
    }
    const TIniFile ini(m_file);
    const QString section = sectionOf(root, key);
    // The existence check comes first so that a stored empty value still reads as present.
    if (!ini.ValueExists(section, storedName(name)))
        return std::nullopt;
    // A RunOnce value lives as long as its autostart entry: the entry removes itself when it runs.
    if (isRunOnceKey(key) && !QFileInfo::exists(runOnceEntry(root, name)))
        return std::nullopt;
    return decodeValue(ini.ReadString(section, storedName(name), QString()));
}

bool Registry::valueExists(RegistryRoot root, const QString& key, const QString& name) const
{
    // Goes through readValue, so the shell-folder and RunOnce rules apply here too.
    return readValue(root, key, name).has_value();
}

bool Registry::keyExists(RegistryRoot root, const QString& key) const
{
    // Case-insensitive, and a key that only has subkeys exists as well. An empty key asks whether
    // anything at all is stored under the root.
    const QString section = sectionOf(root, key).toLower();
    const TIniFile ini(m_file);
    for (const QString& s : ini.ReadSections()) {
        const QString lower = s.toLower();
        if (lower == section || lower.startsWith(section + u'\\'))
            return true;
    }
    return false;
}

QStringList Registry::valueNames(RegistryRoot root, const QString& key) const
{
    // Names come in the order the section lists them.
    QStringList names = TIniFile(m_file).ReadSection(sectionOf(root, key));
    for (QString& n : names) {
        if (n == kDefaultName)
            n.clear();
    }
    // RunOnce values whose autostart entry is gone are dropped, matching readValue.
    if (isRunOnceKey(key))
        names.removeIf([&](const QString& n) { return !QFileInfo::exists(runOnceEntry(root, n)); });
    return names;
}

QStringList Registry::subKeys(RegistryRoot root, const QString& key) const
{
    // Lists direct children only, each once, in the first spelling met. E.g. for "a\\shell", the
    // sections "HKEY_CLASSES_ROOT\\a\\shell\\open\\command" and "...\\a\\shell\\Edit" give
    // ["open", "Edit"].
    const QString prefix = sectionOf(root, key) + u'\\';
    QStringList keys;
    for (const QString& s : TIniFile(m_file).ReadSections()) {
        if (!s.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString child = s.mid(prefix.size()).section(u'\\', 0, 0);
        bool seen = false;
        for (const QString& k : std::as_const(keys))
            seen = seen || k.compare(child, Qt::CaseInsensitive) == 0;
        if (!seen && !child.isEmpty())
            keys << child;
    }
    return keys;
}

// Returns false when the store cannot be written. Otherwise the result is that of syncing the
// desktop: a RunOnce entry (for user and machine roots only), then applyEffects.
bool Registry::writeValue(RegistryRoot root, const QString& key, const QString& name, const QString& value)
{
    try {
        TIniFile ini(m_file);
        // The store's folder is created first, since a new profile may not have it.
        QDir().mkpath(QFileInfo(ini.nativeFileName()).absolutePath());
        ini.WriteString(sectionOf(root, key), storedName(name), encodeValue(value));
    } catch (const IniWriteError&) {
        return false;
    }
    if (root != RegistryRoot::ClassesRoot && isRunOnceKey(key))
        writeRunOnceEntry(root, name, value);
    return applyEffects(root, key);
}

// Returns false for a value that is not stored. A deleted RunOnce value loses its autostart entry
// through applyRunKeys, not here.
bool Registry::deleteValue(RegistryRoot root, const QString& key, const QString& name)
{
    TIniFile ini(m_file);
    const QString section = sectionOf(root, key);
    if (!ini.ValueExists(section, storedName(name)))
        return false;
    try {
        ini.DeleteKey(section, storedName(name));
    } catch (const IniWriteError&) {
        return false;
    }
    return applyEffects(root, key);
}

bool Registry::deleteKey(RegistryRoot root, const QString& key)
{
    // An empty key is refused; otherwise deleteKey would erase every section under the root.
    if (cleanKey(key).isEmpty() || !keyExists(root, key))
        return false;
    const QString section = sectionOf(root, key).toLower();
    TIniFile ini(m_file);
    try {
        // Erases the key's section and every descendant section, compared case-insensitively,
        // while keeping each section's own spelling for EraseSection.
        for (const QString& s : ini.ReadSections()) {
            const QString lower = s.toLower();
            if (lower == section || lower.startsWith(section + u'\\'))
                ini.EraseSection(s);
        }
    } catch (const IniWriteError&) {
        return false;
    }
    return applyEffects(root, key);
}

QString Registry::classCommand(const QString& extensionOrClass) const
{
    // An extension such as ".zip" is first turned into its class, e.g. "zipfile", through its
    // default value; a name not starting with "." is taken as the class itself.
    QString cls = extensionOrClass;
    if (cls.startsWith(u'.'))
        cls = readValue(RegistryRoot::ClassesRoot, cls).value_or(QString());
    if (cls.isEmpty())
        return {};
    const QString shell = cls + QStringLiteral("\\shell");
    // The verb is the shell key's default value if set, else a subkey named "open" in any case,
    // else the first subkey. E.g. subkeys ["Extract", "open"] with no default give "open", and the
    // command is read from "zipfile\\shell\\open\\command".
    QString verb = readValue(RegistryRoot::ClassesRoot, shell).value_or(QString());
    const QStringList verbs = subKeys(RegistryRoot::ClassesRoot, shell);
    if (verb.isEmpty()) {
        for (const QString& v : verbs) {
            if (v.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0)
                verb = v;
        }
    }
    if (verb.isEmpty() && !verbs.isEmpty())
        verb = verbs.first();
    if (verb.isEmpty())
        return {};
    // A verb that names no command section yields an empty string, just like a missing class.
    return readValue(RegistryRoot::ClassesRoot, shell + u'\\' + verb + QStringLiteral("\\command")).value_or(QString());
}

bool Registry::applyEffects(RegistryRoot root, const QString& key) const
{
    // The classes root is always rebuilt as a whole. For other roots, only the Run key, RunOnce,
    // any ancestor of Run (which covers RunOnce's ancestors too, such as "software\\microsoft") or
    // the root itself triggers the autostart sync; anything else needs no desktop change.
    const QString lower = cleanKey(key).toLower();
    if (root == RegistryRoot::ClassesRoot)
        return applyClasses();
    if (lower == kRunKey || kRunKey.startsWith(lower + u'\\') || lower.isEmpty() || lower == kRunOnceKey)
        return applyRunKeys();
    return true;
}

bool Registry::applyRunKeys() const
{
    // Both roots are written to the same startup folder; rootTagOf keeps their file names apart.
    bool ok = true;
    const QString folder = shellFolderNative(ShellFolder::Startup);
    QStringList wanted;
    for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
        const QString rootTag = rootTagOf(root);
        for (const QString& name : valueNames(root, kRunKey)) {
            const QString command = readValue(root, kRunKey, name).value_or(QString());
            const QString exec = execOfCommand(command);
            // The unnamed value and commands that cannot be split get no entry, so the cleanup
            // below removes any earlier one.
            if (name.isEmpty() || exec.isEmpty())
                continue;
            const QString file = kRunEntryPrefix + rootTag + u'-' + fileSafe(name) + QStringLiteral(".desktop");
            wanted << file;
            DesktopEntry entry;
            const QString g = QStringLiteral("Desktop Entry");
            entry.setValue(g, QStringLiteral("Type"), QStringLiteral("Application"));
            entry.setValue(g, QStringLiteral("Name"), name);
            entry.setValue(g, QStringLiteral("Exec"), exec);
            entry.setValue(g, QStringLiteral("Terminal"), QStringLiteral("false"));
            entry.setValue(g, QStringLiteral("X-GNOME-Autostart-enabled"), QStringLiteral("true"));
            entry.setValue(g, QStringLiteral("X-Kelvaris-RunValue"), name);
            entry.setValue(g, QStringLiteral("X-Kelvaris-Command"), command);
            // Every wanted entry is rewritten on each sync, changed or not; the save runs even
            // after an earlier failure.
            ok = entry.save(folder + u'/' + file) && ok;
        }
    }
    const QDir dir(folder);
    // Removes run entries whose value no longer exists or no longer yields a command.
    for (const QString& file : dir.entryList({kRunEntryPrefix + QStringLiteral("*.desktop")}, QDir::Files)) {
        if (!wanted.contains(file))
            QFile::remove(dir.filePath(file));
    }

    // RunOnce: a value whose entry is gone has run (or the user took it out) and goes too; an
    // entry whose value was deleted goes.
    QStringList once;
    // Not const here, because RunOnce values that have run are deleted from the store.
    TIniFile ini(m_file);
    for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
        const QString section = sectionOf(root, kRunOnceKey);
        for (const QString& stored : ini.ReadSection(section)) {
            // An unnamed value never has an entry, since writeRunOnceEntry refuses an empty name,
            // so it is always deleted below.
            const QString name = stored == kDefaultName ? QString() : stored;
            const QString entry = runOnceEntry(root, name);
            if (QFileInfo::exists(entry)) {
                once << QFileInfo(entry).fileName();
                continue;
            }
            try {
                ini.DeleteKey(section, stored);
            } catch (const IniWriteError&) {
                // Left in the store: without its entry it reads as absent all the same.
            }
        }
    }
    // Keeps only the entries whose value is still stored.
    for (const QString& file : dir.entryList({kRunOnceEntryPrefix + QStringLiteral("*.desktop")}, QDir::Files)) {
        if (!once.contains(file))
            QFile::remove(dir.filePath(file));
    }
    return ok;
}

bool Registry::applyClasses() const
{
    // Rebuilds everything from the store on each call: entries, context menus and list lines of
    // classes that are gone disappear, because they were not written this time.
    bool ok = true;
    // Gather the classes from the store.
    const QString rootPrefix = registryRootName(RegistryRoot::ClassesRoot) + u'\\';
    QMap<QString, FileClass> classes;  // by lower-case name
    QList<QPair<QString, QString>> extensions;  // extension, class
    const TIniFile ini(m_file);
    for (const QString& section : ini.ReadSections()) {
        if (!section.startsWith(rootPrefix, Qt::CaseInsensitive))
            continue;
        // E.g. "HKEY_CLASSES_ROOT\\zipfile\\shell\\open\\command" gives ["zipfile", "shell",
        // "open", "command"].
        const QStringList parts = section.mid(rootPrefix.size()).split(u'\\', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString value = decodeValue(ini.ReadString(section, kDefaultName, QString()));
        // A top-level ".ext" key maps its extension, without the dot, to the class named by its
        // default value; one without a default maps nothing.
        if (parts.size() == 1 && parts.first().startsWith(u'.')) {
            if (!value.isEmpty())
                extensions.append({parts.first().mid(1), value});
            continue;
        }
        // Sections of the same class in different case share one FileClass; its verbs keep the
        // order of the store's sections.
        FileClass& cls = classes[parts.first().toLower()];
        if (cls.name.isEmpty())
            cls.name = parts.first();
        if (parts.size() == 1)
            cls.description = value;
        else if (parts.size() == 2 && parts.at(1).compare(QLatin1String("defaulticon"), Qt::CaseInsensitive) == 0)
            cls.icon = value;
        else if (parts.size() == 4 && parts.at(1).compare(QLatin1String("shell"), Qt::CaseInsensitive) == 0
                 && parts.at(3).compare(QLatin1String("command"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
            cls.verbs.append({parts.at(2), value});
    }
    // Matched case-insensitively; an extension naming a class with no sections of its own is
    // dropped.
    for (const auto& [ext, cls] : std::as_const(extensions)) {
        auto it = classes.find(cls.toLower());
        if (it != classes.end())
            it->extensions << ext;
    }

    const QMimeDatabase db;
    // The database's type for the extension, or empty when it only knows the default type or the
    // type is one of ours.
    auto knownType = [&](const QString& ext) -> QString {
        const QMimeType t = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
        return t.isDefault() || t.name().startsWith(kOwnMimePrefix) ? QString() : t.name();
    };

    QList<QPair<QString, QStringList>> ownTypes;  // type, globs
    QMap<QString, QString> ownComments;
    QMap<QString, QStringList> defaults;  // type -> desktop ids
    QMap<QString, QStringList> added;
    QStringList wantedEntries;
    QStringList contextMenus;  // the service menus and Nemo actions written
    const QString appsFolder = xdgDataHome() + QStringLiteral("/applications");

    for (const FileClass& cls : std::as_const(classes)) {
        // A class with no verb gets no entry at all, so any earlier files it had are removed
        // below.
        if (cls.verbs.isEmpty())
            continue;
        QStringList types;
        QStringList defaultTypes;
        const QString lower = cls.name.toLower();
        // E.g. class "My.Doc" gives "application/x-kelvaris-my-doc", since fileSafe maps "." to
        // "_" and "_" then becomes "-".
        const QString ownType = kOwnMimePrefix + fileSafe(lower).replace(u'_', u'-');
        // The type of an extension: the database's, or else a type of ours that claims it.
        auto typeOfExtension = [&](const QString& ext) {
            const QString known = knownType(ext);
            if (!known.isEmpty())
                return known;
            auto it = std::find_if(ownTypes.begin(), ownTypes.end(), [&](const auto& t) { return t.first == ownType; });
            if (it == ownTypes.end()) {
                ownTypes.append({ownType, {}});
                it = ownTypes.end() - 1;
            }
            const QString glob = QStringLiteral("*.") + ext.toLower();
            if (!it->second.contains(glob))
                it->second << glob;
            ownComments[ownType] = cls.description.isEmpty() ? cls.name : cls.description;
            return ownType;
        };
        // Folder classes map to the directory type, and "exefile" to the type of ".exe" even when
        // no extension key names it.
        if (lower == QLatin1String("folder") || lower == QLatin1String("directory"))
            types << QStringLiteral("inode/directory");
        else if (lower == QLatin1String("exefile"))
            types << typeOfExtension(QStringLiteral("exe"));
        for (const QString& ext : cls.extensions) {
            const QString type = typeOfExtension(ext);
            if (!types.contains(type))
                types << type;
            defaultTypes << type;
        }
        // A class whose extensions give no type is skipped and, not being wanted, loses its
        // earlier files.
        if (types.isEmpty())
            continue;

        const QString id = kClassEntryPrefix + fileSafe(lower) + QStringLiteral(".desktop");
        wantedEntries << id;
        DesktopEntry entry;
        const QString g = QStringLiteral("Desktop Entry");
        qsizetype defaultVerb = 0;
        // The main Exec uses the last verb named "open" in any case, or the first verb when none
        // is.
        for (qsizetype i = 0; i < cls.verbs.size(); ++i) {
            if (cls.verbs.at(i).first.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0)
                defaultVerb = i;
        }
        entry.setValue(g, QStringLiteral("Type"), QStringLiteral("Application"));
        entry.setValue(g, QStringLiteral("Name"), cls.description.isEmpty() ? cls.name : cls.description);
        entry.setValue(g, QStringLiteral("Exec"), execOfCommand(cls.verbs.at(defaultVerb).second));
        entry.setValue(g, QStringLiteral("MimeType"), types.join(u';') + u';');
        entry.setValue(g, QStringLiteral("NoDisplay"), QStringLiteral("true"));
        entry.setValue(g, QStringLiteral("Terminal"), QStringLiteral("false"));
        if (const QString icon = classIconName(cls.icon); !icon.isEmpty())
            entry.setValue(g, QStringLiteral("Icon"), icon);
        QStringList actions;
        for (const auto& [verb, command] : cls.verbs) {
            const QString action = actionId(verb);
            actions << action;
            const QString ag = QStringLiteral("Desktop Action ") + action;
            // Desktop entries have no accelerator mark, so "&" is dropped here, while the Dolphin
            // menu keeps it.
            entry.setValue(ag, QStringLiteral("Name"), QString(verb).remove(u'&'));
            entry.setValue(ag, QStringLiteral("Exec"), execOfCommand(command));
        }
        entry.setValue(g, QStringLiteral("Actions"), actions.join(u';') + u';');
        entry.setValue(g, QStringLiteral("X-Kelvaris-Class"), cls.name);
        ok = entry.save(appsFolder + u'/' + id) && ok;
        writeContextMenus(cls, types, id, contextMenus, ok);
        // Every type the class handles is an added association; only the extension types of an own
        // class become defaults.
        for (const QString& t : std::as_const(types))
            added[t] << id;
        // A class the system defined (its name or icon is stored) is the default program of its
        // extension; one that only received verbs belongs to another program (the zip class kept
        // at the companion's question) and only offers them.
        const bool ownClass = !cls.description.isEmpty() || !cls.icon.isEmpty();
        for (const QString& t : ownClass ? std::as_const(defaultTypes) : QStringList())
            defaults[t] << id;
    }

    const QDir apps(appsFolder);
    for (const QString& file : apps.entryList({kClassEntryPrefix + QStringLiteral("*.desktop")}, QDir::Files)) {
        if (!wantedEntries.contains(file))
            QFile::remove(apps.filePath(file));
    }
    // contextMenus holds full paths, so each listed file name is compared as dir.filePath.
    for (const QString& folder : {serviceMenuFolder(), nemoActionFolder()}) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({kClassEntryPrefix + u'*'}, QDir::Files)) {
            if (!contextMenus.contains(dir.filePath(file)))
                QFile::remove(dir.filePath(file));
        }
    }

    // mimeapps.list: our entries replaced, the user's own kept.
    const QString listFile = xdgConfigHome() + QStringLiteral("/mimeapps.list");
    // A missing or unreadable list starts out empty.
    DesktopEntry list = DesktopEntry::load(listFile).value_or(DesktopEntry());
    bool listChanged = false;
    for (const QString& group : {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        // "Default Applications" takes the defaults map, "Added Associations" the added one.
        const QMap<QString, QStringList>& ours = group.startsWith(u'D') ? defaults : added;
        for (const QString& type : list.keys(group)) {
            QStringList ids = list.value(group, type).split(u';', Qt::SkipEmptyParts);
            const qsizetype before = ids.size();
            // Only our own ids are removed; the user's ids for the same type are kept in their
            // order.
            ids.removeIf([](const QString& id) { return id.startsWith(kClassEntryPrefix); });
            if (ids.size() == before)
                continue;
            listChanged = true;
            if (ids.isEmpty())
                list.remove(group, type);
            else
                list.setValue(group, type, ids.join(u';') + u';');
        }
        // Ours go in front of the user's remaining ids. Those were read after the removal above,
        // so our ids do not repeat. Any class type present makes the list rewritten.
        for (auto it = ours.begin(); it != ours.end(); ++it) {
            QStringList ids = it.value();
            ids << list.value(group, it.key()).split(u';', Qt::SkipEmptyParts);
            list.setValue(group, it.key(), ids.join(u';') + u';');
            listChanged = true;
        }
    }
    if (listChanged)
        ok = list.save(listFile) && ok;

    // The shared-mime-info package of the types we introduce.
    const QString mimeFolder = xdgDataHome() + QStringLiteral("/mime");
    const QString package = mimeFolder + QStringLiteral("/packages/kelvaris.xml");
    bool packageChanged = false;
    // Without own types the package is removed, and it counts as changed only when the removal
    // succeeded.
    if (ownTypes.isEmpty()) {
        packageChanged = QFile::exists(package) && QFile::remove(package);
    } else {
        QByteArray xml;
        QXmlStreamWriter w(&xml);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("mime-info"));
        w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
        for (const auto& [type, globs] : std::as_const(ownTypes)) {
            w.writeStartElement(QStringLiteral("mime-type"));
            w.writeAttribute(QStringLiteral("type"), type);
            w.writeTextElement(QStringLiteral("comment"), ownComments.value(type));
            for (const QString& glob : globs) {
                w.writeEmptyElement(QStringLiteral("glob"));
                w.writeAttribute(QStringLiteral("pattern"), glob);
            }
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndDocument();
        // Comparing with the file on disk avoids rerunning the database update when nothing
        // changed.
        packageChanged = writeIfChanged(package, xml, ok);
    }
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // The update runs only when the package changed and the tool is installed. Its outcome does
    // not affect the result; after 60 seconds it is killed.
    if (packageChanged && !updater.isEmpty()) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(updater, {mimeFolder});
        if (!p.waitForFinished(60000))
            p.kill();
    }
    return ok;
}

// A directory maps to "explorer.exe", and a path that is not an existing file to an empty string.
// A file is looked up first through the stored classes with the default store, then through the
// desktop's programs for its MIME type.
QString associatedProgram(const QString& document)
{
    const QString native = nativePath(document.trimmed());
    if (!native.isEmpty() && QFileInfo(native).isDir())
        return QStringLiteral("explorer.exe");
    if (native.isEmpty() || !QFileInfo(native).isFile())
        return {};
    // The system's own associations first, as the shell would see them.
    const QString suffix = QFileInfo(native).suffix();
    if (!suffix.isEmpty()) {
        const QString command = Registry().classCommand(u'.' + suffix);
        if (!command.isEmpty()) {
            // Only the command's first word is resolved; a program that cannot be resolved falls
            // through to the MIME lookup.
            const QStringList parts = splitCommandLine(command);
            const QString program = parts.isEmpty() ? QString() : resolveProgram(parts.first());
            if (!program.isEmpty())
                return program;
        }
    }
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(native);
    // The file's own type is tried first, then its ancestors in the database's order, e.g. a
    // specific text type before its plain-text parent.
    QStringList candidates{type.name()};
    candidates << type.allAncestors();
    for (const QString& name : std::as_const(candidates)) {
        const QString program = programForMimeType(name);
        if (!program.isEmpty())
            return program;
    }
    return {};
}

} // namespace kvr::platform
