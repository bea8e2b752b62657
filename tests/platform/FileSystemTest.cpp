/*
 * Tests the DOS-style file operations, which take drive-letter paths and resolve them through the
 * test machine's drive folders. findFiles lists a folder through a DOS mask, returns entries with
 * Windows attributes and reports failures as Windows error codes, including the states of a
 * removable drive. Further tests pack and unpack DOS dates and times, set file times around
 * summer-time changes, and exercise copying, renaming, removing and folder creation. The copy
 * tests check that a full, stopped or identical copy leaves the target's bytes and inode as they
 * were. A TestMachine is constructed in each test that touches files, and the only process-wide
 * state changed is the time zone, which the DST test restores.
 */
#include "platform/FileSystem.h"

#include "platform/Drives.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>
#include <sys/stat.h>

using namespace kvr::platform;

namespace {
// Keeps the names in the order findFiles returns them, so the comparisons below also check the
// order of the listing.
QStringList names(const FindResult& r)
{
    QStringList out;
    for (const FileEntry& e : r.entries)
        out << e.name;
    return out;
}
} // namespace

TEST(FileSystem, FindFilesOverDosMasks)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\Data\\a.txt"), "1");
    m.writeFile(QStringLiteral("C:\\Data\\B.TXT"), "22");
    m.writeFile(QStringLiteral("C:\\Data\\README"), "333");
    m.writeFile(QStringLiteral("C:\\Data\\.hidden"), "4444");
    QDir().mkpath(m.driveFolder(u'C') + QStringLiteral("/Data/Sub.txt"));

    // "*.*" lists everything, including the dot-file and the folder; the order expected sorts
    // without regard to case, which puts B.TXT after a.txt.
    EXPECT_EQ(names(findFiles(QStringLiteral("C:\\data\\*.*"))),
              (QStringList{QStringLiteral(".hidden"), QStringLiteral("a.txt"), QStringLiteral("B.TXT"),
                           QStringLiteral("README"), QStringLiteral("Sub.txt")}));
    // The folder Sub.txt matches "*.txt" just as the files do.
    EXPECT_EQ(names(findFiles(QStringLiteral("C:\\Data\\*.txt"))),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("B.TXT"), QStringLiteral("Sub.txt")}));
    // "?" needs exactly one character here, so Sub.txt and the other names drop out.
    EXPECT_EQ(names(findFiles(QStringLiteral("C:\\Data\\?.txt"))), (QStringList{QStringLiteral("a.txt"), QStringLiteral("B.TXT")}));
    // A mask with no wildcard still matches without regard to case.
    EXPECT_EQ(names(findFiles(QStringLiteral("C:\\Data\\readme"))), (QStringList{QStringLiteral("README")}));

    const FindResult all = findFiles(QStringLiteral("C:\\Data\\*.*"));
    for (const FileEntry& e : all.entries) {
        if (e.name == QStringLiteral(".hidden")) {
            // A name starting with a dot is reported as Hidden.
            EXPECT_TRUE(e.attributes & attr::Hidden);
        }
        if (e.name == QStringLiteral("Sub.txt")) {
            EXPECT_TRUE(e.attributes & attr::Directory);
        }
        if (e.name == QStringLiteral("README")) {
            EXPECT_EQ(e.size, 3);
            EXPECT_TRUE(e.attributes & attr::Archive);
        }
    }
    // When the folder exists but nothing in it matches, the error is FileNotFound; when the folder
    // is missing, it is PathNotFound.
    EXPECT_EQ(findFiles(QStringLiteral("C:\\Data\\*.zip")).error, winerr::FileNotFound);
    EXPECT_EQ(findFiles(QStringLiteral("C:\\Nothing\\*.*")).error, winerr::PathNotFound);
}

// The listing error follows the medium: NotReady without a disk, AccessDenied on an unformatted
// one, FileNotFound on an empty one, and None once it holds a file, with or without the backslash
// after the colon.
TEST(FileSystem, ListingReportsTheStateOfARemovableDrive)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    EXPECT_EQ(findFiles(QStringLiteral("A:\\*.*")).error, winerr::NotReady);
    m.insertUnformattedMedium(u'A');
    EXPECT_EQ(findFiles(QStringLiteral("A:\\*.*")).error, winerr::AccessDenied);
    m.insertMedium(u'A');
    EXPECT_EQ(findFiles(QStringLiteral("A:\\*.*")).error, winerr::FileNotFound);
    m.writeFile(QStringLiteral("A:\\x"), "x");
    EXPECT_EQ(findFiles(QStringLiteral("A:\\*.*")).error, winerr::None);
    EXPECT_EQ(findFiles(QStringLiteral("A:*.*")).error, winerr::None);
}

