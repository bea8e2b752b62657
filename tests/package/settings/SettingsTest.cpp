// The product INI's key tables: each program's [general] defaults, [admini] with the digest and
// the lock, and the other sections' defaults, read from real files on a throw-away machine.
#include "package/settings/Admini.h"
#include "package/settings/General.h"
#include "package/settings/Sections.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

using kvr::platform::TIniFile;
using kvr::test::writeAll;
namespace settings = kvr::settings;
namespace general = kvr::settings::general;
namespace admini = kvr::settings::admini;

namespace {

// Each test gets a throw-away machine whose root holds the INI; ini() rewrites that file with the
// given bytes and opens it, and missing() opens a path never written, so every key reads its
// default.
class Settings : public ::testing::Test {
protected:
    kvr::test::TestMachine machine;
    QString path = machine.root() + QStringLiteral("/Kelvaris.ini");

    TIniFile ini(const QByteArray& content)
    {
        writeAll(path, content);
        return TIniFile(path);
    }
    TIniFile missing() const { return TIniFile(machine.root() + QStringLiteral("/missing.ini")); }
};

TEST_F(Settings, MainProgramGeneralDefaults)
{
    const general::MainGeneral g = general::readMainGeneral(missing(), QStringLiteral("C:\\Start\\"),
                                                            QStringLiteral("D:\\Desk\\"));
    // With no INI, both folders are the passed start and desktop folders with fixed subfolder
    // names appended; the start folder is kept and the other is not.
    EXPECT_EQ(g.folders.start, QStringLiteral("C:\\Start\\Data Saving\\"));
    EXPECT_EQ(g.folders.other, QStringLiteral("D:\\Desk\\Backup! Y2K coming\\"));
    EXPECT_TRUE(g.folders.keepStart);
    EXPECT_FALSE(g.folders.keepOther);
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

TEST_F(Settings, MainProgramGeneralValuesAsWritten)
{
    const general::MainGeneral g = general::readMainGeneral(
        ini("[general]\r\nlnkstart=Saves\r\nlnkother=E:\\Links\\\r\nbotherlnk=1\r\nwav=0\r\nDSKTURNGAME=5\r\n"
            "voirzip=0\r\ntimeoutsec=3\r\nsplit=x\r\nlogline=2000\r\n"),
        QStringLiteral("C:\\Start\\"), QStringLiteral("D:\\Desk\\"));
    EXPECT_EQ(g.folders.start, QStringLiteral("C:\\Start\\Saves"));
    EXPECT_EQ(g.folders.other, QStringLiteral("E:\\Links\\"));
    EXPECT_TRUE(g.folders.keepOther);
    EXPECT_FALSE(g.wav);
    EXPECT_TRUE(g.DskTurnGame);  // any non-zero number is true; keys are case-insensitive
    EXPECT_FALSE(g.voirzip);
    EXPECT_EQ(g.timeoutsec, 3);
    EXPECT_EQ(g.split, 197);  // not a number: the default
    EXPECT_EQ(g.logline, 2000);
}

// The same key reads differently in each program: automate is on for the main program and off
// for the settings window and the scheduler.
struct FlagCase {
    const char* program;
    settings::FlagKey key;
    // absent: the value the key reads when the INI lacks it.
    bool absent;
};

TEST_F(Settings, EachProgramReadsGeneralWithItsOwnDefaults)
{
    const FlagCase cases[] = {
        {"main automate", general::mainprog::automate, true},
        {"settings window automate", general::cfg::automate, false},
        {"scheduler automate", general::scheduler::automate, false},
        {"scheduler tstrun", general::scheduler::tstrun, false},
        {"settings window dm", general::cfg::dm, true},
        {"query-file manager dm", general::kvrpro::dm, true},
        {"query-file manager bstartsav", general::kvrpro::bstartsav, true},
        {"query-file manager botherlnk", general::kvrpro::botherlnk, false},
        {"explorer dm", general::explorer::dm, true},
        {"explorer vhint", general::explorer::vhint, true},
        {"shortcut set blnkall", general::shortcuts::blnkall, true},
        {"shortcut set lnkresta", general::shortcuts::lnkresta, true},
        {"shortcut set blnkcfg", general::shortcuts::blnkcfg, true},
        {"shortcut set blnkpro", general::shortcuts::blnkpro, false},
    };
    const TIniFile empty = missing();
    // For each key, a missing INI gives its default, the key lives in [general], and writing the
    // opposite value (0 for a default-true key, 1 otherwise) reads back as that value.
    for (const FlagCase& c : cases) {
        EXPECT_EQ(settings::read(empty, c.key), c.absent) << c.program;
        EXPECT_EQ(settings::sectionOf(c.key), QStringLiteral("general")) << c.program;
        // The INI is rewritten for each case, so one key's write cannot leak into the next case.
        const TIniFile written = ini("[general]\r\n" + QByteArray(c.key.name) + (c.absent ? "=0\r\n" : "=1\r\n"));
        EXPECT_EQ(settings::read(written, c.key), !c.absent) << c.program;
    }
}

TEST_F(Settings, WrittenKeysReadBack)
{
    TIniFile file(path);
    settings::write(file, general::mainprog::split, 250);
    settings::write(file, general::cfg::dm, false);
    settings::write(file, settings::div::dateinstall, QStringLiteral("C1A2"));
    const QByteArray text = kvr::test::readAll(path);
    // The file text shows each key under its section with CR LF line ends; split and dm share
    // [general] in write order.
    EXPECT_TRUE(text.contains("[general]\r\nsplit=250\r\ndm=0\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[div]\r\ndateinstall=C1A2\r\n")) << text.toStdString();
    // A fresh TIniFile on the same path proves the values were read back from the file.
    const TIniFile back(path);
    EXPECT_EQ(settings::read(back, general::mainprog::split), 250);
    EXPECT_FALSE(settings::read(back, general::cfg::dm));
}

TEST_F(Settings, OtherSectionsDefaults)
{
    const TIniFile empty = missing();
    // dateinstall defaults to an empty text; the number table pairs each key with its default and
    // prints section and name when one fails.
    EXPECT_EQ(settings::read(empty, settings::div::dateinstall), QString());
    const struct {
        settings::NumberKey key;
        int absent;
    } numbers[] = {{settings::icoidx::all, 2},  {settings::icoidx::sys, 3},    {settings::icoidx::span, 7},
                   {settings::icoidx::pro, 57}, {settings::icoidx::kvr, 72},   {settings::explo::level, 1},
                   {settings::explo::top, 0},   {settings::explo::width, 0}};
    for (const auto& n : numbers)
        EXPECT_EQ(settings::read(empty, n.key), n.absent) << n.key.section << ' ' << n.key.name;
    EXPECT_TRUE(settings::read(empty, settings::explo::ftop));
    EXPECT_TRUE(settings::read(empty, settings::explo::subdir));
    EXPECT_TRUE(settings::read(empty, settings::explo::date));
    EXPECT_FALSE(settings::read(empty, settings::explo::sfx));
    // Query-file keys are n followed by the index, the form the scheduler test writes under
    // [RunServiceKvr].
    EXPECT_EQ(settings::runservice::kvrKey(3), QStringLiteral("n3"));
    EXPECT_EQ(settings::history::sectionOf(settings::history::dir001), QStringLiteral("001dir"));
    EXPECT_EQ(settings::history::defaultOf(settings::history::HWC), QStringLiteral("*.*"));
    EXPECT_EQ(settings::history::defaultOf(settings::history::cutdir), QString());
}

TEST_F(Settings, EmptyAdminiAllowsEverythingAndAsksNothing)
{
    const admini::Permissions p = admini::readPermissions(missing());
    for (bool flag : {p.s, p.e, p.f, p.c, p.a, p.d, p.n, p.z, p.r, p.l})
        EXPECT_TRUE(flag);
    // The prompt records a failure if called, so NotAsked here also proves that no password was
    // requested.
    const admini::LockResult result = admini::administratorLock(missing(), [] {
        ADD_FAILURE() << "asked without a password";
        return QString();
    });
    EXPECT_EQ(result, admini::LockResult::NotAsked);
}

TEST_F(Settings, CorrectPasswordLiftsAllButSDAndN)
{
    admini::Permissions p =
        admini::readPermissions(ini("[admini]\r\ns=0\r\ne=0\r\nf=0\r\nc=0\r\na=0\r\nd=0\r\nn=0\r\nz=0\r\nr=0\r\nl=0\r\n"));
    for (bool flag : {p.s, p.e, p.f, p.c, p.a, p.d, p.n, p.z, p.r, p.l})
        EXPECT_FALSE(flag);
    // liftRestrictions turns on e, f, c, a, z, r and l but leaves s, d and n as they were read,
    // here off.
    p.liftRestrictions();
    for (bool flag : {p.e, p.f, p.c, p.a, p.z, p.r, p.l})
        EXPECT_TRUE(flag);
    EXPECT_FALSE(p.d);
    EXPECT_FALSE(p.n);
    EXPECT_FALSE(p.s);
}

struct DigestCase {
    const char* password;
    const char* digest;
};

TEST(AdministratorDigest, FiveGroupsOfEightUpperCaseDigits)
{
    const DigestCase cases[] = {
        // The hash component's untouched state for an empty text: the SHA-1 initial values.
        {"", "67452301 EFCDAB89 98BADCFE 10325476 C3D2E1F0"},
        {"abc", "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E44 1C3BD26E BAAE4AA1 F95129E5 E54670F1"},
        // The password's bytes in the Windows code page: "€" is the byte 80, not Latin-1's "?".
        {"€uro", "3AA56B2C 19B8E835 F2102091 526A418E E2C36FAA"},
        {"prêt", "2028C3D1 6B416253 11452A0C B1AFB981 EE02A87A"},
    };
    for (const DigestCase& c : cases) {
        // The password text is UTF-8 source, turned into a QString before hashing.
        const QString digest = admini::administratorDigest(QString::fromUtf8(c.password));
        EXPECT_EQ(digest, QString::fromUtf8(c.digest)) << c.password;
        // Each digest is 44 characters: five groups of eight hexadecimal digits and four blanks
        // between them (5 × 8 + 4).
        EXPECT_EQ(digest.size(), 44);
    }
    // Leading zeros of a word are kept: every group has eight digits.
    for (const QString& word : admini::administratorDigest(QStringLiteral("kelvaris")).split(u' '))
        EXPECT_EQ(word.size(), 8);
}

TEST(AdministratorDigest, PasswordRules)
{
    // A password counts as set when the stored digest is neither empty nor ReferenceDigest;
    // matching compares the typed password's digest with the stored text exactly, so the
    // password's case and the digits' case both matter.
    const QString stored = admini::administratorDigest(QStringLiteral("secret"));
    EXPECT_TRUE(admini::administratorPasswordSet(stored));
    EXPECT_TRUE(admini::administratorPasswordMatches(stored, QStringLiteral("secret")));
    EXPECT_FALSE(admini::administratorPasswordMatches(stored, QStringLiteral("Secret")));
    // Lower-case hexadecimal never matches: the comparison is exact.
    EXPECT_FALSE(admini::administratorPasswordMatches(stored.toLower(), QStringLiteral("secret")));
    EXPECT_FALSE(admini::administratorPasswordSet(QString::fromLatin1(admini::ReferenceDigest)));
    EXPECT_FALSE(admini::administratorPasswordSet(QString()));
    // The stored digest of the empty password still asks (it is neither empty nor the reference)
    // and an empty answer matches it.
    const QString empty = admini::administratorDigest(QString());
    EXPECT_TRUE(admini::administratorPasswordSet(empty));
    EXPECT_TRUE(admini::administratorPasswordMatches(empty, QString()));
}

struct LockCase {
    const char* name;
    QByteArray admini;
    const char* typed;
    admini::LockResult result;
    int asked;
};

TEST_F(Settings, AdministratorLock)
{
    // The expected digest comes from the same function and is written as Latin-1 bytes after
    // passw=.
    const QByteArray boss = admini::administratorDigest(QStringLiteral("boss")).toLatin1();
    // No prompt is made when no digest or the reference digest is stored; otherwise there is one
    // prompt. The right password gives Matched whatever c says; a wrong one gives Mismatched when
    // c is absent and Forbidden when c=0. A lower-case stored digest never matches.
    const LockCase cases[] = {
        {"no password", "", "x", admini::LockResult::NotAsked, 0},
        {"reference digest", QByteArray("passw=") + admini::ReferenceDigest, "x", admini::LockResult::NotAsked, 0},
        {"right password", "passw=" + boss, "boss", admini::LockResult::Matched, 1},
        {"wrong password, c absent", "passw=" + boss, "guess", admini::LockResult::Mismatched, 1},
        {"wrong password, c false", "c=0\r\npassw=" + boss, "guess", admini::LockResult::Forbidden, 1},
        {"nothing typed, c false", "c=0\r\npassw=" + boss, "", admini::LockResult::Forbidden, 1},
        {"lower-case digest", "c=0\r\npassw=" + boss.toLower(), "boss", admini::LockResult::Forbidden, 1},
        {"right password, c false", "c=0\r\npassw=" + boss, "boss", admini::LockResult::Matched, 1},
    };
    for (const LockCase& c : cases) {
        int asked = 0;
        const admini::LockResult result =
            admini::administratorLock(ini("[admini]\r\n" + c.admini + "\r\n"), [&] {
                ++asked;
                return QString::fromLatin1(c.typed);
            });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

} // namespace
