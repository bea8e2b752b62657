// The user's stop during the file search: the search ends at the next name, not once it has walked
// every folder, and the add ends as a stopped add (a new archive is not made, one that was there
// stays as it was).

#include "tests/zip/AddBench.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::readAll;

namespace {

class ZipSearchStop : public ::testing::TestWithParam<bool>, protected test::AddBench {};

TEST_P(ZipSearchStop, AStopAtTheFirstFileFoundEndsTheSearchThere)
{
    const bool update = GetParam();
    z.Verbose = true;
    const QString arch = archive();
    constexpr int kFolders = 20;
    constexpr int kFiles = 50;
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFiles; ++i)
            m.writeFile(QStringLiteral("C:\\Data\\F%1\\file%2.txt").arg(f, 2, 10, QChar(u'0')).arg(i), "text");
    if (update) {
        ASSERT_EQ(makeArchiveToUpdate(), 0);
    }
    const QByteArray before = update ? readAll(arch) : QByteArray();
    // Asked of every file the search takes.
    int found = 0;
    z.IsHeldOpen = [&](quint64, quint64) {
        ++found;
        z.Cancel = true;
        return false;
    };
    z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs | (update ? AddUpdate : AddOpts());
    z.FSpecArgs = {QStringLiteral("C:\\Data\\*.*")};
    const int result = z.Add();
    EXPECT_EQ(result, update ? msg::AddCancelled : code::NoArchiveCreated);
    EXPECT_EQ(rec.messages(msg::AddCancelled).size(), 1);
    EXPECT_EQ(found, 1) << "the search went on after the stop";
    const QString entering = messageText(msg::EnteringFolder).arg(QStringLiteral("C:\\Data\\F"));
    int entered = 0;
    for (const auto& e : rec.events)
        entered += e.text.startsWith(entering);
    EXPECT_LE(entered, 1);
    if (update) {
        EXPECT_EQ(readAll(arch), before);
    } else {
        EXPECT_FALSE(QFile::exists(arch));
    }
    EXPECT_EQ(QDir(QFileInfo(arch).path()).entryList(QDir::Files | QDir::Hidden),
              update ? QStringList{QStringLiteral("arch.zip")} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(NewAndUpdated, ZipSearchStop, ::testing::Bool());

} // namespace
