/*
 * Tests the reading and writing of numbered query sections and their RunService entries in an INI
 * file. Each test sets up a TestMachine root, seeds the file either as raw bytes with writeAll or
 * through the functions under test, and checks the result with TIniFile lookups or with readAll.
 * The two readers, MainProgram and SettingsWindow, read the same keys but assume different values
 * for missing ones. The section-number helpers scan sections 1 to 151, and the exclusion helpers
 * convert between a list of masks and one "|"-separated string.
 */
#include "package/query/QuerySection.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

using namespace kvr;
using kvr::platform::TIniFile;

using kvr::test::readAll;
using kvr::test::writeAll;

namespace {

// Most fields differ from the defaults in the table below, so a round trip that silently fell back
// to a default would fail.
QueryOptions sampleQuery()
{
    QueryOptions q;
    q.data = QStringLiteral("C:\\Data\\");
    q.filter = QStringLiteral("*.doc");
    q.exclu = QStringLiteral("|*.tmp|*.bak");
    q.arch = QStringLiteral("Docs");
    // Written in lower case on purpose: the MainProgram reader returns it upper-cased and keeps
    // this form in destAsWritten.
    q.dest = QStringLiteral("a:\\");
    q.sfx = true;
    q.date = false;
    q.subdir = false;
    q.storepath = false;
    q.pass = true;
    q.update = false;
    q.level = 9;
    q.maxfile = 29;
    q.note = QStringLiteral("weekly");
    q.qw95 = true;
    q.autoclose = false;
    q.eject = false;
    // The stored form of the temporary-folder choice, as spathToStore produces it.
    q.spath = QStringLiteral("><");
    q.runfile = true;
    q.scmd = QStringLiteral("notepad.exe readme.txt");
    q.msgsfx = true;
    q.smsg = QStringLiteral("Insert the disk");
    // A numeric text, so it survives both readers: the main program reads this key as an integer.
    q.iboxmsg = QStringLiteral("3");
    q.stitre = QStringLiteral("Restore");
    q.iconame = QStringLiteral("C:\\icons\\x.ico");
    q.icoIndex = 4;
    q.sow = true;
    q.endmsg = true;
    q.autorun = true;
    q.chglst = true;
    return q;
}

} // namespace

// Missing keys: what each reader assumes. The rows where the readers differ are the point.
struct DefaultCase {
    // The INI key. The two values after it are what each reader yields for a missing key, as
    // rendered by the text lambda of the test below.
    const char* key;
    const char* mainValue;
    const char* windowValue;
};

// The section holds only data, so every key in the table is missing and each reader falls back to
// its own default.
TEST(QuerySection, DefaultsOfEachReaderForAnEmptySection)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[4]\r\ndata=C:\\x\r\n");
    TIniFile ini(path);
    const QueryOptions mainQ = readQuerySection(ini, 4, QueryReader::MainProgram);
    const QueryOptions winQ = readQuerySection(ini, 4, QueryReader::SettingsWindow);
    // Renders a field in the table's form: booleans as "1" or "0", integers in decimal. An unknown
    // key gives "?", so a misspelt row fails instead of matching.
    const auto text = [](const QueryOptions& q, const QString& key) -> QString {
        const auto b = [](bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); };
        if (key == u"filter") return q.filter;
        if (key == u"exclu") return q.exclu;
        if (key == u"arch") return q.arch;
        if (key == u"dest") return q.dest;
        if (key == u"sfx") return b(q.sfx);
        if (key == u"date") return b(q.date);
        if (key == u"subdir") return b(q.subdir);
        if (key == u"storepath") return b(q.storepath);
        if (key == u"pass") return b(q.pass);
        if (key == u"update") return b(q.update);
        if (key == u"level") return QString::number(q.level);
        if (key == u"maxfile") return QString::number(q.maxfile);
        if (key == u"note") return q.note;
        if (key == u"qw95") return b(q.qw95);
        if (key == u"autoclose") return b(q.autoclose);
        if (key == u"eject") return b(q.eject);
        if (key == u"spath") return q.spath;
        if (key == u"runfile") return b(q.runfile);
        if (key == u"scmd") return q.scmd;
        if (key == u"msgsfx") return b(q.msgsfx);
        if (key == u"smsg") return q.smsg;
        if (key == u"iboxmsg") return q.iboxmsg;
        if (key == u"stitre") return q.stitre;
        if (key == u"iconame") return q.iconame;
        if (key == u"icoIndex") return QString::number(q.icoIndex);
        if (key == u"sow") return b(q.sow);
        if (key == u"endmsg") return b(q.endmsg);
        if (key == u"autorun") return b(q.autorun);
        if (key == u"chglst") return b(q.chglst);
        return QStringLiteral("?");
    };
    // Only arch, dest, stitre, icoIndex and endmsg differ between the readers. For example,
    // icoIndex is 9999 for the main program and 1 for the window.
    const DefaultCase cases[] = {
        {"filter", "*.*", "*.*"},
        {"exclu", "", ""},
        {"arch", "NoName", ""},
        {"dest", "C:\\", ""},
        {"sfx", "0", "0"},
        {"date", "1", "1"},
        {"subdir", "1", "1"},
        {"storepath", "1", "1"},
        {"pass", "0", "0"},
        {"update", "1", "1"},
        {"level", "1", "1"},
        {"maxfile", "5", "5"},
        {"note", "", ""},
        {"qw95", "0", "0"},
        {"autoclose", "1", "1"},
        {"eject", "1", "1"},
        {"spath", "C:\\", "C:\\"},
        {"runfile", "0", "0"},
        {"scmd", "", ""},
        {"msgsfx", "0", "0"},
        {"smsg", "", ""},
        {"iboxmsg", "1", "1"},
        {"stitre", "KELVARIS : archives restoration .", ""},
        {"iconame", "", ""},
        {"icoIndex", "9999", "1"},
        {"sow", "0", "0"},
        {"endmsg", "1", "0"},
        {"autorun", "0", "0"},
        {"chglst", "0", "0"},
    };
    for (const DefaultCase& c : cases) {
        const QString key = QLatin1String(c.key);
        EXPECT_EQ(text(mainQ, key), QString::fromUtf8(c.mainValue)) << c.key;
        EXPECT_EQ(text(winQ, key), QString::fromUtf8(c.windowValue)) << c.key;
    }
    // data is returned exactly as stored, with no trailing backslash added.
    EXPECT_EQ(mainQ.data, QStringLiteral("C:\\x"));
}

