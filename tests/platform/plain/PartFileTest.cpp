// The one rule for keeping a file, step by step: every writer of the system (PartFile alone and
// in batches, the medium device, the atomic write of settings, the file copy) fails when any
// step of keeping the file fails, says why, and leaves the old file as it was. The failures are
// made by the write-failure seam preloaded into a child that keeps the files.
#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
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
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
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

} // namespace

TEST(KeepingAFile, EveryWriterFailsAtEveryStepAndKeepsTheOldFile)
{
    kvr::test::TestMachine m;
    const QString folder = m.root() + QStringLiteral("/out");
    const QString target = folder + QStringLiteral("/new.bin");
    const QString source = m.root() + QStringLiteral("/source.bin");
    writeAll(source, "fresh");
    for (const char* writer : {"part", "batch", "medium", "atomic", "copy"}) {
        for (const StepCase& c : kSteps) {
            SCOPED_TRACE(std::string(writer) + " / " + c.pattern);
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            writeAll(target, "old");
            const bool copy = std::strcmp(writer, "copy") == 0;
            const QStringList report = keep(QString::fromLatin1(writer), "fresh",
                                            copy ? QStringList{source, target} : QStringList{target},
                                            QString::fromLatin1(c.pattern));
            ASSERT_EQ(report.size(), 1) << report.join(u'\n').toStdString();
            const QString line = report.first();
            EXPECT_TRUE(line.startsWith(QStringLiteral("failed "))) << line.toStdString();
            EXPECT_TRUE(line.endsWith(reason(c.error))) << line.toStdString();
            if (std::strcmp(writer, "part") == 0 || std::strcmp(writer, "batch") == 0)
                EXPECT_TRUE(line.startsWith(QStringLiteral("failed ") + QString::fromLatin1(c.step) + u' ')) << line.toStdString();
            EXPECT_EQ(readAll(target), c.oldKept ? QByteArray("old") : QByteArray("fresh"));
            EXPECT_EQ(filesBelow(folder), QStringList{QStringLiteral("new.bin")});  // no temporary file left
        }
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
