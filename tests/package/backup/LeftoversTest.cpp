// What killed copies leave on a destination: the sweep before a copy removes the running user's
// unfinished copies whose writer is gone, and neither another user's files nor a copy that a
// writer (of any user) holds locked.
#include "package/backup/Leftovers.h"

#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <vector>

#include <sys/file.h>
#include <unistd.h>

using namespace kvr::backup;

TEST(Leftovers, TheSweepBeforeACopyRemovesOnlyItsUsersUnheldCopies)
{
    kvr::test::TestMachine machine;
    machine.addDrive(u'A', QStringLiteral("removable"), 1457664);
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const QString gone = QString::number(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    const struct {
        QString path;
        bool locked;  // a writer holds it
        bool goes;    // for a sweep by the files' owner
    } files[] = {
        {QStringLiteral("A:\\.0412Docs.zip.kvr-0a1b2c3d.part"), false, true},
        {QStringLiteral("A:\\.kvr-copy-%1.tmp").arg(gone), false, true},
        {QStringLiteral("A:\\.0412Mail.zip.kvr-4e5f6a7b.part"), true, false},
        {QStringLiteral("A:\\.notes.txt.kvr-draft.part"), false, false},
        {QStringLiteral("A:\\0412Docs.zip"), false, false},
    };
    std::vector<std::unique_ptr<QFile>> writers;
    for (const auto& f : files) {
        const QString native = machine.writeFile(f.path, "written for the test");
        if (f.locked) {
            writers.push_back(std::make_unique<QFile>(native));
            ASSERT_TRUE(writers.back()->open(QIODevice::ReadWrite));
            ASSERT_EQ(::flock(writers.back()->handle(), LOCK_EX), 0);
        }
    }
    const auto exists = [&](const QString& dos) { return QFileInfo::exists(machine.driveFolder(u'A') + u'/' + dos.mid(3)); };

    // Another user's sweep: none of these files is its own.
    EXPECT_EQ(removeLeftoverCopies(QStringLiteral("A:\\"), ::geteuid() + 4242), QStringList{});
    for (const auto& f : files)
        EXPECT_TRUE(exists(f.path)) << f.path.toStdString();

    QStringList removed = removeLeftoverCopies(QStringLiteral("A:\\"));
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral("A:\\.0412Docs.zip.kvr-0a1b2c3d.part"),
                                    QStringLiteral("A:\\.kvr-copy-%1.tmp").arg(gone)}));
    for (const auto& f : files)
        EXPECT_EQ(exists(f.path), !f.goes) << f.path.toStdString();
}
