// What the add takes from a real Linux tree: every name the file system holds (names that differ
// only in case, bytes that are not UTF-8, backslashes), symbolic links stored as links, and
// files that cannot be stored reported by name. Peers check the archives.
#include "platform/Drives.h"
#include "platform/ErrnoText.h"
#include "tests/support/DeepPath.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestMachine.h"
#include "tests/zip/ZipTestSupport.h"
#include "zip/ZipMaster.h"
#include "zip/NativeTree.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <zlib.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::readAll;
using kvr::test::Recorder;
using kvr::test::runTool;

extern "C" void kvrFailFstatOf(const char* suffix);  // FailingFstat.c

namespace {

// Files are written by their Linux names: the test machine's Windows-form helper would find
// index.html when asked for Index.html.
void writeNative(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

class ZipSourceTree : public ::testing::Test {
protected:
    // Qt cannot list names that are not UTF-8, so the machine's folder could not remove them.
    void TearDown() override { ::nftw(QFile::encodeName(m.root()).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

    void SetUp() override
    {
        source = QFile::encodeName(platform::nativePath(QStringLiteral("C:\\Src")));
        QDir().mkpath(QFile::decodeName(source));
        QDir().mkpath(platform::nativePath(QStringLiteral("C:\\Work")));
        rec.attach(z);
        z.Unattended = true;
        z.Verbose = true;
        z.SetFileName(QStringLiteral("C:\\Work\\arch.zip"));
        z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs | AddHiddenFiles;
        z.FSpecArgs = {QStringLiteral("C:\\Src\\*.*")};
    }

    QByteArray at(const QByteArray& relative) const { return source + '/' + relative; }
    QString archive() const { return platform::nativePath(QStringLiteral("C:\\Work\\arch.zip")); }

    // Runs a peer on the archive and expects it to pass.
    void expectPeersAccept() const
    {
        const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive()});
        EXPECT_EQ(u.exitCode, 0) << u.output.toStdString();
        const auto s = runTool(QStringLiteral("7z"), {QStringLiteral("t"), archive()});
        EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    }

    // Extracts with a peer into a new folder and compares it with the source, links as links.
    void expectPeerRestoresTheTree(const QString& peer) const
    {
        const QString out = m.root() + QStringLiteral("/out-") + peer;
        QDir().mkpath(out);
        const auto x = peer == QStringLiteral("7z")
                           ? runTool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + out, archive()})
                           : runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), archive(), QStringLiteral("-d"), out});
        EXPECT_EQ(x.exitCode, 0) << x.output.toStdString();
        const auto d = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"),
                                                        QFile::decodeName(source), out + QStringLiteral("/Src")});
        EXPECT_EQ(d.exitCode, 0) << d.output.toStdString();
    }

    test::TestMachine m;
    TZipMaster z;
    Recorder rec;
    QByteArray source;
};

TEST_F(ZipSourceTree, NamesThatDifferOnlyInCaseAreAllKept)
{
    writeNative(at("index.html"), "lower");
    writeNative(at("Index.html"), "upper");
    ASSERT_EQ(::mkdir(at("include").constData(), 0755), 0);
    writeNative(at("include/xt_connmark.h"), "connmark");
    writeNative(at("include/xt_CONNMARK.h"), "CONNMARK");
    ASSERT_EQ(z.Add(), 0);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();
    EXPECT_EQ(z.Count(), 4);
    EXPECT_EQ(z.SuccessCnt(), 4);
    expectPeersAccept();
    expectPeerRestoresTheTree(QStringLiteral("unzip"));

    // An update takes the changed one of the pair and leaves its twin alone.
    writeNative(at("Index.html"), "upper, changed");
    struct timespec later[2] = {{::time(nullptr) + 10, 0}, {::time(nullptr) + 10, 0}};
    ::utimensat(AT_FDCWD, at("Index.html").constData(), later, 0);
    z.AddOptions |= AddUpdate;
    ASSERT_EQ(z.Add(), 0);
    EXPECT_EQ(z.Count(), 4);
    expectPeerRestoresTheTree(QStringLiteral("7z"));
}

TEST_F(ZipSourceTree, ANameWithoutWildcardsTakesOnlyTheFileOfThatCase)
{
    writeNative(at("index.html"), "lower");
    writeNative(at("Index.html"), "upper");
    z.FSpecArgs = {QStringLiteral("C:\\Src\\Index.html")};
    ASSERT_EQ(z.Add(), 0);
    ASSERT_EQ(z.Count(), 1);
    EXPECT_EQ(z.DirEntry(0).FileName, QStringLiteral("Src\\Index.html"));
}

