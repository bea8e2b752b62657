#include "package/backup/ArchiveRotation.h"

#include "platform/DosPath.h"
#include "platform/FileSystem.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace kvr::backup;
namespace fs = kvr::platform;

namespace {

// Writes an archive file dated at the given local time and returns its log entry.
QString archive(kvr::test::TestMachine& m, const QString& dosPath, const QDateTime& when)
{
    m.writeFile(dosPath, "zip");
    const quint32 dos = fs::toDosDateTime(when);
    EXPECT_TRUE(fs::setFileDosDateTime(dosPath, dos));
    return QString::number(dos) + u'=' + fs::dosFileName(dosPath);
}

QDateTime day(int y, int mo, int d) { return QDateTime(QDate(y, mo, d), QTime(10, 0)); }

const QString Backup = QStringLiteral("C:\\BACKUP");
const QString Search5 = QStringLiteral("-Search old archive file :  [ 5 , C:\\BACKUP , ????Docs* ] ");

} // namespace

// The rotation runs after the copy: the folder already holds today's new archive.
const QString Today = QStringLiteral("C:\\BACKUP\\1412Docs.zip");

TEST(ArchiveRotation, FiveArchivesOfFiveKeepAll)
{
    kvr::test::TestMachine m;
    QStringList entries;
    for (int d = 1; d <= 4; ++d)
        entries << archive(m, QStringLiteral("C:\\BACKUP\\0%1").arg(d) + QStringLiteral("12Docs.zip"), day(2026, 12, d));
    entries << archive(m, Today, day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 5, true, Today, true);
    EXPECT_EQ(out.logLines, QStringList{Search5} + entries);
    EXPECT_TRUE(out.deleted.isEmpty());
    EXPECT_TRUE(out.processLines.isEmpty());
}

TEST(ArchiveRotation, SixArchivesDeleteTheOneThatSortsFirst)
{
    kvr::test::TestMachine m;
    QStringList entries;
    for (int d = 1; d <= 5; ++d)
        entries << archive(m, QStringLiteral("C:\\BACKUP\\%1").arg(d * 10 + 1) + QStringLiteral("11Docs.zip"), day(2026, 11, 30 - d));
    entries << archive(m, Today, day(2026, 12, 14));
    // Dated 29.11 down to 25.11: "5111Docs.zip" is the oldest and sorts first.
    entries.sort(Qt::CaseInsensitive);
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 5, true, Today, true);
    const QString oldest = QStringLiteral("C:\\BACKUP\\5111Docs.zip");
    EXPECT_EQ(out.logLines,
              QStringList{Search5} + entries + QStringList{QStringLiteral(" Erasure of : ") + oldest + QStringLiteral(" ---> OK ")});
    EXPECT_EQ(out.processLines, QStringList{QStringLiteral("Erase old archive : ") + oldest + QStringLiteral(" ---> OK ")});
    EXPECT_EQ(out.deleted, QStringList{oldest});
    EXPECT_FALSE(fs::fileExists(oldest));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\1111Docs.zip")));
}

TEST(ArchiveRotation, TheNewArchiveIsNeverDeletedEvenWhenItSortsFirst)
{
    kvr::test::TestMachine m;
    // A copy keeps the work archive's time, which may be older than an archive on the medium.
    archive(m, Today, day(2026, 1, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 1, true, Today, true);
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\0112Docs.zip")});
    EXPECT_TRUE(fs::fileExists(Today));
}

TEST(ArchiveRotation, TextOrderAcrossTheEndOf2009)
{
    kvr::test::TestMachine m;
    // Nine digits up to late 2009, ten from 2010 on: the newer archive sorts first and goes.
    const QString e2009 = archive(m, QStringLiteral("C:\\BACKUP\\2012Docs.zip"), day(2009, 12, 20));
    const QString e2010 = archive(m, QStringLiteral("C:\\BACKUP\\0101Docs.zip"), day(2010, 1, 1));
    const QString today = QStringLiteral("C:\\BACKUP\\0201Docs.zip");
    archive(m, today, day(2010, 1, 2));
    ASSERT_EQ(e2009.indexOf(u'='), 9);
    ASSERT_EQ(e2010.indexOf(u'='), 10);
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 2, true, today, true);
    EXPECT_EQ(out.logLines.mid(1, 3).last(), e2009);
    EXPECT_EQ(out.logLines.at(1), e2010);
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\0101Docs.zip")});
}

TEST(ArchiveRotation, KeptOneLeavesOnlyTheNewArchive)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\1312Docs.zip"), day(2026, 12, 13));
    archive(m, Today, day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 1, true, Today, true);
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\1312Docs.zip")});
    EXPECT_TRUE(fs::fileExists(Today));
}

