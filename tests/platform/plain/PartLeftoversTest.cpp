// The clean-up of the temporary files killed writers leave: only names of the writers' form, only
// the running user's files, and never a file a live writer (of any user) holds locked; the next
// writer of a file removes its killed predecessor's temporary file before it writes.
#include "platform/plain/PartFile.h"
#include "platform/plain/PartLeftovers.h"
#include "platform/plain/PartName.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using kvr::test::filesBelow;
using kvr::test::writeAll;

namespace {

std::string bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A writer of another process holding its temporary file as every writer does: open and locked.
class LiveWriter {
public:
    explicit LiveWriter(const QString& path) : m_fd(::open(bytes(path).c_str(), O_RDWR | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~LiveWriter() { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

TEST(PartLeftovers, OnlyTheRunningUsersUnlockedTemporaryFilesGo)
{
    kvr::test::TestMachine m;
    const QString folder = m.root();
    const struct {
        const char* name;
        bool locked;  // a live writer holds it
        bool goes;    // for a sweep of the file's owner
    } files[] = {
        {".0412Docs.zip.kvr-0a1b2c3d.part", false, true},  // its writer was killed
        {".a.txt.kvr-ffffffff.part", false, true},
        {".0412Mail.zip.kvr-4e5f6a7b.part", true, false},  // being written now
        // The user's own files of a like shape.
        {".notes.txt.kvr-draft.part", false, false},
        {"Docs.zip.kvr-0a1b2c3d.part", false, false},
        {".kvr-0a1b2c3d.part", false, false},
        {".Docs.zip.kvr-0A1B2C3D.part", false, false},
        {".Docs.zip.kvr-0a1b2c3d.partial", false, false},
        {".Docs.zip.kvr-0a1b2c3.part", false, false},
    };
    std::vector<std::unique_ptr<LiveWriter>> writers;
    for (const auto& f : files) {
        writeAll(folder + u'/' + QString::fromLatin1(f.name), "written for the test");
        if (f.locked)
            writers.push_back(std::make_unique<LiveWriter>(folder + u'/' + QString::fromLatin1(f.name)));
    }
    const auto any = [](std::string_view) { return true; };

    // Run by another user, the sweep finds no file of its own: every file stays.
    const uid_t someoneElse = ::geteuid() + 4242;
    EXPECT_TRUE(kvr::plain::removeLeftoverParts(bytes(folder), any, someoneElse).empty());
    for (const auto& f : files)
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + QString::fromLatin1(f.name))) << f.name;

    // Run by their owner, the killed writers' files go and nothing else.
    const std::vector<std::string> removed = kvr::plain::removeLeftoverParts(bytes(folder), any, ::geteuid());
    EXPECT_EQ(removed.size(), 2u);
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(folder + u'/' + QString::fromLatin1(f.name)), !f.goes) << f.name;

    // Its writer gone, the locked one is a leftover too.
    writers.clear();
    EXPECT_EQ(kvr::plain::removeLeftoverParts(bytes(folder), any, ::geteuid()).size(), 1u);
}

TEST(PartLeftovers, TheNextWriterOfAFileRemovesItsKilledWritersTemporaryFile)
{
    kvr::test::TestMachine m;
    const std::string longName(250, 'n');
    const struct {
        std::string target;
        std::string leftover;
        bool goes;
    } cases[] = {
        {"Data.zip", kvr::plain::partFileName("Data.zip", 0x0a1b2c3d), true},
        {"Data.zip", kvr::plain::partFileName("Data.zip.old", 0x0a1b2c3d), false},  // another file's
        {"Data.zip", kvr::plain::partFileName("data.zip", 0x0a1b2c3d), false},
        {longName + ".txt", kvr::plain::partFileName(longName + ".txt", 0xdeadbeef), true},  // shortened
        {longName + ".txt", kvr::plain::partFileName(std::string(250, 'o') + ".txt", 0xdeadbeef), false},
    };
    int folders = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftover);
        // A folder of its own each time: a process reads a folder's names once in a while only.
        const QString folder = m.root() + QStringLiteral("/%1").arg(++folders);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString leftover = folder + u'/' + QString::fromStdString(c.leftover);
        writeAll(leftover, QByteArray(900 * 1024, 'x'));
        kvr::plain::PartFile file(bytes(folder) + '/' + c.target);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(QFileInfo::exists(leftover), !c.goes);
        // The writer's own temporary file is locked while it grows: no clean-up takes it.
        EXPECT_TRUE(kvr::plain::removeLeftoverParts(bytes(folder), [](std::string_view) { return true; }).size()
                    == (c.goes ? 0u : 1u));
        ASSERT_TRUE(file.write("new", 3) && file.commit());
        EXPECT_EQ(filesBelow(folder).filter(QStringLiteral(".part")), QStringList{});
    }
}
