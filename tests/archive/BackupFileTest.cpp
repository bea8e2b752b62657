// Writing split archives: the format byte for byte, roll-over, cancel, the file list and events.

#include "tests/archive/ArchiveTestSupport.h"
#include "archive/BackupFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

using namespace kvr::archive;
using namespace kvr::test::archive;
namespace fs = kvr::platform;
using kvr::platform::AskedQuestion;
using kvr::platform::Dialogs;
using kvr::platform::MsgButtons;
using kvr::platform::MsgType;

namespace {

// The system's text for a full disk in the local 8-bit encoding, which the component appends to
// its write errors.
QString noRoomText() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }

// Each test gets a fresh test machine and a fresh TBackupFile. OnError turns each error into "code
// text" so tests can compare errors as strings.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file-list text goes to the temporary folder: keep it on the test machine's C:.
        m_savedTmp = qgetenv("TMPDIR");
        // TMPDIR is saved here and restored in TearDown, so later tests see the original value.
        const QString tmp = machine.driveFolder(QChar(u'C')) + QStringLiteral("/tmp");
        QDir().mkpath(tmp);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        // A one-letter title makes the header 13 bytes, which puts the total at offset 5, the
        // count at 9 and the first entry at 13.
        backup.setBackupTitle(QStringLiteral("T"));
        backup.OnError = [this](TBackupFile*, int code, const QString& text) {
            errors << QStringLiteral("%1 %2").arg(code).arg(text);
        };
    }
    void TearDown() override { qputenv("TMPDIR", m_savedTmp); }

    // An empty name prints as two spaces, as in "progress  0", for the events that cover the whole
    // run.
    void recordEvents()
    {
        backup.OnProgress = [this](TBackupFile*, const QString& name, TPercentage percent, bool&) {
            events << QStringLiteral("progress %1 %2").arg(name).arg(percent);
        };
        backup.OnNeedDisk = [this](TBackupFile*, quint16 disk, bool&) { events << QStringLiteral("disk %1").arg(disk); };
    }

    kvr::test::TestMachine machine;
    TBackupFile backup;
    QStringList errors;
    QStringList events;

private:
    QByteArray m_savedTmp;
};

} // namespace

TEST_F(BackupTest, ByteExactArchiveOfOneEmptyFile)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\a.txt"), QByteArray()));
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\out")));
    // The spec spells A.TXT, but the stored name follows the disk's spelling with a lowercase
    // drive letter.
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\A.TXT")}, QStringLiteral("C:\\out\\t.001")));
    const QByteArray expected = QByteArray::fromHex("0100000054" "00000000" "01000000" "08000000")
        + QByteArray("c:\\a.txt") + le32(qint32(kDate)) + QByteArray::fromHex("45433200" "00000000" "00000000");
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\t.001")), expected);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BackupTest, RollsOverExactlyAtTheLimitWithALinkRecord)
{
    const QByteArray data = noise(3 * 16384, 1);
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\big.bin"), data));
    fs::forceDirectories(QStringLiteral("C:\\out"));
    backup.setCompressionLevel(clNone);
    recordEvents();
    // The header is 13 bytes, the entry is 4 + 15 + 4 = 23, and the segment signature is 4, which
    // gives the 40 below.
    const QByteArray head = header("T", qint32(data.size()), 1) + entry("c:\\data\\big.bin", kDate);
    // Header 13 bytes, entry 23, signature 4: two raw blocks end at 40 + 2 * 16388.
    const qint32 afterTwoBlocks = 40 + 2 * 16388;

    // At this limit the third block does not fit: volume 1 ends in a link record, and volume 2
    // opens a new segment.
    backup.setMaxSize(afterTwoBlocks + 16484);
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("C:\\out\\big.001")));
    const QByteArray volume1 = readDos(QStringLiteral("C:\\out\\big.001"));
    EXPECT_EQ(volume1, head + ec2({rawBlock(data.left(16384)), rawBlock(data.mid(16384, 16384))}) + link(2));
    EXPECT_EQ(volume1.right(16), QByteArray::fromHex("0C000000") + QByteArray("NEXT:DISK002"));
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\big.002")), ec2({rawBlock(data.mid(32768))}) + endMarker());
    // Per-block percents are shares of 49152 bytes, truncated: 16384 gives 33 and 32768 gives 66.
    // The disk request comes before the third block's 100, and the run events with an empty name
    // frame the list.
    EXPECT_EQ(events, QStringList({QStringLiteral("progress  0"), QStringLiteral("progress c:\\data\\big.bin 33"),
                                   QStringLiteral("progress c:\\data\\big.bin 66"), QStringLiteral("disk 2"),
                                   QStringLiteral("progress c:\\data\\big.bin 100"), QStringLiteral("progress  100")}));

    // One byte more room: the position is then below the limit and the third block still fits.
    QFile::remove(fs::nativePath(QStringLiteral("C:\\out\\big.002")));
    // One byte more, and everything fits in one volume that ends in the end marker.
    backup.setMaxSize(afterTwoBlocks + 16485);
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("C:\\out\\big.001")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\big.001")),
              head + ec2({rawBlock(data.left(16384)), rawBlock(data.mid(16384, 16384)), rawBlock(data.mid(32768))})
                  + endMarker());
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\out\\big.002")));
}

