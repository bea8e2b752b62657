// Reading split archives: old and new segments, restore modes, target names, invalid archives.

#include "tests/archive/ArchiveTestSupport.h"
#include "archive/BackupFile.h"
#include "archive/StoredName.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ReadOnlyDisk.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using namespace kvr::archive;
using namespace kvr::test::archive;
using kvr::test::Lzrw1KHTestEncoder;
namespace fs = kvr::platform;
using kvr::platform::Dialogs;

namespace {

// Tests restoring split archives through TBackupFile. Each test builds archive bytes from helpers
// (header, entry, ecs/ec2 segments, link, endMarker), writes them as volumes at DOS paths on a
// TestMachine, calls Restore, then checks restored bytes, DOS dates, which files exist and the
// exact error list. The fixture's reader turns each OnError call into a "code message" string in
// errors. Tests set OnNeedDisk, OnRestoreFile and OnProgress as needed to record or steer the
// reader's choices. A separate StoredNames test checks storedNameBytes and storedNameText without
// a reader.
class RestoreTest : public ::testing::Test {
protected:
    // gtest runs SetUp on a fresh fixture before each TEST_F body, so every test starts with this
    // error hook on its own reader.
    void SetUp() override
    {
        // Errors pile up across all Restore calls in one test. Tests that loop over cases clear
        // the list themselves before each case.
        reader.OnError = [this](TBackupFile*, int code, const QString& message) {
            errors << QStringLiteral("%1 %2").arg(code).arg(message);
        };
    }
    // Archive volumes are written like any other file, through writeDos at a DOS path on the test
    // machine.
    bool writeArchive(const QString& name, const QByteArray& bytes) { return writeDos(name, bytes); }
    static QStringList filesBelow(const QString& folder) { return kvr::test::filesBelow(folder); }

    // Declared before reader, so the machine is built before the reader and destroyed after it.
    kvr::test::TestMachine machine;
    TBackupFile reader;
    // Holds one entry per OnError call, in call order, as error code then message.
    QStringList errors;
};

} // namespace

TEST_F(RestoreTest, MixedOldAndNewSegmentsAcrossVolumes)
{
    const QByteArray oldText = prose(30000, 40);
    const QByteArray oldTail = noise(500, 41);
    const QByteArray newData = prose(20000, 42);
    const QByteArray spanA = prose(5000, 43);
    const QByteArray spanB = noise(3000, 44);
    // Volume 1 holds three entries. The header's third argument matches the entry count in this
    // file's archives (3 here, 12 for the eleven bad names plus one good later). old.txt uses an
    // ECS segment of Lzrw1KH blocks. new.txt uses EC2 with a zlib block of the first 16384 bytes,
    // then a raw block for the rest. span.txt starts as ECS and ends at link(2).
    const QByteArray volume1 = header("old", 0, 3)
        + entry("c:\\data\\old.txt", kOlder)
        + ecs({Lzrw1KHTestEncoder::compress(oldText), Lzrw1KHTestEncoder::store(oldTail)})
        + entry("c:\\data\\new.txt", kDate)
        + ec2({zlibBlock(newData.left(16384)), rawBlock(newData.mid(16384))})
        + entry("c:\\data\\span.txt", kNewer)
        + ecs({Lzrw1KHTestEncoder::compress(spanA)}) + link(2);
    // Volume 2 has no header. It begins with the rest of span.txt, now as an EC2 segment, so one
    // file changes segment kind across the volume boundary.
    const QByteArray volume2 = ec2({rawBlock(spanB)}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\mix.001"), volume1));
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\mix.002"), volume2));

    QList<quint16> disks;
    // The handler leaves carryOn alone. Since mix.002 exists, the reader opens it after this
    // single request.
    reader.OnNeedDisk = [&](TBackupFile*, quint16 disk, bool&) { disks << disk; };
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\in\\mix.001"), QStringLiteral("C:\\out")));
    // Only volumes after the first are asked for, so one request, for disk 2.
    EXPECT_EQ(disks, QList<quint16>({2}));
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\old.txt")), oldText + oldTail);
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\new.txt")), newData);
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\span.txt")), spanA + spanB);
    // The restored file takes the entry's stored DOS date, not the time of the restore.
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("C:\\out\\old.txt")), kOlder);
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("C:\\out\\span.txt")), kNewer);
    EXPECT_TRUE(errors.isEmpty());

    // Skipping passes over both kinds without decoding; every entry is then left alone.
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\out\\old.txt"), "keep", kNewer));
    // After the first restore all three targets exist, so rmExisting would restore each one. The
    // handler below overrides that to false.
    reader.setRestoreMode(rmExisting);
    int asked = 0;
    reader.OnRestoreFile = [&](TBackupFile*, QString&, qint32, bool& doRestore) {
        ++asked;
        doRestore = false;
    };
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\in\\mix.001"), QStringLiteral("C:\\out")));
    // One question per entry, 3 in all. Skipped entries still have their ECS and EC2 segments read
    // past, including the part on volume 2.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\old.txt")), QByteArray("keep"));
}