TEST_F(ZipSourceTree, LinksAreStoredAsLinksAndNothingOutsideIsTakenIn)
{
    const QByteArray outside = QFile::encodeName(m.root()) + "/outside";
    ASSERT_EQ(::mkdir(outside.constData(), 0755), 0);
    writeNative(outside + "/secret.txt", "not part of the backup");
    ASSERT_EQ(::mkdir(at("real").constData(), 0755), 0);
    writeNative(at("real/f.txt"), "the file");
    ASSERT_EQ(::symlink("real", at("inside").constData()), 0);           // a folder inside the source
    ASSERT_EQ(::symlink("real/f.txt", at("alias.txt").constData()), 0);  // a file inside the source
    ASSERT_EQ(::symlink(outside.constData(), at("out").constData()), 0); // a folder outside it
    ASSERT_EQ(::symlink("nowhere", at("dangling").constData()), 0);
    ASSERT_EQ(z.Add(), 0);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();

    QStringList names;
    for (const ZipDirEntry& e : z.ZipContents())
        names << e.FileName;
    names.sort();
    // The file is stored once, under its own path; each link is an entry of its own.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Src\\alias.txt"), QStringLiteral("Src\\dangling"), QStringLiteral("Src\\inside"),
                                  QStringLiteral("Src\\out"), QStringLiteral("Src\\real\\f.txt")}));
    EXPECT_EQ(z.SuccessCnt(), 5);
    const auto listing = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), archive()});
    EXPECT_EQ(listing.output.count(QStringLiteral("lrwxrwxrwx")), 4) << listing.output.toStdString();
    EXPECT_FALSE(listing.output.contains(QStringLiteral("secret"))) << listing.output.toStdString();
    expectPeersAccept();
    expectPeerRestoresTheTree(QStringLiteral("unzip"));

    // Our own extraction puts the links back as links.
    QDir().mkpath(platform::nativePath(QStringLiteral("C:\\Back")));
    z.ExtrBaseDir = QStringLiteral("C:\\Back");
    z.ExtrOptions = ExtrDirNames;
    z.FSpecArgs.clear();
    EXPECT_EQ(z.Extract(), 0);
    const QString back = platform::nativePath(QStringLiteral("C:\\Back\\Src"));
    EXPECT_TRUE(QFileInfo(back + QStringLiteral("/inside")).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(back + QStringLiteral("/alias.txt")), back + QStringLiteral("/real/f.txt"));
    EXPECT_EQ(QFileInfo(back + QStringLiteral("/out")).symLinkTarget(), QFile::decodeName(outside));
    const auto d = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), QFile::decodeName(source), back});
    EXPECT_EQ(d.exitCode, 0) << d.output.toStdString();
}

TEST_F(ZipSourceTree, NamesThatAreNotUtf8AndNamesWithABackslashAreStored)
{
    writeNative(at("a\xff\xfe.txt"), "latin-1 bytes");
    writeNative(at("back\\slash.txt"), "a backslash in the name");
    writeNative(at("plain.txt"), "plain");
    ASSERT_EQ(z.Add(), 0);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();
    EXPECT_EQ(z.SuccessCnt(), 3);
    EXPECT_EQ(z.Count(), 3);
    expectPeersAccept();
    // 7z writes the stored bytes back as they are (Debian's unzip re-encodes names without the
    // UTF-8 flag, so it cannot give the same bytes back).
    expectPeerRestoresTheTree(QStringLiteral("7z"));
}

TEST_F(ZipSourceTree, AFileThatCannotBeStoredIsNamedAndTheRestIsKept)
{
    writeNative(at("ok.txt"), "kept");
    ASSERT_EQ(::mkfifo(at("pipe\xff").constData(), 0644), 0);
    QElapsedTimer timer;
    timer.start();
    const int result = z.Add();
    EXPECT_LT(timer.elapsed(), 20000);  // a pipe is never opened for reading
    EXPECT_EQ(result, 0);
    const auto errors = rec.errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().type, msg::CannotOpenFile);
    EXPECT_TRUE(errors.first().text.contains(QStringLiteral("C:\\Src\\pipe\\xFF"))) << errors.first().text.toStdString();
    EXPECT_TRUE(errors.first().text.endsWith(QStringLiteral(" for reading: not a regular file (a pipe, socket or device)")))
        << errors.first().text.toStdString();
    EXPECT_EQ(z.ErrCode(), msg::CannotOpenFile);
    ASSERT_EQ(z.Count(), 1);
    EXPECT_EQ(z.DirEntry(0).FileName, QStringLiteral("Src\\ok.txt"));
}

