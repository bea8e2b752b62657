#include "QueryJob.h"

#include "FileBytes.h"
#include "TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>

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
