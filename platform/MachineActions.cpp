#include "platform/MachineActions.h"

#include "platform/AtomicWrite.h"
#include "platform/Drives.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace kvr::platform {

namespace {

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

} // namespace

bool journalEnabled() { return !qEnvironmentVariable("KVR_JOURNAL").isEmpty(); }

bool appendJournal(const QString& line)
{
    const QString file = qEnvironmentVariable("KVR_JOURNAL");
    if (file.isEmpty())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QString clean = line;
    clean.replace(u'\n', u' ');
    const QByteArray bytes = clean.toUtf8() + '\n';
    return f.write(bytes) == bytes.size();
}

bool shutdownMachine()
{
    if (journalEnabled())
        return appendJournal(QStringLiteral("shutdown"));
    return runQuietly(QStringLiteral("systemctl"), {QStringLiteral("poweroff")})
        || runQuietly(QStringLiteral("loginctl"), {QStringLiteral("poweroff")});
}

MediaStatus ejectMedium(QChar letter)
{
    letter = letter.toUpper();
    const Drive* drive = drives().find(letter);
    if (journalEnabled()) {
        appendJournal(QStringLiteral("eject ") + letter + u':');
        // A simulated medium is ours to remove; a real one stays where it is.
        if (drive && drive->realMount)
            return MediaStatus::done();
        return drives().ejectMedium(letter);
    }
    return drives().ejectMedium(letter);
}

std::optional<bool> screenSaverActive()
{
    if (journalEnabled()) {
        QFile f(screenSaverStateFile());
        if (!f.open(QIODevice::ReadOnly))
            return true;
        return f.readAll().trimmed() != "off";
    }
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
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        if (startDetached(QLatin1String(player), {absolute}))
            return true;
    }
    return false;
}

} // namespace kvr::platform
