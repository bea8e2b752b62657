/*
 * Tests reading the program's ini settings and the administrator password digest.
 * readGeneralSettings and readAdminSettings take a TIniFile and return the default for each key
 * that is absent or not a number; an ini path never written gives all the defaults.
 * administratorDigest turns a password into five upper-case eight-digit hexadecimal groups.
 * administratorPasswordSet and administratorPasswordMatches work on that stored text.
 */
#include "main/MainSettings.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace kvr::mainprog;
using kvr::platform::TIniFile;
using kvr::test::writeAll;


// The two texts passed in become lnkstart and lnkother when the file has neither. The numeric
// defaults are 20, 197 and 1500.
TEST(MainSettings, GeneralDefaultsOfTheMainProgram)
{
    kvr::test::TestMachine m;
    TIniFile ini(m.root() + QStringLiteral("/missing.ini"));
    const GeneralSettings g = readGeneralSettings(ini, QStringLiteral("Data Saving"), QStringLiteral("D:\\Desk\\x\\"));
    EXPECT_EQ(g.lnkstart, QStringLiteral("Data Saving"));
    EXPECT_EQ(g.lnkother, QStringLiteral("D:\\Desk\\x\\"));
    EXPECT_TRUE(g.bstartsav);
    EXPECT_FALSE(g.botherlnk);
    EXPECT_TRUE(g.wav);
    EXPECT_TRUE(g.automate);
    EXPECT_TRUE(g.gif);
    EXPECT_TRUE(g.dm);
    EXPECT_TRUE(g.vhint);
    EXPECT_FALSE(g.DskTurnGame);
    EXPECT_TRUE(g.voirzip);
    EXPECT_TRUE(g.log);
    EXPECT_EQ(g.timeoutsec, 20);
    EXPECT_EQ(g.split, 197);
    EXPECT_EQ(g.logline, 1500);
}

TEST(MainSettings, GeneralValuesAsWritten)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    // Lines end with CRLF; DSKTURNGAME is written in upper case with the value 5, and split is not
    // a number.
    writeAll(path,
             "[general]\r\nlnkstart=Saves\r\nbotherlnk=1\r\nwav=0\r\nDSKTURNGAME=5\r\nvoirzip=0\r\ntimeoutsec=3\r\n"
             "split=x\r\nlogline=2000\r\n");
    TIniFile ini(path);
    const GeneralSettings g = readGeneralSettings(ini, QStringLiteral("Data Saving"), QString());
    EXPECT_EQ(g.lnkstart, QStringLiteral("Saves"));
    EXPECT_TRUE(g.botherlnk);
    EXPECT_FALSE(g.wav);
    EXPECT_TRUE(g.DskTurnGame);  // any non-zero number is true; keys are case-insensitive
    EXPECT_FALSE(g.voirzip);
    EXPECT_EQ(g.timeoutsec, 3);
    EXPECT_EQ(g.split, 197);  // not a number: the default
    EXPECT_EQ(g.logline, 2000);
}

// Without an [admini] section, all ten permission flags are true and passw is empty, which counts
// as no password.
TEST(MainSettings, EmptyAdminiAllowsEverythingAndAsksNothing)
{
    kvr::test::TestMachine m;
    TIniFile ini(m.root() + QStringLiteral("/missing.ini"));
    const AdminSettings a = readAdminSettings(ini);
    for (bool flag : {a.s, a.e, a.f, a.c, a.a, a.d, a.n, a.z, a.r, a.l})
        EXPECT_TRUE(flag);
    EXPECT_TRUE(a.passw.isEmpty());
    EXPECT_FALSE(administratorPasswordSet(a.passw));
}

// liftRestrictions sets seven of the ten flags. Starting from all zeros, e, f, c, a, z, r and l
// become true while s, d and n stay as read.
TEST(MainSettings, CorrectPasswordLiftsAllButDAndN)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[admini]\r\ns=0\r\ne=0\r\nf=0\r\nc=0\r\na=0\r\nd=0\r\nn=0\r\nz=0\r\nr=0\r\nl=0\r\n");
    TIniFile ini(path);
    AdminSettings a = readAdminSettings(ini);
    for (bool flag : {a.s, a.e, a.f, a.c, a.a, a.d, a.n, a.z, a.r, a.l})
        EXPECT_FALSE(flag);
    a.liftRestrictions();
    for (bool flag : {a.e, a.f, a.c, a.a, a.z, a.r, a.l})
        EXPECT_TRUE(flag);
    EXPECT_FALSE(a.d);
    EXPECT_FALSE(a.n);
    EXPECT_FALSE(a.s);
}

// A password and the exact digest text expected for it.
struct DigestCase {
    const char* password;
    const char* digest;
};

// Every digest is five groups of eight digits joined by four spaces, so 5 × 8 + 4 = 44 characters.
TEST(MainSettings, AdministratorDigest)
{
    const DigestCase cases[] = {
        // The hash component's untouched state for an empty text: the SHA-1 initial values.
        {"", "67452301 EFCDAB89 98BADCFE 10325476 C3D2E1F0"},
        {"abc", "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E44 1C3BD26E BAAE4AA1 F95129E5 E54670F1"},
    };
    for (const DigestCase& c : cases) {
        const QString digest = administratorDigest(QString::fromUtf8(c.password));
        EXPECT_EQ(digest, QString::fromUtf8(c.digest)) << c.password;
        EXPECT_EQ(digest.size(), 44);
    }
    // Leading zeros of a word are kept: every group has eight digits.
    for (const QString& word : administratorDigest(QStringLiteral("kelvaris")).split(u' '))
        EXPECT_EQ(word.size(), 8);
}

// A match digests the typed text and compares it with the stored text exactly, so a different
// letter case on either side fails.
TEST(MainSettings, PasswordRules)
{
    const QString stored = administratorDigest(QStringLiteral("secret"));
    EXPECT_TRUE(administratorPasswordSet(stored));
    EXPECT_TRUE(administratorPasswordMatches(stored, QStringLiteral("secret")));
    EXPECT_FALSE(administratorPasswordMatches(stored, QStringLiteral("Secret")));
    // Lower-case hexadecimal never matches: the comparison is exact.
    EXPECT_FALSE(administratorPasswordMatches(stored.toLower(), QStringLiteral("secret")));
    // The reference digest counts as no password.
    EXPECT_FALSE(administratorPasswordSet(ReferenceDigest));
    EXPECT_FALSE(administratorPasswordSet(QString()));
    // The stored digest of the empty password still asks (it is neither empty nor the reference)
    // and an empty answer matches it.
    const QString empty = administratorDigest(QString());
    EXPECT_TRUE(administratorPasswordSet(empty));
    EXPECT_TRUE(administratorPasswordMatches(empty, QString()));
}

// The digest is written with toLatin1, which holds because it is only hexadecimal digits and
// spaces; passw reads it back unchanged.
TEST(MainSettings, PasswordReadFromAdmini)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    const QString digest = administratorDigest(QStringLiteral("pw"));
    writeAll(path, "[admini]\r\npassw=" + digest.toLatin1() + "\r\n");
    TIniFile ini(path);
    const AdminSettings a = readAdminSettings(ini);
    EXPECT_EQ(a.passw, digest);
    EXPECT_TRUE(administratorPasswordMatches(a.passw, QStringLiteral("pw")));
}
