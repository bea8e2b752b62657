/*
 * Reads the XDG base-directory variables and falls back to fixed folders when a variable is unset
 * or empty. The list functions put the user's own folder ahead of the system folders.
 */
#include "platform/XdgFolders.h"

#include <QDir>

namespace kvr::platform {

namespace {

QString xdgHome(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty variable counts as unset, and the fallback is appended to the home path, so
    // "/home/u" plus "/.config" gives "/home/u/.config".
    return value.isEmpty() ? QDir::homePath() + fallback : value;
}

QStringList xdgDirs(const char* variable, const QStringList& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    // Entries are split on ':' with empty ones dropped, so "a::b" gives {"a", "b"}, and a value of
    // only colons gives an empty list rather than the fallback.
    return value.isEmpty() ? fallback : value.split(u':', Qt::SkipEmptyParts);
}

} // namespace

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

} // namespace kvr::platform
