// The work folder's leftovers of killed runs go, and nothing else: a link planted under one of
// their names goes as a link, whatever it points to stays, and a folder of another user's stays.
#include "package/backup/Leftovers.h"

#include "platform/OwnFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kvr;

namespace {

// Above the highest process id the system can give: no process has it.
const QString kGone = QStringLiteral("4194400");
const QString kWork = QStringLiteral("C:\\Kelvaris\\Sas_Zip\\");

TEST(LeftoverWorkFiles, LinksGoAsLinksAndOnlyTheUsersOwnFoldersAreRemoved)
{
    const struct {
        const char* name;
        bool otherUser;  // the user running stands for someone else: the folders made here are not theirs
        bool cutFolderGoes;
    } cases[] = {{"TheUsersOwn", false, true}, {"AnotherUsers", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestMachine m;
        const QString documents = m.root() + QStringLiteral("/home/Documents");
        const QString letter = documents + QStringLiteral("/letter.txt");
        QDir().mkpath(documents + QStringLiteral("/Sub"));
        test::writeAll(letter, "mine");
        test::writeAll(documents + QStringLiteral("/Sub/deep.txt"), "deep");
        const QString cut = m.writeFile(kWork + QStringLiteral("Cut-") + kGone + QStringLiteral("1\\0412Docs.zip"), "copy");
        const QString work = m.driveFolder(u'C') + QStringLiteral("/Kelvaris/Sas_Zip/");
        const struct {
            QString link;
            QString target;
        } links[] = {
            {work + QStringLiteral("Cut-") + kGone, documents},                      // a cut folder's name
            {work + QStringLiteral("Cut-") + kGone + QStringLiteral("1/Docs"), documents},  // inside a cut folder
            {work + QStringLiteral("Docs.zip.Ab12Cd"), letter},                       // an unfinished archive's name
        };
        for (const auto& l : links)
            ASSERT_EQ(::symlink(QFile::encodeName(l.target).constData(), QFile::encodeName(l.link).constData()), 0);

        platform::setRunningUser(c.otherUser ? std::optional<unsigned>(::geteuid() + 1) : std::nullopt);
        const QStringList removed = backup::removeLeftoverWorkFiles(kWork);
        platform::setRunningUser(std::nullopt);

        EXPECT_EQ(test::filesBelow(documents), (QStringList{QStringLiteral("Sub/deep.txt"), QStringLiteral("letter.txt")}));
        EXPECT_EQ(test::readAll(letter), QByteArray("mine"));
        EXPECT_FALSE(QFileInfo(links[0].link).isSymLink());
        // A link is a file of the user who made it: another user's stays.
        EXPECT_EQ(QFileInfo(links[2].link).isSymLink(), c.otherUser);
        EXPECT_EQ(QFileInfo::exists(cut), !c.cutFolderGoes);
        EXPECT_EQ(removed.contains(kWork + QStringLiteral("Cut-") + kGone + QStringLiteral("1")), c.cutFolderGoes)
            << removed.join(u' ').toStdString();
    }
}

// In a work folder several users share, the list of files held open holds this user's processes
// only: another user's archive in the making, or medium file being written, is not this sweep's.
TEST(LeftoverWorkFiles, AnotherUsersFilesStayAndAWrittenPartFileStays)
{
    test::TestMachine m;
    const QString unfinished = m.writeFile(kWork + QStringLiteral("0412Docs.zip.Ab12Cd"), "zip in the making");
    const QString part = m.writeFile(kWork + QStringLiteral(".0412Docs.zip.kvr-0a1b2c3d.part"), "copy in the making");
    const QString written = m.writeFile(kWork + QStringLiteral(".0412Mail.zip.kvr-4e5f6a7b.part"), "being written");
    // Its writer holds its lock.
    const int locked = ::open(QFile::encodeName(written).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    platform::setRunningUser(::geteuid() + 1);
    const QStringList byAnother = backup::removeLeftoverWorkFiles(kWork);
    platform::setRunningUser(std::nullopt);
    EXPECT_EQ(byAnother, QStringList{});
    EXPECT_TRUE(QFileInfo::exists(unfinished));
    EXPECT_TRUE(QFileInfo::exists(part));

    QStringList byOwner = backup::removeLeftoverWorkFiles(kWork);
    byOwner.sort();
    EXPECT_EQ(byOwner, (QStringList{kWork + QStringLiteral(".0412Docs.zip.kvr-0a1b2c3d.part"),
                                    kWork + QStringLiteral("0412Docs.zip.Ab12Cd")}));
    EXPECT_FALSE(QFileInfo::exists(unfinished));
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_TRUE(QFileInfo::exists(written));
    ::close(locked);
}

} // namespace
