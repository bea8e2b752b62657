// The administrator program kvr_admin as a process on a throw-away machine, answered by script.
#include "tests/e2e/ProgramMachine.h"

#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include <gtest/gtest.h>


namespace kvr::test {
namespace {

namespace admini = settings::admini;

RunResult runAdmin(const ProgramMachine& machine, const QString& answers)
{
    return machine.runProgram(QStringLiteral("kvr_admin"), {}, answers, 30000);
}

TEST(AdminProgram, SetsAPasswordClearsCutAndRestoreThenAsksForIt)
{
    ProgramMachine machine;
    machine.writeIni(QStringLiteral("[general]\r\nautomate=0\r\n"));
    const RunResult set = runAdmin(machine, QStringLiteral("set:EdPassword=s3cret,set:EdConfirm=s3cret,check:CbCutRestore=0,"
                                                       "click:BtnSave"));
    ASSERT_EQ(set.exitCode, 0) << set.stderrText.toStdString();
    const platform::TIniFile ini(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
    EXPECT_EQ(settings::read(ini, admini::passw), admini::administratorDigest(QStringLiteral("s3cret")));
    EXPECT_FALSE(admini::readPermissions(ini).r);
    EXPECT_TRUE(admini::readPermissions(ini).c);

    // Now the password is asked first: a wrong one ends with status 1 and changes nothing.
    const RunResult wrong = runAdmin(machine, QStringLiteral("set:MaskEdit1=guess,click:Ok,ok"));
    EXPECT_EQ(wrong.exitCode, 1) << wrong.stderrText.toStdString();
    // An unanswered window ends the scripted run with the unexpected-question status.
    const RunResult unanswered = runAdmin(machine, QString());
    EXPECT_EQ(unanswered.exitCode, platform::UnexpectedQuestionExit);
    EXPECT_FALSE(admini::readPermissions(ini).r);

    const RunResult cleared = runAdmin(machine, QStringLiteral("set:MaskEdit1=s3cret,click:Ok,check:CbNoPassword=1,"
                                                           "check:CbCutRestore=1,click:BtnSave"));
    ASSERT_EQ(cleared.exitCode, 0) << cleared.stderrText.toStdString();
    EXPECT_EQ(settings::read(ini, admini::passw), QString());
    EXPECT_TRUE(admini::readPermissions(ini).r);
}

} // namespace
} // namespace kvr::test