TEST_F(BackupTest, FileEndingExactlyAtTheLimitGetsNoLink)
{
    const QByteArray a = noise(2 * 16384, 2);
    const QByteArray b = noise(100, 3);
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.bin"), a));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\b.bin"), b, kNewer));
    fs::forceDirectories(QStringLiteral("C:\\out"));
    backup.setCompressionLevel(clNone);
    recordEvents();
    // Header 13, entry 21, signature 4, two raw blocks.
    backup.setMaxSize(38 + 2 * 16388 + 16484);
    // The mask picks up both files; the archive is on C:\out, so it is not among them.
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.bin")}, QStringLiteral("C:\\out\\x.bak")));

    // b.bin's entry header still goes into volume 1; its first segment there is empty.
    const QByteArray zlibB = readDos(QStringLiteral("C:\\out\\x.002")).mid(4, 4);
    // The total 32868 is a.bin's 32768 bytes plus b.bin's 100.
    const QByteArray volume1 = header("T", 32868, 2) + entry("c:\\data\\a.bin", kDate)
        + ec2({rawBlock(a.left(16384)), rawBlock(a.mid(16384))}) + entry("c:\\data\\b.bin", kNewer) + ec2({})
        + link(2);
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\x.bak")), volume1);
    const QByteArray volume2 = readDos(QStringLiteral("C:\\out\\x.002"));
    ASSERT_GT(volume2.size(), 16);
    EXPECT_EQ(volume2.left(4), QByteArray("EC2", 4));
    EXPECT_GT(qFromLittleEndian<qint32>(zlibB.constData()), 0);  // a short last chunk is a zlib stream even at level 0
    // Volume 2 ends with its segment's zero and then the end marker.
    EXPECT_EQ(volume2.right(8), le32(0) + endMarker());

    // The round trip checks that both files, and b.bin's newer date, come back whole across the
    // split.
    TBackupFile reader;
    reader.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\out\\x.bak"), QStringLiteral("C:\\back")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\back\\a.bin")), a);
    EXPECT_EQ(readDos(QStringLiteral("C:\\back\\b.bin")), b);
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("C:\\back\\b.bin")), kNewer);
}

