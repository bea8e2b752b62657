// kvr_span end to end: the spreading program run as the folder window runs it, its cut window
// driven by scripted answers, its verdict read where the folder window reads it (the exit status
// and the failure marker beside the programs).
#include "tests/e2e/ProgramMachine.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace kvr::test {
namespace {

QString marker(const ProgramMachine& m) { return m.programFolder() + QStringLiteral("/SpanFileError.txt"); }

// The cut window's own size takes five digits (99999 KB, as its item shows): 2,100,000 KB pasted
// in is refused instead of turning into tiny volumes, and the largest size it takes finds the
// archive too small to cut.
TEST(SpanEndToEnd, AVolumeSizeBeyondTheFieldIsRefusedAndTheLargestFindsTheCutUnuseful)
{
    ProgramMachine m;
    m.writeFile(QStringLiteral("C:\\Vols\\1412Data.Zip"), noise(200 * 1024, 3));
    const RunResult r = m.runProgram(QStringLiteral("kvr_span"), {QStringLiteral("C:\\Vols\\1412Data.Zip<>C:\\Set\\")},
                                     QStringLiteral("check:rgDiskSizeItem1=1,set:edtFreeSize=2100000,click:Cut,"
                                                    "set:edtFreeSize=99999,click:Cut,ok,click:Cancel"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 1) << r.stderrText.toStdString();
    EXPECT_TRUE(QDir(m.driveFolder(u'C') + QStringLiteral("/Set")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(readAll(marker(m)).contains("Split rejection or cancel by user.")) << r.stderrText.toStdString();
}

} // namespace
} // namespace kvr::test
