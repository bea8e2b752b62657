// Writing whole files onto drives: the temporary name, a simulated medium's capacity, and the one
// file copy built on them.
#include "platform/MediumFile.h"

#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

using namespace kvr::platform;
using kvr::test::noise;
using kvr::test::readAll;

namespace {

constexpr qint64 kFloppy = 1457664;

QStringList allNames(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString noRoomText() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }

} // namespace

TEST(MediumFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    kvr::test::TestMachine m;
    const QString folder = m.driveFolder(u'C') + QStringLiteral("/out");
    QDir().mkpath(folder);
    m.writeFile(QStringLiteral("C:\\out\\a.bin"), "old");
    MediumFile file(folder + QStringLiteral("/a.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.room(), -1);  // C: has the real file system's figures
    ASSERT_EQ(file.write("new bytes"), 9);
    // While it is written, the old file stays and the new one hides under a temporary name.
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.bin")), QByteArray("old"));
    const QStringList during = allNames(folder);
    ASSERT_EQ(during.size(), 2);
    EXPECT_TRUE(during.first().startsWith(QStringLiteral(".a.bin."))) << during.first().toStdString();
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.bin")), QByteArray("new bytes"));
    EXPECT_EQ(allNames(folder), QStringList{QStringLiteral("a.bin")});

    // Cancelled, or dropped without a commit: the old file stays, nothing else is left.
    MediumFile cancelled(folder + QStringLiteral("/a.bin"));
    ASSERT_TRUE(cancelled.open(QIODevice::WriteOnly));
    cancelled.write("x");
    cancelled.cancel();
    {
        MediumFile dropped(folder + QStringLiteral("/b.bin"));
        ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
        dropped.write("y");
    }
    EXPECT_EQ(allNames(folder), QStringList{QStringLiteral("a.bin")});
    EXPECT_EQ(readAll(folder + QStringLiteral("/a.bin")), QByteArray("new bytes"));

    // A folder that does not exist cannot take it.
    MediumFile nowhere(folder + QStringLiteral("/none/c.bin"));
    EXPECT_FALSE(nowhere.open(QIODevice::WriteOnly));
}

// A name of up to the 255 bytes a file name may take: only the temporary name is shortened, in a
// form the clean-up of killed runs still knows.
TEST(MediumFile, LongNamesAreWrittenToo)
{
    kvr::test::TestMachine m;
    const QString folder = m.driveFolder(u'C') + QStringLiteral("/out");
    QDir().mkpath(folder);
    for (const QString& name : {QString(255, u'n'), QString(127, u'\u00e9') + u'x', QString(240, u'b')}) {
        ASSERT_EQ(QFile::encodeName(name).size() <= 255, true);
        MediumFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
        const QStringList during = allNames(folder);
        ASSERT_EQ(during.size(), 1);
        EXPECT_LE(QFile::encodeName(during.first()).size(), 255);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\..+\\.kvr-[0-9a-f]{8}\\.part$")).match(during.first()).hasMatch())
            << during.first().toStdString();
        ASSERT_EQ(file.write("long"), 4);
        ASSERT_TRUE(file.commit()) << file.errorString().toStdString();
        EXPECT_EQ(readAll(folder + u'/' + name), QByteArray("long"));
        QFile::remove(folder + u'/' + name);
    }
}

TEST(MediumFile, FullSimulatedMediumFailsTheWriteLikeARealOne)
{
    kvr::test::TestMachine m;
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), kFloppy);
    m.writeFile(QStringLiteral("A:\\other.bin"), QByteArray(457664, 'o'));  // 1,000,000 bytes left
    MediumFile file(a + QStringLiteral("/big.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.room(), 1000000);
    const QByteArray chunk(400000, 'b');
    EXPECT_EQ(file.write(chunk), chunk.size());
    EXPECT_EQ(file.write(chunk), chunk.size());
    EXPECT_EQ(file.write(chunk), -1);  // 1,200,000 would not fit
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.errorString(), noRoomText());
    EXPECT_EQ(file.write("more"), -1);
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.errorString(), noRoomText());
    EXPECT_EQ(allNames(a), QStringList{QStringLiteral("other.bin")});

    // Rewriting the start of a file does not take more room; its end does.
    MediumFile seeking(a + QStringLiteral("/seek.bin"));
    ASSERT_TRUE(seeking.open(QIODevice::WriteOnly));
    ASSERT_EQ(seeking.write(QByteArray(999999, 's')), 999999);
    ASSERT_TRUE(seeking.seek(0));
    EXPECT_EQ(seeking.write("head"), 4);
    ASSERT_TRUE(seeking.seek(999999));
    EXPECT_EQ(seeking.write("x"), 1);
    EXPECT_EQ(seeking.write("y"), -1);
    seeking.cancel();
    EXPECT_EQ(allNames(a), QStringList{QStringLiteral("other.bin")});
}