TEST(QuerySection, WriteThenReadGivesTheSameQueryInTheTableOrder)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    TIniFile ini(path);
    const QueryOptions q = sampleQuery();
    writeQuerySection(ini, 12, q, QStringLiteral("1SCHEDULE"));
    // All keys are written in one fixed order, even those at their default, each line ending in
    // CRLF. A blank line separates the sections, and the schedule string goes under the section
    // number in [RunService].
    const QByteArray expected =
        "[12]\r\ndata=C:\\Data\\\r\nfilter=*.doc\r\nexclu=|*.tmp|*.bak\r\narch=Docs\r\ndest=a:\\\r\nsfx=1\r\n"
        "date=0\r\nsubdir=0\r\nstorepath=0\r\npass=1\r\nupdate=0\r\nlevel=9\r\nmaxfile=29\r\nnote=weekly\r\n"
        "qw95=1\r\nautoclose=0\r\neject=0\r\nspath=><\r\nrunfile=1\r\nscmd=notepad.exe readme.txt\r\n"
        "msgsfx=1\r\nsmsg=Insert the disk\r\niboxmsg=3\r\nstitre=Restore\r\niconame=C:\\icons\\x.ico\r\n"
        "icoIndex=4\r\nsow=1\r\nendmsg=1\r\nautorun=1\r\nchglst=1\r\n"
        "\r\n[RunService]\r\n12=1SCHEDULE\r\n";
    EXPECT_EQ(QString::fromUtf8(readAll(path)), QString::fromUtf8(expected));

    TIniFile again(path);
    // The window reader gives back the written query field for field.
    EXPECT_EQ(readQuerySection(again, 12, QueryReader::SettingsWindow), q);
    QueryOptions asMain = q;
    asMain.dest = QStringLiteral("A:\\");  // the main program takes the target in upper case
    asMain.destAsWritten = q.dest;         // and keeps it as written for a folder it creates
    asMain.runfile = false;                // and does not read runfile
    EXPECT_EQ(readQuerySection(again, 12, QueryReader::MainProgram), asMain);
}

// With no schedule, the save removes only key 7 of [RunService]. deleteQuerySection then removes
// the RunService key of the section it deletes.
TEST(QuerySection, UnscheduledSaveDeletesOnlyItsRunServiceKey)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[RunService]\r\n3=OTHER\r\n7=OLD\r\n");
    TIniFile ini(path);
    writeQuerySection(ini, 7, sampleQuery(), std::nullopt);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("RunService"), QStringLiteral("7")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("RunService"), QStringLiteral("3"), {}), QStringLiteral("OTHER"));
    deleteQuerySection(ini, 3);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("RunService"), QStringLiteral("3")));
}

