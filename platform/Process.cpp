#include "platform/Process.h"

#include "platform/DesktopEntry.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/MachineActions.h"
#include "platform/XdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace kvr::platform {

namespace {

// The system's programs as the command lines of the other programs name them (lower case,
// without ".exe"); each is the executable of that name in the program folder.
constexpr const char* kOwnPrograms[] = {"kelvaris", "kvr_run",   "setup",     "kvr_pro",
                                        "kvr_expl", "configkvr", "kvr_admin", "kvr_span"};

// The file part of a program name in lower case without ".exe" ("C:\WINDOWS\Explorer.EXE" -> "explorer").
QString programBaseName(const QString& program)
{
    QString name = dosFileName(program).toLower();
    if (name.endsWith(QLatin1String(".exe")))
        name.chop(4);
    return name;
}

bool isOwnProgramName(const QString& name)
{
    return std::any_of(std::begin(kOwnPrograms), std::end(kOwnPrograms),
                       [&name](const char* own) { return name == QLatin1String(own); });
}

// The executable in the program folder for a name of one of the system's programs.
std::optional<QString> ownProgramFor(const QString& program)
{
    const QString name = programBaseName(program);
    if (!isOwnProgramName(name))
        return std::nullopt;
    return programFolder() + u'/' + name;
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

bool isWindowsPath(const QString& path)
{
    return !driveLetterOf(path).isNull() || path.contains(u'\\');
}

// An absolute Windows-form path on a drive of the table ("C:\notes\x.txt").
bool isDrivePath(const QString& arg)
{
    return arg.size() >= 3 && arg.at(1) == u':' && (arg.at(2) == u'\\' || arg.at(2) == u'/')
        && drives().find(arg.at(0).toUpper()) != nullptr;
}

bool isOwnExecutable(const QString& nativeProgram)
{
    const QFileInfo fi(nativeProgram);
    return fi.absolutePath() == programFolder() && isOwnProgramName(fi.fileName());
}

QString showModeText(const StartupInfo& info)
{
    return QString::number(info.flags) + u',' + QString::number(info.showWindow);
}

// The first token of a command line and the raw text after it.
std::pair<QString, QString> splitFirst(const QString& commandLine)
{
    const QString line = commandLine.trimmed();
    bool inQuotes = false;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        if (line.at(i) == u'"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (line.at(i) == u' ' || line.at(i) == u'\t'))
            break;
    }
    return {QString(line.left(i)).remove(u'"'), line.mid(i).trimmed()};
}

// The folder of an Explorer command line ("/e,/idlist,/root,C:\Data\"): the text after the
// leading switches.
QString explorerFolder(const QString& arguments)
{
    static const QStringList switches{QStringLiteral("/e"), QStringLiteral("/n"), QStringLiteral("/idlist"),
                                      QStringLiteral("/root"), QStringLiteral("/select"), QStringLiteral("/separate")};
    const QStringList items = QString(arguments).remove(u'"').split(u',');
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString item = items.at(i).trimmed();
        if (!switches.contains(item, Qt::CaseInsensitive) && !item.startsWith(u':'))
            return items.mid(i).join(u',').trimmed();
    }
    return {};
}

// Windows starts "C:\Program Files\x.exe a" unquoted by trying ever longer prefixes up to each
// blank; do the same so a program folder with blanks in its name still starts.
std::pair<QString, QStringList> resolveCommand(const QString& commandLine)
{
    const QStringList parts = splitCommandLine(commandLine);
    if (parts.isEmpty())
        return {};
    QString program = resolveProgram(parts.first());
    if (!program.isEmpty())
        return {program, parts.mid(1)};
    if (commandLine.trimmed().startsWith(u'"'))
        return {};
    QString candidate = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        candidate += u' ' + parts.at(i);
        program = resolveProgram(candidate);
        if (!program.isEmpty())
            return {program, parts.mid(i + 1)};
    }
    return {};
}

