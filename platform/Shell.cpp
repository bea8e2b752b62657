/*
 * Maps Windows shortcuts and special folders onto freedesktop files. Each shortcut call first
 * turns a name into a .desktop path through shortcutFile, or shortcutFileIn for a name inside a
 * folder; this maps ".lnk" to ".desktop" and reuses an existing entry that differs only in case.
 * writeShortcut fills a DesktopEntry with a launchable Exec line plus X-Kelvaris-* copies of the
 * fields, and readShortcut and isOwnShortcut look for those copies. shellFolderNative finds each
 * special folder from XDG settings, and shellFolder turns it into a drive path when the drive
 * table has one.
 */
#include "platform/Shell.h"

#include "platform/CommandWords.h"
#include "platform/Drives.h"
#include "platform/MachineActions.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvr::platform {

namespace {

// The only group written and read; readShortcut rejects a file that lacks it.
const QString kEntryGroup = QStringLiteral("Desktop Entry");
// Present in every entry written by writeShortcut: it marks the entry as ours.
const QString kTargetKey = QStringLiteral("X-Kelvaris-Target");

// Empty when user-dirs.dirs is unreadable, has no XDG_DESKTOP_DIR line, or its value is still not
// absolute after expansion; the caller then uses $HOME/Desktop. Only $HOME is expanded. A line
// with a relative value is skipped, so a later line may still count.
QString userDirsDesktop()
{
    QFile f(xdgConfigHome() + QStringLiteral("/user-dirs.dirs"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& rawLine : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (!line.startsWith(QLatin1String("XDG_DESKTOP_DIR=")))
            continue;
        // 16 is the length of "XDG_DESKTOP_DIR=". Example: XDG_DESKTOP_DIR="$HOME/Bureau" gives
        // <home>/Bureau.
        QString value = line.mid(16).trimmed();
        // A lone '"' passes both the prefix and the suffix test; the size test keeps it from being
        // stripped as a quoted pair.
        if (value.startsWith(u'"') && value.endsWith(u'"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("$HOME"), QDir::homePath());
        if (value.startsWith(u'/'))
            return QDir::cleanPath(value);
    }
    return {};
}

} // namespace

// ---- Shortcuts ----------------------------------------------------------------------------

namespace {

// Names compare without case, as shortcut names do on Windows: an existing entry of the name in
// another case is that entry.
QString existingInAnyCase(const QString& native)
{
    const QFileInfo fi(native);
    // Searched only when the exact name is absent and its folder exists. The first
    // case-insensitive match in listing order wins, hidden entries included.
    if (!fi.exists() && fi.dir().exists()) {
        for (const QString& name : fi.dir().entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden)) {
            if (name.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
                return fi.dir().filePath(name);
        }
    }
    return native;
}

} // namespace

QString shortcutFile(const QString& linkPath)
{
    // A name already ending in ".desktop" is used as given, without the case lookup. "Foo.LNK"
    // becomes "Foo.desktop", which is then looked up.
    QString native = nativePathOfEitherForm(linkPath);
    if (native.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        return native;
    if (native.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        native.chop(4);
    return existingInAnyCase(native + QStringLiteral(".desktop"));
}

QString shortcutFileIn(const QString& folder, const QString& name)
{
    QString fileName = name;
    fileName.replace(u'\\', u'_').replace(u'/', u'_');
    if (fileName.endsWith(QLatin1String(".lnk"), Qt::CaseInsensitive))
        fileName.chop(4);
    if (fileName.isEmpty())
        return {};
    if (!fileName.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".desktop");
    const QString nativeFolder = nativePathOfEitherForm(folder);
    if (nativeFolder.isEmpty())
        return {};
    // cleanPath folds any "." or ".." steps, so comparing the result's parent with the folder
    // itself confirms that the entry lies directly in it; otherwise the result is empty.
    const QString file = QDir::cleanPath(nativeFolder + u'/' + fileName);
    // Whatever the name held, the entry lies in the folder itself.
    if (QFileInfo(file).absolutePath() != QDir::cleanPath(QFileInfo(nativeFolder).absoluteFilePath()))
        return {};
    return existingInAnyCase(file);
}

bool writeShortcut(const QString& linkPath, const ShellLink& link)
{
    const QString file = shortcutFile(linkPath);
    if (file.isEmpty())
        return false;
    const QString target = link.target.trimmed();
    // The resolved program is preferred. When resolveProgram finds none, the target is only
    // converted to a Linux path. The target as written is kept in X-Kelvaris-Target either way.
    QString program = resolveProgram(target);
    if (program.isEmpty())
        program = nativePathOfEitherForm(target);

    QStringList exec{program};
    // The arguments become separate Exec words after the program, and joinExec joins them with
    // desktop-entry quoting.
    exec << splitCommandLine(link.arguments);

    DesktopEntry entry;
    const QString g = kEntryGroup;
    entry.setValue(g, QStringLiteral("Type"), QStringLiteral("Application"));
    // Without a name, the file's base name is shown: "My App.desktop" gives "My App".
    entry.setValue(g, QStringLiteral("Name"), link.name.isEmpty() ? QFileInfo(file).completeBaseName() : link.name);
    if (!link.description.isEmpty())
        entry.setValue(g, QStringLiteral("Comment"), link.description);
    entry.setValue(g, QStringLiteral("Exec"), DesktopEntry::joinExec(exec));
    if (!link.workingDirectory.isEmpty())
        entry.setValue(g, QStringLiteral("Path"), nativePathOfEitherForm(link.workingDirectory));
    // A prepared image wins over the icon file, because desktops read images.
    if (!link.iconImage.isEmpty())
        entry.setValue(g, QStringLiteral("Icon"), link.iconImage);
    else if (!link.iconFile.isEmpty())
        entry.setValue(g, QStringLiteral("Icon"), nativePathOfEitherForm(link.iconFile));
    entry.setValue(g, QStringLiteral("Terminal"), QStringLiteral("false"));
    // Written even when the target is empty, so that contains() in readShortcut and isOwnShortcut
    // still marks the entry as ours.
    entry.setValue(g, kTargetKey, link.target);
    entry.setValue(g, QStringLiteral("X-Kelvaris-Arguments"), link.arguments);
    entry.setValue(g, QStringLiteral("X-Kelvaris-WorkingDirectory"), link.workingDirectory);
    entry.setValue(g, QStringLiteral("X-Kelvaris-Icon"), link.iconFile);
    entry.setValue(g, QStringLiteral("X-Kelvaris-IconIndex"), QString::number(link.iconIndex));
    entry.setValue(g, QStringLiteral("X-Kelvaris-ShowCommand"), QString::number(link.showCommand));
    entry.setValue(g, QStringLiteral("X-Kelvaris-HotKey"), QString::number(link.hotKey));
    if (!entry.save(file))
        return false;
    // Launchers start only entries marked executable.
    QFile(file).setPermissions(QFile::permissions(file) | QFileDevice::ExeOwner);
    return true;
}

std::optional<ShellLink> readShortcut(const QString& linkPath)
{
    const QString file = shortcutFile(linkPath);
    const auto entry = file.isEmpty() ? std::nullopt : DesktopEntry::load(file);
    if (!entry || !entry->groups().contains(kEntryGroup))
        return std::nullopt;
    const QString g = kEntryGroup;
    ShellLink link;
    link.name = entry->value(g, QStringLiteral("Name"));
    link.description = entry->value(g, QStringLiteral("Comment"));
    // Own entries are read back from the X-Kelvaris keys. ShowCommand defaults to 1 when the key
    // is missing; the other numbers default to 0.
    if (entry->contains(g, kTargetKey)) {
        link.target = entry->value(g, kTargetKey);
        link.arguments = entry->value(g, QStringLiteral("X-Kelvaris-Arguments"));
        link.workingDirectory = entry->value(g, QStringLiteral("X-Kelvaris-WorkingDirectory"));
        link.iconFile = entry->value(g, QStringLiteral("X-Kelvaris-Icon"));
        link.iconIndex = entry->value(g, QStringLiteral("X-Kelvaris-IconIndex")).toInt();
        link.showCommand = entry->value(g, QStringLiteral("X-Kelvaris-ShowCommand"), QStringLiteral("1")).toInt();
        link.hotKey = entry->value(g, QStringLiteral("X-Kelvaris-HotKey")).toInt();
        return link;
    }
    // An entry of another program: its Exec line, arguments re-quoted the Windows way.
    QStringList exec = DesktopEntry::splitExec(entry->value(g, QStringLiteral("Exec")));
    // Drops every two-character word starting with '%', such as the field codes %f and %U.
    exec.removeIf([](const QString& a) { return a.size() == 2 && a.startsWith(u'%'); });
    if (!exec.isEmpty())
        link.target = exec.takeFirst();
    QStringList args;
    for (const QString& a : std::as_const(exec))
        args << (a.contains(u' ') || a.isEmpty() ? u'"' + a + u'"' : a);
    link.arguments = args.join(u' ');
    link.workingDirectory = entry->value(g, QStringLiteral("Path"));
    link.iconFile = entry->value(g, QStringLiteral("Icon"));
    return link;
}

QStringList shortcutsIn(const QString& folder)
{
    const QDir dir(nativePathOfEitherForm(folder));
    QStringList names;
    // Sorted without case; chop(8) removes ".desktop", so "Notes.desktop" is listed as
    // "Notes.lnk".
    for (QString name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase)) {
        name.chop(8);
        names << name + QStringLiteral(".lnk");
    }
    return names;
}

bool isOwnShortcut(const QString& linkPath)
{
    const QString file = shortcutFile(linkPath);
    const auto entry = file.isEmpty() ? std::nullopt : DesktopEntry::load(file);
    return entry && entry->contains(kEntryGroup, kTargetKey);
}

bool removeShortcut(const QString& linkPath)
{
    const QString file = shortcutFile(linkPath);
    // Only regular files are removed; a folder named X.desktop is refused.
    return !file.isEmpty() && QFileInfo(file).isFile() && QFile::remove(file);
}

// ---- Special folders -----------------------------------------------------------------------------

QString shellFolderNative(ShellFolder folder)
{
    switch (folder) {
    case ShellFolder::Desktop: {
        const QString fromUserDirs = userDirsDesktop();
        return fromUserDirs.isEmpty() ? QDir::homePath() + QStringLiteral("/Desktop") : fromUserDirs;
    }
    case ShellFolder::StartMenu:
        return xdgDataHome() + QStringLiteral("/applications");
    case ShellFolder::Startup:
        return xdgConfigHome() + QStringLiteral("/autostart");
    case ShellFolder::Temp:
        // cleanPath drops any trailing slash, as the header promises for every folder.
        return QDir::cleanPath(QDir::tempPath());
    }
    return {};
}

QString shellFolder(ShellFolder folder)
{
    const QString native = shellFolderNative(folder);
    const QString dos = dosPath(native);
    // Falls back to the Linux path when no drive holds the folder.
    return dos.isEmpty() ? native : dos;
}

} // namespace kvr::platform
