// The one rule for keeping a file, step by step: every writer of the system (PartFile alone and
// in batches, the medium device, the atomic write of settings, the file copy) fails when any
// step of keeping the file fails, says why, and leaves the old file as it was. The failures are
// made by the write-failure seam preloaded into a child that keeps the files.
#include "platform/FileSystem.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>

using kvr::test::filesBelow;
using kvr::test::readAll;
using kvr::test::writeAll;

namespace {

// Runs the child with the seam failing `patterns`; its report, one line per target.
QStringList keep(const QString& writer, const QByteArray& content, const QStringList& targets, const QString& patterns)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KVR_FAILWRITES));
    environment.insert(QStringLiteral("KVR_FAIL_WRITES"), patterns);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(KVR_KEEP_FILE), QStringList{writer, QString::fromLatin1(content)} + targets);
    if (!child.waitForFinished(kvr::test::patient(30000)) || child.exitCode() != 0)
        return {QStringLiteral("child failed: ") + QString::fromLocal8Bit(child.readAllStandardError())};
    return QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

struct StepCase {
    const char* pattern;  // for the seam: the step failed for new.bin (or its folder)
    const char* step;     // as PartFile names it
    int error;
    bool oldKept;         // only the folder's flush comes after the rename
};

const StepCase kSteps[] = {
    {"fsync:new.bin", "fsync", EIO, true},
    {"close:new.bin", "close", EIO, true},
    {"new.bin", "rename", ENOSPC, true},
    {"dirsync:out", "dirsync", EIO, false},
};

constexpr const char* kWriters[] = {"part", "batch", "medium", "atomic", "copy"};

// Keeps "fresh" as out/new.bin below `root`, over an "old" one, through `writer` (the copy from
// source.bin), the seam failing `patterns`; the child's report.
QStringList keepOverOld(const QString& root, const char* writer, const QString& patterns)
{
    const QString folder = root + QStringLiteral("/out");
    const QString target = folder + QStringLiteral("/new.bin");
    const QString source = root + QStringLiteral("/source.bin");
    writeAll(source, "fresh");
    QDir(folder).removeRecursively();
    EXPECT_TRUE(QDir().mkpath(folder));
    writeAll(target, "old");
    const bool copy = std::strcmp(writer, "copy") == 0;
    return keep(QString::fromLatin1(writer), "fresh", copy ? QStringList{source, target} : QStringList{target}, patterns);
}

} // namespace

TEST(KeepingAFile, EveryWriterFailsAtEveryStepAndKeepsTheOldFile)
{
    kvr::test::TestMachine m;
    const QString folder = m.root() + QStringLiteral("/out");
    for (const char* writer : kWriters) {
        for (const StepCase& c : kSteps) {
            SCOPED_TRACE(std::string(writer) + " / " + c.pattern);
            const QStringList report = keepOverOld(m.root(), writer, QString::fromLatin1(c.pattern));
            ASSERT_EQ(report.size(), 1) << report.join(u'\n').toStdString();
            const QString line = report.first();
            EXPECT_TRUE(line.startsWith(QStringLiteral("failed "))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(reason(c.error))) << line.toStdString();
            if (std::strcmp(writer, "part") == 0 || std::strcmp(writer, "batch") == 0) {
                EXPECT_TRUE(line.startsWith(QStringLiteral("failed ") + QString::fromLatin1(c.step) + u' ')) << line.toStdString();
            }
            EXPECT_EQ(readAll(folder + QStringLiteral("/new.bin")), c.oldKept ? QByteArray("old") : QByteArray("fresh"));
            EXPECT_EQ(filesBelow(folder), QStringList{QStringLiteral("new.bin")});  // no temporary file left
        }
    }
}

// At the limit of open files the second descriptor that holds a file's lock until it has its
// name cannot be had: the file is renamed while the first still holds the lock, so another run's
// clean-up of leftovers (the seam's, at the rename) never sees it unlocked and it is kept.
TEST(KeepingAFile, NoDescriptorLeftToHoldTheLockKeepsTheFileAllTheSame)
{
    kvr::test::TestMachine m;
    const QString folder = m.root() + QStringLiteral("/out");
    for (const char* writer : kWriters) {
        SCOPED_TRACE(writer);
        EXPECT_EQ(keepOverOld(m.root(), writer, QStringLiteral("dup:new.bin")), QStringList{QStringLiteral("kept")});
        EXPECT_EQ(readAll(folder + QStringLiteral("/new.bin")), QByteArray("fresh"));
        EXPECT_EQ(filesBelow(folder), QStringList{QStringLiteral("new.bin")});
    }
}