// The file of a desktop id: "foo-bar.desktop" may also live as applications/foo/bar.desktop.
QString desktopFileOfId(const QString& id)
{
    for (const QString& dir : xdgDataDirs()) {
        const QString apps = dir + QStringLiteral("/applications/");
        if (QFileInfo::exists(apps + id))
            return apps + id;
        QString nested = id;
        for (qsizetype i = nested.indexOf(u'-'); i >= 0; i = nested.indexOf(u'-', i + 1)) {
            nested[i] = u'/';
            if (QFileInfo::exists(apps + nested))
                return apps + nested;
        }
    }
    return {};
}

// mimeapps.list files in the order of the freedesktop association specification.
QStringList mimeAppsLists()
{
    QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(u':', Qt::SkipEmptyParts);
    QStringList files;
    auto addDir = [&](const QString& dir) {
        for (const QString& d : desktops)
            files << dir + u'/' + d + QStringLiteral("-mimeapps.list");
        files << dir + QStringLiteral("/mimeapps.list");
    };
    for (const QString& dir : xdgConfigDirs())
        addDir(dir);
    const QStringList data = xdgDataDirs();
    for (const QString& dir : data)
        addDir(dir + QStringLiteral("/applications"));
    return files;
}

QStringList listValue(const DesktopEntry& entry, const QString& group, const QString& key)
{
    return entry.value(group, key).split(u';', Qt::SkipEmptyParts);
}

// The program of an installed desktop entry's Exec line, found through PATH when bare.
QString programOfDesktopId(const QString& id)
{
    const QString file = desktopFileOfId(id);
    if (file.isEmpty())
        return {};
    const auto entry = DesktopEntry::load(file);
    const QString g = QStringLiteral("Desktop Entry");
    // A terminal program cannot run without a terminal window, which we do not open.
    if (!entry || entry->value(g, QStringLiteral("Hidden")) == QLatin1String("true")
        || entry->value(g, QStringLiteral("Terminal")) == QLatin1String("true"))
        return {};
    const QStringList exec = DesktopEntry::splitExec(entry->value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
    if (exec.isEmpty())
        return {};
    const QString program = exec.first();
    if (program.startsWith(u'/'))
        return isExecutableFile(program) ? program : QString();
    return QStandardPaths::findExecutable(program);
}

// Visits the installed desktop entries of a MIME type in the order of desktopEntriesForMimeType
// until `visit` returns true.
void visitDesktopEntriesOf(const QString& mimeType, const std::function<bool(const QString&)>& visit)
{
    const QString defaults = QStringLiteral("Default Applications");
    const QString added = QStringLiteral("Added Associations");
    const QString removed = QStringLiteral("Removed Associations");
    QStringList seen;
    QStringList removedIds;
    QStringList addedIds;
    auto offer = [&](const QString& id) {
        if (removedIds.contains(id) || seen.contains(id) || desktopFileOfId(id).isEmpty())
            return false;
        seen << id;
        return visit(id);
    };
    for (const QString& listFile : mimeAppsLists()) {
        const auto list = DesktopEntry::load(listFile);
        if (!list)
            continue;
        for (const QString& id : listValue(*list, defaults, mimeType)) {
            if (offer(id))
                return;
        }
        for (const QString& id : listValue(*list, added, mimeType)) {
            if (!removedIds.contains(id) && !addedIds.contains(id))
                addedIds << id;
        }
        removedIds << listValue(*list, removed, mimeType);
    }
    for (const QString& id : std::as_const(addedIds)) {
        if (offer(id))
            return;
    }
    for (const QString& dir : xdgDataDirs()) {
        const QDir apps(dir + QStringLiteral("/applications"));
        for (const QString& name : apps.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const auto entry = DesktopEntry::load(apps.filePath(name));
            if (entry && listValue(*entry, QStringLiteral("Desktop Entry"), QStringLiteral("MimeType")).contains(mimeType)
                && offer(name))
                return;
        }
    }
}

// The program and arguments as the child gets them: programs of other makers cannot read the
// system's drive letters, so they are handed Linux paths.
QStringList handedOver(const QString& program, QStringList args)
{
    if (!isOwnExecutable(program)) {
        for (QString& arg : args) {
            if (isDrivePath(arg))
                arg = nativePath(arg);
        }
    }
    return QStringList{program} + args;
}

// Starts the program (a Linux path) with its arguments, each handed over as it is.
StartResult run(QStringList args, const StartupInfo& info, bool wait, const std::function<void()>& pump)
{
    StartResult result;
    if (args.isEmpty())
        return result;
    QProcess process;
    process.setProgram(args.takeFirst());
    process.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KVR_SHOWMODE"), showModeText(info));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    if (!wait) {
        result.started = process.startDetached(&result.pid);
        return result;
    }
    process.start();
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;
    result.pid = process.processId();
    // Short sleeps inside waitForFinished keep the caller's windows alive without a busy loop.
    while (!process.waitForFinished(20)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (pump)
            pump();
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed ? -1 : process.exitCode();
    return result;
}

} // namespace