// A file whose status cannot be read once it is open is named with the system's cause, not taken
// for a pipe or a device.
TEST_F(ZipSourceTree, AFileWhoseStatusCannotBeReadIsNamedWithTheCause)
{
    writeNative(at("ok.txt"), "kept");
    writeNative(at("unreadable.dat"), "its status cannot be read");
    kvrFailFstatOf("/Src/unreadable.dat");
    const auto heal = qScopeGuard([] { kvrFailFstatOf(nullptr); });
    EXPECT_EQ(z.Add(), 0);
    const auto errors = rec.errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().type, msg::CannotOpenFile);
    EXPECT_EQ(errors.first().text, QStringLiteral("Cannot open C:\\Src\\unreadable.dat for reading: ") + platform::errnoText(EIO));
    ASSERT_EQ(z.Count(), 1);
    EXPECT_EQ(z.DirEntry(0).FileName, QStringLiteral("Src\\ok.txt"));
}

// A file and a link below a path longer than PATH_MAX (4096 bytes), which no single system call
// takes, are found, read and stored under their whole names.
TEST_F(ZipSourceTree, FilesBelowAPathLongerThanPathMaxAreStored)
{
    writeNative(at("near.txt"), "near the top");
    const QByteArray content = QByteArray("far below\n").repeated(300);
    const QByteArray deep = test::makeDeepFile(source, 22, 200, "deep.txt", content);
    const auto cleanup = qScopeGuard([&] { test::removeTree(source, test::deepFolderName(0, 200)); });
    ASSERT_FALSE(deep.isEmpty());
    ASSERT_GT(source.size() + 1 + deep.size(), PATH_MAX);
    const QByteArray deepFolder = deep.left(deep.lastIndexOf('/'));
    const int folder = test::openDeepFolder(source, deepFolder);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::symlinkat("deep.txt", folder, "link"), 0);
    ::close(folder);

    ASSERT_EQ(z.Add(), 0);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();
    EXPECT_EQ(z.SuccessCnt(), 3);
    QHash<QString, ZipDirEntry> stored;
    for (const ZipDirEntry& e : z.ZipContents())
        stored.insert(e.FileName, e);
    const QString deepName = QStringLiteral("Src\\") + QString::fromUtf8(deep).replace(u'/', u'\\');
    ASSERT_TRUE(stored.contains(deepName));
    EXPECT_EQ(stored[deepName].UncompressedSize, content.size());
    EXPECT_EQ(stored[deepName].CRC32, crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size())));
    const QString linkName = QStringLiteral("Src\\") + QString::fromUtf8(deepFolder).replace(u'/', u'\\') + QStringLiteral("\\link");
    ASSERT_TRUE(stored.contains(linkName));
    EXPECT_EQ(stored[linkName].UncompressedSize, 8);  // the link's target, "deep.txt"
    EXPECT_TRUE(stored.contains(QStringLiteral("Src\\near.txt")));

    const auto s = runTool(QStringLiteral("7z"), {QStringLiteral("t"), archive()});
    EXPECT_EQ(s.exitCode, 0) << s.output.toStdString();
    // unzip checks every entry's data too; names longer than its own limit (4095 bytes) it only
    // shows cut, with a warning and the status of one.
    const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive()});
    EXPECT_EQ(u.output.count(QStringLiteral("   OK")), 3) << u.output.toStdString();
    EXPECT_TRUE(u.exitCode == 0 || (u.exitCode == 1 && u.output.contains(QStringLiteral("filename too long"))))
        << u.output.toStdString();
    EXPECT_FALSE(u.output.contains(QStringLiteral("error:"))) << u.output.toStdString();
}

// Stored names have a 16-bit length. Below "Src/" and 261 folders of 250 bytes a name of 8 bytes
// still fits (65,523 bytes) and one of 25 does not; the folder below them cannot even hold its own
// entry. Those that do not fit are named as files that cannot be stored, once for the folder and
// all it holds, and the rest of the archive is whole, new or updated.
class ZipLongNames : public ZipSourceTree, public ::testing::WithParamInterface<bool> {};

