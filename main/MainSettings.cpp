/*
 * Reads the [general] and [admini] sections of the product INI into plain structs, and checks a
 * typed administrator password against the stored digest. A missing general key keeps the struct's
 * default. A missing admin flag reads as allowed. The digest is SHA-1 over the password's Latin-1
 * bytes, laid out as the administrator program stores it, so a password matches only when both
 * texts agree character for character.
 */
#include "main/MainSettings.h"

#include <QCryptographicHash>

namespace kvr::mainprog {

namespace {
const QString General = QStringLiteral("general");
const QString Admini = QStringLiteral("admini");
QString key(const char* name) { return QLatin1String(name); }
} // namespace

GeneralSettings readGeneralSettings(const platform::TIniFile& ini, const QString& defaultLnkStart,
                                    const QString& defaultLnkOther)
{
    GeneralSettings g;
    // Each reader defaults to the value the struct already holds, so an absent key leaves
    // GeneralSettings' initialiser in place.
    const auto flag = [&](const char* k, bool def) { return ini.ReadBool(General, key(k), def); };
    const auto num = [&](const char* k, int def) { return ini.ReadInteger(General, key(k), def); };
    g.lnkstart = ini.ReadString(General, key("lnkstart"), defaultLnkStart);
    g.lnkother = ini.ReadString(General, key("lnkother"), defaultLnkOther);
    g.bstartsav = flag("bstartsav", g.bstartsav);
    g.botherlnk = flag("botherlnk", g.botherlnk);
    g.wav = flag("wav", g.wav);
    g.automate = flag("automate", g.automate);
    g.gif = flag("gif", g.gif);
    g.dm = flag("dm", g.dm);
    g.vhint = flag("vhint", g.vhint);
    g.DskTurnGame = flag("DskTurnGame", g.DskTurnGame);
    g.voirzip = flag("voirzip", g.voirzip);
    g.log = flag("log", g.log);
    g.timeoutsec = num("timeoutsec", g.timeoutsec);
    g.split = num("split", g.split);
    g.logline = num("logline", g.logline);
    return g;
}

void AdminSettings::liftRestrictions()
{
    // d and n keep the values read from the INI.
    e = f = c = a = l = r = z = true;
}

AdminSettings readAdminSettings(const platform::TIniFile& ini)
{
    AdminSettings a;
    // A missing admin key reads as true: nothing is restricted unless the INI says so.
    const auto flag = [&](const char* k) { return ini.ReadBool(Admini, key(k), true); };
    a.s = flag("s");
    a.e = flag("e");
    a.f = flag("f");
    a.c = flag("c");
    a.a = flag("a");
    a.d = flag("d");
    a.n = flag("n");
    a.z = flag("z");
    a.r = flag("r");
    a.l = flag("l");
    a.passw = ini.ReadString(Admini, key("passw"), QString());
    return a;
}

QString administratorDigest(const QString& password)
{
    // The hash component hands back its untouched state for an empty text; the digests stored
    // by the administrator program depend on that.
    if (password.isEmpty())
        return QStringLiteral("67452301 EFCDAB89 98BADCFE 10325476 C3D2E1F0");
    // toLatin1 gives one byte per character, so characters outside Latin-1 are not hashed as
    // typed. The 40 upper-case hex digits are then cut into five groups of eight.
    const QByteArray hex = QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Sha1).toHex().toUpper();
    QStringList groups;
    for (int i = 0; i < 5; ++i)
        groups << QString::fromLatin1(hex.mid(i * 8, 8));
    return groups.join(u' ');
}

bool administratorPasswordSet(const QString& passw) { return !passw.isEmpty() && passw != ReferenceDigest; }

bool administratorPasswordMatches(const QString& passw, const QString& typed)
{
    // Compares digests, not passwords: the typed text is hashed and compared exactly with the
    // stored text.
    return administratorDigest(typed) == passw;
}

} // namespace kvr::mainprog
