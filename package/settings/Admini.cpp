/*
 * Ten [admini] flags map onto the members of Permissions through one table, so reading and writing
 * walk the same pairs in the same order. The file also builds and compares administrator digests.
 * The lock reads passw, asks for the typed password only when one is set, and then lets flag c
 * choose between Mismatched and Forbidden.
 */
#include "package/settings/Admini.h"

#include "platform/CodePage.h"

#include <QCryptographicHash>
#include <QStringList>

namespace kvr::settings::admini {

namespace {
// Pairs a flag key with the Permissions member it fills, through a pointer to member.
struct PermissionFlag {
    const FlagKey* key;
    bool Permissions::*member;
};
// Each flag has one row here; a member without a row keeps its default on read and is never
// written.
constexpr PermissionFlag Flags[] = {
    {&s, &Permissions::s}, {&e, &Permissions::e}, {&f, &Permissions::f}, {&c, &Permissions::c},
    {&a, &Permissions::a}, {&d, &Permissions::d}, {&n, &Permissions::n}, {&z, &Permissions::z},
    {&r, &Permissions::r}, {&l, &Permissions::l},
};
} // namespace

void Permissions::liftRestrictions() { e = f = c = a = l = r = z = true; }

Permissions readPermissions(const platform::TIniFile& ini)
{
    Permissions p;
    for (const PermissionFlag& flag : Flags)
        p.*flag.member = read(ini, *flag.key);
    return p;
}

void writePermissions(platform::TIniFile& ini, const Permissions& permissions)
{
    for (const PermissionFlag& flag : Flags)
        write(ini, *flag.key, permissions.*flag.member);
}

QString administratorDigest(const QString& password)
{
    // The hash component hands back its untouched state for an empty text; the digests stored
    // by the administrator program depend on that.
    if (password.isEmpty())
        return QStringLiteral("67452301 EFCDAB89 98BADCFE 10325476 C3D2E1F0");
    // The administrator program hashes the password's bytes in the Windows code page.
    const QByteArray hex =
        QCryptographicHash::hash(platform::toCodePageLossy(password), QCryptographicHash::Sha1).toHex().toUpper();
    QStringList groups;
    // The forty hex digits are cut into five groups of eight: characters 0–7, 8–15, 16–23, 24–31
    // and 32–39.
    for (int i = 0; i < 5; ++i)
        groups << QString::fromLatin1(hex.mid(i * 8, 8));
    return groups.join(u' ');
}

bool administratorPasswordSet(const QString& passw)
{
    return !passw.isEmpty() && passw != QLatin1String(ReferenceDigest);
}

bool administratorPasswordMatches(const QString& passw, const QString& typed)
{
    return administratorDigest(typed) == passw;
}

LockResult administratorLock(const platform::TIniFile& ini, const std::function<QString()>& askPassword)
{
    const QString stored = read(ini, passw);
    if (!administratorPasswordSet(stored))
        return LockResult::NotAsked;
    // askPassword is called only here, once, after a password was found set.
    if (administratorPasswordMatches(stored, askPassword()))
        return LockResult::Matched;
    // A wrong password: c true lets the use go on (Mismatched); c false gives Forbidden.
    return read(ini, c) ? LockResult::Mismatched : LockResult::Forbidden;
}

} // namespace kvr::settings::admini
