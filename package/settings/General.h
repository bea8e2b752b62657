#pragma once
// [general] of the product INI: options of the user, shared by the programs, each of which reads
// them with its own defaults. One namespace per program lists the keys it reads or writes.

#include "package/settings/SettingKey.h"

namespace kvr::settings::general {

inline constexpr char Section[] = "general";

// Keys the main program, the settings window and the query-file manager read alike.
namespace shared {
// The two shortcut folders: lnkstart below the user's Start Menu folder, lnkother a full path
// whose default is the user's Desktop folder + OtherShortcutFolderName.
inline constexpr TextKey lnkstart{Section, "lnkstart", "Data Saving\\"};
inline constexpr TextKey lnkother{Section, "lnkother"};
inline constexpr char OtherShortcutFolderName[] = "Backup! Y2K coming\\";
inline constexpr FlagKey bstartsav{Section, "bstartsav", true};
inline constexpr FlagKey botherlnk{Section, "botherlnk", false};
// Day before month in the date prefix; the hint switch.
inline constexpr FlagKey dm{Section, "dm", true};
inline constexpr FlagKey vhint{Section, "vhint", true};
} // namespace shared

// The main program (kelvaris).
namespace mainprog {
using namespace shared;
inline constexpr FlagKey wav{Section, "wav", true};
inline constexpr FlagKey automate{Section, "automate", true};
inline constexpr FlagKey gif{Section, "gif", true};
inline constexpr FlagKey DskTurnGame{Section, "DskTurnGame", false};
inline constexpr FlagKey voirzip{Section, "voirzip", true};
inline constexpr FlagKey log{Section, "log", true};
// Also the delay the permanent-password dialog edits.
inline constexpr NumberKey timeoutsec{Section, "timeoutsec", 20};
inline constexpr NumberKey split{Section, "split", 197};
inline constexpr NumberKey logline{Section, "logline", 1500};
// Written at quit, read by no program of the system.
inline constexpr NumberKey top{Section, "top", 0};
inline constexpr NumberKey left{Section, "left", 0};
} // namespace mainprog

// The settings window (configkvr). It writes vhint and never reads it.
namespace cfg {
using namespace shared;
inline constexpr FlagKey automate{Section, "automate", false};
} // namespace cfg

// The scheduler (kvr_run).
namespace scheduler {
inline constexpr FlagKey automate{Section, "automate", false};
inline constexpr FlagKey tstrun{Section, "tstrun", false};
} // namespace scheduler

// The query-file manager (kvr_pro). It writes vhint and never reads it.
namespace kvrpro {
using namespace shared;
} // namespace kvrpro

// The file-manager companion (kvr_expl), read and written by its folder window.
namespace explorer {
using shared::dm;
using shared::vhint;
} // namespace explorer

// The switches and name replacements of the shortcut set; no program of the system writes them.
namespace shortcuts {
inline constexpr FlagKey blnkall{Section, "blnkall", true};
inline constexpr FlagKey lnkresta{Section, "lnkresta", true};
inline constexpr FlagKey blnkcfg{Section, "blnkcfg", true};
inline constexpr FlagKey blnkpro{Section, "blnkpro", false};
inline constexpr TextKey lnkcfg{Section, "lnkcfg", ""};
inline constexpr TextKey lnkspan{Section, "lnkspan", ""};
inline constexpr TextKey lnkpro{Section, "lnkpro", ""};
} // namespace shortcuts

// The shortcut folders as a program finds them: start := startMenuFolder + lnkstart; other :=
// lnkother, or desktopFolder + OtherShortcutFolderName; each kept (created, rebuilt) by its switch.
struct ShortcutFolders {
    QString start;
    QString other;
    bool keepStart = shared::bstartsav.defaultValue;
    bool keepOther = shared::botherlnk.defaultValue;
};
ShortcutFolders readShortcutFolders(const platform::TIniFile& ini, const QString& startMenuFolder,
                                    const QString& desktopFolder);

// Everything the main program reads from [general] at start and before each job.
struct MainGeneral {
    ShortcutFolders folders;
    bool wav = mainprog::wav.defaultValue;
    bool automate = mainprog::automate.defaultValue;
    bool gif = mainprog::gif.defaultValue;
    bool dm = shared::dm.defaultValue;
    bool vhint = shared::vhint.defaultValue;
    bool DskTurnGame = mainprog::DskTurnGame.defaultValue;
    bool voirzip = mainprog::voirzip.defaultValue;
    bool log = mainprog::log.defaultValue;
    int timeoutsec = mainprog::timeoutsec.defaultValue;
    int split = mainprog::split.defaultValue;
    int logline = mainprog::logline.defaultValue;
};
MainGeneral readMainGeneral(const platform::TIniFile& ini, const QString& startMenuFolder,
                            const QString& desktopFolder);

} // namespace kvr::settings::general