TEST(ArchiveRotation, TrailingBackslashMakesNoDifference)
{
    for (const QString& folder : {QStringLiteral("C:\\BACKUP"), QStringLiteral("C:\\BACKUP\\"), QStringLiteral("c:\\backup")}) {
        kvr::test::TestMachine m;
        archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
        archive(m, QStringLiteral("C:\\BACKUP\\0212Docs.zip"), day(2026, 12, 2));
        archive(m, Today, day(2026, 12, 14));
        const RotationOutcome out = RotateOldArchives(folder, QStringLiteral("DOCS"), 2, true, Today, true);
        ASSERT_EQ(out.deleted.size(), 1) << folder.toStdString();
        EXPECT_TRUE(fs::dosNamesEqual(out.deleted.first(), QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
        EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0212Docs.zip")));
    }
}

// "????Sub*" also matches a user's 2019Sub-notes.txt: only the names the program writes count.
TEST(ArchiveRotation, OnlyNamesOfTheProgramsShapeAreCountedOrDeleted)
{
    kvr::test::TestMachine m;
    const QStringList theirs = {QStringLiteral("C:\\BACKUP\\2019Sub-notes.txt"), QStringLiteral("C:\\BACKUP\\2019Sub.zip.bak"),
                                QStringLiteral("C:\\BACKUP\\abcdSub.zip"), QStringLiteral("C:\\BACKUP\\0101Subway.zip"),
                                QStringLiteral("C:\\BACKUP\\0101Mail.zip"), QStringLiteral("C:\\BACKUP\\Sub.zip")};
    for (const QString& f : theirs)
        archive(m, f, day(2000, 1, 1));  // older than every archive of the query
    archive(m, QStringLiteral("C:\\BACKUP\\0101Sub.exe"), day(2026, 1, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\0202Sub.zip"), day(2026, 2, 2));
    const QString today = QStringLiteral("C:\\BACKUP\\1412Sub.zip");
    archive(m, today, day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Sub"), 2, true, today, true);
    EXPECT_EQ(out.logLines.size(), 1 + 3 + 1);  // the search line, the three archives, the erasure
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\0101Sub.exe")});
    for (const QString& f : theirs)
        EXPECT_TRUE(fs::fileExists(f)) << f.toStdString();
}

TEST(ArchiveRotation, AReadOnlyArchiveIsLoggedAndStays)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\0212Docs.zip"), day(2026, 12, 2));
    archive(m, Today, day(2026, 12, 14));
    ASSERT_TRUE(fs::setReadOnly(QStringLiteral("C:\\BACKUP\\0112Docs.zip"), true));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 2, true, Today, true);
    EXPECT_EQ(out.logLines.last(), QStringLiteral(" Erasure of : C:\\BACKUP\\0112Docs.zip ---> ERRORS !"));
    EXPECT_TRUE(out.processLines.isEmpty());
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
}

TEST(ArchiveRotation, MissingFolderOrMediumLogsNothing)
{
    kvr::test::TestMachine m;
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    EXPECT_TRUE(RotateOldArchives(QStringLiteral("C:\\NOWHERE"), QStringLiteral("Docs"), 5, true, {}, true).logLines.isEmpty());
    EXPECT_TRUE(RotateOldArchives(QStringLiteral("A:\\"), QStringLiteral("Docs"), 5, true, {}, true).logLines.isEmpty());
}

TEST(ArchiveRotation, NoMatchLogsOnlyTheSearchLine)
{
    kvr::test::TestMachine m;
    m.writeFile(QStringLiteral("C:\\BACKUP\\other.txt"), "x");
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 5, true, {}, true);
    EXPECT_EQ(out.logLines, QStringList{Search5});
}

TEST(ArchiveRotation, ASubFolderIsLeftAlone)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\OLD_Docs\\0112Docs.zip"), day(2026, 12, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\OLD_Docs\\0212Docs.zip"), day(2026, 12, 2));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 1, true, Today, true);
    EXPECT_EQ(out.logLines, (QStringList{QStringLiteral("-Search old archive file :  [ 1 , C:\\BACKUP , ????Docs* ] "),
                                         QStringLiteral("   No")}));
    EXPECT_TRUE(out.deleted.isEmpty());
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\OLD_Docs\\0112Docs.zip")));
}

TEST(ArchiveRotation, NothingHappensWithoutANewArchive)
{
    struct Case {
        bool enabled;
        bool archiveCopied;
        const char* name;
    };
    const Case cases[] = {{false, true, "Docs"}, {true, false, "Docs"}, {true, true, ""}};
    for (const Case& c : cases) {
        kvr::test::TestMachine m;
        archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
        archive(m, Today, day(2026, 12, 14));
        const RotationOutcome out = RotateOldArchives(Backup, QString::fromUtf8(c.name), 1, c.enabled, Today, c.archiveCopied);
        EXPECT_TRUE(out.logLines.isEmpty());
        EXPECT_TRUE(out.deleted.isEmpty());
        EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
        EXPECT_TRUE(fs::fileExists(Today));
    }
}

TEST(ArchiveRotation, Mask)
{
    EXPECT_EQ(rotationMask(QStringLiteral("Docs")), QStringLiteral("????Docs*"));
}
