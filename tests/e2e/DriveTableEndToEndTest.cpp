// The drive table as a run of the main program meets it: the user's own drives.ini adds its
// letters to the defaults (C: stays the home folder), a KVR_DRIVES file is the whole table, and
// a path on a letter no drive has is named as such wherever the run meets it.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using kvr::test::ProgramMachine;
using kvr::test::todayPrefix;
using namespace kvr::test::road;

namespace {

struct DriveCase {
    const char* what;
    bool userTable;       // the user's drives.ini and the default table; else the machine's KVR_DRIVES file
    const char* data;
    const char* dest;
    int status;
    const char* logHolds;
    const char* archiveOn;  // where the archive goes: "stick" (E:) or "C:\\OUT"; nullptr: nowhere
};

class DriveTableRun : public ::testing::TestWithParam<DriveCase> {};

TEST_P(DriveTableRun, FindsEveryLetterOrSaysItIsOnNoDrive)
{
    const DriveCase& c = GetParam();
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Projects\\Thesis\\thesis.tex"), QByteArray("\\chapter{One}\n").repeated(100));
    const QString stick = m.root() + QStringLiteral("/stick");
    ASSERT_TRUE(QDir().mkpath(stick));
    if (c.userTable) {
        // A USB stick's folder as E:, and nothing else: C: stays the home folder.
        m.useDefaultDriveTable();
        ASSERT_TRUE(QDir().mkpath(m.root() + QStringLiteral("/config/kelvaris")));
        QFile table(m.root() + QStringLiteral("/config/kelvaris/drives.ini"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write("[E]\r\npath=" + QFile::encodeName(stick) + "\r\ntype=removable\r\n");
        table.close();
    }
    m.writeIni(kGeneral + section(1, QString::fromLatin1(c.data), QString::fromLatin1(c.dest)));
    const kvr::test::RunResult r = m.run({QStringLiteral("1")});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, c.status) << m.log().toStdString();
    EXPECT_TRUE(m.log().contains(QString::fromLatin1(c.logHolds))) << m.log().toStdString();
    if (c.archiveOn) {
        const QString folder = QLatin1String(c.archiveOn) == QLatin1String("stick") ? stick : m.driveFolder(u'C') + QStringLiteral("/OUT");
        const QString archive = folder + u'/' + todayPrefix() + QStringLiteral("Docs.zip");
        EXPECT_TRUE(QFileInfo::exists(archive)) << m.log().toStdString();
        QString tested;
        EXPECT_EQ(ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, &tested), 0) << tested.toStdString();
    } else {
        // A run that fails before zipping leaves no archive anywhere: not in the root of C:, not
        // in the work folder.
        QStringList archives;
        QDirIterator it(m.root(), {QStringLiteral("*.zip")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            archives << it.next();
        EXPECT_TRUE(archives.isEmpty()) << archives.join(u' ').toStdString();
        EXPECT_FALSE(m.log().contains(QStringLiteral("floppy"), Qt::CaseInsensitive)) << m.log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DriveTableRun,
    ::testing::Values(
        DriveCase{"user table adds E", true, "C:\\Projects\\Thesis", "E:\\", 0,
                  "-Archive(s) Creation(s) in Sas_zip dir : C:\\Kelvaris\\Sas_Zip\\", "stick"},
        DriveCase{"user table keeps C", true, "C:\\Projects\\Thesis", "C:\\OUT\\", 0, "-DATA saving finished : Ok", "C:\\OUT"},
        DriveCase{"source on no drive", false, "Q:\\Projects\\Thesis", "C:\\OUT\\", 1,
                  "Q:\\Projects\\Thesis\\*.* nonexistent: Q: is on no drive of this computer", nullptr},
        DriveCase{"user table source on no drive", true, "Q:\\Projects\\Thesis", "E:\\", 1,
                  "nonexistent: Q: is on no drive of this computer", nullptr},
        DriveCase{"destination on no drive", false, "C:\\Projects\\Thesis", "Q:\\Backups", 1,
                  "Destination Q:\\BACKUPS : Q: is on no drive of this computer", nullptr},
        // The floppy letter is no exception: without an A: there is no floppy to be too small.
        DriveCase{"floppy destination on no drive", true, "C:\\Projects\\Thesis", "A:\\", 1,
                  "Destination A:\\ : A: is on no drive of this computer", nullptr}),
    [](const ::testing::TestParamInfo<DriveCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

} // namespace
