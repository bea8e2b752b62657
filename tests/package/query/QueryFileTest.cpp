/*
 * Checks the query-file layer. readQueryFile fills QueryOptions from [divers], using defaults that
 * differ by QueryReader, and also reads the [add] and [exc] lists and keys of [RunService],
 * [application] and [RunBeforeAdd]. Entry lines are resolved by resolveEntryLine through a
 * resolver passed in, here fakeWorkOnDir, and includeEntries turns them into paths with storepath
 * and subdir flags taken from "<>" suffixes. writeQueryFile rewrites the lists and the [divers]
 * keys in a fixed order, calls an optional hook partway, and throws IniWriteError when the file
 * cannot be written. Each test works under a fresh TestMachine root.
 */
#include "package/query/QueryFile.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

using namespace kvr;
using kvr::platform::TIniFile;

using kvr::test::readAll;
using kvr::test::writeAll;

namespace {

// A resolver with the shape of the shared helper's cases, enough to tell what reaches it.
QString fakeWorkOnDir(const QString& base, const QString& line)
{
    // Keeps the text after the last '=', drops a leading "(app)" and joins the rest to base
    // without adding a separator: "\LOG\*.txt" under "C:\PROG" gives "C:\PROG\LOG\*.txt".
    const QString value = line.mid(line.lastIndexOf(u'=') + 1);
    if (value.startsWith(QStringLiteral("(app)")))
        return base + value.mid(5);
    return base + value;
}

} // namespace

// A missing file gives each reader its own defaults; the main program and the manager differ on
// arch, dest, icoIndex, endmsg and stitre.
TEST(QueryFile, DefaultsOfTheTwoReaders)
{
    kvr::test::TestMachine m;
    TIniFile missing(m.root() + QStringLiteral("/none.kvr"));
    const QueryFile mainF = readQueryFile(missing, QueryReader::MainProgram);
    EXPECT_EQ(mainF.divers.arch, QStringLiteral("NoName"));
    EXPECT_EQ(mainF.divers.dest, QStringLiteral("C:\\"));
    EXPECT_EQ(mainF.divers.stitre, QStringLiteral("KELVARIS : archives restoration ."));
    EXPECT_EQ(mainF.divers.icoIndex, 9999);
    EXPECT_TRUE(mainF.divers.endmsg);
    EXPECT_EQ(mainF.divers.iboxmsg, QStringLiteral("1"));
    EXPECT_TRUE(mainF.divers.subdir);
    EXPECT_TRUE(mainF.divers.storepath);
    EXPECT_TRUE(mainF.divers.data.isEmpty());
    EXPECT_TRUE(mainF.divers.filter.isEmpty());
    EXPECT_TRUE(mainF.add.isEmpty());
    EXPECT_TRUE(mainF.exc.isEmpty());

    // The manager's defaults also fill the scheduling and self-extractor keys such as spath, level
    // and maxfile.
    const QueryFile mgr = readQueryFile(missing, QueryReader::QueryManager);
    EXPECT_EQ(mgr.divers.arch, QStringLiteral("SansNom"));
    EXPECT_TRUE(mgr.divers.dest.isEmpty());
    EXPECT_EQ(mgr.divers.icoIndex, 0);
    EXPECT_FALSE(mgr.divers.endmsg);
    EXPECT_TRUE(mgr.divers.stitre.isEmpty());
    EXPECT_EQ(mgr.divers.spath, QStringLiteral("C:\\"));
    EXPECT_EQ(mgr.divers.level, 1);
    EXPECT_EQ(mgr.divers.maxfile, 5);
    EXPECT_TRUE(mgr.divers.date);
    EXPECT_TRUE(mgr.divers.update);
    EXPECT_TRUE(mgr.divers.autoclose);
    EXPECT_TRUE(mgr.divers.eject);
}

