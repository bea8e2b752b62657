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

TEST(ArchiveRotation, FourArchivesOfFiveKeepAll)
{
    kvr::test::TestMachine m;
    QStringList entries;
    for (int d = 1; d <= 4; ++d)
        entries << archive(m, QStringLiteral("C:\\BACKUP\\0%1").arg(d) + QStringLiteral("12Docs.zip"), day(2026, 12, d));
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 5, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
    EXPECT_EQ(out.logLines, QStringList{Search5} + entries);
    EXPECT_TRUE(out.deleted.isEmpty());
    EXPECT_TRUE(out.processLines.isEmpty());
}

TEST(ArchiveRotation, FiveArchivesDeleteTheOneThatSortsFirst)
{
    kvr::test::TestMachine m;
    QStringList entries;
    for (int d = 1; d <= 5; ++d)
        entries << archive(m, QStringLiteral("C:\\BACKUP\\%1").arg(d * 10 + 1) + QStringLiteral("11Docs.zip"), day(2026, 11, 30 - d));
    // Dated 29.11 down to 25.11: "5111Docs.zip" is the oldest and sorts first.
    entries.sort(Qt::CaseInsensitive);
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 5, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
    const QString oldest = QStringLiteral("C:\\BACKUP\\5111Docs.zip");
    EXPECT_EQ(out.logLines,
              QStringList{Search5} + entries + QStringList{QStringLiteral(" Erasure of : ") + oldest + QStringLiteral(" ---> OK ")});
    EXPECT_EQ(out.processLines, QStringList{QStringLiteral("Erase old archive : ") + oldest + QStringLiteral(" ---> OK ")});
    EXPECT_EQ(out.deleted, QStringList{oldest});
    EXPECT_FALSE(fs::fileExists(oldest));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\1111Docs.zip")));
}

TEST(ArchiveRotation, TodaysArchiveIsDeletedBeforeTheOldest)
{
    kvr::test::TestMachine m;
    for (int d = 1; d <= 4; ++d)
        archive(m, QStringLiteral("C:\\BACKUP\\0%1").arg(d) + QStringLiteral("12Docs.zip"), day(2026, 12, d));
    const QString today = QStringLiteral("C:\\BACKUP\\1412Docs.zip");
    archive(m, today, day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs"), 5, true, today, true);
    EXPECT_EQ(out.deleted, QStringList{today});
    EXPECT_FALSE(fs::fileExists(today));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
    EXPECT_EQ(out.logLines.size(), 6);  // the search line and five entries, no erasure line
}

TEST(ArchiveRotation, TextOrderAcrossTheEndOf2009)
{
    kvr::test::TestMachine m;
    // Nine digits up to late 2009, ten from 2010 on: the newer archive sorts first and goes.
    const QString e2009 = archive(m, QStringLiteral("C:\\BACKUP\\2012Docs.zip"), day(2009, 12, 20));
    const QString e2010 = archive(m, QStringLiteral("C:\\BACKUP\\0101Docs.zip"), day(2010, 1, 1));
    ASSERT_EQ(e2009.indexOf(u'='), 9);
    ASSERT_EQ(e2010.indexOf(u'='), 10);
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 2, true, QStringLiteral("C:\\BACKUP\\0201Docs.zip"), true);
    EXPECT_EQ(out.logLines.mid(1, 2), QStringList({e2010, e2009}));
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\0101Docs.zip")});
}

TEST(ArchiveRotation, KeptOneDeletesTheOnlyArchive)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\1312Docs.zip"), day(2026, 12, 13));
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 1, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\1312Docs.zip")});
}

TEST(ArchiveRotation, TrailingBackslashMakesNoDifference)
{
    for (const QString& folder : {QStringLiteral("C:\\BACKUP"), QStringLiteral("C:\\BACKUP\\"), QStringLiteral("c:\\backup")}) {
        kvr::test::TestMachine m;
        archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
        archive(m, QStringLiteral("C:\\BACKUP\\0212Docs.zip"), day(2026, 12, 2));
        const RotationOutcome out =
            RotateOldArchives(folder, QStringLiteral("DOCS"), 2, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
        ASSERT_EQ(out.deleted.size(), 1) << folder.toStdString();
        EXPECT_TRUE(fs::dosNamesEqual(out.deleted.first(), QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
        EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0212Docs.zip")));
    }
}

TEST(ArchiveRotation, OnlyArchivesOfTheQueryCount)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\0112Mail.zip"), day(2026, 11, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\Docs.zip"), day(2026, 10, 1));  // no date prefix
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 2, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
    EXPECT_EQ(out.logLines.size(), 2);
    EXPECT_TRUE(out.deleted.isEmpty());
}

TEST(ArchiveRotation, AReadOnlyArchiveIsLoggedAndStays)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\0212Docs.zip"), day(2026, 12, 2));
    ASSERT_TRUE(fs::setReadOnly(QStringLiteral("C:\\BACKUP\\0112Docs.zip"), true));
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 2, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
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

TEST(ArchiveRotation, MatchingSubFolderIsRotatedOnItsOwn)
{
    kvr::test::TestMachine m;
    archive(m, QStringLiteral("C:\\BACKUP\\OLD_Docs\\0112Docs.zip"), day(2026, 12, 1));
    archive(m, QStringLiteral("C:\\BACKUP\\OLD_Docs\\0212Docs.zip"), day(2026, 12, 2));
    const RotationOutcome out =
        RotateOldArchives(Backup, QStringLiteral("Docs"), 2, true, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), true);
    ASSERT_EQ(out.logLines.size(), 6);
    EXPECT_EQ(out.logLines.at(0), QStringLiteral("-Search old archive file :  [ 2 , C:\\BACKUP , ????Docs* ] "));
    EXPECT_EQ(out.logLines.at(1),
              QStringLiteral("-Search old archive file :  [ 2 , C:\\BACKUP\\OLD_Docs , ????Docs* ] "));
    EXPECT_EQ(out.logLines.at(4), QStringLiteral(" Erasure of : C:\\BACKUP\\OLD_Docs\\0112Docs.zip ---> OK "));
    EXPECT_EQ(out.logLines.at(5), QStringLiteral("   No"));  // the top folder held only the sub-folder
}

TEST(ArchiveRotation, NothingHappensWithoutANewArchive)
{
    struct Case {
        bool enabled;
        bool archiveMade;
        const char* name;
    };
    const Case cases[] = {{false, true, "Docs"}, {true, false, "Docs"}, {true, true, ""}};
    for (const Case& c : cases) {
        kvr::test::TestMachine m;
        archive(m, QStringLiteral("C:\\BACKUP\\0112Docs.zip"), day(2026, 12, 1));
        archive(m, QStringLiteral("C:\\BACKUP\\1412Docs.zip"), day(2026, 12, 14));
        const RotationOutcome out = RotateOldArchives(Backup, QString::fromUtf8(c.name), 1, c.enabled,
                                                      QStringLiteral("C:\\BACKUP\\1412Docs.zip"), c.archiveMade);
        EXPECT_TRUE(out.logLines.isEmpty());
        EXPECT_TRUE(out.deleted.isEmpty());
        EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
        EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\1412Docs.zip")));
    }
}

TEST(ArchiveRotation, Mask)
{
    EXPECT_EQ(rotationMask(QStringLiteral("Docs")), QStringLiteral("????Docs*"));
}