TEST_P(ZipLongNames, ANameNoRecordCanHoldIsSkippedByNameAndTheRestIsWhole)
{
    const bool update = GetParam();
    writeNative(at("near.txt"), "near the top");
    if (update) {
        ASSERT_EQ(z.Add(), 0);
        z.AddOptions |= AddUpdate;
    }
    const QByteArray content = QByteArray("far below\n").repeated(30);
    const QByteArray tooLong = test::makeDeepFile(source, 261, 250, "a-name-past-the-limit.txt", content);
    const auto cleanup = qScopeGuard([&] { test::removeTree(source, test::deepFolderName(0, 250)); });
    ASSERT_FALSE(tooLong.isEmpty());
    const QByteArray deepFolder = tooLong.left(tooLong.lastIndexOf('/'));
    const int folder = test::openDeepFolder(source, deepFolder);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::mkdirat(folder, test::deepFolderName(261, 250).constData(), 0755), 0);
    const int fits = ::openat(folder, "fits.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(folder);
    ASSERT_GE(fits, 0);
    ASSERT_EQ(::write(fits, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fits);
    const QByteArray fitting = "Src/" + deepFolder + "/fits.txt";
    ASSERT_EQ(fitting.size(), 65523);

    ASSERT_EQ(z.Add(), 0);
    const QString dosDeep = QStringLiteral("C:\\Src\\") + QString::fromUtf8(deepFolder).replace(u'/', u'\\') + u'\\';
    const QString why = QStringLiteral(": its name is longer than a zip archive can hold (65,535 bytes).");
    QStringList named;
    for (const test::Event& e : rec.messages(msg::NameTooLong))
        named << e.text;
    EXPECT_EQ(named, (QStringList{QStringLiteral("Skipped ") + dosDeep + QStringLiteral("a-name-past-the-limit.txt") + why,
                                  QStringLiteral("Skipped ") + dosDeep + QString::fromLatin1(test::deepFolderName(261, 250)) + why}));
    EXPECT_EQ(rec.errors().size(), 2);
    EXPECT_EQ(z.ErrCode(), msg::NameTooLong);
    QStringList stored;
    for (const ZipDirEntry& e : z.ZipContents())
        stored << e.FileName;
    stored.sort();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("Src\\") + QString::fromUtf8(deepFolder).replace(u'/', u'\\') + QStringLiteral("\\fits.txt"),
                                   QStringLiteral("Src\\near.txt")}));
    EXPECT_TRUE(z.DirectoryProblem().isEmpty()) << z.DirectoryProblem().toStdString();

    const auto python = runTool(QStringLiteral("python3"),
                                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n"
                                                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                                                      "print(z.testzip(), sorted(len(i.filename) for i in z.infolist()))"),
                                 archive()});
    EXPECT_EQ(python.output.trimmed(), QStringLiteral("None [12, 65523]")) << python.output.left(2000).toStdString();
    const auto s = runTool(QStringLiteral("7z"), {QStringLiteral("t"), archive()});
    EXPECT_EQ(s.exitCode, 0) << s.output.left(2000).toStdString();
    // unzip shows names beyond its own limit (4095 bytes) cut, with a warning and the status of one.
    const auto u = runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive()});
    EXPECT_EQ(u.output.count(QStringLiteral("   OK")), 2) << u.output.left(2000).toStdString();
    EXPECT_TRUE(u.exitCode == 0 || (u.exitCode == 1 && u.output.contains(QStringLiteral("filename too long"))))
        << u.output.left(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(NewAndUpdated, ZipLongNames, ::testing::Bool());

TEST_F(ZipSourceTree, ManySmallFilesComeBackWhole)
{
    // Several batches of the deflate workers, of sizes from empty to a few kilobytes.
    for (int i = 0; i < 300; ++i)
        writeNative(at("f" + QByteArray::number(i) + ".txt"), QByteArray("line ").append(QByteArray::number(i)).append('\n').repeated(i % 97));
    z.AddCompLevel = 1;
    ASSERT_EQ(z.Add(), 0);
    EXPECT_EQ(z.Count(), 300);
    expectPeersAccept();
    expectPeerRestoresTheTree(QStringLiteral("unzip"));
}

TEST_F(ZipSourceTree, TheListingIsReadAgainWhenTheArchiveChangedOutside)
{
    writeNative(at("a.txt"), "first");
    ASSERT_EQ(z.Add(), 0);
    ASSERT_EQ(z.Count(), 1);
    writeNative(at("b.txt"), "second");
    ASSERT_EQ(runTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive(), QStringLiteral("Src/b.txt")},
                      QFileInfo(QFile::decodeName(source)).absolutePath())
                  .exitCode,
              0);
    z.SetFileName(QStringLiteral("C:\\Work\\arch.zip"));
    ASSERT_EQ(z.Count(), 2);
    EXPECT_EQ(z.DirEntry(1).FileName, QStringLiteral("Src\\b.txt"));
}

