#include "package/backup/ArchiveRotation.h"

#include "package/Clock.h"
#include "platform/DosPath.h"
#include "platform/FileSystem.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

using namespace kvr::backup;
namespace fs = kvr::platform;

namespace {

QDateTime day(int y, int mo, int d) { return QDateTime(QDate(y, mo, d), QTime(10, 0)); }

const QString Backup = QStringLiteral("C:\\BACKUP");
const QString Search5 = QStringLiteral("-Search old archive file :  [ 5 , C:\\BACKUP , ????Docs* ] ");
// The rotation runs after the copy: the folder already holds today's new archive.
const QString Today = QStringLiteral("C:\\BACKUP\\1412Docs.zip");

// A machine whose clock reads 14 December 2026, the day of Today, unless a test sets another.
class ArchiveRotation : public ::testing::Test {
protected:
    ArchiveRotation() { pin(day(2026, 12, 14)); }
    ~ArchiveRotation() override { kvr::setClock({}); }

    static void pin(const QDateTime& now)
    {
        kvr::setClock([now] { return now; });
    }

    // Writes a file of C:\BACKUP under exactly this name, dated at the given local time, and
    // returns its log entry.
    QString archive(const QString& name, const QDateTime& when, const QByteArray& content = "zip")
    {
        const QString folder = m.driveFolder(u'C') + QStringLiteral("/BACKUP");
        QDir().mkpath(folder);
        QFile f(folder + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const quint32 dos = fs::toDosDateTime(when);
        EXPECT_TRUE(fs::setFileDosDateTime(Backup + u'\\' + name, dos));
        return QString::number(dos) + u'=' + name;
    }
    QStringList files() const { return QDir(m.driveFolder(u'C') + QStringLiteral("/BACKUP")).entryList(QDir::Files, QDir::Name); }

    kvr::test::TestMachine m;
};

} // namespace

TEST_F(ArchiveRotation, FiveArchivesOfFiveKeepAll)
{
    QStringList entries;
    for (int d = 1; d <= 4; ++d)
        entries << archive(QStringLiteral("0%1").arg(d) + QStringLiteral("12Docs.zip"), day(2026, 12, d));
    entries << archive(QStringLiteral("1412Docs.zip"), day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 5, true, Today, true, true);
    EXPECT_EQ(out.logLines, QStringList{Search5} + entries);
    EXPECT_TRUE(out.deleted.isEmpty());
    EXPECT_TRUE(out.processLines.isEmpty());
}

// The age is the day of the prefix: the file times say the opposite here.
TEST_F(ArchiveRotation, SixArchivesDeleteTheOneOfTheOldestDay)
{
    QStringList entries;
    for (int d = 25; d <= 29; ++d)
        entries << archive(QString::number(d) + QStringLiteral("11Docs.zip"), day(2026, 12, 40 - d));
    entries << archive(QStringLiteral("1412Docs.zip"), day(2026, 12, 1));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 5, true, Today, true, true);
    const QString oldest = QStringLiteral("C:\\BACKUP\\2511Docs.zip");
    EXPECT_EQ(out.logLines,
              QStringList{Search5} + entries + QStringList{QStringLiteral(" Erasure of : ") + oldest + QStringLiteral(" ---> OK ")});
    EXPECT_EQ(out.processLines, QStringList{QStringLiteral("Erase old archive : ") + oldest + QStringLiteral(" ---> OK ")});
    EXPECT_EQ(out.deleted, QStringList{oldest});
    EXPECT_FALSE(fs::fileExists(oldest));
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\2911Docs.zip")));
}

TEST_F(ArchiveRotation, TheNewArchiveIsNeverDeleted)
{
    // A run on 14 December of a year whose folder still holds 15 December of the year before.
    archive(QStringLiteral("1412Docs.zip"), day(2026, 1, 1));
    archive(QStringLiteral("1512Docs.zip"), day(2026, 12, 1));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 1, true, Today, true, true);
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\1512Docs.zip")});
    EXPECT_TRUE(fs::fileExists(Today));
}