TEST_F(RestoreTest, EveryRestoreModeAgainstEveryTargetState)
{
    // Each state is measured against the stored date kDate: Older is kOlder, Equal is kDate, Newer
    // is kNewer.
    enum State { Missing, Older, Equal, Newer };
    struct Case {
        TRestoreMode mode;
        State state;
        bool restored;
    };
    // Expected decisions per mode and state. For example, rmNewer restores Missing and Older but
    // not Equal. rmExistingNewer restores only Older. rmNoOverwrite restores only Missing.
    const Case cases[] = {
        {rmAll, Missing, true},           {rmAll, Older, true},           {rmAll, Equal, true},
        {rmAll, Newer, true},             {rmNoOverwrite, Missing, true}, {rmNoOverwrite, Older, false},
        {rmNoOverwrite, Equal, false},    {rmNoOverwrite, Newer, false},  {rmNewer, Missing, true},
        {rmNewer, Older, true},           {rmNewer, Equal, false},        {rmNewer, Newer, false},
        {rmExisting, Missing, false},     {rmExisting, Older, true},      {rmExisting, Equal, true},
        {rmExisting, Newer, true},        {rmExistingNewer, Missing, false}, {rmExistingNewer, Older, true},
        {rmExistingNewer, Equal, false},  {rmExistingNewer, Newer, false},
    };
    // One entry holding the 7 bytes "archive", which is also the size passed to the header.
    const QByteArray archive = header("", 7, 1) + entry("c:\\data\\f.txt", kDate) + ec2({zlibBlock("archive")})
        + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\m.001"), archive));
    const QString target = QStringLiteral("C:\\dest\\f.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " state " << int(c.state));
        // Each case starts from a missing target. Cases with another state then write one dated by
        // that state.
        fs::removeFile(target);
        if (c.state != Missing) {
            ASSERT_TRUE(writeDos(target, "target", c.state == Older ? kOlder : c.state == Equal ? kDate : kNewer));
        }
        reader.setRestoreMode(c.mode);
        // The handler copies doRestore as the reader hands it in, which is the mode's own verdict.
        // It never changes it, so the restore follows the mode.
        bool decision = false;
        reader.OnRestoreFile = [&](TBackupFile*, QString& name, qint32 stored, bool& doRestore) {
            EXPECT_EQ(name, target);
            // stored is the entry's DOS date as a qint32.
            EXPECT_EQ(stored, qint32(kDate));
            decision = doRestore;
        };
        ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\m.001"), QStringLiteral("C:\\dest")));
        EXPECT_EQ(decision, c.restored);
        if (c.restored) {
            EXPECT_EQ(readDos(target), QByteArray("archive"));
            EXPECT_EQ(fs::fileDosDateTime(target), kDate);
        } else {
            // An entry that is not restored leaves existence unchanged: a missing target stays
            // missing, an existing one keeps its content.
            EXPECT_EQ(fs::fileExists(target), c.state != Missing);
            if (c.state != Missing) {
                EXPECT_EQ(readDos(target), QByteArray("target"));
            }
        }
    }
}

TEST_F(RestoreTest, TargetNamesUnderADestinationFolder)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    const QByteArray archive = header("", 1, 1) + entry("c:\\data\\a.txt", kDate) + ec2({zlibBlock("a")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\p.001"), archive));

    // With full path on, the stored folders minus the drive go under the destination:
    // c:\data\a.txt becomes D:\Restore\data\a.txt.
    reader.setRestoreFullPath(true);
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\p.001"), QStringLiteral("D:\\Restore")));
    // filesBelow gives paths relative to the folder with '/' separators. A single entry shows
    // nothing else was made on D.
    EXPECT_EQ(filesBelow(machine.driveFolder(QChar(u'D'))), QStringList({QStringLiteral("Restore/data/a.txt")}));
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("D:\\Restore\\data\\a.txt")), kDate);

    reader.setRestoreFullPath(false);
    // With full path off, only the file part is kept: D:\Restore\a.txt.
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\p.001"), QStringLiteral("D:\\Restore")));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("D:\\Restore\\a.txt")));

    // No destination: the stored path itself.
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\p.001"), QString()));
    // The entry lands at its own stored location on drive C, in a data folder the restore creates.
    EXPECT_EQ(readDos(QStringLiteral("C:\\data\\a.txt")), QByteArray("a"));

    // The handler may send the entry elsewhere.
    reader.OnRestoreFile = [](TBackupFile*, QString& name, qint32, bool&) { name = QStringLiteral("D:\\other\\b.txt"); };
    // The renamed target is used as given, including a different folder (D:\other) that did not
    // exist before this call.
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\p.001"), QStringLiteral("D:\\Restore")));
    EXPECT_EQ(readDos(QStringLiteral("D:\\other\\b.txt")), QByteArray("a"));
}