TEST(QuerySection, AnExclusionDialogSectionIsOverwrittenByTheNextNewQuery)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    // [1] holds data; [2] only exclu (left by the exclusion dialog); [3] an empty data.
    writeAll(path, "[1]\r\ndata=C:\\A\r\n[2]\r\nexclu=|*.old\r\n[3]\r\ndata=\r\n");
    TIniFile ini(path);
    // A section counts as a query only when data is present and non-empty, so [2] (no data) and
    // [3] (empty data) both count as free.
    EXPECT_TRUE(queryExists(ini, 1));
    EXPECT_FALSE(queryExists(ini, 2));
    EXPECT_FALSE(queryExists(ini, 3));
    // NumeroSectionLibre returns the lowest number that is not a query, here 2.
    ASSERT_EQ(NumeroSectionLibre(ini), 2);
    QueryOptions q = sampleQuery();
    q.exclu = QStringLiteral("|*.new");
    writeQuerySection(ini, 2, q, std::nullopt);
    // Writing into an existing section updates exclu where it stands rather than moving it after
    // data.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("2")).first(), QStringLiteral("exclu"));  // kept its place
    EXPECT_EQ(readQuerySection(ini, 2, QueryReader::SettingsWindow).exclu, QStringLiteral("|*.new"));
    // Section 2 now holds data, so 3, whose data is empty, becomes the lowest free number.
    EXPECT_EQ(NumeroSectionLibre(ini), 3);
}

TEST(QuerySection, ExclusionsAreCutToOneHundredCharactersWhenWritten)
{
    kvr::test::TestMachine m;
    TIniFile ini(m.root() + QStringLiteral("/Kelvaris.ini"));
    QueryOptions q = sampleQuery();
    // 1 + 120 = 121 characters, which is 21 over the limit.
    q.exclu = QStringLiteral("|") + QString(120, u'x');
    writeQuerySection(ini, 1, q, std::nullopt);
    const QString stored = ini.ReadString(QStringLiteral("1"), QStringLiteral("exclu"), {});
    EXPECT_EQ(stored.size(), 100);
    EXPECT_EQ(stored, q.exclu.left(100));
    // "|" + 60 + "|" + 60 = 122 characters, so exclusionString itself also cuts its result to 100.
    EXPECT_EQ(exclusionString({QString(60, u'a'), QString(60, u'b')}).size(), 100);
}

// With nothing stored, each search falls back to an end of the 1 to 151 range: the last valid
// number and the previous one fall back to 1, and the next one after 1 to 151.
TEST(QuerySection, NumberSearchesOverTheWholeRange)
{
    kvr::test::TestMachine m;
    TIniFile ini(m.root() + QStringLiteral("/Kelvaris.ini"));
    // Nothing stored.
    EXPECT_EQ(NumeroSectionLibre(ini), 1);
    EXPECT_EQ(DernierNumeroValide(ini), 1);
    EXPECT_EQ(ProchainSectionValide(ini, 1), 151);
    EXPECT_EQ(PrecedenteSectionValide(ini, 151), 1);

    for (int n : {1, 5, 151})
        ini.WriteString(QString::number(n), QStringLiteral("data"), QStringLiteral("C:\\D%1").arg(n));
    EXPECT_EQ(NumeroSectionLibre(ini), 2);
    EXPECT_EQ(DernierNumeroValide(ini), 151);
    EXPECT_EQ(ProchainSectionValide(ini, 1), 5);
    EXPECT_EQ(ProchainSectionValide(ini, 5), 151);
    EXPECT_EQ(PrecedenteSectionValide(ini, 151), 5);
    EXPECT_EQ(PrecedenteSectionValide(ini, 5), 1);
    // Nothing lies below 1, so the search stays at 1.
    EXPECT_EQ(PrecedenteSectionValide(ini, 1), 1);

    // Section 152 is outside the range every program scans.
    ini.WriteString(QStringLiteral("152"), QStringLiteral("data"), QStringLiteral("C:\\X"));
    // Emptying data makes 151 invalid, and 152 lies outside the range, so the last valid number
    // drops to 5.
    ini.WriteString(QStringLiteral("151"), QStringLiteral("data"), QString());
    EXPECT_EQ(DernierNumeroValide(ini), 5);
    // With no valid section after 5, the search still returns the top of the range, 151, as in the
    // empty case.
    EXPECT_EQ(ProchainSectionValide(ini, 5), 151);
}

TEST(QuerySection, AllSectionsInUseGiveTheLastNumber)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    QByteArray text;
    for (int n = 1; n <= 151; ++n)
        text += "[" + QByteArray::number(n) + "]\r\ndata=C:\\D\r\n";
    writeAll(path, text);
    TIniFile ini(path);
    // When every section is in use, the result is the last number, 151, and never 152.
    EXPECT_EQ(NumeroSectionLibre(ini), 151);
}

