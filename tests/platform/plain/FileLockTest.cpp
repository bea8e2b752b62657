// A lock file in a folder other users write in too: the taker's own file, made for it alone; a
// link planted in its place is not followed and another user's file there is not taken.
#include "platform/plain/FileLock.h"

#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using kvr::plain::FileLock;

TEST(FileLock, ALockFileIsTheTakersOwnAndNeverALinkOrAnotherUsersFile)
{
    const struct {
        const char* name;
        bool planted;   // a link to another file stands under the lock file's name
        bool otherUser; // the lock file there belongs to someone other than the taker
        int error;      // 0: taken
    } cases[] = {
        {"Fresh", false, false, 0},
        {"LinkPlanted", true, false, ELOOP},
        {"AnotherUsersFile", false, true, EPERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("chosen.txt"));
        kvr::test::writeAll(target, "kept");
        const QByteArray lockPath = QFile::encodeName(dir.filePath(QStringLiteral(".docs.zip.lock")));
        if (c.planted) {
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), lockPath.constData()), 0);
        }
        if (c.otherUser)
            kvr::test::writeAll(QFile::decodeName(lockPath), "");
        const uid_t owner = c.otherUser ? ::geteuid() + 1 : ::geteuid();
        // Whatever the umask lets through, nobody else may open the file.
        const mode_t umask = ::umask(0);

        for (const bool wait : {false, true}) {
            FileLock lock;
            const bool taken = wait ? lock.lock(lockPath.toStdString(), owner) : lock.tryLock(lockPath.toStdString(), owner);
            EXPECT_EQ(taken, c.error == 0);
            EXPECT_EQ(lock.held(), c.error == 0);
            EXPECT_EQ(lock.error(), c.error);
        }
        ::umask(umask);
        struct stat st {};
        ASSERT_EQ(::lstat(lockPath.constData(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.planted);
        if (c.error == 0) {
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        EXPECT_EQ(kvr::test::readAll(target), QByteArray("kept"));
    }
}
