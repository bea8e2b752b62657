#include "platform/Shell.h"

#include "platform/AtomicWrite.h"
#include "platform/CommandWords.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/MachineActions.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kvr::platform {

namespace {

const QString kEntryGroup = QStringLiteral("Desktop Entry");
// Present in every entry written by writeShortcut: it marks the entry as ours.
const QString kTargetKey = QStringLiteral("X-Kelvaris-Target");

QString unescapeValue(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar n = raw.at(++i);
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        default: out += c; out += n; break;  // e.g. "\;" inside lists stays for the list reader
        }
    }
    return out;
}

QString escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case ' ':
            // Readers trim the value: keep blanks at either end.
            out += i == 0 || i == value.size() - 1 ? QStringLiteral("\\s") : QStringLiteral(" ");
            break;
        default: out += c; break;
        }
    }
    return out;
}

// A Linux path for a path given in either form; the tail of a Linux path joined with
// backslashes (a shell folder outside every drive + "\name") is taken as folders.
QString toNativeAnyForm(const QString& path)
{
    if (path.startsWith(u'/')) {
        QString p = path;
        p.replace(u'\\', u'/');
        return QDir::cleanPath(p);
    }
    return nativePath(path);
}

QString userDirsDesktop()
{
    QFile f(xdgConfigHome() + QStringLiteral("/user-dirs.dirs"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& rawLine : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (!line.startsWith(QLatin1String("XDG_DESKTOP_DIR=")))
            continue;
        QString value = line.mid(16).trimmed();
        if (value.startsWith(u'"') && value.endsWith(u'"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("$HOME"), QDir::homePath());
        if (value.startsWith(u'/'))
            return QDir::cleanPath(value);
    }
    return {};
}

QString xdgHome(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

QStringList xdgDirs(const char* variable, const QStringList& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : value.split(u':', Qt::SkipEmptyParts);
}

bool launchDetached(const QString& argument)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return !opener.isEmpty() && QProcess::startDetached(opener, {argument});
}

} // namespace

// ---- DesktopEntry -------------------------------------------------------------------------

std::optional<DesktopEntry> DesktopEntry::load(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    DesktopEntry entry;
    Group* current = nullptr;
    for (const QByteArray& rawLine : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(rawLine);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = trimmed.mid(1, trimmed.size() - 2);
            current = entry.findGroup(name);
            if (!current) {
                entry.m_groups.append(Group{name, {}});
                current = &entry.m_groups.last();
            }
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(u'#')) {
            // Comments stay where they are; blank lines are rewritten between groups only.
            if (!trimmed.isEmpty()) {
                if (current)
                    current->entries.append({QString(), line});
                else
                    entry.m_header << line;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first occurrence of a key counts.
        bool seen = key.isEmpty();
        for (const auto& e : std::as_const(current->entries))
            seen = seen || e.first == key;
        if (!seen)
            current->entries.append({key, line.mid(eq + 1).trimmed()});
    }
    return entry;
}

bool DesktopEntry::save(const QString& file) const
{
    QString text;
    for (const QString& h : m_header)
        text += h + u'\n';
    bool first = true;
    for (const Group& g : m_groups) {
        if (!first)
            text += u'\n';
        first = false;
        text += u'[' + g.name + QStringLiteral("]\n");
        for (const auto& [key, raw] : g.entries)
            text += (key.isEmpty() ? raw : key + u'=' + raw) + u'\n';
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    return writeFileAtomically(file, text.toUtf8());
}

DesktopEntry::Group* DesktopEntry::findGroup(const QString& name)
{
    for (Group& g : m_groups) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

const DesktopEntry::Group* DesktopEntry::findGroup(const QString& name) const
{
    for (const Group& g : m_groups) {
        if (g.name == name)
            return &g;
    }
    return nullptr;
}

QString DesktopEntry::value(const QString& group, const QString& key, const QString& def) const
{
    if (const Group* g = findGroup(group)) {
        for (const auto& [k, raw] : g->entries) {
            if (k == key && !key.isEmpty())
                return unescapeValue(raw);
        }
    }
    return def;
}

bool DesktopEntry::contains(const QString& group, const QString& key) const
{
    if (const Group* g = findGroup(group)) {
        for (const auto& e : g->entries) {
            if (e.first == key && !key.isEmpty())
                return true;
        }
    }
    return false;
}

void DesktopEntry::setValue(const QString& group, const QString& key, const QString& value)
{
    Group* g = findGroup(group);
    if (!g) {
        m_groups.append(Group{group, {}});
        g = &m_groups.last();
    }
    for (auto& e : g->entries) {
        if (e.first == key) {
            e.second = escapeValue(value);
            return;
        }
    }
    g->entries.append({key, escapeValue(value)});
}

void DesktopEntry::remove(const QString& group, const QString& key)
{
    if (Group* g = findGroup(group))
        g->entries.removeIf([&](const auto& e) { return e.first == key; });
}

QStringList DesktopEntry::groups() const
{
    QStringList names;
    for (const Group& g : m_groups)
        names << g.name;
    return names;
}

QStringList DesktopEntry::keys(const QString& group) const
{
    QStringList names;
    if (const Group* g = findGroup(group)) {
        for (const auto& e : g->entries) {
            if (!e.first.isEmpty())
                names << e.first;
        }
    }
    return names;
}

QString DesktopEntry::quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString out;
    if (needsQuotes)
        out += u'"';
    for (const QChar c : argument) {
        if (c == u'%')
            out += QStringLiteral("%%");
        else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    if (needsQuotes)
        out += u'"';
    return out;
}

QString DesktopEntry::joinExec(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& a : arguments)
        quoted << quoteExecArgument(a);
    return quoted.join(u' ');
}

QStringList DesktopEntry::splitExec(const QString& exec)
{
    CommandWords words;
    bool inQuotes = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes && c == u'\\' && i + 1 < exec.size()) {
            words.append(exec.at(++i));
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            words.quote();
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            words.endWord();
        } else if (c == u'%' && i + 1 < exec.size() && exec.at(i + 1) == u'%') {
            words.append(u'%');
            ++i;
        } else {
            words.append(c);
        }
    }
    return words.finish();
}

// ---- Shortcuts ----------------------------------------------------------------------------

namespace {

// Names compare without case, as shortcut names do on Windows: an existing entry of the name in
// another case is that entry.
QString existingInAnyCase(const QString& native)
{
    const QFileInfo fi(native);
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
    QString native = toNativeAnyForm(linkPath);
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
    const QString nativeFolder = toNativeAnyForm(folder);
    if (nativeFolder.isEmpty())
        return {};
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
    QString program = resolveProgram(target);
    if (program.isEmpty())
        program = toNativeAnyForm(target);

    QStringList exec{program};
    exec << splitCommandLine(link.arguments);

    DesktopEntry entry;
    const QString g = kEntryGroup;
    entry.setValue(g, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(g, QStringLiteral("Name"), link.name.isEmpty() ? QFileInfo(file).completeBaseName() : link.name);
    if (!link.description.isEmpty())
        entry.setValue(g, QStringLiteral("Comment"), link.description);
    entry.setValue(g, QStringLiteral("Exec"), DesktopEntry::joinExec(exec));
    if (!link.workingDirectory.isEmpty())
        entry.setValue(g, QStringLiteral("Path"), toNativeAnyForm(link.workingDirectory));
    if (!link.iconImage.isEmpty())
        entry.setValue(g, QStringLiteral("Icon"), link.iconImage);
    else if (!link.iconFile.isEmpty())
        entry.setValue(g, QStringLiteral("Icon"), toNativeAnyForm(link.iconFile));
    entry.setValue(g, QStringLiteral("Terminal"), QStringLiteral("false"));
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
    const QDir dir(toNativeAnyForm(folder));
    QStringList names;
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
    return !file.isEmpty() && QFileInfo(file).isFile() && QFile::remove(file);
}

// ---- XDG and special folders ----------------------------------------------------------------------

QString xdgConfigHome() { return xdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config")); }
QString xdgDataHome() { return xdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share")); }
QString xdgStateHome() { return xdgHome("XDG_STATE_HOME", QStringLiteral("/.local/state")); }

QStringList xdgConfigDirs()
{
    return QStringList{xdgConfigHome()} + xdgDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
}

QStringList xdgDataDirs()
{
    return QStringList{xdgDataHome()}
         + xdgDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
}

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
        return QDir::cleanPath(QDir::tempPath());
    }
    return {};
}

QString shellFolder(ShellFolder folder)
{
    const QString native = shellFolderNative(folder);
    const QString dos = dosPath(native);
    return dos.isEmpty() ? native : dos;
}

// ---- Opening in other programs ------------------------------------------------------------

bool openFolder(const QString& folder)
{
    const QString native = toNativeAnyForm(folder);
    if (native.isEmpty() || !QFileInfo(native).isDir())
        return false;
    const QString absolute = QFileInfo(native).absoluteFilePath();
    if (journalEnabled())
        return appendJournal(QStringLiteral("open-folder ") + absolute);
    return launchDetached(absolute);
}

bool openDocument(const QString& document)
{
    const QString native = toNativeAnyForm(document);
    if (native.isEmpty() || !QFileInfo::exists(native))
        return false;
    const QString absolute = QFileInfo(native).absoluteFilePath();
    if (journalEnabled())
        return appendJournal(QStringLiteral("open-document ") + absolute);
    return launchDetached(absolute);
}

bool openUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    // Only addresses go this way; a local path ("C:\x" parses as scheme "c") or an option-like
    // text never reaches xdg-open.
    if (!parsed.isValid() || parsed.scheme().size() < 2 || parsed.isLocalFile() || url.startsWith(u'-'))
        return false;
    if (journalEnabled())
        return appendJournal(QStringLiteral("open-url ") + parsed.toString(QUrl::FullyEncoded));
    return launchDetached(parsed.toString(QUrl::FullyEncoded));
}

} // namespace kvr::platform