TEST(QueryFile, ReadsEverySection)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Save.kvr");
    // dest is written in lower case; the main program reader returns it upper-cased as D:\BACKUP,
    // while the manager keeps it as written, which the last check shows.
    writeAll(path,
             "[divers]\r\narch=Mail\r\ndest=d:\\backup\r\nsubdir=0\r\nstorepath=0\r\niboxmsg=2\r\nicoIndex=3\r\n"
             "[add]\r\n1=C:\\DATA\\*.*<>10\r\n2=(app)\\SAVE\\*.*\r\n[exc]\r\n1=C:\\DATA\\*.tmp\r\n"
             "[RunService]\r\n1=SCHED\r\n[application]\r\nNameExeKvr=mail.exe\r\nPatchExeKvr=C:\\PROG\r\n"
             "[RunBeforeAdd]\r\nToRun=C:\\PROG\\close.exe\r\nToDel=x\r\n");
    TIniFile file(path);
    const QueryFile f = readQueryFile(file, QueryReader::MainProgram);
    EXPECT_EQ(f.divers.arch, QStringLiteral("Mail"));
    EXPECT_EQ(f.divers.dest, QStringLiteral("D:\\BACKUP"));
    EXPECT_FALSE(f.divers.subdir);
    EXPECT_FALSE(f.divers.storepath);
    EXPECT_EQ(f.divers.iboxmsg, QStringLiteral("2"));
    EXPECT_EQ(f.divers.icoIndex, 3);
    // [add] and [exc] come back as raw key=value lines, with suffixes and "(app)" untouched;
    // resolving is a separate step.
    EXPECT_EQ(f.add, QStringList({QStringLiteral("1=C:\\DATA\\*.*<>10"), QStringLiteral("2=(app)\\SAVE\\*.*")}));
    EXPECT_EQ(f.exc, QStringList{QStringLiteral("1=C:\\DATA\\*.tmp")});
    // The schedule is key 1 of [RunService].
    EXPECT_EQ(f.schedule, QStringLiteral("SCHED"));
    EXPECT_EQ(f.nameExeKvr, QStringLiteral("mail.exe"));
    EXPECT_EQ(f.patchExeKvr, QStringLiteral("C:\\PROG"));
    EXPECT_EQ(f.toRun, QStringLiteral("C:\\PROG\\close.exe"));
    EXPECT_EQ(f.toDel, QStringLiteral("x"));
    EXPECT_EQ(readQueryFile(file, QueryReader::QueryManager).divers.dest, QStringLiteral("d:\\backup"));
}

struct ResolveCase {
    const char* line;
    const char* resolved;
};