// In a batch, a file whose step fails is told apart from the others, which are kept.
TEST(KeepingAFile, ABatchKeepsTheFilesWhoseStepsSucceed)
{
    kvr::test::TestMachine m;
    const QString folder = m.root() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList targets;
    for (const char* name : {"a.bin", "new.bin", "c.bin"}) {
        targets << folder + u'/' + QString::fromLatin1(name);
        writeAll(targets.last(), "old");
    }
    for (const StepCase& c : kSteps) {
        if (!c.oldKept)
            continue;
        SCOPED_TRACE(c.pattern);
        const QStringList report = keep(QStringLiteral("batch"), "fresh", targets, QString::fromLatin1(c.pattern));
        ASSERT_EQ(report.size(), 3) << report.join(u'\n').toStdString();
        EXPECT_EQ(report[0], QStringLiteral("kept"));
        EXPECT_TRUE(report[1].startsWith(QStringLiteral("failed ") + QString::fromLatin1(c.step))) << report[1].toStdString();
        EXPECT_EQ(report[2], QStringLiteral("kept"));
        EXPECT_EQ(readAll(targets[0]), QByteArray("fresh"));
        EXPECT_EQ(readAll(targets[1]), QByteArray("old"));
        EXPECT_EQ(readAll(targets[2]), QByteArray("fresh"));
        EXPECT_EQ(filesBelow(folder), (QStringList{QStringLiteral("a.bin"), QStringLiteral("c.bin"), QStringLiteral("new.bin")}));
        for (const QString& t : targets)
            writeAll(t, "old");
    }
    // Nothing failing: every file is kept.
    EXPECT_EQ(keep(QStringLiteral("batch"), "fresh", targets, {}), (QStringList{QStringLiteral("kept"), QStringLiteral("kept"), QStringLiteral("kept")}));
    EXPECT_EQ(readAll(targets[1]), QByteArray("fresh"));
}

// A source that is not needed afterwards is moved into place on the same file system, in the
// same steps: each step's failure fails the copy; before the rename both files stay as they were.
TEST(KeepingAFile, AMoveInPlaceOfACopyFailsAtEveryStep)
{
    kvr::test::TestMachine m;
    const QString folder = m.root() + QStringLiteral("/out");
    const QString target = folder + QStringLiteral("/new.bin");
    const QString source = m.root() + QStringLiteral("/source.bin");
    const struct {
        const char* pattern;
        int error;
        bool moved;
    } cases[] = {
        {"", 0, true},
        {"fsync:source.bin", EIO, false},
        {"close:source.bin", EIO, false},
        {"new.bin", ENOSPC, false},
        {"dirsync:out", EIO, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        writeAll(target, "old");
        writeAll(source, "fresh");
        const QStringList report = keep(QStringLiteral("move"), "", {source, target}, QString::fromLatin1(c.pattern));
        ASSERT_EQ(report.size(), 1) << report.join(u'\n').toStdString();
        if (c.error == 0)
            EXPECT_EQ(report.first(), QStringLiteral("kept"));
        else
            EXPECT_TRUE(report.first().startsWith(QStringLiteral("failed ")) && report.first().endsWith(reason(c.error)))
                << report.first().toStdString();
        EXPECT_EQ(readAll(target), c.moved ? QByteArray("fresh") : QByteArray("old"));
        EXPECT_EQ(QFileInfo::exists(source), !c.moved);
        EXPECT_EQ(filesBelow(folder), QStringList{QStringLiteral("new.bin")});
    }
}

// A simulated medium counts every byte written onto it: a source that could go is copied there
// all the same, and stays.
TEST(KeepingAFile, AMoveOntoASimulatedMediumIsACopy)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664);
    const QString source = m.writeFile(QStringLiteral("C:\\work\\a.zip"), "archive bytes");
    const kvr::platform::CopyResult r =
        kvr::platform::copyFile(QStringLiteral("C:\\work\\a.zip"), QStringLiteral("A:\\a.zip"), {.moveSource = true});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(readAll(m.driveFolder(u'A') + QStringLiteral("/a.zip")), QByteArray("archive bytes"));
    EXPECT_TRUE(QFileInfo::exists(source));
}