TEST_F(RestoreTest, NamesThatWouldLeaveTheTargetFolderAreRefused)
{
    machine.addDrive(QChar(u'D'), QStringLiteral("fixed"));
    // Names that would escape or misuse the target: parent steps, a second drive inside the path,
    // forward slashes, device names, a drive-relative name, ".." with a trailing space, a UNC path
    // and a name ending in a separator.
    const QByteArray bad[] = {"c:\\..\\evil1.txt", "c:\\data\\..\\..\\evil2.txt", "c:\\data\\d:\\evil3.txt",
                              "c:\\data/../../evil4.txt", "c:\\con", "c:\\data\\lpt1.txt", "d:evil5.txt",
                              "c:\\data\\..", "c:\\data\\.. ", "\\\\server\\share\\evil6.txt", "c:\\data\\"};
    // Twelve entries: the eleven bad names followed by one good one.
    QByteArray archive = header("", 0, 12);
    for (const QByteArray& name : bad)
        archive += entry(name, kDate) + ec2({zlibBlock("evil")});
    archive += entry("c:\\data\\good.txt", kDate) + ec2({zlibBlock("good")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("D:\\in\\u.001"), archive));
    // Snapshot of every file first, so the check after the runs sees only what the restores added.
    const QStringList before = filesBelow(machine.root());

    QStringList offered;
    // Refused names never reach the handler, so offered holds only names the reader accepted.
    reader.OnRestoreFile = [&](TBackupFile*, QString& name, qint32, bool&) { offered << name; };
    // Four runs: full path off or on, each with no destination and with D:\Restore.
    for (const bool fullPath : {false, true}) {
        for (const QString& dest : {QString(), QStringLiteral("D:\\Restore")}) {
            offered.clear();
            reader.setRestoreFullPath(fullPath);
            // Refusals are silent. Restore still returns true, and errors stays empty for the
            // whole test.
            ASSERT_TRUE(reader.Restore(QStringLiteral("D:\\in\\u.001"), dest));
            // With a destination and no full path only the file part counts, which keeps
            // evil1, 2, 3 and 6 inside the destination.
            EXPECT_EQ(offered.size(), !fullPath && !dest.isEmpty() ? 5 : 1);
        }
    }
    // Traced per run: (off, none) writes C:\data\good.txt. (off, D:\Restore) writes good.txt plus
    // evil1, 2, 3 and 6 there. (on, none) rewrites C:\data\good.txt. (on, D:\Restore) writes
    // Restore\data\good.txt. That gives 7 new files.
    QStringList after = filesBelow(machine.root());
    // removeOne drops files that existed before, such as the archive on D, leaving only what the
    // restores added.
    for (const QString& f : before)
        after.removeOne(f);
    EXPECT_EQ(after, QStringList({QStringLiteral("drive_c/data/good.txt"), QStringLiteral("drive_d/Restore/data/good.txt"),
                                  QStringLiteral("drive_d/Restore/evil1.txt"), QStringLiteral("drive_d/Restore/evil2.txt"),
                                  QStringLiteral("drive_d/Restore/evil3.txt"), QStringLiteral("drive_d/Restore/evil6.txt"),
                                  QStringLiteral("drive_d/Restore/good.txt")}));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RestoreTest, MissingVolumeIsAskedForAgainUntilPresentOrStopped)
{
    const QByteArray data = noise(100, 50);
    // Volume 1 has the header, the entry and an empty EC2 segment, then a link to disk 2. All 100
    // bytes of the file are on the second volume.
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\v\\d.001"),
                             header("", 100, 1) + entry("c:\\x\\d.bin", kDate) + ec2({}) + link(2)));
    int asked = 0;
    // carryOn stays untouched, so the reader asks again while d.002 is missing. The third call
    // creates the volume.
    reader.OnNeedDisk = [&](TBackupFile*, quint16 disk, bool&) {
        EXPECT_EQ(disk, 2);
        if (++asked == 3)
            writeDos(QStringLiteral("C:\\v\\d.002"), ec2({rawBlock(data)}) + endMarker());
    };
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\v\\d.001"), QStringLiteral("C:\\r")));
    // One question per failed look for disk 2: two misses, then success.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\d.bin")), data);

    // Stopping at the question: result False, no error, and the partly read file never takes
    // the target's name: the whole file of the first restore is still there, nothing beside it.
    fs::removeFile(QStringLiteral("C:\\v\\d.002"));
    // progress records every percentage reported during the stopped run.
    QList<int> progress;
    reader.OnProgress = [&](TBackupFile*, const QString&, TPercentage p, bool&) { progress << p; };
    // Setting carryOn to false at the first request ends the restore.
    reader.OnNeedDisk = [](TBackupFile*, quint16, bool& carryOn) { carryOn = false; };
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\v\\d.001"), QStringLiteral("C:\\r")));
    EXPECT_TRUE(errors.isEmpty());
    // The file's data all sit on disk 2, so no block progress is reported before the stop. Only a
    // single final 100 arrives.
    EXPECT_EQ(progress, QList<int>({100}));
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\d.bin")), data);
    // No temporary file is left beside d.bin in C:\r.
    EXPECT_EQ(filesBelow(fs::nativePath(QStringLiteral("C:\\r"))), QStringList({QStringLiteral("d.bin")}));

    // Without a handler the component's own box asks.
    reader.OnNeedDisk = nullptr;
    // The scripted answer feeds the reader's own disk dialog. "cancel" ends the restore as carryOn
    // false did above.
    Dialogs::pushAnswer(QStringLiteral("cancel"));
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\v\\d.001"), QStringLiteral("C:\\r")));
    // askedTexts lists the dialog texts shown, one here for disk 2.
    EXPECT_EQ(kvr::test::askedTexts(), QStringList({QStringLiteral("Please insert disk 2 and click OK to continue.")}));
}

