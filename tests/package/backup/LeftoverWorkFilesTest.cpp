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
        EXPECT_FALSE(QFileInfo(links[2].link).isSymLink());
        EXPECT_EQ(QFileInfo::exists(cut), !c.cutFolderGoes);
        EXPECT_EQ(removed.contains(kWork + QStringLiteral("Cut-") + kGone + QStringLiteral("1")), c.cutFolderGoes)
            << removed.join(u' ').toStdString();
    }
}

} // namespace
