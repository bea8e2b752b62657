// Every program of the system answers --help and -h with the arguments it takes, status 0, before
// it reads or writes anything: no settings file, association, icon, log or marker appears or
// changes anywhere on the machine (its home, XDG folders, drives and the program folder).
#include "tests/e2e/ProgramMachine.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <cctype>
#include <string>

using kvr::test::ProgramMachine;

namespace {

// Every file and folder below the machine's root with its size and write time.
QMap<QString, QString> listing(const QString& root)
{
    QMap<QString, QString> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f = it.nextFileInfo();
        all.insert(f.filePath(), QString::number(f.size()) + u' ' + f.lastModified().toString(Qt::ISODateWithMs));
    }
    return all;
}

struct Program {
    const char* file;
    const char* usage;  // how its usage text begins
};

class ProgramUsage : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramUsage, AnswersHelpWithItsArgumentsAndWritesNothing)
{
    ProgramMachine m;
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const QMap<QString, QString> before = listing(m.root());
        QProcess p;
        ASSERT_TRUE(m.startProgram(p, QString::fromLatin1(GetParam().file), {QString::fromLatin1(option)}));
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.startsWith(QString::fromLatin1(GetParam().usage))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("-h, --help"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("KVR_DRIVES"))) << out.toStdString();
        EXPECT_EQ(listing(m.root()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryProgram, ProgramUsage,
    ::testing::Values(Program{"kelvaris", "Usage: kelvaris [<n> | TOUS | <file>.kvr | _REST_A]"},
                      Program{"kvr_pro", "Usage: kvr_pro [<file>.kvr]"},
                      Program{"kvr_expl", "Usage: kvr_expl [#DEL#! | [-! | -&]<archive>.zip"},
                      Program{"setup", "Usage: setup [<destination folder>]"},
                      Program{"configkvr", "Usage: configkvr [<n>]"},
                      Program{"kvr_run", "Usage: kvr_run\n"},
                      Program{"kvr_admin", "Usage: kvr_admin\n"},
                      Program{"kvr_span", "Usage: kvr_span <archive><><destination folder>"},
                      Program{"ZipSFX.bin", "Usage: <self-extracting program>"}),
    [](const ::testing::TestParamInfo<Program>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