TEST_F(RestoreTest, MissingFirstVolumeFailsSilently)
{
    // A first volume that does not exist gives false with no dialog and no OnError call.
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\none.001"), QStringLiteral("C:\\r")));
    EXPECT_TRUE(kvr::test::askedTexts().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    // The reader is no longer busy once Restore has returned.
    EXPECT_FALSE(reader.Busy());
}

TEST_F(RestoreTest, AllEntriesSkippedStillEndsAt100)
{
    // Two entries of 5 bytes each, so the header holds 10. a uses an EC2 zlib segment, b an ECS
    // stored block.
    const QByteArray archive = header("", 10, 2) + entry("c:\\a", kDate) + ec2({zlibBlock("01234")})
        + entry("c:\\b", kDate) + ecs({Lzrw1KHTestEncoder::store("56789")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\s.001"), archive));
    QStringList events;
    reader.OnRestoreFile = [](TBackupFile*, QString&, qint32, bool& doRestore) { doRestore = false; };
    reader.OnProgress = [&](TBackupFile*, const QString& name, TPercentage p, bool&) {
        events << QStringLiteral("%1 %2").arg(name).arg(p);
    };
    // Every entry is declined, yet Restore returns true. The closing report carries an empty name
    // and 100 even though nothing was written.
    EXPECT_TRUE(reader.Restore(QStringLiteral("C:\\s.001"), QStringLiteral("C:\\r")));
    // An old segment reports progress for skipped blocks too.
    EXPECT_EQ(events, QStringList({QStringLiteral("C:\\r\\b 0"), QStringLiteral(" 100")}));
}

TEST_F(RestoreTest, CallersStreamInBothDirections)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\s.txt"), prose(40000, 60)));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // A 6-byte prefix, so the archive starts at offset 6 in the buffer.
    buffer.write("prefix");
    TBackupFile writer;
    // With BackupStream set, the ":STREAM" target sends the archive to this device instead of a
    // file.
    writer.BackupStream = &buffer;
    ASSERT_TRUE(writer.Backup({QStringLiteral("C:\\data\\s.txt")}, QStringLiteral(":STREAM")));
    // The writer leaves the caller's device open.
    EXPECT_TRUE(buffer.isOpen());
    // The reader is handed the buffer positioned at the archive's first byte, just past "prefix".
    buffer.seek(6);
    reader.RestoreStream = &buffer;
    ASSERT_TRUE(reader.Restore(QStringLiteral(":STREAM"), QStringLiteral("C:\\r")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\s.txt")), prose(40000, 60));
    // The reader does not close the caller's device either.
    EXPECT_TRUE(buffer.isOpen());
}

TEST_F(RestoreTest, InvalidArchivesAreRejected)
{
    // A header for one entry of 10 bytes, shared by the cases below.
    const QByteArray head = header("", 10, 1);
    // A block length of 16385 followed by that many bytes. This is one over 16384, the block size
    // these tests split data at.
    const QByteArray tooLong = le32(16385) + QByteArray(16385, 'x');
    struct Case {
        const char* what;
        QByteArray archive;
        const char* exception;  // nullptr: the run ends with the error instead
        const char* error;
    };
    // Entries named FILE:LIST take the skipping path. Damage found while skipping throws
    // EBackupFile. Damage in a file being restored is reported through OnError (code 1 or 6), and
    // Restore returns false. A link must be NEXT:DISK followed by digits. 1000, non-digits, a link
    // to volume 1 itself and a missing number are all rejected.
    const Case cases[] = {
        {"truncated header", QByteArray::fromHex("05000000414243"), "Cannot read archive", nullptr},
        {"title longer than the volume", le32(1 << 30) + "x", "Cannot read archive", nullptr},
        {"name longer than the volume", head + le32(1 << 30) + "c:\\x", "Stream read error", nullptr},
        {"block too long while skipping", head + entry("FILE:LIST", kDate) + "EC2" + '\0' + tooLong + le32(0) + endMarker(),
         "Invalid archive type", nullptr},
        {"block too long while restoring", head + entry("c:\\x", kDate) + "EC2" + '\0' + tooLong + le32(0) + endMarker(),
         nullptr, "1 Cannot read file"},
        {"old block too long", head + entry("c:\\x", kDate) + "ECS" + '\0' + le32(40004) + le32(40000)
             + QByteArray(40000, 'x') + endMarker(), nullptr, "1 Cannot read file"},
        {"unknown segment while restoring", head + entry("c:\\x", kDate) + "EC3" + '\0' + le32(0) + endMarker(), nullptr,
         "1 Cannot read file"},
        {"unknown segment while skipping", head + entry("FILE:LIST", kDate) + "EC3" + '\0' + le32(0) + endMarker(),
         "Invalid archive type", nullptr},
        {"truncated block while restoring", head + entry("c:\\x", kDate) + "EC2" + '\0' + le32(-100) + "abc", nullptr,
         "1 Cannot read file"},
        {"truncated block while skipping", head + entry("FILE:LIST", kDate) + "EC2" + '\0' + le32(-100) + "abc",
         "Stream read error", nullptr},
        {"corrupt zlib block", head + entry("c:\\x", kDate) + ec2({le32(5) + "hello"}) + endMarker(), nullptr,
         "6 Compression error"},
        {"corrupt old block", head + entry("c:\\x", kDate) + ecs({QByteArray::fromHex("4040000020")}) + endMarker(),
         nullptr, "6 Compression error"},
        {"volume 1000", head + text("NEXT:DISK1000"), "Invalid archive type", nullptr},
        {"volume number not digits", head + text("NEXT:DISK0x2"), "Invalid archive type", nullptr},
        {"volume linking back to itself", head + link(1), "Invalid archive type", nullptr},
        {"link without its number", head + text("NEXT:DISK"), "Invalid archive type", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same fixture serves every case, so each starts with an empty error list.
        errors.clear();
        ASSERT_TRUE(writeArchive(QStringLiteral("C:\\bad.001"), c.archive));
        // result starts true so that only a false return or a caught exception can pass
        // EXPECT_FALSE.
        bool result = true;
        QString thrown;
        try {
            // A case ends either with EBackupFile thrown out of Restore or with a false return
            // after OnError.
            result = reader.Restore(QStringLiteral("C:\\bad.001"), QStringLiteral("C:\\r"));
        } catch (const EBackupFile& e) {
            result = false;
            thrown = e.message();
        }
        EXPECT_FALSE(result);
        // Even after an exception the reader is not left busy.
        EXPECT_FALSE(reader.Busy());
        if (c.exception) {
            EXPECT_EQ(thrown, QLatin1String(c.exception));
            EXPECT_TRUE(errors.isEmpty());
        } else {
            EXPECT_TRUE(thrown.isEmpty()) << thrown.toStdString();
            EXPECT_EQ(errors, QStringList({QLatin1String(c.error)}));
        }
    }
}

TEST_F(RestoreTest, AFailedRestoreLeavesNoPartialFileAndKeepsTheOldOne)
{
    const QByteArray data = noise(40000, 80);
    // 40000 bytes in three blocks: raw 16384, raw 16384 and zlib 7232 (40000 - 32768). The header
    // records the total of 40000.
    const QByteArray whole = header("", qint32(data.size()), 1) + entry("c:\\data\\big.bin", kDate)
        + ec2({rawBlock(data.left(16384)), rawBlock(data.mid(16384, 16384)), zlibBlock(data.mid(32768))}) + endMarker();
    const QByteArray zlibAt = whole.left(whole.size() - 8);  // inside the last (zlib) block
    struct Case {
        const char* what;
        QByteArray archive;
        const char* error;
    };
    QByteArray flipped = whole;
    // Flips bit 0x20 of the byte 11 from the end of whole, a spot inside the zlib block per
    // zlibAt's comment.
    flipped[zlibAt.size() - 3] = char(flipped.at(zlibAt.size() - 3) ^ 0x20);
    QByteArray longer = whole;
    // Bytes 4 to 7 hold the header's total. Writing 40001 leaves the data one byte short of it,
    // which is reported as code 3.
    longer.replace(4, 4, le32(qint32(data.size() + 1)));  // the header promises one byte more
    const Case cases[] = {
        {"volume cut short", whole.left(whole.size() / 2), "1 Cannot read file"},
        {"a byte changed in a zlib block", flipped, "6 Compression error"},
        {"total size not what the data make", longer, "3 Cannot read archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\t.001"), c.archive));
        // Each case restores over an older existing copy, so a failure must leave that copy as it
        // was.
        ASSERT_TRUE(writeDos(QStringLiteral("C:\\r\\big.bin"), "the old copy", kOlder));
        EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\in\\t.001"), QStringLiteral("C:\\r")));
        EXPECT_EQ(errors, QStringList({QLatin1String(c.error)}));
        EXPECT_EQ(readDos(QStringLiteral("C:\\r\\big.bin")), QByteArray("the old copy"));
        // Only big.bin remains: no partial or temporary file beside it.
        EXPECT_EQ(filesBelow(fs::nativePath(QStringLiteral("C:\\r"))), QStringList({QStringLiteral("big.bin")}));
    }
    // The whole archive replaces it.
    errors.clear();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\t.001"), whole));
    EXPECT_TRUE(reader.Restore(QStringLiteral("C:\\in\\t.001"), QStringLiteral("C:\\r")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\big.bin")), data);
    // The successful restore also sets the stored date over kOlder.
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("C:\\r\\big.bin")), kDate);
    EXPECT_TRUE(errors.isEmpty());
}

// Restoring onto a full 1.44 MB floppy stops like any writer on a full medium: an error that says
// which file could not be written and why, and nothing left on the floppy, neither under the
// file's name nor under a temporary one.
TEST_F(RestoreTest, FullFloppyStopsTheRestoreWithoutAPartialFile)
{
    // The third argument caps drive A at 1457664 bytes: below the 2 MiB file, above the
    // 300000-byte one. addDrive returns the drive's host folder.
    const QString a = machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    // Splits data into raw blocks of 16384 bytes. For example, 300000 bytes gives 18 full blocks
    // plus one of 5088, and 2 MiB gives exactly 128.
    const auto archiveOf = [](const QByteArray& name, const QByteArray& data) {
        QList<QByteArray> blocks;
        for (qsizetype at = 0; at < data.size(); at += 16384)
            blocks << rawBlock(data.mid(at, 16384));
        return header("", qint32(data.size()), 1) + entry(name, kDate) + ec2(blocks) + endMarker();
    };
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\big.001"), archiveOf("c:\\data\\big.bin", noise(2 * 1024 * 1024, 81))));
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\in\\big.001"), QStringLiteral("A:\\")));
    // Code 9 names the target path in quotes and appends the system's reason.
    EXPECT_EQ(errors, QStringList{QStringLiteral("9 Cannot write file \"A:\\big.bin\": No space left on device")});
    // On failure the listing prints the leftover files.
    EXPECT_TRUE(filesBelow(a).isEmpty()) << filesBelow(a).join(u' ').toStdString();

    // A file that fits is restored whole on the same floppy.
    errors.clear();
    const QByteArray small = noise(300000, 82);
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\small.001"), archiveOf("c:\\data\\small.bin", small)));
    EXPECT_TRUE(reader.Restore(QStringLiteral("C:\\in\\small.001"), QStringLiteral("A:\\")));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(readDos(QStringLiteral("A:\\small.bin")), small);
}

TEST_F(RestoreTest, NothingIsWrittenThroughASymbolicLink)
{
    // outside lies under the machine root but beside the drive folders, so writes there would
    // leave the drive tree.
    const QString outside = machine.root() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\mine.txt"), "mine"));
    const QByteArray archive = header("", 2, 1) + entry("c:\\data\\x.txt", kDate) + ec2({zlibBlock("xx")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\l.001"), archive));
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\r")));
    const QString r = fs::nativePath(QStringLiteral("C:\\r"));

    // A link in place of the file, and a link in place of a folder of the stored path.
    ASSERT_TRUE(QFile::link(fs::nativePath(QStringLiteral("C:\\mine.txt")), r + QStringLiteral("/x.txt")));
    // With full path off the target is C:\r\x.txt, which is the link, so the restore refuses.
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\in\\l.001"), QStringLiteral("C:\\r")));
    // A link standing for the data folder. With full path on, the target C:\r\data\x.txt passes
    // through it.
    ASSERT_TRUE(QFile::link(outside, r + QStringLiteral("/data")));
    reader.setRestoreFullPath(true);
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\in\\l.001"), QStringLiteral("C:\\r")));

    const QString refused = QStringLiteral("8 Not restored: its path passes through a symbolic link");
    // One code 8 refusal per run, two in all.
    EXPECT_EQ(errors, QStringList({refused, refused}));
    EXPECT_EQ(readDos(QStringLiteral("C:\\mine.txt")), QByteArray("mine"));
    EXPECT_TRUE(QDir(outside).isEmpty());
    // The refused link itself stays in place, untouched.
    EXPECT_TRUE(QFileInfo(r + QStringLiteral("/x.txt")).isSymLink());
}

// Names outside Latin-1 used to come back as "?" and collide; they now round-trip exactly,
// in the Windows code page when they fit it and as marked UTF-8 otherwise.
TEST_F(RestoreTest, NamesOutsideTheCodePageRoundTripAndNeverCollide)
{
    struct Name {
        const char* utf8;
        QByteArray stored;  // the bytes the archive holds for the file part
    };
    // A marked name starts with the bytes EF BB BF before the whole stored path, drive included.
    const Name names[] = {
        {"Отчёт.txt", "\xEF\xBB\xBF" "c:\\data\\Отчёт.txt"},  // Cyrillic
        {"Бланк.txt", "\xEF\xBB\xBF" "c:\\data\\Бланк.txt"},  // the same length: "?????.txt" for both before
        {"報告書.doc", "\xEF\xBB\xBF" "c:\\data\\報告書.doc"},  // CJK
        {"€uro Café.txt", "c:\\data\\\x80uro Caf\xE9.txt"},   // the code page, as the original wrote it
        {"ï»¿mark.txt", "c:\\data\\\xEF\xBB\xBF" "mark.txt"},  // the mark's bytes inside a code-page name
    };
    QList<QByteArray> contents;
    for (const Name& n : names) {
        contents << QByteArray("content of ") + n.utf8;
        ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\") + QString::fromUtf8(n.utf8), contents.last()));
    }
    TBackupFile writer;
    // The wildcard backs up all five files in C:\data into a single volume.
    ASSERT_TRUE(writer.Backup({QStringLiteral("C:\\data\\*.*")}, QStringLiteral("C:\\n.001")));
    const QByteArray archive = readDos(QStringLiteral("C:\\n.001"));
    // text(n.stored) is the stored form as the archive encodes a name, so this checks each name's
    // exact bytes.
    for (const Name& n : names)
        EXPECT_TRUE(archive.contains(text(n.stored))) << n.utf8;

    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\n.001"), QStringLiteral("C:\\r")));
    EXPECT_TRUE(errors.isEmpty());
    QStringList expected;
    // Each name comes back with its own content, so no two names merged into one file.
    for (size_t i = 0; i < std::size(names); ++i) {
        expected << QString::fromUtf8(names[i].utf8);
        EXPECT_EQ(readDos(QStringLiteral("C:\\r\\") + QString::fromUtf8(names[i].utf8)), contents.at(qsizetype(i))) << names[i].utf8;
    }
    expected.sort();
    // The listing matches the five names exactly. Any collision or replaced character would change
    // it.
    EXPECT_EQ(filesBelow(fs::nativePath(QStringLiteral("C:\\r"))), expected);
}

TEST_F(RestoreTest, NamesWrittenByTheOriginalReadInTheCodePage)
{
    // An entry in code-page bytes with no leading mark, read as code page on restore.
    const QByteArray archive = header("", 2, 1) + entry("c:\\data\\\x80 r\xE9sum\xE9.txt", kDate) + ec2({zlibBlock("ok")})
        + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\o.001"), archive));
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\o.001"), QStringLiteral("C:\\r")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\€ résumé.txt")), QByteArray("ok"));
}

TEST(StoredNames, EveryTextRoundTripsAndTheCodePageIsUsedWhereItFits)
{
    struct Case {
        const char* text;
        bool codePage;
    };
    // Text beginning with the mark's characters must itself be marked, otherwise reading it back
    // would take those bytes as the mark. The empty string stays unmarked.
    const Case cases[] = {{"c:\\plain.txt", true},   {"c:\\€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ", true},
                          {"c:\\Ελληνικά.txt", false}, {"c:\\😀.txt", false},
                          {"ï»¿starts like the mark", false}, {"", true}};
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QByteArray bytes = storedNameBytes(text);
        EXPECT_EQ(storedNameText(bytes), text) << c.text;
        // A leading EF BB BF appears exactly when the text does not fit the code page.
        EXPECT_EQ(!bytes.startsWith("\xEF\xBB\xBF"), c.codePage) << c.text;
    }
}

// Names are found case-blind in what the folder held before the restore and in what the restore
// itself made: an existing file in another case is overwritten, a folder spelled twice is one.
TEST_F(RestoreTest, CaseBlindNamesMeetWhatIsOnDiskAndWhatTheRestoreMade)
{
    // An existing file whose folder and name differ only in case from the first entry.
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\r\\Old\\Kept.TXT"), "old", kOlder));
    // Five entries, traced: old\kept.txt overwrites Kept.TXT. New\a.txt makes folder New.
    // NEW\Sub\b.txt reuses New and makes Sub. new\A.TXT overwrites a.txt with "a2". new\SUB hits
    // the folder Sub.
    const QByteArray archive = header("", 10, 5) + entry("c:\\old\\kept.txt", kDate) + ec2({zlibBlock("k")})
        + entry("c:\\New\\a.txt", kDate) + ec2({zlibBlock("a1")}) + entry("c:\\NEW\\Sub\\b.txt", kDate)
        + ec2({zlibBlock("b")}) + entry("c:\\new\\A.TXT", kDate) + ec2({zlibBlock("a2")})
        + entry("c:\\new\\SUB", kDate) + ec2({zlibBlock("xyzz")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\c.001"), archive));
    reader.setRestoreFullPath(true);
    // The last entry's error makes Restore return false, though the first four were written.
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\c.001"), QStringLiteral("C:\\r")));

    const QString r = fs::nativePath(QStringLiteral("C:\\r"));
    // Spellings on disk keep the first form made or found: New, Sub, a.txt and Old/Kept.TXT.
    EXPECT_EQ(filesBelow(r), QStringList({QStringLiteral("New/Sub/b.txt"), QStringLiteral("New/a.txt"),
                                          QStringLiteral("Old/Kept.TXT")}));
    // The lowercase path reaches Kept.TXT because names are looked up case-blind.
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\old\\kept.txt")), QByteArray("k"));
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("C:\\r\\Old\\Kept.TXT")), kDate);
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\New\\a.txt")), QByteArray("a2"));
    // A file cannot take the name of the folder made before it.
    EXPECT_EQ(errors, QStringList({QStringLiteral("9 Cannot write file \"C:\\r\\new\\SUB\": Is a directory")}));
}

// A read-only file where an entry goes is replaced only when the user says so; a No keeps it and
// the rest of the archive is restored.
TEST_F(RestoreTest, AReadOnlyFileIsReplacedOnlyWhenTheUserSaysSo)
{
    // Two entries: "new!" (4 bytes, the header's total) and an empty file.
    const QByteArray archive = header("", 4, 2) + entry("c:\\data\\kept.txt", kDate) + ec2({zlibBlock("new!")})
        + entry("c:\\data\\other.txt", kDate) + ec2({zlibBlock("")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\ro.001"), archive));
    // The read-only file is spelled Kept.txt, while the entry says kept.txt.
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\r\\Kept.txt"), "old", kOlder));
    ASSERT_TRUE(fs::setReadOnly(QStringLiteral("C:\\r\\Kept.txt"), true));

    // Queues "no" for the replace question.
    Dialogs::pushAnswer(QStringLiteral("no"));
    EXPECT_TRUE(reader.Restore(QStringLiteral("C:\\ro.001"), QStringLiteral("C:\\r")));
    const QList<kvr::platform::AskedQuestion> boxes = kvr::test::askedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    // The question names the target as built from the entry, lowercase kept.txt, with \r between
    // its two lines.
    EXPECT_EQ(boxes.first().text, QStringLiteral("[ C:\\r\\kept.txt ] is read-only.\rDo you want to replace it ?"));
    EXPECT_EQ(boxes.first().buttons, kvr::platform::MsgButtons::YesNo);
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\Kept.txt")), QByteArray("old"));
    // Declining one entry does not stop the rest: other.txt is still written.
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\r\\other.txt")));
    // A refusal by the user is not an error, and Restore returns true.
    EXPECT_TRUE(errors.isEmpty());

    Dialogs::pushAnswer(QStringLiteral("yes"));
    EXPECT_TRUE(reader.Restore(QStringLiteral("C:\\ro.001"), QStringLiteral("C:\\r")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\Kept.txt")), QByteArray("new!"));
    EXPECT_EQ(filesBelow(fs::nativePath(QStringLiteral("C:\\r"))),
              QStringList({QStringLiteral("Kept.txt"), QStringLiteral("other.txt")}));
    // Both queued answers were used, so exactly one question came per run.
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
}

// A destination that cannot be written (a write-protected disk) is named with the reason, for
// the folder that cannot be made and for the file that cannot be created alike.
TEST_F(RestoreTest, ADestinationThatCannotBeWrittenIsNamed)
{
    const QString d = machine.addDrive(u'D', QStringLiteral("fixed"));
    QDir().mkpath(d + QStringLiteral("/Safe"));
    kvr::test::ReadOnlyDisk disk(d + QStringLiteral("/Safe"));
    // Without a read-only mount the test has nothing to check and is skipped.
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a read-only tmpfs needs root";
    const QByteArray archive = header("", 2, 1) + entry("c:\\data\\x.txt", kDate) + ec2({zlibBlock("xx")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\w.001"), archive));

    // With full path off the file itself cannot be created in Safe. With full path on the data
    // folder cannot be made. The errors below show both.
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\w.001"), QStringLiteral("D:\\Safe")));
    reader.setRestoreFullPath(true);
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\w.001"), QStringLiteral("D:\\Safe")));
    // Code 9 names the intended file path in both runs, even when the folder is what failed.
    EXPECT_EQ(errors, QStringList({QStringLiteral("9 Cannot write file \"D:\\Safe\\x.txt\": Read-only file system"),
                                   QStringLiteral("9 Cannot write file \"D:\\Safe\\data\\x.txt\": Read-only file system")}));
}

// A link whose name differs from the stored folder's only in case is found as the drive table
// finds the folder, and refused the same.
TEST_F(RestoreTest, ALinkSpelledInAnotherCaseIsRefusedToo)
{
    const QString outside = machine.root() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QByteArray archive = header("", 2, 1) + entry("c:\\data\\x.txt", kDate) + ec2({zlibBlock("xx")}) + endMarker();
    ASSERT_TRUE(writeArchive(QStringLiteral("C:\\in\\l.001"), archive));
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\r")));
    // The link is spelled DATA, while the entry stores data.
    ASSERT_TRUE(QFile::link(outside, fs::nativePath(QStringLiteral("C:\\r")) + QStringLiteral("/DATA")));
    reader.setRestoreFullPath(true);
    EXPECT_FALSE(reader.Restore(QStringLiteral("C:\\in\\l.001"), QStringLiteral("C:\\r")));
    // Found case-blind, the link is refused with the same code 8 as an exactly spelled one.
    EXPECT_EQ(errors, QStringList({QStringLiteral("8 Not restored: its path passes through a symbolic link")}));
    EXPECT_TRUE(QDir(outside).isEmpty());
}