TEST_F(BackupTest, CancelledArchiveHasNoEndMarker)
{
    const QByteArray data = noise(3 * 16384, 4);
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\big.bin"), data));
    fs::forceDirectories(QStringLiteral("C:\\out"));
    backup.setCompressionLevel(clNone);
    backup.setSetArchiveFlag(true);
    int blocks = 0;
    // Stops on the first per-file event; the run events have an empty name and do not count.
    backup.OnProgress = [&](TBackupFile* sender, const QString& name, TPercentage, bool&) {
        if (!name.isEmpty() && ++blocks == 1)
            sender->Stop();
    };
    EXPECT_FALSE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("C:\\out\\c.001")));
    // The cut volume holds a single raw block with neither the segment's zero nor the end marker.
    EXPECT_EQ(readDos(QStringLiteral("C:\\out\\c.001")),
              header("T", qint32(data.size()), 1) + entry("c:\\data\\big.bin", kDate) + ec2({rawBlock(data.left(16384))}));
    // A stop is not an error: no OnError call, code 0, and the object is no longer busy.
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(backup.ErrorCode(), 0);
    EXPECT_FALSE(backup.Busy());
    // The file was cut short: it stays marked for the next run.
    EXPECT_TRUE(fs::archiveBit(QStringLiteral("C:\\data\\big.bin")));

    // Reading it runs into the missing end marker.
    TBackupFile reader;
    // The reader throws on the missing end marker, yet is not left busy after the throw.
    EXPECT_THROW(reader.Restore(QStringLiteral("C:\\out\\c.001"), QStringLiteral("C:\\back")), EBackupFile);
    EXPECT_FALSE(reader.Busy());
}

TEST_F(BackupTest, EventsInOrderAndProgressWithoutData)
{
    recordEvents();
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\e1.txt"), QByteArray()));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\e2.txt"), QByteArray()));
    // Both files are empty, so no block is written and only the run's 0 and 100 are reported.
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\e.001")));
    // Total size 0: 0 before, 100 at the end.
    EXPECT_EQ(events, QStringList({QStringLiteral("progress  0"), QStringLiteral("progress  100")}));

    events.clear();
    TBackupFile reader;
    reader.OnProgress = backup.OnProgress;
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\e.001"), QStringLiteral("C:\\r")));
    // Reading back reports only the final 100, and both empty files come back with their date.
    EXPECT_EQ(events, QStringList({QStringLiteral("progress  100")}));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\r\\e1.txt")));
    EXPECT_EQ(fs::fileSize(QStringLiteral("C:\\r\\e2.txt")), 0);
    EXPECT_EQ(fs::fileDosDateTime(QStringLiteral("C:\\r\\e2.txt")), kDate);
}

