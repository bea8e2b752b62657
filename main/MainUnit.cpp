/*
 * Keeps the single MainUnit of the process in a function-local static and fills it at start-up.
 * initialiseMainUnit must run before mainUnit() is used for paths or the INI. When the program
 * folder has no reachable drive path, it returns with only the counter and the folder flag set.
 */
#include "main/MainUnit.h"

#include "package/Lg_Kvr.h"
#include "package/settings/Sections.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace kvr::mainprog {

namespace {
MainUnit& state()
{
    // Created on the first call; both accessors return this same object.
    static MainUnit unit;
    return unit;
}
} // namespace

MainUnit& mainUnit() { return state(); }

MainUnit& initialiseMainUnit()
{
    MainUnit& u = state();
    u.autoCloseCounter = 0;
    u.applicationFolderChosen = true;
    // A drive table that does not cover the program folder gives it a letter of its own.
    u.programFolder = platform::reachableDosPath(platform::programFolder());
    if (u.programFolder.isEmpty())
        return u;
    // The trailing backslash is required because the work directory and the file paths below are
    // appended directly to it.
    if (!u.programFolder.endsWith(u'\\'))
        u.programFolder += u'\\';
    u.workDirectory = u.programFolder + QStringLiteral("Sas_Zip\\");
    if (!platform::directoryExists(u.workDirectory))
        platform::forceDirectories(u.workDirectory);
    u.iniPath = u.programFolder + QLatin1String(settings::ProductIniName);
    u.logPath = u.programFolder + LogFileName;
    u.ini = std::make_unique<platform::TIniFile>(u.iniPath);
    const platform::StartupInfo info = platform::startupInfo();
    // showWindow is taken only when the start-up flags are exactly 0x41; otherwise the show mode
    // is 0.
    u.showMode = info.flags == 0x41 ? info.showWindow : 0;
    return u;
}

} // namespace kvr::mainprog
