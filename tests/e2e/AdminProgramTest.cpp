// The administrator program kvr_admin as a process on a throw-away machine, answered by script.
#include "tests/e2e/ProgramMachine.h"

#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace kvr::test {
namespace {

namespace admini = settings::admini;

struct Ended {
    int exitCode = -1;
    QString errors;
};

Ended runAdmin(const ProgramMachine& machine, const QString& answers)
{
    QProcess p;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("KVR_ANSWERS"), answers);
    Ended e;
    if (!machine.startProgram(p, QStringLiteral("kvr_admin"), {}, extra) || !p.waitForFinished(30000))
        return e;
    e.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return e;
}

TEST(AdminProgram, SetsAPasswordClearsCutAndRestoreThenAsksForIt)
{
    ProgramMachine machine;
    machine.writeIni(QStringLiteral("[general]\r\nautomate=0\r\n"));
    const Ended set = runAdmin(machine, QStringLiteral("set:EdPassword=s3cret,set:EdConfirm=s3cret,check:CbCutRestore=0,"
                                                       "click:BtnSave"));
    ASSERT_EQ(set.exitCode, 0) << set.errors.toStdString();
    const platform::TIniFile ini(QStringLiteral("C:\\Kelvaris\\kelvaris.ini"));
    EXPECT_EQ(settings::read(ini, admini::passw), admini::administratorDigest(QStringLiteral("s3cret")));
    EXPECT_FALSE(admini::readPermissions(ini).r);
    EXPECT_TRUE(admini::readPermissions(ini).c);

    // Now the password is asked first: a wrong one ends with status 1 and changes nothing.
    const Ended wrong = runAdmin(machine, QStringLiteral("set:MaskEdit1=guess,click:Ok,ok"));
    EXPECT_EQ(wrong.exitCode, 1) << wrong.errors.toStdString();
    // An unanswered window ends the scripted run with the unexpected-question status.
    const Ended unanswered = runAdmin(machine, QString());
    EXPECT_EQ(unanswered.exitCode, platform::UnexpectedQuestionExit);
    EXPECT_FALSE(admini::readPermissions(ini).r);

    const Ended cleared = runAdmin(machine, QStringLiteral("set:MaskEdit1=s3cret,click:Ok,check:CbNoPassword=1,"
                                                           "check:CbCutRestore=1,click:BtnSave"));
    ASSERT_EQ(cleared.exitCode, 0) << cleared.errors.toStdString();
    EXPECT_EQ(settings::read(ini, admini::passw), QString());
    EXPECT_TRUE(admini::readPermissions(ini).r);
}

} // namespace
} // namespace kvr::test