TEST_F(BackupTest, ProgressRunsFrom0To100AboveTheOverflowSize)
{
    const qint64 size = 22 * 1000 * 1000;  // bytes * 100 no longer fits in 32 bits beyond 21,474,836
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\huge.bin"), prose(size, 5)));
    QList<int> percents;
    QStringList names;
    backup.OnProgress = [&](TBackupFile*, const QString& name, TPercentage percent, bool&) {
        percents << percent;
        names << name;
    };
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\huge.bin")}, QStringLiteral("C:\\h.001")));
    // 22,000,000 bytes give well over a thousand block events, each reported separately.
    ASSERT_GT(percents.size(), 1000);
    EXPECT_EQ(percents.first(), 0);
    EXPECT_EQ(percents.last(), 100);
    // The last block's event reaches 100 under the file's name; the run's closing 100 follows it.
    EXPECT_EQ(percents.at(percents.size() - 2), 100);  // the last block
    EXPECT_EQ(names.at(percents.size() - 2), QStringLiteral("c:\\data\\huge.bin"));
    // A percent that overflowed would jump back, which the sorted check catches.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    percents.clear();
    TBackupFile reader;
    reader.OnProgress = backup.OnProgress;
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\h.001"), QStringLiteral("C:\\r")));
    EXPECT_EQ(percents.first(), 0);
    EXPECT_EQ(percents.at(percents.size() - 2), 100);
    EXPECT_EQ(percents.last(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(fs::fileSize(QStringLiteral("C:\\r\\huge.bin")), size);
}

TEST_F(BackupTest, SameBytesAndEventsWithAnyNumberOfThreads)
{
    for (int i = 0; i < 6; ++i) {
        // Odd files are incompressible noise and even ones compressible prose, each of a different
        // size, so blocks compress to different lengths.
        const QByteArray content = (i % 2 ? noise(70000 + i * 9000, quint32(10 + i)) : prose(90000 + i * 7000, quint32(20 + i)));
        ASSERT_TRUE(writeDos(QStringLiteral("C:\\mix\\f%1.dat").arg(i), content));
    }
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\mix\\sub\\empty.dat"), QByteArray()));
    // Batches of blocks handed to the workers span many small files.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(writeDos(QStringLiteral("C:\\mix\\a-tiny\\t%1.txt").arg(i), prose(50 + i * 37, quint32(100 + i))));
    QStringList firstEvents;
    // The same input is saved with 1 and with 8 threads. The events and every volume must match
    // the single-threaded run byte for byte.
    for (const int threads : {1, 8}) {
        events.clear();
        recordEvents();
        const QString out = QStringLiteral("C:\\out%1").arg(threads);
        fs::forceDirectories(out);
        backup.CompressionThreads = threads;
        // A 120000-byte limit forces several volumes, so roll-over also has to come out the same.
        backup.setMaxSize(120000);
        // " /s" makes the spec descend into sub-folders, which reaches sub\empty.dat and a-tiny.
        ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\mix\\*.* /s")}, out + QStringLiteral("\\m.001")));
        if (threads == 1) {
            firstEvents = events;
            continue;
        }
        EXPECT_EQ(events, firstEvents);
        const QStringList volumes = QDir(fs::nativePath(out)).entryList(QDir::Files, QDir::Name);
        ASSERT_GT(volumes.size(), 3);
        EXPECT_EQ(volumes, QDir(fs::nativePath(QStringLiteral("C:\\out1"))).entryList(QDir::Files, QDir::Name));
        for (const QString& v : volumes)
            EXPECT_EQ(readDos(out + u'\\' + v), readDos(QStringLiteral("C:\\out1\\") + v)) << v.toStdString();
    }
    // Makes sure the run really rolled over and reached the last large file.
    EXPECT_TRUE(firstEvents.contains(QStringLiteral("disk 2")));
    EXPECT_TRUE(firstEvents.contains(QStringLiteral("progress c:\\mix\\f5.dat 100")));
}

TEST_F(BackupTest, FileSpecsAreCaseBlindAndNamesAreStoredAsTheDiskSpellsThem)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\Data\\One.TXT"), "1"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\Data\\two.doc"), "2"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\Data\\Sub.txt\\Three.txt"), "3"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\Data\\Other\\four.txt"), "4"));
    QStringList names;
    TBackupFile reader;
    reader.OnRestoreFile = [&](TBackupFile*, QString&, qint32, bool& doRestore) { doRestore = false; };
    // Two spellings of one spec must select the same files.
    for (const QString& spec : {QStringLiteral("C:\\DATA\\*.TXT /S"), QStringLiteral("c:\\data\\*.txt /s")}) {
        ASSERT_TRUE(backup.Backup({spec}, QStringLiteral("C:\\s.001")));
        const QByteArray archive = readDos(QStringLiteral("C:\\s.001"));
        // Only sub-folders matching the mask are entered.
        EXPECT_TRUE(archive.contains("c:\\Data\\One.TXT"));
        // Sub.txt is entered because the folder's own name matches *.txt; Other is not.
        EXPECT_TRUE(archive.contains("c:\\Data\\Sub.txt\\Three.txt"));
        EXPECT_FALSE(archive.contains("four.txt"));
        EXPECT_FALSE(archive.contains("two.doc"));
        // The name "c:\Data\One.TXT" is 15 bytes, so its text record takes 19 bytes right after
        // the header.
        EXPECT_EQ(archive.mid(13, 19), text("c:\\Data\\One.TXT"));
    }
}

TEST_F(BackupTest, ArchiveInsideTheSavedFolderIsNotStored)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), "a"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\self.001"), "old"));
    // The target names the same file as C:\data\self.001 in another case; the old file there must
    // not be stored.
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.*")}, QStringLiteral("C:\\Data\\Self.001")));
    const QByteArray archive = readDos(QStringLiteral("C:\\data\\self.001"));
    EXPECT_TRUE(archive.contains("c:\\data\\a.txt"));
    EXPECT_FALSE(archive.contains("self.001"));
    // Offset 9 is the header's count: only a.txt.
    EXPECT_EQ(archive.mid(9, 4), le32(1));  // file count
}

