#pragma once
// [admini] of the product INI: the restrictions and the administrator digest, written by the
// administrator program; the programs of the system only read them. Every flag defaults to true
// (allowed); passw empty means no administrator password.

#include "package/settings/SettingKey.h"

#include <functional>

namespace kvr::settings::admini {

inline constexpr char Section[] = "admini";

inline constexpr FlagKey s{Section, "s", true};  // the screen saver may run during a run
inline constexpr FlagKey e{Section, "e", true};  // free-space label, explorer
inline constexpr FlagKey f{Section, "f", true};  // formatting
inline constexpr FlagKey c{Section, "c", true};  // queries management; false: a wrong password ends it
inline constexpr FlagKey a{Section, "a", true};  // automation check box
inline constexpr FlagKey d{Section, "d", true};  // deleting the destination history
inline constexpr FlagKey n{Section, "n", true};  // creating a destination folder
inline constexpr FlagKey z{Section, "z", true};  // permanent zip password and auto-close dialog
inline constexpr FlagKey r{Section, "r", true};  // cut and restore keys
inline constexpr FlagKey l{Section, "l", true};  // log menu; ask before emptying a long log
inline constexpr TextKey passw{Section, "passw", ""};

struct Permissions {
    bool s = true, e = true, f = true, c = true, a = true, d = true, n = true, z = true, r = true, l = true;

    // A correct administrator password at the main program's interactive start lifts seven of
    // the restrictions; d, n (and s) stay as [admini] sets them.
    void liftRestrictions();
};

Permissions readPermissions(const platform::TIniFile& ini);
// What the administrator program writes: every flag as 1 or 0.
void writePermissions(platform::TIniFile& ini, const Permissions& permissions);

// What a control refused by the administrator shows as its hint.
inline constexpr char FeatureDeactivatedHint[] = "Feature DEactivated by your administrator.";
// What the settings window and the query-file manager show before ending on a wrong password.
inline constexpr char ForbiddenUseMessage[] = "Forbidden use by your administrator";
// A stored digest equal to this counts as no password.
inline constexpr char ReferenceDigest[] = "7E04A1C6 5F3D8E27 C4E85D0F E1728F53 B4D06A9E";

// SHA-1 of the password (one byte per character) as five groups of eight upper-case hex digits
// separated by single blanks. The empty password gives the five SHA-1 initial values, as the
// administrator program's hash component returns them for an empty text.
QString administratorDigest(const QString& password);
// passw neither empty nor the reference digest: the password must be asked.
bool administratorPasswordSet(const QString& passw);
// Exact, case-sensitive comparison of the typed password's digest with passw.
bool administratorPasswordMatches(const QString& passw, const QString& typed);

enum class LockResult {
    NotAsked,    // no administrator password
    Matched,     // the right password
    Mismatched,  // a wrong one, while c allows the use anyway
    Forbidden,   // a wrong one with c false: the settings window and the query-file manager end
};

// The administrator lock: when [admini] holds a password, askPassword is called once for the
// typed text and the digests are compared. A program that skips the lock while the main program
// runs checks that itself before calling.
LockResult administratorLock(const platform::TIniFile& ini, const std::function<QString()>& askPassword);

} // namespace kvr::settings::admini
