#include "main/QueryJob.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

using namespace kvr::mainprog;
using kvr::QueryOptions;
using kvr::QueryReader;
using kvr::platform::TIniFile;
using kvr::test::writeAll;

TEST(QueryJob, LoadSetNbSectionReadsTheSectionWithTheMainDefaults)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[3]\r\ndata=C:\\Data\r\nfilter=*.txt\r\nexclu=|*.tmp\r\ndest=a:\\\r\n"
                   "[4]\r\ndata=C:\\Data\\\r\n[03]\r\ndata=C:\\Other\r\n");
    TIniFile ini(path);
    const JobQuery j = LoadSetNbSection(ini, QStringLiteral("3"), kvr::defaultQueryOptions(QueryReader::MainProgram));
    EXPECT_EQ(j.dataFolder, QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(j.spec, QStringLiteral("C:\\Data\\*.txt"));
    EXPECT_EQ(j.options.dest, QStringLiteral("A:\\"));
    EXPECT_EQ(j.options.arch, QStringLiteral("NoName"));
    EXPECT_EQ(j.options.exclu, QStringLiteral("|*.tmp"));
    // A trailing backslash is not doubled; the filter defaults to *.*.
    EXPECT_EQ(LoadSetNbSection(ini, QStringLiteral("4"), {}).spec, QStringLiteral("C:\\Data\\*.*"));
    // The section is the one the argument names.
    EXPECT_EQ(LoadSetNbSection(ini, QStringLiteral("03"), {}).dataFolder, QStringLiteral("C:\\Other\\"));
}

TEST(QueryJob, AShortSpecKeepsThePreviousJobValues)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[5]\r\nfilter=*\r\narch=Ignored\r\n[6]\r\narch=Read\r\n");
    TIniFile ini(path);
    QueryOptions previous = kvr::defaultQueryOptions(QueryReader::MainProgram);
    previous.arch = QStringLiteral("Previous");
    const JobQuery shortSpec = LoadSetNbSection(ini, QStringLiteral("5"), previous);
    EXPECT_EQ(shortSpec.spec, QStringLiteral("*"));
    EXPECT_EQ(shortSpec.options.arch, QStringLiteral("Previous"));
    // No data: the spec is the filter alone, "*.*", long enough for the keys to be read.
    const JobQuery noData = LoadSetNbSection(ini, QStringLiteral("6"), previous);
    EXPECT_EQ(noData.spec, QStringLiteral("*.*"));
    EXPECT_EQ(noData.options.arch, QStringLiteral("Read"));
}

TEST(QueryJob, IncludeSpecWithAndWithoutStoredPaths)
{
    EXPECT_EQ(includeSpec(QStringLiteral("C:\\Data\\*.txt"), true).fileSpec, QStringLiteral("C:\\Data\\*.txt"));
    EXPECT_TRUE(includeSpec(QStringLiteral("C:\\Data\\*.txt"), true).currentFolder.isEmpty());
    const IncludeSpec relative = includeSpec(QStringLiteral("C:\\Data\\*.txt"), false);
    EXPECT_EQ(relative.currentFolder, QStringLiteral("C:\\Data\\"));
    EXPECT_EQ(relative.fileSpec, QStringLiteral("*.txt"));
}

TEST(QueryJob, ExcludeList)
{
    const QString data = QStringLiteral("C:\\Data\\");
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp|*.bak"), data, true),
              QStringList({QStringLiteral("C:\\Data\\*.tmp"), QStringLiteral("C:\\Data\\*.bak")}));
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp|*.bak"), data, false),
              QStringList({QStringLiteral("*.tmp"), QStringLiteral("*.bak")}));
    EXPECT_EQ(excludeList(QStringLiteral("|*.tmp"), data, true), QStringList{QStringLiteral("C:\\Data\\*.tmp")});
    EXPECT_TRUE(excludeList(QStringLiteral("*.tmp"), data, true).isEmpty());
}

TEST(QueryJob, AllQueriesRunTheSectionsWhoseFolderExists)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\One\\a.txt"), "a");
    m.writeFile(QStringLiteral("C:\\Last\\b.txt"), "b");
    m.writeFile(QStringLiteral("C:\\Beyond\\c.txt"), "c");
    const QString path = m.root() + QStringLiteral("/Kelvaris.ini");
    writeAll(path, "[1]\r\ndata=C:\\One\r\narch=First\r\n[3]\r\ndata=C:\\Missing\r\n[7]\r\nexclu=|*.x\r\n"
                   "[150]\r\ndata=c:\\last\\\r\n[151]\r\ndata=C:\\Beyond\r\n");
    TIniFile ini(path);
    const QList<JobQuery> jobs = allArchivesJobs(ini, kvr::defaultQueryOptions(QueryReader::MainProgram));
    ASSERT_EQ(jobs.size(), 2);  // 3 has no folder, 7 no data, 151 is beyond the all-queries range
    EXPECT_EQ(jobs.at(0).sectionName, QStringLiteral("1"));
    EXPECT_EQ(jobs.at(0).options.arch, QStringLiteral("First"));
    EXPECT_EQ(jobs.at(1).sectionName, QStringLiteral("150"));
    EXPECT_EQ(jobs.at(1).spec, QStringLiteral("c:\\last\\*.*"));
}

TEST(QueryJob, QueryFileArgument)
{
    EXPECT_EQ(queryFilePath(QStringLiteral("C:\\Kvr\\Mail")), QStringLiteral("C:\\Kvr\\Mail.KVR"));
    EXPECT_EQ(queryFilePath(QStringLiteral("C:\\Kvr\\Mail.kvr")), QStringLiteral("C:\\Kvr\\Mail.kvr"));
}

TEST(QueryJob, CommandAfterExtraction)
{
    // Two characters show the option in the windows, but the main program runs nothing.
    EXPECT_TRUE(kvr::scmdShowsRunOption(QStringLiteral("ab")));
    EXPECT_FALSE(kvr::scmdRunsCommand(QStringLiteral("ab")));
    EXPECT_TRUE(kvr::scmdRunsCommand(QStringLiteral("a.b")));
    EXPECT_FALSE(kvr::scmdShowsRunOption(QStringLiteral("a")));
    EXPECT_FALSE(kvr::scmdShowsRunOption(QString()));
}