TEST(FileSystem, ArchiveBitFollowsChanges)
{
    kvr::test::TestMachine m;
    const QString native = m.writeFile(QStringLiteral("C:\\f.txt"), "one");
    // A new file has the bit set, and the lookup ignores case.
    EXPECT_TRUE(archiveBit(QStringLiteral("C:\\F.TXT")));
    QString why;
    ASSERT_TRUE(setArchiveBit(QStringLiteral("C:\\f.txt"), false, &why)) << why.toStdString();
    EXPECT_FALSE(archiveBit(QStringLiteral("C:\\f.txt")));
    EXPECT_FALSE(fileAttributes(QStringLiteral("C:\\f.txt")) & attr::Archive);
    {
        QFile f(native);
        f.open(QIODevice::Append);
        f.write("two");
    }
    // The append goes through the native path, not through this API, yet the bit comes back set.
    EXPECT_TRUE(archiveBit(QStringLiteral("C:\\f.txt")));  // changed since it was cleared
    ASSERT_TRUE(setArchiveBit(QStringLiteral("C:\\f.txt"), false));
    ASSERT_TRUE(setArchiveBit(QStringLiteral("C:\\f.txt"), true));
    EXPECT_TRUE(archiveBit(QStringLiteral("C:\\f.txt")));
}

// Worked example: the date packs (2024 - 1980) << 9 | 3 << 5 | 5 = 22629, and the time packs 13 <<
// 11 | 45 << 5 | 31 / 2 = 28079, so the odd second 31 is stored as 15 and reads back as 30.
TEST(FileSystem, DosDateTimes)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(13, 45, 31));
    const quint32 dos = toDosDateTime(t);
    EXPECT_EQ(dos >> 16, static_cast<quint32>(((2024 - 1980) << 9) | (3 << 5) | 5));
    EXPECT_EQ(dos & 0xFFFF, static_cast<quint32>((13 << 11) | (45 << 5) | 15));
    EXPECT_EQ(fromDosDateTime(dos), QDateTime(QDate(2024, 3, 5), QTime(13, 45, 30)));  // 2-second steps
    // Zero has no month or day, so it decodes to an invalid date-time.
    EXPECT_FALSE(fromDosDateTime(0).isValid());

    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\d.txt"), "x");
    ASSERT_TRUE(setFileDosDateTime(QStringLiteral("C:\\d.txt"), dos));
    EXPECT_EQ(fileDosDateTime(QStringLiteral("C:\\d.txt")).value_or(0), dos);
}

// A file gets the same time as the local date and time says, also around the zone's changes to and
// from summer time, where a time is missing or there twice.
TEST(FileSystem, FileTimesSetFromDosTimesAroundSummerTime)
{
    // The old value and whether TZ was set at all are kept, so that the zone can be restored for
    // later tests.
    const QByteArray oldZone = qgetenv("TZ");
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // This zone has summer time, and the cases include a local time skipped at its spring change
    // and one that occurs twice at its autumn change.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\t.txt"), "x");
    const QDateTime cases[] = {
        {QDate(2021, 1, 15), QTime(12, 0)},     {QDate(2021, 7, 1), QTime(23, 59, 58)},
        {QDate(2021, 3, 27), QTime(22, 0)},     {QDate(2021, 3, 28), QTime(1, 59, 58)},
        {QDate(2021, 3, 28), QTime(2, 30)},     {QDate(2021, 3, 28), QTime(3, 0)},
        {QDate(2021, 10, 31), QTime(2, 30)},    {QDate(2021, 10, 31), QTime(3, 30)},
        {QDate(2021, 10, 30), QTime(2, 30)},    {QDate(1980, 1, 1), QTime(0, 0)},
    };
    for (const QDateTime& local : cases) {
        SCOPED_TRACE(local.toString(Qt::ISODate).toStdString());
        const quint32 dos = toDosDateTime(local);
        ASSERT_TRUE(setFileDosDateTime(QStringLiteral("C:\\t.txt"), dos));
        // Whatever instant fromDosDateTime picks for a missing or doubled time, the file's
        // modification time must be the same instant.
        EXPECT_EQ(QFileInfo(nativePath(QStringLiteral("C:\\t.txt"))).lastModified().toSecsSinceEpoch(),
                  fromDosDateTime(dos).toSecsSinceEpoch());
    }
    // Restores or unsets TZ exactly as it was found.
    if (hadZone)
        qputenv("TZ", oldZone);
    else
        qunsetenv("TZ");
    ::tzset();
}

