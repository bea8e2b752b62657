#pragma once
// The main program's options from the product INI: [general] (shared with the other programs,
// read here with the main program's defaults) and [admini] (restrictions and the administrator
// digest, written by the administrator program).

#include "platform/IniFile.h"

#include <QString>

namespace kvr::mainprog {

struct GeneralSettings {
    QString lnkstart;           // shortcut folder below the Start Menu folder
    QString lnkother;           // full path of the second shortcut folder
    bool bstartsav = true;
    bool botherlnk = false;
    bool wav = true;
    bool automate = true;
    bool gif = true;
    bool dm = true;             // day before month in the date prefix
    bool vhint = true;
    bool DskTurnGame = false;   // rotating weekday disk set
    bool voirzip = true;
    bool log = true;            // save the log at quit
    int timeoutsec = 20;
    int split = 197;
    int logline = 1500;
};

// lnkstart and lnkother default to names the shared helpers compute (NameRepSauvegarde, the
// Desktop folder + "Backup! Y2K coming\"); the caller passes them.
GeneralSettings readGeneralSettings(const platform::TIniFile& ini, const QString& defaultLnkStart,
                                    const QString& defaultLnkOther);

// Every flag defaults to true (allowed); passw empty means no administrator password.
struct AdminSettings {
    bool s = true;  // screen saver may run
    bool e = true;  // free-space label / explorer
    bool f = true;  // formatting
    bool c = true;  // queries management
    bool a = true;  // automation check box
    bool d = true;  // deleting the destination history
    bool n = true;  // creating a destination folder
    bool z = true;  // permanent zip password / auto-close dialog
    bool r = true;  // cut and restore keys
    bool l = true;  // log menu; ask before emptying a long log
    QString passw;

    // A correct administrator password at the interactive start: everything but d and n.
    void liftRestrictions();
};

AdminSettings readAdminSettings(const platform::TIniFile& ini);

inline const QString FeatureDeactivatedHint = QStringLiteral("Feature DEactivated by your administrator.");
// A stored digest equal to this counts as no password.
inline const QString ReferenceDigest = QStringLiteral("7E04A1C6 5F3D8E27 C4E85D0F E1728F53 B4D06A9E");

// SHA-1 of the password (one byte per character) as five groups of eight upper-case hex digits
// separated by single blanks. The empty password gives the five SHA-1 initial values, as the
// administrator program's hash component returns them for an empty text.
QString administratorDigest(const QString& password);
// passw neither empty nor the reference digest: the password must be asked.
bool administratorPasswordSet(const QString& passw);
// Exact, case-sensitive comparison of the typed password's digest with passw.
bool administratorPasswordMatches(const QString& passw, const QString& typed);

} // namespace kvr::mainprog