// A volume's target that is one of the files read (by its name, a later volume's name or a hard
// link) would be replaced before or while it is read: the run writes nothing and says which.
TEST_F(BackupTest, AVolumeThatIsOneOfTheSavedFilesStopsTheRunBeforeAnythingIsWritten)
{
    struct Row {
        const char* spec;
        const char* archive;
        const char* clash;
    };
    // The clash is the archive's second volume name in the first two rows, and a hard link to a
    // saved file in the third.
    const Row rows[] = {
        {"C:\\data\\old.002", "C:\\data\\old.001", "C:\\data\\old.002: it is c:\\data\\old.002"},
        {"C:\\data\\*.* /s", "C:\\data\\old.001", "C:\\data\\old.002: it is c:\\data\\old.002"},
        {"C:\\data\\a.txt", "C:\\links\\a.001", "C:\\links\\a.001: it is c:\\data\\a.txt"},
    };
    const QByteArray a = noise(40000, 7);
    const QByteArray part = noise(30000, 8);
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), a));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\old.002"), part));
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\links")));
    ASSERT_EQ(::link(QFile::encodeName(fs::nativePath(QStringLiteral("C:\\data\\a.txt"))).constData(),
                     QFile::encodeName(fs::nativePath(QStringLiteral("C:\\links\\a.001"))).constData()),
              0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spec);
        errors.clear();
        // A 20000-byte limit makes the 40000-byte a.txt need a second volume, so the .002 name is
        // really used.
        backup.setMaxSize(20000);
        EXPECT_FALSE(backup.Backup({QLatin1String(row.spec)}, QLatin1String(row.archive)));
        // Error 4 names both the volume path and the saved file it collides with.
        EXPECT_EQ(errors, QStringList{QStringLiteral("4 Cannot write to archive ") + QLatin1String(row.clash)
                                      + QStringLiteral(", one of the files saved")});
        // Nothing was written: both source files are unchanged and no first volume exists.
        EXPECT_EQ(readDos(QStringLiteral("C:\\data\\a.txt")), a);
        EXPECT_EQ(readDos(QStringLiteral("C:\\data\\old.002")), part);
        EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\data\\old.001")));
        EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\links\\a.002")));
    }
}

TEST_F(BackupTest, FileListEntryComesFirstAndIsNeverRestored)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), "alpha"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\b.txt"), "bravo!", kNewer));
    // Adds a FILE:LIST entry ahead of the saved files.
    backup.setSaveFileID(true);
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\f.001")));
    const QByteArray archive = readDos(QStringLiteral("C:\\f.001"));
    // Each line is the path, a TAB, the date as a signed decimal, "=", the size, and CR LF.
    const QByteArray expectedList = "c:\\data\\a.txt\t" + QByteArray::number(qint32(kDate)) + "=5\r\n"
        + "c:\\data\\b.txt\t" + QByteArray::number(qint32(kNewer)) + "=6\r\n";
    // The total counts a.txt's 5 bytes, b.txt's 6 and the list text.
    EXPECT_EQ(archive.mid(5, 4), le32(qint32(5 + 6 + expectedList.size())));  // data plus the list text
    EXPECT_EQ(archive.mid(9, 4), le32(2));                    // the list is not counted
    // 4 + 9 bytes: the list's name record opens the first entry.
    EXPECT_EQ(archive.mid(13, 13), text("FILE:LIST"));
    // The list is written through a temporary file in the TMPDIR that SetUp moved onto C:, and the
    // file must be gone afterwards.
    EXPECT_TRUE(QDir(fs::nativePath(fs::tempFolder())).entryList(QDir::Files).isEmpty());  // temporary file gone

    TBackupFile reader;
    QStringList seen;
    reader.OnRestoreFile = [&](TBackupFile*, QString& name, qint32, bool&) { seen << name; };
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\f.001"), QStringLiteral("C:\\r")));
    // Restoring passes over the list: OnRestoreFile sees only the two files, under their target
    // paths.
    EXPECT_EQ(seen, QStringList({QStringLiteral("C:\\r\\a.txt"), QStringLiteral("C:\\r\\b.txt")}));
    EXPECT_EQ(QDir(fs::nativePath(QStringLiteral("C:\\r"))).entryList(QDir::Files),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // What the list says: path, TAB, date, "=", size, CR LF.
    const int blockLength = qFromLittleEndian<qint32>(archive.constData() + 13 + 13 + 4 + 4);
    // The list's first block starts at 13 + 13 + 4 + 4 = 34 (header, name record, date, segment
    // signature). Its data starts 4 bytes later and is inflated into a 16384-byte buffer.
    QByteArray decoded(16384, '\0');
    uLongf decodedLength = uLongf(decoded.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(decoded.data()), &decodedLength,
                         reinterpret_cast<const Bytef*>(archive.constData() + 13 + 13 + 4 + 4 + 4), uLong(blockLength)),
              Z_OK);
    EXPECT_EQ(decoded.left(qsizetype(decodedLength)), expectedList);
}

