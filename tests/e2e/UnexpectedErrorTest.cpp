// The programs' one exception boundary, seen from outside: an error that nothing else handles (here
// a file that cannot be written, as on a full disk) is shown once and ends the program with the
// unexpected-error status, instead of aborting it.
#include "tests/e2e/ProgramMachine.h"

#include "platform/gui/Application.h"

#include <gtest/gtest.h>

namespace kvr::test {
namespace {

struct BoundaryCase {
    const char* program;
    QStringList arguments;
    const char* answers;     // what drives the program up to the failing write
    const char* failWrites;  // the file that cannot be written
    const char* shown;       // the error's text, shown once
};

TEST(UnexpectedError, IsShownOnceAndEndsTheProgramWithTheErrorStatus)
{
    const BoundaryCase cases[] = {
        // The password dialog of the query-file manager saves into the product INI.
        {"kvr_pro", {}, "click:StorePassword,click:BttnOk", "kelvaris.ini",
         "Unable to write to C:\\Kelvaris\\kelvaris.ini"},
        // The folder window keeps its settings at its quit.
        {"kvr_expl", {QStringLiteral("-#C:\\Data\\Docs")}, "click:Lb3Quit", "kelvaris.ini",
         "Unable to write to C:\\Kelvaris\\kelvaris.ini"},
        // The failure marker is the only way kvr_span tells the folder window that nothing was spread.
        {"kvr_span", {QStringLiteral("no separator")}, "ok", "SpanFileError.txt",
         "C:\\Kelvaris\\SpanFileError.txt could not be written"},
    };
    for (const BoundaryCase& c : cases) {
        ProgramMachine m;
        m.writeFile(QStringLiteral("C:\\Data\\Docs\\a.txt"), "a document\n");
        m.writeIni(QStringLiteral("[general]\r\ntimeoutsec=1\r\nwav=0\r\n"));
        m.failWrites(QString::fromLatin1(c.failWrites));
        // The error box itself is left unanswered: its text then goes to standard error.
        const RunResult r = m.runProgram(QString::fromLatin1(c.program), c.arguments, QString::fromLatin1(c.answers));
        const std::string what = std::string(c.program) + ": " + r.stderrText.toStdString();
        ASSERT_TRUE(r.ended) << what;
        EXPECT_EQ(r.exitCode, platform::UnexpectedErrorExit) << what;
        EXPECT_EQ(r.stderrText.count(QString::fromLatin1(c.shown)), 1) << what;
        EXPECT_FALSE(r.stderrText.contains(QStringLiteral("terminate"))) << what;
    }
}

} // namespace
} // namespace kvr::test