// Shows how stored text turns into values: any non-zero number is true, and text that is not a
// number, or an empty value, gives the reader's default.
TEST(QuerySection, ValueEncodingsAsTheProfileClassReadsThem)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[1]\r\ndata=C:\\x\r\nsfx=2\r\ndate=0\r\nlevel=abc\r\nmaxfile=7\r\niboxmsg=x\r\nicoIndex=\r\n");
    TIniFile ini(path);
    const QueryOptions mainQ = readQuerySection(ini, 1, QueryReader::MainProgram);
    EXPECT_TRUE(mainQ.sfx);  // any non-zero number is true
    EXPECT_FALSE(mainQ.date);
    EXPECT_EQ(mainQ.level, 1);  // not a number: the default
    EXPECT_EQ(mainQ.maxfile, 7);
    EXPECT_EQ(mainQ.iboxmsg, QStringLiteral("1"));  // read as an integer by the main program
    // An empty icoIndex gives each reader its own default: 9999 here and 1 for the window.
    EXPECT_EQ(mainQ.icoIndex, 9999);
    const QueryOptions winQ = readQuerySection(ini, 1, QueryReader::SettingsWindow);
    EXPECT_EQ(winQ.iboxmsg, QStringLiteral("x"));  // shown as stored by the window
    EXPECT_EQ(winQ.icoIndex, 1);
}

struct MaskCase {
    // The stored exclu string. dialog is what exclusionMasks must return and runner what
    // runnerExclusionMasks must return.
    const char* exclu;
    QStringList dialog;
    QStringList runner;
};

TEST(QuerySection, ExclusionMasks)
{
    // Masks are taken only after a "|", so "*.tmp" without one yields nothing. exclusionMasks
    // keeps empty items, while runnerExclusionMasks drops empty and blank ones.
    const MaskCase cases[] = {
        {"|*.tmp|*.bak", {QStringLiteral("*.tmp"), QStringLiteral("*.bak")},
         {QStringLiteral("*.tmp"), QStringLiteral("*.bak")}},
        {"|*.tmp", {QStringLiteral("*.tmp")}, {QStringLiteral("*.tmp")}},
        {"*.tmp", {}, {}},
        {"", {}, {}},
        {"|C:\\Data\\Old\\*.*|~*.*", {QStringLiteral("C:\\Data\\Old\\*.*"), QStringLiteral("~*.*")},
         {QStringLiteral("C:\\Data\\Old\\*.*"), QStringLiteral("~*.*")}},
        // The runner restarts inside the first occurrence of a mask, so one that also ends an
        // earlier mask is taken twice.
        {"|ab|b", {QStringLiteral("ab"), QStringLiteral("b")},
         {QStringLiteral("ab"), QStringLiteral("b"), QStringLiteral("b")}},
        // Empty items exclude nothing: a trailing, doubled, leading or lone "|", or blanks.
        {"|*.bak|", {QStringLiteral("*.bak"), QString()}, {QStringLiteral("*.bak")}},
        {"|*.tmp||*.bak", {QStringLiteral("*.tmp"), QString(), QStringLiteral("*.bak")},
         {QStringLiteral("*.tmp"), QStringLiteral("*.bak")}},
        {"||*.bak", {QString(), QStringLiteral("*.bak")}, {QStringLiteral("*.bak")}},
        {"|", {QString()}, {}},
        {"| |*.bak", {QStringLiteral(" "), QStringLiteral("*.bak")}, {QStringLiteral("*.bak")}},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(exclusionMasks(QString::fromUtf8(c.exclu)), c.dialog) << c.exclu;
        EXPECT_EQ(runnerExclusionMasks(QString::fromUtf8(c.exclu)), c.runner) << c.exclu;
    }
    // exclusionString puts "|" before each mask, the reverse of exclusionMasks for this list.
    EXPECT_EQ(exclusionString({QStringLiteral("*.tmp"), QStringLiteral("*.bak")}), QStringLiteral("|*.tmp|*.bak"));
}

TEST(QuerySection, TemporaryFolderToken)
{
    // The display text, with or without brackets, is stored as "><". Any other path is stored
    // unchanged.
    EXPECT_EQ(spathToStore(QStringLiteral("TEMP Dir user")), QStringLiteral("><"));
    EXPECT_EQ(spathToStore(QStringLiteral("[TEMP Dir user]")), QStringLiteral("><"));
    EXPECT_EQ(spathToStore(QStringLiteral("D:\\Out")), QStringLiteral("D:\\Out"));
    // spathToShow reverses the token and leaves ordinary paths as they are.
    EXPECT_EQ(spathToShow(QStringLiteral("><")), QStringLiteral("TEMP Dir user"));
    EXPECT_EQ(spathToShow(QStringLiteral("C:\\")), QStringLiteral("C:\\"));
}
