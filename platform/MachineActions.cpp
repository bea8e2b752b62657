/*
 * Carries out the machine actions by starting system programs found on the PATH, each guarded so
 * that a missing, failing or hung program gives false or nullopt rather than an error. Every
 * public action checks journalEnabled first and, when it is on, writes its journal line instead.
 * In that case the screen-saver state is kept in a small state file, so reads see what writes set.
 * Paths are resolved to Linux form and checked to exist before anything is journaled or launched.
 */
#include "platform/MachineActions.h"

#include "platform/AtomicWrite.h"
#include "platform/Drives.h"
#include "platform/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace kvr::platform {

namespace {

// Runs a program to its end, merging its output and never reading it; true only for a normal exit
// with code 0. A program still running at the timeout is killed and counted as a failure, so the
// caller waits at most the timeout plus one second.
bool runQuietly(const QString& program, const QStringList& args, int timeoutMs = 15000)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(exe, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The trimmed standard output of a program that exits with 0 within five seconds; nullopt when the
// program is missing, times out, crashes or fails.
std::optional<QString> outputOf(const QString& program, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool startDetached(const QString& program, const QStringList& args)
{
    const QString exe = QStandardPaths::findExecutable(program);
    return !exe.isEmpty() && QProcess::startDetached(exe, args);
}

QString screenSaverStateFile()
{
    return xdgStateHome() + QStringLiteral("/kelvaris/screensaver");
}

// The desktop's program for a folder, document or address.
bool launchDetached(const QString& target) { return startDetached(QStringLiteral("xdg-open"), {target}); }

// Before anything is journaled or launched, the path must name an existing folder, or for a
// document anything that exists, so xdg-open is never asked to open a missing target.
bool openExisting(const QString& path, bool folder)
{
    const QFileInfo info(nativePathOfEitherForm(path));
    if (info.filePath().isEmpty() || !(folder ? info.isDir() : info.exists()))
        return false;
    const QString absolute = info.absoluteFilePath();
    if (journalEnabled())
        return appendJournal((folder ? QStringLiteral("open-folder ") : QStringLiteral("open-document ")) + absolute);
    return launchDetached(absolute);
}

} // namespace

bool shutdownMachine()
{
    if (journalEnabled())
        return appendJournal(QStringLiteral("shutdown"));
    return runQuietly(QStringLiteral("systemctl"), {QStringLiteral("poweroff")})
        || runQuietly(QStringLiteral("loginctl"), {QStringLiteral("poweroff")});
}

MediaStatus ejectMedium(QChar letter)
{
    // Upper-cased so that 'e' and 'E' name the same drive in the journal and in the table.
    letter = letter.toUpper();
    if (journalEnabled()) {
        // A trial run leaves every medium in place, simulated or real, so the next scripted run
        // finds it; what a real eject would refuse is refused the same.
        appendJournal(QStringLiteral("eject ") + letter + u':');
        return drives().ejectRefusal(letter);
    }
    return drives().ejectMedium(letter);
}

std::optional<bool> screenSaverActive()
{
    if (journalEnabled()) {
        QFile f(screenSaverStateFile());
        // With no state file yet, the screen saver was never set off, so it counts as on.
        if (!f.open(QIODevice::ReadOnly))
            return true;
        return f.readAll().trimmed() != "off";
    }
    // GNOME's setting is asked first; xdg-screensaver's status is asked only when gsettings is
    // missing or fails.
    if (const auto gnome = outputOf(QStringLiteral("gsettings"), {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.screensaver"),
                                                                  QStringLiteral("idle-activation-enabled")}))
        return *gnome == QLatin1String("true");
    if (const auto status = outputOf(QStringLiteral("xdg-screensaver"), {QStringLiteral("status")}))
        return *status == QLatin1String("enabled");
    return std::nullopt;
}

bool setScreenSaverActive(bool active)
{
    const QString word = active ? QStringLiteral("on") : QStringLiteral("off");
    if (journalEnabled()) {
        const QString file = screenSaverStateFile();
        // The state folder may not exist yet on a first trial run.
        QDir().mkpath(QFileInfo(file).path());
        writeFileAtomically(file, word.toLatin1() + '\n');
        return appendJournal(QStringLiteral("screensaver ") + word);
    }
    if (runQuietly(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.screensaver"),
                                                  QStringLiteral("idle-activation-enabled"),
                                                  active ? QStringLiteral("true") : QStringLiteral("false")}))
        return true;
    return runQuietly(QStringLiteral("xset"), {QStringLiteral("s"), word});
}

bool playSound(const QString& file)
{
    const QString native = nativePath(file);
    if (native.isEmpty() || !QFileInfo(native).isFile())
        return false;
    const QString absolute = QFileInfo(native).absoluteFilePath();
    if (journalEnabled())
        return appendJournal(QStringLiteral("sound ") + absolute);
    // The players are tried in order, and the first that starts wins, without waiting to learn
    // whether it could play the file.
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        if (startDetached(QLatin1String(player), {absolute}))
            return true;
    }
    return false;
}

bool openFolder(const QString& folder) { return openExisting(folder, true); }

bool openDocument(const QString& document) { return openExisting(document, false); }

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

QString nativePathOfEitherForm(const QString& path)
{
    // A path starting with '/' is already in Linux form: backslashes become slashes and cleanPath
    // folds them, e.g. "/home/u/Desktop\notes\a.txt" gives "/home/u/Desktop/notes/a.txt".
    if (path.startsWith(u'/')) {
        QString p = path;
        p.replace(u'\\', u'/');
        return QDir::cleanPath(p);
    }
    return nativePath(path);
}

} // namespace kvr::platform
