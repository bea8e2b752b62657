// kvr_expl's archive window converting between a zip archive and a self-extracting program, as a
// process on a throw-away machine driven by its scripted answers: a file of the user's under the
// name a conversion writes is replaced only when the overwrite question says yes, and nothing of
// the conversion's own is left beside it.
#include "tests/e2e/ProgramMachine.h"
#include "tests/support/FileBytes.h"
#include "zip/ZipMaster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kvr;

namespace {

class ExplConvert : public ::testing::Test {
protected:
    test::ProgramMachine machine;
    QString c = machine.driveFolder(u'C');
    QString data = c + QStringLiteral("/data");

    // C:\data\a.exe, a self-extracting program of ours holding in\one.txt and in\two.txt, and
    // beside it the user's own C:\data\a.zip, an archive of something else.
    void SetUp() override
    {
        machine.setProgram(QStringLiteral("kvr_expl"));
        machine.writeFile(QStringLiteral("C:\\data\\in\\one.txt"), QByteArray("one\n").repeated(50));
        machine.writeFile(QStringLiteral("C:\\data\\in\\two.txt"), "two");
        ASSERT_EQ(shell(QStringLiteral("zip -qr prog.zip in")), 0);
        zip::TZipMaster z;
        z.Unattended = true;
        z.SFXPath = machine.programFolder() + QStringLiteral("/ZipSFX.bin");
        z.SetFileName(QStringLiteral("C:\\data\\prog.zip"));
        ASSERT_EQ(z.ConvertSFX(), 0);
        ASSERT_TRUE(QFile::rename(data + QStringLiteral("/prog.exe"), data + QStringLiteral("/a.exe")));
        machine.writeFile(QStringLiteral("C:\\mine\\letter.txt"), "the user's own letter");
        ASSERT_EQ(shell(QStringLiteral("cd ../mine && zip -q ../data/a.zip letter.txt")), 0);
        QDir(c + QStringLiteral("/mine")).removeRecursively();
    }

    int shell(const QString& command) const
    {
        return test::ProgramMachine::tool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && %2").arg(data, command)});
    }
    QByteArray bytes(const QString& name) const { return test::readAll(data + u'/' + name); }
    QStringList unzipNames(const QString& name) const
    {
        QString out;
        EXPECT_EQ(test::ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), data + u'/' + name}, &out), 0) << name.toStdString();
        QStringList names = out.split(u'\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }
    QStringList folder() const
    {
        return QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

const QStringList kTree = {QStringLiteral("in/"), QStringLiteral("in/one.txt"), QStringLiteral("in/two.txt")};

// ">> EXE" on the program: only the program's own overwrite question; the program is made again
// and the user's zip of the same name keeps every byte.
TEST_F(ExplConvert, ExeOfAProgramLeavesTheUsersZipOfTheSameName)
{
    const QByteArray users = bytes(QStringLiteral("a.zip"));
    const test::RunResult r = machine.run({QStringLiteral("-&C:\\data\\a.exe")},
                                          QStringLiteral("click:Bttn3dEXE,yes,no,click:Lb3Quit"));  // overwrite a.exe; no test run
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(bytes(QStringLiteral("a.zip")), users);
    EXPECT_EQ(unzipNames(QStringLiteral("a.exe")), kTree);
    EXPECT_EQ(test::ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), data + QStringLiteral("/a.exe")}), 0);
    EXPECT_EQ(folder(), (QStringList{QStringLiteral("a.exe"), QStringLiteral("a.zip"), QStringLiteral("in")}));
}

// The other conversions beside a file of the same name: No to the overwrite question leaves both
// files as they were; Yes replaces the one it names.
TEST_F(ExplConvert, TheOtherConversionsReplaceTheUsersFileOnlyAfterYes)
{
    const QByteArray zip = bytes(QStringLiteral("a.zip"));
    const QByteArray exe = bytes(QStringLiteral("a.exe"));
    struct Case {
        QString argument;
        QString answers;
    };
    const Case refused[] = {
        {QStringLiteral("-&C:\\data\\a.exe"), QStringLiteral("click:Bttn3dZIP,no,click:Lb3Quit")},
        {QStringLiteral("-!C:\\data\\a.zip"), QStringLiteral("click:Bttn3dEXE,no,click:Lb3Quit")},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.answers.toStdString());
        const test::RunResult r = machine.run({k.argument}, k.answers);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
        EXPECT_EQ(bytes(QStringLiteral("a.zip")), zip);
        EXPECT_EQ(bytes(QStringLiteral("a.exe")), exe);
        EXPECT_EQ(folder(), (QStringList{QStringLiteral("a.exe"), QStringLiteral("a.zip"), QStringLiteral("in")}));
    }

    // Yes: the program's zip replaces the user's, and the program becomes it.
    const test::RunResult r = machine.run({QStringLiteral("-&C:\\data\\a.exe")},
                                          QStringLiteral("click:Bttn3dZIP,yes,ok,click:Lb3Quit"));  // " ZIP format restauration done."
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(unzipNames(QStringLiteral("a.zip")), kTree);
    EXPECT_EQ(folder(), (QStringList{QStringLiteral("a.zip"), QStringLiteral("in")}));
}

// ">> EXE", then Yes to "Make a test now ?": the new program is started itself, its name one
// word whatever it holds. A zip named go" "x.zip makes go" "x.exe; quoted into a command line,
// that name started the program go beside it with the argument x.EXE.
TEST_F(ExplConvert, TheTestOfTheNewProgramStartsItWhateverItsNameHolds)
{
    ASSERT_EQ(shell(QStringLiteral("zip -qr 'go\" \"x.zip' in")), 0);
    const QString go = machine.writeFile(QStringLiteral("C:\\data\\go"), "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n");
    ASSERT_TRUE(QFile::setPermissions(go, QFile::permissions(go) | QFile::ExeOwner));
    // The new program's own answers: extract into C:\Tested, then the end message.
    machine.setEnvironment(QStringLiteral("KVR_ANSWERS_GO___X_EXE"), QStringLiteral("text:C:\\Tested,ok"));
    const test::RunResult r = machine.run({QStringLiteral("-!C:\\data\\go\" \"x.zip")},
                                          QStringLiteral("click:Bttn3dEXE,yes,click:Lb3Quit"));
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/started"))) << bytes(QStringLiteral("started")).toStdString();
    // The new program ran: it gave back what it holds.
    QString out;
    EXPECT_EQ(test::ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), data + QStringLiteral("/in"),
                                                                  c + QStringLiteral("/Tested/in")}, &out), 0)
        << out.toStdString() << r.stderrText.toStdString();
}

} // namespace