// Over the year's end a prefix later in the year than today was written last year, whatever the
// file times (an update that changed nothing copies the same time every day) and however the
// names sort.
TEST_F(ArchiveRotation, OverTheYearsEndTheArchivesOfLastYearGoFirst)
{
    const struct {
        const char* today;
        bool dayFirst;
        QList<const char*> held;  // oldest first
    } cases[] = {
        {"0201", true, {"3012", "3112", "0101", "0201"}},
        {"0301", true, {"3112", "0101", "0201", "0301"}},
        {"0102", false, {"1230", "1231", "0101", "0102"}},
    };
    for (const auto& c : cases) {
        QDir(m.driveFolder(u'C') + QStringLiteral("/BACKUP")).removeRecursively();
        const QString today = QString::fromLatin1(c.today);
        const int dd = c.dayFirst ? today.left(2).toInt() : today.mid(2).toInt();
        const int mm = c.dayFirst ? today.mid(2).toInt() : today.left(2).toInt();
        pin(day(2027, mm, dd));
        QStringList entries;
        for (const char* prefix : c.held)
            entries << archive(QLatin1String(prefix) + QStringLiteral("Data.zip"), day(2026, 12, 20));
        const QString final = QStringLiteral("C:\\BACKUP\\") + today + QStringLiteral("Data.zip");
        const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Data.zip"), 2, true, final, true, c.dayFirst);
        EXPECT_EQ(out.logLines.mid(1, 4), entries) << c.today;
        EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\") + QLatin1String(c.held.first()) + QStringLiteral("Data.zip")})
            << c.today;
    }
}

// Only names the query writes are counted or deleted: a user's files that look like archives
// (no calendar day in the prefix, another case, another extension than the query's mode, another
// name) stay, however old.
TEST_F(ArchiveRotation, TheUsersLookAlikeFilesAreNeitherCountedNorDeleted)
{
    const struct {
        bool dayFirst;
        QStringList theirs;
        QStringList ours;  // oldest first; the last is today's
    } cases[] = {
        {true,
         {QStringLiteral("0000Data.zip"), QStringLiteral("9999Data.zip"), QStringLiteral("3112data.zip"),
          QStringLiteral("3112Data.ZIP"), QStringLiteral("0101Data.exe"), QStringLiteral("3102Data.zip"),
          QStringLiteral("1231Data.zip"), QStringLiteral("abcdData.zip"), QStringLiteral("0101Data.zip.bak"),
          QStringLiteral("2019Data-notes.txt"), QStringLiteral("0101Database.zip"), QStringLiteral("Data.zip")},
         {QStringLiteral("3012Data.zip"), QStringLiteral("3112Data.zip"), QStringLiteral("0201Data.zip")}},
        {false,
         {QStringLiteral("3112Data.zip"), QStringLiteral("0000Data.zip"), QStringLiteral("1231data.zip")},
         {QStringLiteral("1230Data.zip"), QStringLiteral("1231Data.zip"), QStringLiteral("0102Data.zip")}},
    };
    for (const auto& c : cases) {
        QDir(m.driveFolder(u'C') + QStringLiteral("/BACKUP")).removeRecursively();
        pin(day(2027, 1, 2));
        for (const QString& f : c.theirs)
            archive(f, day(2000, 1, 1), "mine");  // older than every archive of the query
        QStringList entries;
        for (const QString& f : c.ours)
            entries << archive(f, day(2026, 12, 20));
        const QString final = QStringLiteral("C:\\BACKUP\\") + c.ours.last();
        const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Data.zip"), 2, true, final, true, c.dayFirst);
        EXPECT_EQ(out.logLines.mid(1, 3), entries);
        EXPECT_EQ(out.logLines.size(), 1 + 3 + 1);  // the search line, the three archives, the erasure
        EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\") + c.ours.first()});
        for (const QString& f : c.theirs) {
            QFile mine(m.driveFolder(u'C') + QStringLiteral("/BACKUP/") + f);
            ASSERT_TRUE(mine.open(QIODevice::ReadOnly)) << f.toStdString();
            EXPECT_EQ(mine.readAll(), QByteArray("mine")) << f.toStdString();
        }
    }
}