TEST(QueryFile, EntryLinesResolve)
{
    // Absolute lines only lose their key; relative ones, starting with "(app)" or a backslash, go
    // through the resolver together with the base folder.
    const ResolveCase cases[] = {
        {"1=C:\\DATA\\*.*<>10", "C:\\DATA\\*.*<>10"},
        {"2=(app)\\SAVE\\*.*", "C:\\PROG\\SAVE\\*.*"},  // relative: through the resolver
        {"3=\\LOG\\*.txt", "C:\\PROG\\LOG\\*.txt"},
        {"4=C:\\A=B\\*.*", "C:\\A=B\\*.*"},  // "=" in an absolute path is kept whole
        {"6=\\A=B\\*.*", "C:\\PROG\\A=B\\*.*"},  // and in a relative one
        {"5=D:\\x.doc", "D:\\x.doc"},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(resolveEntryLine(QString::fromUtf8(c.line), QStringLiteral("C:\\PROG"), fakeWorkOnDir),
                  QString::fromUtf8(c.resolved))
            << c.line;
}

// Entry texts in order, the storepath and subdir that apply before any suffix, and the expected
// paths with their flags.
struct FlagCase {
    QStringList entries;
    bool storepath;
    bool subdir;
    QList<IncludeEntry> expected;
};

TEST(QueryFile, EntryFlagsCarryDownTheList)
{
    const QString data = QStringLiteral("C:\\DATA\\*.*");
    const QString single = QStringLiteral("C:\\DATA\\one.doc");
    // The suffix's first digit is storepath and its second is subdir, so "<>10" gives storepath
    // true and subdir false.
    const FlagCase cases[] = {
        // A suffixed entry sets the flags; the next entry without suffix keeps them.
        {{data + QStringLiteral("<>10"), single}, true, true, {{data, true, false}, {single, true, false}}},
        {{data + QStringLiteral("<>01"), single}, true, true, {{data, false, true}, {single, false, true}}},
        // Before any suffixed entry: storepath and subdir of [divers].
        {{single, data + QStringLiteral("<>11"), single}, false, false,
         {{single, false, false}, {data, true, true}, {single, true, true}}},
        {{data + QStringLiteral("<>00")}, true, true, {{data, false, false}}},
        // Flags come from the text after the last "<>", the entry is the text before the first.
        {{QStringLiteral("C:\\a<>b\\*.*<>11")}, false, false, {{QStringLiteral("C:\\a"), true, true}}},
        {{}, true, true, {}},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(includeEntries(c.entries, c.storepath, c.subdir), c.expected) << c.entries.join(u',').toStdString();
    // entryFlagSuffix builds the same two-digit suffix from the flags; entryWithoutSuffix removes
    // it and leaves a text that has none unchanged.
    EXPECT_EQ(entryFlagSuffix(true, false), QStringLiteral("<>10"));
    EXPECT_EQ(entryFlagSuffix(false, true), QStringLiteral("<>01"));
    EXPECT_EQ(entryWithoutSuffix(data + QStringLiteral("<>11")), data);
    EXPECT_EQ(entryWithoutSuffix(single), single);
}

TEST(QueryFile, SaveRewritesTheListsAndKeysInOrderAndLeavesTheRestAsFound)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Save.kvr");
    writeAll(path,
             "[divers]\r\narch=Old\r\nsubdir=0\r\nstorepath=0\r\n"
             "[add]\r\n1=(app)\\SAVE\\*.*\r\n2=C:\\OLD\\*.*<>11\r\n[exc]\r\n1=C:\\OLD\\*.tmp\r\n"
             "[RunService]\r\n1=SCHED\r\nkeep=me\r\n[application]\r\nNameExeKvr=mail.exe\r\nPatchExeKvr=C:\\PROG\r\n"
             "[RunBeforeAdd]\r\nToRun=close.exe\r\n");
    TIniFile file(path);
    // Read with the manager reader; both lists are resolved before the write, so "(app)" lines are
    // stored in absolute form.
    QueryFile loaded = readQueryFile(file, QueryReader::QueryManager);
    const QStringList add = resolveEntryLines(loaded.add, loaded.patchExeKvr, fakeWorkOnDir);
    const QStringList exc = resolveEntryLines(loaded.exc, loaded.patchExeKvr, fakeWorkOnDir);
    loaded.divers.arch = QStringLiteral("New");
    bool hookRan = false;
    // std::nullopt means no schedule, so key 1 of [RunService] is removed; the hook looks at the
    // file while the write is still in progress.
    writeQueryFile(file, loaded.divers, add, exc, std::nullopt, [&] {
        hookRan = true;
        // The schedule step is done when the hook runs, the self-extractor keys are not yet.
        EXPECT_FALSE(file.ValueExists(QStringLiteral("RunService"), QStringLiteral("1")));
        EXPECT_FALSE(file.ValueExists(QStringLiteral("divers"), QStringLiteral("spath")));
    });
    EXPECT_TRUE(hookRan);

    TIniFile again(path);
    // Relative entries come back in their resolved, absolute form.
    EXPECT_EQ(again.ReadSectionValues(QStringLiteral("add")),
              QStringList({QStringLiteral("1=C:\\PROG\\SAVE\\*.*"), QStringLiteral("2=C:\\OLD\\*.*<>11")}));
    EXPECT_EQ(again.ReadSectionValues(QStringLiteral("exc")), QStringList{QStringLiteral("1=C:\\OLD\\*.tmp")});
    // Unscheduled: only key 1 of [RunService] goes.
    EXPECT_EQ(again.ReadSectionValues(QStringLiteral("RunService")), QStringList{QStringLiteral("keep=me")});
    EXPECT_EQ(again.ReadString(QStringLiteral("application"), QStringLiteral("PatchExeKvr"), {}),
              QStringLiteral("C:\\PROG"));
    EXPECT_EQ(again.ReadString(QStringLiteral("RunBeforeAdd"), QStringLiteral("ToRun"), {}), QStringLiteral("close.exe"));
    // [divers] is rewritten with every key in this fixed order, not the order the file had, and
    // keys the file lacked, such as dest and sfx, are added.
    EXPECT_EQ(again.ReadSection(QStringLiteral("divers")),
              QStringList({QStringLiteral("arch"), QStringLiteral("subdir"), QStringLiteral("storepath"),
                           QStringLiteral("dest"), QStringLiteral("sfx"), QStringLiteral("date"), QStringLiteral("pass"),
                           QStringLiteral("update"), QStringLiteral("level"), QStringLiteral("maxfile"),
                           QStringLiteral("note"), QStringLiteral("qw95"), QStringLiteral("autoclose"),
                           QStringLiteral("eject"), QStringLiteral("spath"), QStringLiteral("scmd"),
                           QStringLiteral("msgsfx"), QStringLiteral("smsg"), QStringLiteral("iboxmsg"),
                           QStringLiteral("stitre"), QStringLiteral("iconame"), QStringLiteral("icoIndex"),
                           QStringLiteral("sow"), QStringLiteral("endmsg"), QStringLiteral("runfile"),
                           QStringLiteral("autorun"), QStringLiteral("chglst")}));
    // subdir and storepath are never written by the manager.
    EXPECT_EQ(again.ReadString(QStringLiteral("divers"), QStringLiteral("subdir"), {}), QStringLiteral("0"));
    EXPECT_EQ(again.ReadString(QStringLiteral("divers"), QStringLiteral("arch"), {}), QStringLiteral("New"));
    // The manager writes neither data nor filter, although QueryOptions holds both.
    EXPECT_FALSE(readAll(path).contains("data="));
    EXPECT_FALSE(readAll(path).contains("filter="));
}

TEST(QueryFile, ScheduledSaveWritesKeyOneAndAnEmptyScmdRunsNothing)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Save.kvr");
    TIniFile file(path);
    // Starting from the manager defaults, every [divers] key has a value to write.
    QueryOptions q = defaultQueryOptions(QueryReader::QueryManager);
    q.scmd.clear();  // the "run a file" option switched off
    // The schedule text is stored as key 1 of [RunService]; no hook is passed.
    writeQueryFile(file, q, {QStringLiteral("C:\\D\\*.*<>11")}, {}, QStringLiteral("SCHED"));
    EXPECT_EQ(file.ReadString(QStringLiteral("RunService"), QStringLiteral("1"), {}), QStringLiteral("SCHED"));
    // An empty scmd is still written as a key, and it reads back as an empty command.
    EXPECT_TRUE(file.ValueExists(QStringLiteral("divers"), QStringLiteral("scmd")));
    EXPECT_TRUE(readQueryFile(file, QueryReader::MainProgram).divers.scmd.isEmpty());
}