// A real file system that fills up cuts a write short without a reason of its own; the file
// still says why it failed.
TEST(MediumFile, AFullRealDiskSaysThereIsNoSpaceLeft)
{
    kvr::test::TestMachine m;
    kvr::test::SmallDisk disk(m.root() + QStringLiteral("/small"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    for (const qsizetype chunk : {qsizetype(100), qsizetype(50000)}) {
        MediumFile file(disk.folder() + QStringLiteral("/big.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray bytes(chunk, 'b');
        for (int i = 0; i < 200000 / chunk && !file.failed(); ++i)
            file.write(bytes);
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.errorString(), noRoomText()) << chunk;
        EXPECT_TRUE(allNames(disk.folder()).isEmpty()) << chunk;
    }
}

TEST(FileCopy, StreamsWithProgressAndKeepsDateAndPermissions)
{
    kvr::test::TestMachine m;
    const QByteArray data = noise(3 * 1024 * 1024 + 17, 5);
    m.writeFile(QStringLiteral("C:\\src\\f.bin"), data);
    const quint32 when = toDosDateTime(QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10)));
    ASSERT_TRUE(setFileDosDateTime(QStringLiteral("C:\\src\\f.bin"), when));
    QList<qint64> steps;
    const CopyResult r = copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\dst\\g.bin"),
                                  {.createFolders = true, .progress = [&](qint64 done, qint64 total) {
                                       EXPECT_EQ(total, data.size());
                                       steps << done;
                                   }});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(readAll(nativePath(QStringLiteral("C:\\dst\\g.bin"))), data);
    EXPECT_EQ(fileDosDateTime(QStringLiteral("C:\\dst\\g.bin")), when);
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.last(), data.size());
    EXPECT_TRUE(std::is_sorted(steps.cbegin(), steps.cend()));

    // Bytes only: the copy keeps its own date.
    ASSERT_TRUE(copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\dst\\h.bin"), {.keepAttributes = false}).ok());
    EXPECT_NE(fileDosDateTime(QStringLiteral("C:\\dst\\h.bin")), when);
}

struct CopyCase {
    const char* label;
    const char* from;
    const char* to;
    CopyStatus status;
};

TEST(FileCopy, FailuresAreToldApart)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\src\\f.bin"), "data");
    m.writeFile(QStringLiteral("C:\\Blocked"), "a file where a folder is needed");
    const CopyCase cases[] = {
        {"missing source", "C:\\src\\none.bin", "C:\\x.bin", CopyStatus::SourceMissing},
        {"folder as source", "C:\\src", "C:\\x.bin", CopyStatus::SourceMissing},
        {"unknown drive", "C:\\src\\f.bin", "Q:\\x.bin", CopyStatus::TargetNotCreated},
        {"missing folder", "C:\\src\\f.bin", "C:\\NoFolder\\x.bin", CopyStatus::TargetNotCreated},
        {"file as folder", "C:\\src\\f.bin", "C:\\Blocked\\x.bin", CopyStatus::TargetNotCreated},
    };
    for (const CopyCase& c : cases) {
        const CopyResult r = copyFile(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(r.status, c.status) << c.label;
        EXPECT_FALSE(r.error.isEmpty()) << c.label;
    }
    ASSERT_TRUE(copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\ro.bin")).ok());
    ASSERT_TRUE(setReadOnly(QStringLiteral("C:\\ro.bin"), true));
    EXPECT_EQ(copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\ro.bin")).status, CopyStatus::TargetNotCreated);
    EXPECT_EQ(copyFile(QStringLiteral("C:\\src\\f.bin"), QStringLiteral("C:\\ro.bin"), {.failIfExists = true}).status,
              CopyStatus::TargetExists);
}

// The copy onto a full 1.44 MB floppy: a write error, and no half-written file under the name.
TEST(FileCopy, OntoAFullFloppyIsAWriteErrorAndLeavesNothing)
{
    kvr::test::TestMachine m;
    const QString a = m.addDrive(u'A', QStringLiteral("removable"), kFloppy);
    m.writeFile(QStringLiteral("C:\\big.bin"), noise(2 * 1024 * 1024, 9));
    m.writeFile(QStringLiteral("A:\\big.bin"), "the copy of yesterday");
    const CopyResult r = copyFile(QStringLiteral("C:\\big.bin"), QStringLiteral("A:\\big.bin"));
    EXPECT_EQ(r.status, CopyStatus::WriteFailed);
    EXPECT_TRUE(r.error.contains(noRoomText())) << r.error.toStdString();
    EXPECT_EQ(allNames(a), QStringList{QStringLiteral("big.bin")});
    EXPECT_EQ(readAll(a + QStringLiteral("/big.bin")), QByteArray("the copy of yesterday"));

    // What fits goes.
    const QByteArray small = noise(kFloppy - 100, 10);
    m.writeFile(QStringLiteral("C:\\small.bin"), small);
    QFile::remove(a + QStringLiteral("/big.bin"));
    ASSERT_TRUE(copyFile(QStringLiteral("C:\\small.bin"), QStringLiteral("A:\\small.bin")).ok());
    EXPECT_EQ(readAll(a + QStringLiteral("/small.bin")), small);
    EXPECT_EQ(drives().freeBytes(u'A'), 100);
}