// The user switched the order of the date prefix (dm) since older archives were written: they
// still count, by the day they were made (their file time tells the order they were written
// in), and the rotation never deletes an archive newer than one it keeps.
TEST_F(ArchiveRotation, AfterTheOrderOfThePrefixIsSwitchedTheOldestDayGoes)
{
    const struct {
        const char* name;
        bool dayFirst;  // the order now
        QDate today;
        QStringList held;  // oldest first, one written each day up to today's, the last
        int kept;
    } cases[] = {
        // Day first on 10, 11 and 12 November, month first from the 13th; and back.
        {"ToMonthFirst", false, QDate(2026, 11, 13), {"1011", "1111", "1211", "1113"}, 3},
        {"ToDayFirst", true, QDate(2026, 11, 13), {"1110", "1111", "1112", "1311"}, 3},
        // Days over 12 read only in the order they were written in.
        {"DaysOverTwelve", false, QDate(2026, 11, 2), {"3010", "3110", "0111", "1102"}, 3},
        {"OverTheYearsEnd", true, QDate(2027, 1, 2), {"1230", "1231", "0101", "0201"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m.driveFolder(u'C') + QStringLiteral("/BACKUP")).removeRecursively();
        pin(QDateTime(c.today, QTime(10, 0)));
        QStringList entries;
        for (qsizetype i = 0; i < c.held.size(); ++i)
            entries << archive(c.held.at(i) + QStringLiteral("Data.zip"),
                               QDateTime(c.today.addDays(i + 1 - c.held.size()), QTime(10, 0)));
        const QString final = QStringLiteral("C:\\BACKUP\\") + c.held.last() + QStringLiteral("Data.zip");
        const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Data.zip"), c.kept, true, final, true, c.dayFirst);
        EXPECT_EQ(out.logLines.mid(1, c.held.size()), entries);  // oldest first
        const QString oldest = QStringLiteral("C:\\BACKUP\\") + c.held.first() + QStringLiteral("Data.zip");
        EXPECT_EQ(out.deleted, QStringList{oldest});
    }
}

// A new archive that does not fit where it goes: the room comes, oldest first, only from the
// archives the rotation deletes anyway once the new one is there, and no more than it needs;
// nothing goes when the free space is unknown or when all of those would not make room.
TEST_F(ArchiveRotation, RoomForTheNewArchiveComesOnlyFromArchivesTheRotationDeletes)
{
    const QByteArray hundred(100, 'z');  // each archive held is 100 bytes
    const struct {
        const char* name;
        QStringList held;  // oldest first, besides the other files
        int kept;
        qint64 free;       // -1: not measured
        qint64 needed;
        QStringList deleted;
    } cases[] = {
        {"OneMakesRoom", {QStringLiteral("0112"), QStringLiteral("0212")}, 2, 50, 150, {QStringLiteral("0112")}},
        {"TwoMakeRoom", {QStringLiteral("0112"), QStringLiteral("0212"), QStringLiteral("0312")}, 2, 50, 250,
         {QStringLiteral("0112"), QStringLiteral("0212")}},
        {"NoMoreThanNeeded", {QStringLiteral("0112"), QStringLiteral("0212"), QStringLiteral("0312")}, 1, 50, 150, {QStringLiteral("0112")}},
        {"ExactlyEnough", {QStringLiteral("0112"), QStringLiteral("0212")}, 2, 0, 100, {QStringLiteral("0112")}},
        {"UnknownFreeSpace", {QStringLiteral("0112"), QStringLiteral("0212"), QStringLiteral("0312")}, 1, -1, 150, {}},
        {"SurplusNotEnough", {QStringLiteral("0112"), QStringLiteral("0212"), QStringLiteral("0312")}, 2, 50, 251, {}},
        {"NeverWhatTheRotationKeeps", {QStringLiteral("0112"), QStringLiteral("0212")}, 2, 0, 150, {}},
        {"NothingBeyondWhatIsKept", {QStringLiteral("0112"), QStringLiteral("0212")}, 3, 0, 50, {}},
        // Today's archive of an earlier run is replaced by the new one: it counts for nothing.
        {"TodaysIsReplaced", {QStringLiteral("0112"), QStringLiteral("1412")}, 2, 0, 50, {}},
        {"ItFitsAlready", {QStringLiteral("0112"), QStringLiteral("0212")}, 1, 500, 150, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m.driveFolder(u'C') + QStringLiteral("/BACKUP")).removeRecursively();
        for (const QString& prefix : c.held)
            archive(prefix + QStringLiteral("Docs.zip"), QDateTime(QDate(2026, 12, prefix.left(2).toInt()), QTime(10, 0)), hundred);
        archive(QStringLiteral("0112Docs.exe"), day(2026, 12, 1), "mine");  // another mode's: not the query's
        const RotationOutcome out = makeRoomForArchive(Backup, QStringLiteral("Docs.zip"), c.kept, Today, true, c.free, c.needed);
        QStringList deleted;
        for (const QString& prefix : c.deleted)
            deleted << QStringLiteral("C:\\BACKUP\\") + prefix + QStringLiteral("Docs.zip");
        EXPECT_EQ(out.deleted, deleted);
        for (const QString& prefix : c.held)
            EXPECT_EQ(files().contains(prefix + QStringLiteral("Docs.zip")), !deleted.contains(QStringLiteral("C:\\BACKUP\\") + prefix + QStringLiteral("Docs.zip")))
                << prefix.toStdString();
        EXPECT_TRUE(files().contains(QStringLiteral("0112Docs.exe")));
    }
}

TEST(DatePrefix, ADayOfTheCalendarInTheOrderOfThePrefix)
{
    const struct {
        const char* name;
        bool dayFirst;
        int day;  // 0: not one of the archive's names
        int month;
    } cases[] = {
        {"3112Data.zip", true, 31, 12},  {"1231Data.zip", false, 31, 12}, {"2902Data.zip", true, 29, 2},
        {"3102Data.zip", true, 0, 0},    {"3112Data.zip", false, 0, 0},   {"0000Data.zip", true, 0, 0},
        {"9999Data.zip", true, 0, 0},    {"0113Data.zip", true, 0, 0},    {"3112data.zip", true, 0, 0},
        {"3112Data.ZIP", true, 0, 0},    {"3112Data.exe", true, 0, 0},    {"3112Data.zip ", true, 0, 0},
        {"311Data.zip", true, 0, 0},     {"\xd9\xa3" "112Data.zip", true, 0, 0},
    };
    for (const auto& c : cases) {
        const std::optional<DatePrefix> p = datePrefixOf(QString::fromUtf8(c.name), QStringLiteral("Data.zip"), c.dayFirst);
        EXPECT_EQ(p.has_value(), c.day != 0) << c.name;
        if (p && c.day != 0) {
            EXPECT_EQ(p->day, c.day) << c.name;
            EXPECT_EQ(p->month, c.month) << c.name;
        }
    }
    // The day of a prefix: this year up to today, else the year before (29 February: the last
    // leap year).
    EXPECT_EQ(dayOfPrefix({31, 12}, QDate(2027, 1, 2)), QDate(2026, 12, 31));
    EXPECT_EQ(dayOfPrefix({2, 1}, QDate(2027, 1, 2)), QDate(2027, 1, 2));
    EXPECT_EQ(dayOfPrefix({29, 2}, QDate(2027, 1, 2)), QDate(2024, 2, 29));
}

TEST_F(ArchiveRotation, KeptOneLeavesOnlyTheNewArchive)
{
    archive(QStringLiteral("1312Docs.zip"), day(2026, 12, 13));
    archive(QStringLiteral("1412Docs.zip"), day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 1, true, Today, true, true);
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\1312Docs.zip")});
    EXPECT_TRUE(fs::fileExists(Today));
}

TEST_F(ArchiveRotation, TrailingBackslashOrFolderCaseMakesNoDifference)
{
    for (const QString& folder : {QStringLiteral("C:\\BACKUP"), QStringLiteral("C:\\BACKUP\\"), QStringLiteral("c:\\backup")}) {
        archive(QStringLiteral("0112Docs.zip"), day(2026, 12, 1));
        archive(QStringLiteral("0212Docs.zip"), day(2026, 12, 2));
        archive(QStringLiteral("1412Docs.zip"), day(2026, 12, 14));
        const RotationOutcome out = RotateOldArchives(folder, QStringLiteral("Docs.zip"), 2, true, Today, true, true);
        ASSERT_EQ(out.deleted.size(), 1) << folder.toStdString();
        EXPECT_TRUE(fs::dosNamesEqual(out.deleted.first(), QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
        EXPECT_EQ(files(), (QStringList{QStringLiteral("0212Docs.zip"), QStringLiteral("1412Docs.zip")}));
    }
}

// A self-extracting query rotates its programs, not the zips of another mode.
TEST_F(ArchiveRotation, TheExtensionOfTheQuerysMode)
{
    archive(QStringLiteral("0112Sub.zip"), day(2026, 12, 1));
    archive(QStringLiteral("0212Sub.exe"), day(2026, 12, 2));
    archive(QStringLiteral("0312Sub.exe"), day(2026, 12, 3));
    archive(QStringLiteral("1412Sub.exe"), day(2026, 12, 14));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Sub.exe"), 2, true,
                                                  QStringLiteral("C:\\BACKUP\\1412Sub.exe"), true, true);
    EXPECT_EQ(out.logLines.first(), QStringLiteral("-Search old archive file :  [ 2 , C:\\BACKUP , ????Sub* ] "));
    EXPECT_EQ(out.deleted, QStringList{QStringLiteral("C:\\BACKUP\\0212Sub.exe")});
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Sub.zip")));
}

TEST_F(ArchiveRotation, AReadOnlyArchiveIsLoggedAndStays)
{
    archive(QStringLiteral("0112Docs.zip"), day(2026, 12, 1));
    archive(QStringLiteral("0212Docs.zip"), day(2026, 12, 2));
    archive(QStringLiteral("1412Docs.zip"), day(2026, 12, 14));
    ASSERT_TRUE(fs::setReadOnly(QStringLiteral("C:\\BACKUP\\0112Docs.zip"), true));
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 2, true, Today, true, true);
    EXPECT_EQ(out.logLines.last(), QStringLiteral(" Erasure of : C:\\BACKUP\\0112Docs.zip ---> ERRORS !"));
    EXPECT_TRUE(out.processLines.isEmpty());
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
}

TEST_F(ArchiveRotation, MissingFolderOrMediumLogsNothing)
{
    m.addDrive(u'A', QStringLiteral("removable"), 1457664, {}, false);
    EXPECT_TRUE(RotateOldArchives(QStringLiteral("C:\\NOWHERE"), QStringLiteral("Docs.zip"), 5, true, {}, true, true).logLines.isEmpty());
    EXPECT_TRUE(RotateOldArchives(QStringLiteral("A:\\"), QStringLiteral("Docs.zip"), 5, true, {}, true, true).logLines.isEmpty());
}

TEST_F(ArchiveRotation, NoMatchLogsOnlyTheSearchLine)
{
    m.writeFile(QStringLiteral("C:\\BACKUP\\other.txt"), "x");
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 5, true, {}, true, true);
    EXPECT_EQ(out.logLines, QStringList{Search5});
}

