/*
 * Fills the shortcut folders and the main program's [general] values, each value read with the
 * default of its own key. readMainGeneral builds its folders through readShortcutFolders, so both
 * paths share one rule for them.
 */
#include "package/settings/General.h"

namespace kvr::settings::general {

using namespace shared;

ShortcutFolders readShortcutFolders(const platform::TIniFile& ini, const QString& startMenuFolder,
                                    const QString& desktopFolder)
{
    ShortcutFolders f;
    // lnkstart is appended to the Start Menu folder rather than taken as a full path, unlike
    // lnkother below.
    f.start = startMenuFolder + read(ini, lnkstart);
    // The desktop-based path is passed as the fallback for an absent lnkother.
    f.other = read(ini, lnkother, desktopFolder + QLatin1String(OtherShortcutFolderName));
    f.keepStart = read(ini, bstartsav);
    f.keepOther = read(ini, botherlnk);
    return f;
}

MainGeneral readMainGeneral(const platform::TIniFile& ini, const QString& startMenuFolder,
                            const QString& desktopFolder)
{
    MainGeneral g;
    g.folders = readShortcutFolders(ini, startMenuFolder, desktopFolder);
    g.wav = read(ini, mainprog::wav);
    g.automate = read(ini, mainprog::automate);
    g.gif = read(ini, mainprog::gif);
    // dm and vhint come from the shared keys, not from mainprog.
    g.dm = read(ini, dm);
    g.vhint = read(ini, vhint);
    g.DskTurnGame = read(ini, mainprog::DskTurnGame);
    g.voirzip = read(ini, mainprog::voirzip);
    g.log = read(ini, mainprog::log);
    g.timeoutsec = read(ini, mainprog::timeoutsec);
    g.split = read(ini, mainprog::split);
    g.logline = read(ini, mainprog::logline);
    return g;
}

} // namespace kvr::settings::general