TEST_F(BackupTest, IncrementalRunFindsNothingTheSecondTime)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), "a"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\b.txt"), "b"));
    // In incremental mode only files with the archive bit are saved, and with the flag set the bit
    // is cleared afterwards.
    backup.setBackupMode(bmIncremental);
    EXPECT_TRUE(backup.SetArchiveFlag());
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\i1.001")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\i1.001")).mid(9, 4), le32(2));
    EXPECT_FALSE(fs::archiveBit(QStringLiteral("C:\\data\\a.txt")));

    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\i2.001")));
    // With nothing marked, the archive is a header with total 0 and count 0, followed by the end
    // marker.
    EXPECT_EQ(readDos(QStringLiteral("C:\\i2.001")), header("T", 0, 0) + endMarker());

    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\b.txt"), "b changed"));
    // Only b.txt, written again, is picked up the third time.
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\i3.001")));
    const QByteArray third = readDos(QStringLiteral("C:\\i3.001"));
    EXPECT_TRUE(third.contains("c:\\data\\b.txt"));
    EXPECT_FALSE(third.contains("c:\\data\\a.txt"));

    // Setting bmAll leaves the flag alone.
    backup.setBackupMode(bmAll);
    // Switching back to bmAll keeps the flag setting true.
    EXPECT_TRUE(backup.SetArchiveFlag());
}

TEST_F(BackupTest, CancelAtTheDiskBoxLeavesVolumeOneEndingInALink)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\big.bin"), noise(5 * 16384, 6)));
    backup.setCompressionLevel(clNone);
    backup.setMaxSize(40000);
    // With no disk handler and no error handler, the component's own boxes are used; the disk box
    // is answered "cancel".
    Dialogs::pushAnswer(QStringLiteral("cancel"));
    backup.OnError = nullptr;
    EXPECT_FALSE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("C:\\k.001")));
    const QList<AskedQuestion> boxes = Dialogs::askedQuestions();
    // A cancel at the disk box is the only box shown: no error box follows it.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Please insert disk 2 and click OK to continue."));
    EXPECT_EQ(boxes[0].type, MsgType::Information);
    EXPECT_EQ(boxes[0].buttons, MsgButtons::OkCancel);
    // Volume 1 is complete up to its link, and no volume 2 is begun.
    EXPECT_TRUE(readDos(QStringLiteral("C:\\k.001")).endsWith(link(2)));
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\k.002")));
}