TEST(QueryFile, AnUnwritableFileRaisesTheProfileError)
{
    kvr::test::TestMachine m;
    // The folders on this path do not exist, so the write fails and throws instead of returning.
    TIniFile file(m.root() + QStringLiteral("/no/such/folder/x.kvr"));
    EXPECT_THROW(writeQueryFile(file, defaultQueryOptions(QueryReader::QueryManager), {}, {}, std::nullopt),
                 kvr::platform::IniWriteError);
}

TEST(QueryFile, IconFileFallsBackToTheIconLibrary)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\icons\\own.ico"), "ico");
    // managerIconFile keeps an icon file that exists and otherwise gives icones.dll in the program
    // folder, adding the backslash when the folder has none.
    EXPECT_EQ(managerIconFile(QStringLiteral("C:\\icons\\own.ico"), QStringLiteral("C:\\Prog\\")),
              QStringLiteral("C:\\icons\\own.ico"));
    EXPECT_EQ(managerIconFile(QStringLiteral("C:\\icons\\gone.ico"), QStringLiteral("C:\\Prog\\")),
              QStringLiteral("C:\\Prog\\icones.dll"));
    EXPECT_EQ(managerIconFile(QString(), QStringLiteral("C:\\Prog")), QStringLiteral("C:\\Prog\\icones.dll"));
}

// A command left in scmd while its option was stored unticked (runfile=0) is no command for any
// reader of a query or a query file; without runfile, scmd counts as it stands.
TEST(QueryFile, AnUntickedCommandIsReadAsNone)
{
    kvr::test::TestMachine m;
    const struct {
        const char* runfile;
        const char* scmd;
    } cases[] = {{"runfile=0\r\n", ""}, {"runfile=1\r\n", "C:\\D\\go.sh a"}, {"", "C:\\D\\go.sh a"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runfile);
        const QString section = m.root() + QStringLiteral("/k%1.ini").arg(++n);
        const QString file = m.root() + QStringLiteral("/q%1.kvr").arg(n);
        // The same scmd and runfile go both into section [4] of one file, read as query 4 by
        // readQuerySection, and into [divers] of a query file, read by readQueryFile.
        writeAll(section, QByteArray("[4]\r\ndata=C:\\D\r\nscmd=C:\\D\\go.sh a\r\n") + c.runfile);
        writeAll(file, QByteArray("[divers]\r\nscmd=C:\\D\\go.sh a\r\n") + c.runfile);
        // Both readers of each kind must give the same command.
        for (const QueryReader reader : {QueryReader::MainProgram, QueryReader::SettingsWindow})
            EXPECT_EQ(readQuerySection(TIniFile(section), 4, reader).scmd, QLatin1String(c.scmd));
        for (const QueryReader reader : {QueryReader::MainProgram, QueryReader::QueryManager})
            EXPECT_EQ(readQueryFile(TIniFile(file), reader).divers.scmd, QLatin1String(c.scmd));
    }
}