QString programForMimeType(const QString& mimeType)
{
    QString program;
    visitDesktopEntriesOf(mimeType, [&](const QString& id) {
        program = programOfDesktopId(id);
        return !program.isEmpty();
    });
    return program;
}

QStringList desktopEntriesForMimeType(const QString& mimeType)
{
    QStringList ids;
    visitDesktopEntriesOf(mimeType, [&](const QString& id) {
        ids << id;
        return false;
    });
    return ids;
}

StartupInfo startupInfo()
{
    StartupInfo info;
    const QStringList parts = qEnvironmentVariable("KVR_SHOWMODE").split(u',');
    if (parts.size() != 2)
        return info;
    bool okFlags = false;
    bool okShow = false;
    const quint32 flags = parts.at(0).trimmed().toUInt(&okFlags);
    const int show = parts.at(1).trimmed().toInt(&okShow);
    if (okFlags && okShow) {
        info.flags = flags;
        info.showWindow = show;
    }
    return info;
}

QString programFolder()
{
    const QString overridden = qEnvironmentVariable("KVR_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    return QFileInfo(programPath()).absolutePath();
}

void nameTheZoneFileOnce()
{
    const char* zoneFile = "/etc/localtime";
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QString::fromLatin1(zoneFile)))
        qputenv("TZ", QByteArray(":") + zoneFile);
}

QString programPath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString resolveProgram(const QString& program)
{
    if (program.trimmed().isEmpty())
        return {};
    const bool windowsForm = isWindowsPath(program);
    const bool linuxPath = !windowsForm && program.contains(u'/');
    const QString native = windowsForm ? nativePath(program) : program;
    if ((windowsForm || linuxPath) && !native.isEmpty() && isExecutableFile(native))
        return QFileInfo(native).absoluteFilePath();
    if (const auto own = ownProgramFor(program))
        return isExecutableFile(*own) ? *own : QString();
    QString found;
    if (!windowsForm && !linuxPath)
        found = QStandardPaths::findExecutable(program);
    // Notepad's counterpart is the desktop's text editor.
    if (found.isEmpty() && programBaseName(program) == QLatin1String("notepad"))
        found = programForMimeType(QStringLiteral("text/plain"));
    return found;
}

StartResult startProcess(const QString& commandLine, const StartupInfo& info, bool wait,
                         const std::function<void()>& pump)
{
    // Explorer's counterpart is the file manager, opened (or journaled) as a machine action.
    const auto [first, rest] = splitFirst(commandLine);
    if (programBaseName(first) == QLatin1String("explorer") && resolveProgram(first).isEmpty()) {
        StartResult result;
        result.started = openFolder(explorerFolder(rest));
        result.exitCode = result.started && wait ? 0 : -1;
        return result;
    }
    return run(resolveCommandLine(commandLine), info, wait, pump);
}

StartResult startProgram(const QString& program, const QStringList& arguments, const StartupInfo& info, bool wait,
                         const std::function<void()>& pump)
{
    const QString found = resolveProgram(program);
    if (found.isEmpty())
        return {};
    return run(handedOver(found, arguments), info, wait, pump);
}

QStringList resolveCommandLine(const QString& commandLine)
{
    const auto [program, args] = resolveCommand(commandLine);
    if (program.isEmpty())
        return {};
    return handedOver(program, args);
}

} // namespace kvr::platform