TEST_F(BackupTest, TinyVolumeLimitStillMovesForward)
{
    const QByteArray data = noise(3 * 16384 + 5, 8);
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\big.bin"), data));
    backup.setMaxSize(1000);
    // A handler that does nothing answers each request for the next volume.
    backup.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("C:\\t.001")));
    // Volume 1 is full after its headers; each later one takes one block.
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\t.005")));
    EXPECT_FALSE(fs::fileExists(QStringLiteral("C:\\t.006")));
    TBackupFile reader;
    reader.OnNeedDisk = [](TBackupFile*, quint16, bool&) {};
    ASSERT_TRUE(reader.Restore(QStringLiteral("C:\\t.001"), QStringLiteral("C:\\r")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\r\\big.bin")), data);
}

TEST_F(BackupTest, VolumesOnRemovableFloppiesWithTheDiskSwapped)
{
    // A removable drive A: of 1457664 bytes, the size of a 1.44 MB floppy.
    machine.addDrive(QChar(u'A'), QStringLiteral("removable"), 1457664);
    const QString a = machine.driveFolder(QChar(u'A'));
    QList<QByteArray> contents;
    const quint32 dates[] = {kDate, kOlder, kNewer};
    for (int i = 0; i < 3; ++i) {
        // About 1.15 MB per file, so the three files need three floppies.
        contents << noise(1100000 + i, quint32(30 + i)) + prose(50000, 31);
        ASSERT_TRUE(writeDos(QStringLiteral("C:\\src\\file%1.bin").arg(i), contents.last(), dates[i]));
    }
    // Each full floppy goes to the shelf as disk<n>; a fresh one goes into the drive.
    int disksOut = 0;
    // For disk n, the handler checks that volume n-1 fits on the floppy, moves that floppy's
    // folder to the shelf as disk<n-1> and puts a new medium in the drive.
    backup.OnNeedDisk = [&](TBackupFile*, quint16 disk, bool& carryOn) {
        EXPECT_EQ(disk, disksOut + 2);
        EXPECT_LE(QFileInfo(a + QStringLiteral("/data.%1").arg(disk - 1, 3, 10, QChar(u'0'))).size(), 1457664);
        ASSERT_TRUE(QDir().rename(a, machine.root() + QStringLiteral("/disk%1").arg(++disksOut)));
        machine.insertMedium(QChar(u'A'));
        carryOn = true;
    };
    backup.setMaxSize(1457664);
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\src\\*.bin")}, QStringLiteral("A:\\data.001")));
    ASSERT_EQ(disksOut, 2);
    // Disk 3 goes to the shelf and disk 1 goes back into the drive to be read.
    ASSERT_TRUE(QDir().rename(a, machine.root() + QStringLiteral("/disk3")));
    ASSERT_TRUE(QDir().rename(machine.root() + QStringLiteral("/disk1"), a));

    TBackupFile reader;
    int diskIn = 1;
    QList<quint16> asked;
    // Each request puts the floppy in the drive back on the shelf under its number and loads the
    // next one.
    reader.OnNeedDisk = [&](TBackupFile*, quint16 disk, bool& carryOn) {
        asked << disk;
        ASSERT_TRUE(QDir().rename(a, machine.root() + QStringLiteral("/disk%1").arg(diskIn)));
        ASSERT_TRUE(QDir().rename(machine.root() + QStringLiteral("/disk%1").arg(++diskIn), a));
        carryOn = true;
    };
    ASSERT_TRUE(reader.Restore(QStringLiteral("A:\\data.001"), QStringLiteral("C:\\restored")));
    EXPECT_EQ(asked, QList<quint16>({2, 3}));
    for (int i = 0; i < 3; ++i) {
        const QString target = QStringLiteral("C:\\restored\\file%1.bin").arg(i);
        EXPECT_EQ(readDos(target), contents.at(i));
        EXPECT_EQ(fs::fileDosDateTime(target), dates[i]);
    }
}

TEST_F(BackupTest, VanishedFileIsSkippedButCounted)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), "a"));
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\b.txt"), "b"));
    backup.OnProgress = [](TBackupFile*, const QString& name, TPercentage percent, bool&) {
        // Removes b.txt at the run's start, once the file list has been made.
        if (name.isEmpty() && percent == 0)
            fs::removeFile(QStringLiteral("C:\\data\\b.txt"));
    };
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\v.001")));
    // The header still counts two files, but only a.txt's one byte is stored, and no error is
    // reported.
    EXPECT_EQ(readDos(QStringLiteral("C:\\v.001")),
              header("T", 1, 2) + entry("c:\\data\\a.txt", kDate) + ec2({zlibBlock("a", 1)})
                  + endMarker());
    EXPECT_TRUE(errors.isEmpty());
}