TEST(FileSystem, CreateCopyRenameDelete)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\src\\f.bin"), QByteArray(3000, 'q'));
    // The seconds are even, so the DOS time holds them exactly and the copy's time can be compared
    // in full.
    ASSERT_TRUE(setFileDosDateTime(QStringLiteral("C:\\src\\f.bin"), toDosDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6)))));

    // With createFolders the missing New and Deep folders are made, and the source is named in
    // another case to check that the lookup ignores case.
    ASSERT_TRUE(copyFile(QStringLiteral("C:\\SRC\\f.bin"), QStringLiteral("C:\\new\\deep\\g.bin"), {.failIfExists = true, .createFolders = true}).ok());
    EXPECT_EQ(fileSize(QStringLiteral("C:\\new\\deep\\g.bin")), 3000);
    EXPECT_EQ(fileDosDateTime(QStringLiteral("C:\\new\\deep\\g.bin")), fileDosDateTime(QStringLiteral("C:\\src\\f.bin")));
    // failIfExists refuses the now-existing target, while the copy on the next line, without the
    // flag, overwrites it.
    EXPECT_FALSE(copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\new\\deep\\g.bin"), {.failIfExists = true, .createFolders = true}).ok());
    EXPECT_TRUE(copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\new\\deep\\g.bin"), {.createFolders = true}).ok());
    EXPECT_FALSE(copyFile(QStringLiteral("C:\\src\\none.bin"), QStringLiteral("C:\\x.bin"), {.createFolders = true}).ok());

    EXPECT_TRUE(renameFile(QStringLiteral("C:\\new\\deep\\g.bin"), QStringLiteral("C:\\new\\deep\\h.bin")));
    // A rename onto an existing file fails instead of replacing it.
    EXPECT_FALSE(renameFile(QStringLiteral("C:\\new\\deep\\h.bin"), QStringLiteral("C:\\src\\f.bin")));

    ASSERT_TRUE(setReadOnly(QStringLiteral("C:\\new\\deep\\h.bin"), true));
    EXPECT_TRUE(fileAttributes(QStringLiteral("C:\\new\\deep\\h.bin")) & attr::ReadOnly);
    // A read-only file cannot be removed until the flag is cleared.
    EXPECT_FALSE(removeFile(QStringLiteral("C:\\new\\deep\\h.bin")));
    ASSERT_TRUE(setReadOnly(QStringLiteral("C:\\new\\deep\\h.bin"), false));
    EXPECT_TRUE(removeFile(QStringLiteral("C:\\new\\deep\\h.bin")));
    EXPECT_FALSE(fileExists(QStringLiteral("C:\\new\\deep\\h.bin")));

    // A folder that is not empty, and a drive root, are never removed.
    EXPECT_FALSE(removeDirectory(QStringLiteral("C:\\new")));  // not empty
    EXPECT_TRUE(removeDirectory(QStringLiteral("C:\\new\\deep")));
    EXPECT_TRUE(createDirectory(QStringLiteral("C:\\new\\other")));
    EXPECT_TRUE(forceDirectories(QStringLiteral("C:\\a\\b\\c")));
    // The folders made just before are found without regard to case.
    EXPECT_TRUE(directoryExists(QStringLiteral("C:\\A\\B\\C")));
    EXPECT_FALSE(removeDirectory(QStringLiteral("C:\\")));
}

TEST(FileSystem, CopyToAFullMediumFailsWithoutATornTarget)
{
    kvr::test::TestMachine m;
    // A fixed disk with 100,000 bytes of room: the drive table's simulated capacity fills it up
    // for whoever runs the test, root included.
    const QString d = m.addDrive(u'D', QStringLiteral("fixed"), 100000);
    // The source is twice D's simulated capacity of 100000 bytes, so the write must fail partway.
    m.writeFile(QStringLiteral("C:\\big.bin"), QByteArray(200000, 'b'));
    m.writeFile(QStringLiteral("D:\\ro\\big.bin"), "old");
    const CopyResult r = copyFile(QStringLiteral("C:\\big.bin"), QStringLiteral("D:\\ro\\big.bin"), {.createFolders = true});
    EXPECT_EQ(r.status, CopyStatus::WriteFailed) << r.error.toStdString();
    QFile f(d + QStringLiteral("/ro/big.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // The listing includes hidden files, so a temporary file left behind would show up here.
    EXPECT_EQ(QDir(d + QStringLiteral("/ro")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.bin")});
}

TEST(FileSystem, AStoppedCopyLeavesTheTargetAsItWas)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\big.bin"), QByteArray(3 << 20, 'b'));
    m.writeFile(QStringLiteral("C:\\out\\big.bin"), "old");
    for (const bool simulatedMedium : {false, true}) {
        // The second round copies onto a removable drive with 8 MiB of room, enough for the 3 MiB
        // source, so the stop cannot come from a full medium.
        if (simulatedMedium)
            m.addDrive(u'A', QStringLiteral("removable"), 8 << 20);
        const QString target = simulatedMedium ? QStringLiteral("A:\\big.bin") : QStringLiteral("C:\\out\\big.bin");
        int asked = 0;
        // The callback answers false on its first call and true from then on, so the copy stops
        // after it has started.
        const CopyResult r = copyFile(QStringLiteral("C:\\big.bin"), target, {.cancelled = [&] { return ++asked > 1; }});
        EXPECT_EQ(r.status, CopyStatus::Cancelled) << simulatedMedium;
        const QString folder = QFileInfo(nativePath(target)).absolutePath();
        // Nothing under the target's name changed, and no temporary file is left.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), simulatedMedium ? QStringList{} : QStringList{QStringLiteral("big.bin")});
        if (!simulatedMedium) {
            QFile f(nativePath(target));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("old"));
        }
    }
}

// With keepIdenticalTarget, a target whose bytes already match the source is only read; a target
// that differs is replaced.
TEST(FileSystem, ACopyOverTheSameBytesLeavesThemWhereTheyAre)
{
    kvr::test::TestMachine m;
    QByteArray bytes(3 << 20, 'z');
    // The two files differ only in their last byte, so the comparison must read to the end to tell
    // them apart.
    bytes[bytes.size() - 1] = 'y';
    const QString source = m.writeFile(QStringLiteral("C:\\a.zip"), bytes);
    // The inode tells a file left in place from one replaced through a temporary file and a
    // rename.
    const auto inode = [](const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_ino;
    };
    const QString same = m.writeFile(QStringLiteral("C:\\out\\same.zip"), bytes);
    QByteArray changed = bytes;
    changed[changed.size() - 1] = 'x';  // same size, last byte differs
    const QString other = m.writeFile(QStringLiteral("C:\\out\\other.zip"), changed);
    const auto before = std::pair{inode(same), inode(other)};
    const CopyOptions keep{.keepIdenticalTarget = true};
    ASSERT_TRUE(copyFile(QStringLiteral("C:\\a.zip"), QStringLiteral("C:\\out\\same.zip"), keep).ok());
    ASSERT_TRUE(copyFile(QStringLiteral("C:\\a.zip"), QStringLiteral("C:\\out\\other.zip"), keep).ok());
    EXPECT_EQ(inode(same), before.first);    // read, not written again
    EXPECT_NE(inode(other), before.second);  // replaced through its temporary file
    for (const QString& path : {same, other}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        // Both targets end up with the source's modification time, even the one whose bytes were
        // not rewritten.
        EXPECT_EQ(QFileInfo(path).lastModified(), QFileInfo(source).lastModified());
    }
    // Stopped while comparing: nothing changes.
    const CopyResult stopped = copyFile(QStringLiteral("C:\\a.zip"), QStringLiteral("C:\\out\\same.zip"),
                                        {.cancelled = [] { return true; }, .keepIdenticalTarget = true});
    EXPECT_EQ(stopped.status, CopyStatus::Cancelled);
    // A stop during the comparison returns Cancelled and leaves the identical target's inode as it
    // was.
    EXPECT_EQ(inode(same), before.first);
}

TEST(FileSystem, TempNamesAreUniqueAndCreated)
{
    kvr::test::TestMachine m;
    forceDirectories(QStringLiteral("C:\\tmp"));
    // Each call creates its file, so the second call cannot return the first call's name.
    const QString a = uniqueTempName(QStringLiteral("C:\\tmp"), QStringLiteral("kvr"));
    const QString b = uniqueTempName(QStringLiteral("C:\\tmp"), QStringLiteral("kvr"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(fileExists(a));
    EXPECT_TRUE(a.startsWith(QStringLiteral("C:\\tmp\\kvr")));
    // The temporary folder comes back in DOS form, with a trailing backslash.
    EXPECT_TRUE(tempFolder().endsWith(u'\\'));
}
