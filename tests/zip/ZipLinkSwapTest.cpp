// Files and folders replaced by symbolic links between the file search and the read: a backup run
// by root over a user's folder must never read through such a link, which could point at any file
// of the system. What the search found is gone from its place: it is named and left out, and
// nothing of the link's target reaches the archive, whichever path reads the file.

#include "tests/zip/AddBench.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::runTool;

namespace {

const QByteArray kSecret = QByteArray("-----BEGIN ROOT ONLY KEY----- 9f3a77c1 -----END ROOT ONLY KEY-----\n").repeated(40);

quint64 inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Replaces a file or folder by a symbolic link to `target`.
void replaceByLink(const QString& path, const QString& target)
{
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

struct SwapCase {
    const char* what;
    bool update;  // written by libzip into an archive that exists, else by the new archive's writer
    int level;    // 0: stored as they are
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.what; }

class ZipLinkSwap : public ::testing::TestWithParam<SwapCase>, protected test::AddBench {};

TEST_P(ZipLinkSwap, NothingIsReadThroughALinkThatTookAFilesOrFoldersPlace)
{
    const SwapCase& c = GetParam();
    const QString secret = m.writeFile(QStringLiteral("C:\\Root\\secret.key"), kSecret);
    const QString outside = QFileInfo(m.writeFile(QStringLiteral("C:\\Root\\Etc\\note.txt"), kSecret)).path();
    m.writeFile(QStringLiteral("C:\\Root\\Etc\\deep.txt"), kSecret);
    const QString kept = m.writeFile(QStringLiteral("C:\\Data\\a.txt"), QByteArray("kept text ").repeated(300));
    const QString small = m.writeFile(QStringLiteral("C:\\Data\\small.txt"), QByteArray("small text ").repeated(300));
    // Above what the compressors take whole into memory: read in chunks, by its own open.
    const QString big = m.writeFile(QStringLiteral("C:\\Data\\big.bin"), QByteArray("big file line\n").repeated(3 * 1024 * 1024 / 14));
    const QString held = m.writeFile(QStringLiteral("C:\\Data\\Sub\\note.txt"), QByteArray("note text ").repeated(300));
    const QString listed = QFileInfo(m.writeFile(QStringLiteral("C:\\Data\\Sub2\\deep.txt"), QByteArray("deep ").repeated(300))).path();
    const QString sub = QFileInfo(held).path();
    if (c.update) {
        ASSERT_EQ(makeArchiveToUpdate(), 0);
    }
    // Each swap comes once the search has found the file (a.txt: before Sub2 is entered), before
    // anything of it is read: small.txt and big.bin become links to the secret, Sub (whose file
    // the search listed) and Sub2 (not listed yet) links to a folder holding files of their names.
    const QHash<quint64, std::pair<QString, QString>> swaps{
        {inodeOf(small), {small, secret}},
        {inodeOf(big), {big, secret}},
        {inodeOf(held), {sub, outside}},
        {inodeOf(kept), {listed, outside}},
    };
    z.IsHeldOpen = [&](quint64, quint64 inode) {
        if (const auto swap = swaps.constFind(inode); swap != swaps.cend())
            replaceByLink(swap->first, swap->second);
        return false;
    };
    z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs | (c.update ? AddUpdate : AddOpts());
    z.AddCompLevel = c.level;
    z.FSpecArgs = {QStringLiteral("C:\\Data\\*.*")};
    EXPECT_EQ(z.Add(), 0);

    const QString arch = archive();
    QStringList names;
    for (const ZipDirEntry& e : z.ZipContents())
        names << e.FileName;
    names.sort();
    EXPECT_EQ(names, c.update ? QStringList({QStringLiteral("Data\\a.txt"), QStringLiteral("first.txt")})
                              : QStringList{QStringLiteral("Data\\a.txt")});
    const auto all = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), arch});
    EXPECT_EQ(all.exitCode, 0) << all.output.toStdString();
    EXPECT_FALSE(all.output.contains(QStringLiteral("ROOT ONLY KEY"))) << "the link's target was read into the archive";
    QStringList named;
    for (const auto& e : rec.messages(msg::FileVanished))
        named << e.text;
    named.sort();
    QStringList expected;
    for (const char* name : {"big.bin", "small.txt", "Sub2", "Sub\\note.txt"})
        expected << QStringLiteral("Skipped C:\\Data\\%1: it was deleted or moved after the file search.").arg(QLatin1String(name));
    expected.sort();
    EXPECT_EQ(named, expected);
    EXPECT_EQ(rec.errors().size(), expected.size());
    EXPECT_EQ(z.SuccessCnt(), 1);
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), arch}).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryReader, ZipLinkSwap,
                         ::testing::Values(SwapCase{"new archive, deflated", false, 6}, SwapCase{"new archive, stored", false, 0},
                                           SwapCase{"update, deflated", true, 6}, SwapCase{"update, stored", true, 0}),
                         [](const ::testing::TestParamInfo<SwapCase>& info) {
                             return std::string(info.param.update ? "Update" : "New") + (info.param.level == 0 ? "Stored" : "Deflated");
                         });

} // namespace