// A pipe in place of a file is passed over like a vanished file, never waited on.
TEST_F(BackupTest, PipeAmongTheFilesIsPassedOver)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), "a"));
    ASSERT_TRUE(fs::forceDirectories(QStringLiteral("C:\\data")));
    // b.txt is made a named pipe; the run must finish with the same archive as when the file
    // vanished.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fs::nativePath(QStringLiteral("C:\\data")) + QStringLiteral("/b.txt")).constData(), 0644), 0);
    ASSERT_TRUE(backup.Backup({QStringLiteral("C:\\data\\*.txt")}, QStringLiteral("C:\\v.001")));
    EXPECT_EQ(readDos(QStringLiteral("C:\\v.001")),
              header("T", 1, 2) + entry("c:\\data\\a.txt", kDate) + ec2({zlibBlock("a", 1)}) + endMarker());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BackupTest, ArchiveThatCannotBeCreatedIsError4)
{
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\a.txt"), "a"));
    EXPECT_FALSE(backup.Backup({QStringLiteral("C:\\data\\a.txt")}, QStringLiteral("Q:\\nowhere\\x.001")));
    // Code 4 goes to OnError, and ErrorMessage keeps the same text without the code.
    EXPECT_EQ(errors, QStringList({QStringLiteral("4 Cannot write to archive Q:\\nowhere\\x.001: unknown drive")}));
    EXPECT_EQ(backup.ErrorMessage(), QStringLiteral("Cannot write to archive Q:\\nowhere\\x.001: unknown drive"));
    EXPECT_FALSE(backup.Busy());
}

// The split writer on a full 1.44 MB floppy: the component reports "Cannot write to archive"
// with the volume and the cause, and no half-written volume is left under its name; the volumes
// finished before stay.
TEST_F(BackupTest, FullFloppyIsAWriteErrorWithoutAHalfWrittenVolume)
{
    const QString a = machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    // 2 MiB of raw data with no volume limit cannot fit on the 1457664-byte floppy.
    ASSERT_TRUE(writeDos(QStringLiteral("C:\\data\\big.bin"), noise(2 * 1024 * 1024, 12)));
    backup.setCompressionLevel(clNone);
    backup.OnError = nullptr;  // the component's own error box
    // Answers the component's error box.
    Dialogs::pushAnswer(QStringLiteral("ok"));
    EXPECT_FALSE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("A:\\big.001")));
    EXPECT_EQ(backup.ErrorCode(), 4);
    const QList<AskedQuestion> boxes = Dialogs::askedQuestions();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Cannot write to archive A:\\big.001: ") + noRoomText());
    EXPECT_EQ(boxes[0].type, MsgType::Error);
    // Not even a hidden file is left on A:.
    EXPECT_TRUE(QDir(a).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // With volumes of a floppy's size, the first one is whole on A: before the second would not fit.
    backup.setMaxSize(1300000);
    bool askedForDisk2 = false;
    // Only records the request and changes no medium, so volume 2 has to go on the same floppy.
    backup.OnNeedDisk = [&](TBackupFile*, quint16 disk, bool&) { askedForDisk2 = disk == 2; };
    backup.OnError = [this](TBackupFile*, int code, const QString& text) {
        errors << QStringLiteral("%1 %2").arg(code).arg(text);
    };
    EXPECT_FALSE(backup.Backup({QStringLiteral("C:\\data\\big.bin")}, QStringLiteral("A:\\big.001")));
    EXPECT_TRUE(askedForDisk2);
    EXPECT_EQ(errors, QStringList{QStringLiteral("4 Cannot write to archive A:\\big.002: ") + noRoomText()});
    // The finished volume 1 stays, ending in its link to disk 2.
    EXPECT_EQ(QDir(a).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("big.001")});
    EXPECT_TRUE(readDos(QStringLiteral("A:\\big.001")).endsWith(link(2)));
}
