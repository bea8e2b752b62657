// A trial run under KVR_JOURNAL changes nothing of the machine: the eject at the end of a run is
// a line of the journal, and the medium stays in its drive, so the next scripted run finds it.
#include "tests/e2e/ProgramMachine.h"
#include "tests/e2e/RoadQuery.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using kvr::test::ProgramMachine;
using kvr::test::todayPrefix;
using namespace kvr::test::road;

TEST(Journal, AnEjectedMediumIsThereForTheNextScriptedRun)
{
    ProgramMachine m;
    writeDocs(m);
    m.writeIni(kGeneral + section(1, QStringLiteral("C:\\Data\\Docs"), QStringLiteral("A:\\"), QStringLiteral("eject=1\r\n")));
    const QString floppy = m.driveFolder(u'A');
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const kvr::test::RunResult r = m.run({QStringLiteral("1")});
        ASSERT_TRUE(r.ended);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString() << m.log().toStdString();
        // No "Put a medium in the unit" question, which no script answers here.
        EXPECT_FALSE(r.stderrText.contains(QStringLiteral("in the unit"))) << r.stderrText.toStdString();
        EXPECT_EQ(m.journal().count(QStringLiteral("eject A:\n")), run) << m.journal().toStdString();
        EXPECT_TRUE(QFileInfo(floppy).isDir());
        EXPECT_FALSE(QFileInfo::exists(floppy + QStringLiteral(".ejected")));
        EXPECT_TRUE(QFileInfo::exists(floppy + u'/' + todayPrefix() + QStringLiteral("Docs.zip")));
    }
}