TEST_F(ArchiveRotation, ASubFolderIsLeftAlone)
{
    m.writeFile(QStringLiteral("C:\\BACKUP\\0112Docs.zip\\0112Docs.zip"), "zip");
    m.writeFile(QStringLiteral("C:\\BACKUP\\OLD_Docs\\0212Docs.zip"), "zip");
    const RotationOutcome out = RotateOldArchives(Backup, QStringLiteral("Docs.zip"), 1, true, Today, true, true);
    EXPECT_EQ(out.logLines, (QStringList{QStringLiteral("-Search old archive file :  [ 1 , C:\\BACKUP , ????Docs* ] "),
                                         QStringLiteral("   No")}));
    EXPECT_TRUE(out.deleted.isEmpty());
    EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\OLD_Docs\\0212Docs.zip")));
}

TEST_F(ArchiveRotation, NothingHappensWithoutANewArchive)
{
    struct Case {
        bool enabled;
        bool archiveCopied;
        const char* name;
    };
    const Case cases[] = {{false, true, "Docs.zip"}, {true, false, "Docs.zip"}, {true, true, ""}};
    for (const Case& c : cases) {
        archive(QStringLiteral("0112Docs.zip"), day(2026, 12, 1));
        archive(QStringLiteral("1412Docs.zip"), day(2026, 12, 14));
        const RotationOutcome out = RotateOldArchives(Backup, QString::fromUtf8(c.name), 1, c.enabled, Today, c.archiveCopied, true);
        EXPECT_TRUE(out.logLines.isEmpty());
        EXPECT_TRUE(out.deleted.isEmpty());
        EXPECT_TRUE(fs::fileExists(QStringLiteral("C:\\BACKUP\\0112Docs.zip")));
        EXPECT_TRUE(fs::fileExists(Today));
    }
}

TEST(ArchiveRotationMask, Mask)
{
    EXPECT_EQ(rotationMask(QStringLiteral("Docs")), QStringLiteral("????Docs*"));
}