// What the add stores, our own extraction gives back under its own name and with its permission
// bits: a colon, a name of 250 bytes, Latin-1 bytes, a backslash, private and group-only files.
TEST_F(ZipSourceTree, WhatTheAddStoresTheExtractionGivesBack)
{
    const QByteArray latin1 = "latin1-\xe9t\xe9.txt";
    const QByteArray longName = QByteArray(246, 'L') + ".txt";
    ASSERT_EQ(::mkdir(at("t").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(at("t/colon:dir").constData(), 0755), 0);
    writeNative(at("t/colon:dir/col:on.txt"), "colon");
    writeNative(at("t/" + longName), "long");
    writeNative(at("t/" + latin1), "latin-1");
    writeNative(at("t/back\\slash.txt"), "backslash");
    writeNative(at("t/private.txt"), "mine");
    writeNative(at("t/group.txt"), "ours");
    writeNative(at("t/tool.sh"), "#!/bin/sh\n");
    ::chmod(at("t/private.txt").constData(), 0600);
    ::chmod(at("t/group.txt").constData(), 0640);
    ::chmod(at("t/tool.sh").constData(), 0750);
    ASSERT_EQ(z.Add(), 0);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();
    expectPeersAccept();
    // The Latin-1 name is listed readably, not as code page 437 ("latin1-\u0398t\u0398.txt").
    QStringList listed;
    for (const ZipDirEntry& e : z.ZipContents())
        listed << e.FileName;
    EXPECT_TRUE(listed.contains(QStringLiteral("Src\\t\\latin1-\u00e9t\u00e9.txt"))) << listed.join(u'\n').toStdString();

    QDir().mkpath(platform::nativePath(QStringLiteral("C:\\Back")));
    z.ExtrBaseDir = QStringLiteral("C:\\Back");
    z.ExtrOptions = ExtrDirNames;
    z.FSpecArgs.clear();
    rec.events.clear();
    EXPECT_EQ(z.Extract(), 0);
    EXPECT_TRUE(rec.errors().isEmpty()) << rec.errors().first().text.toStdString();
    EXPECT_EQ(z.SuccessCnt(), 7);
    const QByteArray back = QFile::encodeName(platform::nativePath(QStringLiteral("C:\\Back\\Src")));
    const auto d = runTool(QStringLiteral("diff"), {QStringLiteral("-r"), QFile::decodeName(source), QFile::decodeName(back)});
    EXPECT_EQ(d.exitCode, 0) << d.output.toStdString();
    const struct {
        const char* name;
        mode_t mode;
    } modes[] = {{"t/private.txt", 0600}, {"t/group.txt", 0640}, {"t/tool.sh", 0750}};
    for (const auto& m : modes) {
        struct stat st {};
        ASSERT_EQ(::stat((back + '/' + m.name).constData(), &st), 0) << m.name;
        EXPECT_EQ(st.st_mode & 07777, m.mode) << m.name;
    }
    // Nothing half-written is left beside them.
    const auto left = runTool(QStringLiteral("find"), {QFile::decodeName(back), QStringLiteral("-name"), QStringLiteral("*.part")});
    EXPECT_TRUE(left.output.trimmed().isEmpty()) << left.output.toStdString();
}

} // namespace

// A file name for messages: its text, each byte that starts no UTF-8 character as \xNN, the
// characters after it read again.
TEST(NativeNames, BytesOutsideUtf8ShowAsHex)
{
    const struct {
        QByteArray bytes;
        bool valid;
        QString shown;
    } cases[] = {
        {"plain.txt", true, QStringLiteral("plain.txt")},
        {"caf\xC3\xA9", true, QStringLiteral("café")},
        {"caf\xE9.txt", false, QStringLiteral("caf\\xE9.txt")},
        {"a\xC3(\xE2\x82\xAC\xFF", false, QStringLiteral("a\\xC3(€\\xFF")},
        {"\xC0\x80", false, QStringLiteral("\\xC0\\x80")},
        {"\xED\xA0\x80z", false, QStringLiteral("\\xED\\xA0\\x80z")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kvr::zip::isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
        EXPECT_EQ(kvr::zip::displayName(c.bytes), c.shown) << c.bytes.toHex().toStdString();
    }
}
