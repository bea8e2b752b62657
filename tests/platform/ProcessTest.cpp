#include "tests/platform/ProgramFolder.h"
#include "tests/support/TestMachine.h"

#include "platform/Drives.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

using namespace kvr::platform;
using kvr::test::ProgramFolder;
using kvr::test::TestMachine;

namespace {

QString quoted(const QString& path) { return u'"' + path + u'"'; }

// Waits (up to ten seconds) until a detached child has written its report.
QStringList reportWhenDone(const ProgramFolder& bin)
{
    QDeadlineTimer deadline(kvr::test::patient(10000));
    while (!bin.report().contains(QStringLiteral("end")) && !deadline.hasExpired())
        QThread::msleep(20);
    return bin.report();
}

QStringList argsOf(const QStringList& report)
{
    QStringList args;
    for (const QString& line : report) {
        if (line.startsWith(QLatin1String("arg=")))
            args << line.mid(4);
    }
    return args;
}

class ProcessTest : public ::testing::Test {
protected:
    TestMachine machine;
    ProgramFolder bin{machine.root()};
};

// ---- the show mode handed to the child ------------------------------------------------------

struct ShowCase {
    quint32 flags;
    int show;
    const char* expected;
};

class ShowModeTest : public ProcessTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowModeTest, ChildReceivesTheShowMode)
{
    const ShowCase c = GetParam();
    const StartResult r = startProcess(quoted(bin.program(QStringLiteral("kelvaris"))), {c.flags, c.show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(bin.report().contains(QStringLiteral("showmode=") + QLatin1String(c.expected))) << bin.report().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, ShowModeTest,
                         ::testing::Values(ShowCase{0x41, sw::Hide, "65,0"}, ShowCase{0x41, sw::Show, "65,5"},
                                           ShowCase{0x41, sw::Minimize, "65,6"}, ShowCase{0x41, sw::Maximize, "65,3"},
                                           ShowCase{0, sw::ShowNormal, "0,1"}));

TEST_F(ProcessTest, ParentsShowModeIsNotInherited)
{
    qputenv("KVR_SHOWMODE", "65,0");
    const StartResult r = startProcess(quoted(bin.program(QStringLiteral("kelvaris"))), {0x41, sw::Minimize}, true);
    qunsetenv("KVR_SHOWMODE");
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(bin.report().contains(QStringLiteral("showmode=65,6")));
}

TEST_F(ProcessTest, CopiedProgramSeesItsFolderAndAMinimisedStart)
{
    // A program copied into another folder runs from there: that folder is its program folder.
    const QString elsewhere = machine.root() + QStringLiteral("/copied programs");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_PLATFORM_CHILD), elsewhere + QStringLiteral("/child")));
    qunsetenv("KVR_PROGRAM_DIR");
    const StartResult r = startProcess(quoted(elsewhere + QStringLiteral("/child")), {0x41, sw::Minimize}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(bin.report(), (QStringList{QStringLiteral("flags=65"), QStringLiteral("show=6"), QStringLiteral("folder=") + elsewhere,
                                         QStringLiteral("path=") + elsewhere + QStringLiteral("/child")}));
}

TEST(StartupInfoTest, ReadsTheHandedOverShowMode)
{
    struct Case {
        const char* env;  // nullptr: unset
        quint32 flags;
        int show;
    };
    const Case cases[] = {{"65,6", 0x41, 6}, {"65,7", 0x41, 7}, {" 65 , 0 ", 0x41, 0},
                          {nullptr, 0, sw::ShowNormal}, {"garbage", 0, sw::ShowNormal}, {"65", 0, sw::ShowNormal}};
    for (const Case& c : cases) {
        if (c.env)
            qputenv("KVR_SHOWMODE", c.env);
        else
            qunsetenv("KVR_SHOWMODE");
        const StartupInfo info = startupInfo();
        EXPECT_EQ(info.flags, c.flags) << (c.env ? c.env : "unset");
        EXPECT_EQ(info.showWindow, c.show) << (c.env ? c.env : "unset");
    }
    qunsetenv("KVR_SHOWMODE");
}

// ---- waiting, exit codes ----------------------------------------------------------------------

TEST_F(ProcessTest, WaitReturnsOnlyAfterTheChildEndedAndPumps)
{
    int pumps = 0;
    const StartResult r = startProcess(quoted(bin.program(QStringLiteral("kvr_run"))) + QStringLiteral(" --sleep=300"),
                                       {0x41, sw::Show}, true, [&] { ++pumps; });
    ASSERT_TRUE(r.started);
    EXPECT_GT(r.pid, 0);
    EXPECT_TRUE(bin.report().contains(QStringLiteral("end")));
    EXPECT_GT(pumps, 0);
}

TEST_F(ProcessTest, WaitingDoesNotKeepAProcessorBusy)
{
    // The processor time this process spends while a child sleeps 600 ms: a polling loop would
    // spend about all of it.
    auto cpuMs = [] {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    };
    const double before = cpuMs();
    const StartResult r = startProcess(quoted(bin.program(QStringLiteral("kvr_run"))) + QStringLiteral(" --sleep=600"),
                                       {0x41, sw::Show}, true, [] {});
    ASSERT_TRUE(r.started);
    EXPECT_LT(cpuMs() - before, 300.0);
}

TEST_F(ProcessTest, NoWaitReturnsWhileTheChildRuns)
{
    const StartResult r = startProcess(quoted(bin.program(QStringLiteral("kvr_run"))) + QStringLiteral(" --sleep=3000"),
                                       {0x41, sw::Show}, false);
    ASSERT_TRUE(r.started);
    EXPECT_GT(r.pid, 0);
    EXPECT_FALSE(bin.report().contains(QStringLiteral("end")));
    EXPECT_TRUE(reportWhenDone(bin).contains(QStringLiteral("end")));
}

TEST_F(ProcessTest, ReportsTheExitCode)
{
    for (int code : {0, 1, 7, 255}) {
        const StartResult r = startProcess(quoted(bin.program(QStringLiteral("setup"))) + QStringLiteral(" --exit=")
                                               + QString::number(code),
                                           {0x41, sw::Show}, true);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exitCode, code);
        EXPECT_FALSE(r.crashed);
    }
}

TEST_F(ProcessTest, KilledChildIsReportedAsCrashed)
{
    const StartResult r = startProcess(QStringLiteral("sh -c \"kill -9 $$\""), {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.crashed);
    EXPECT_EQ(r.exitCode, -1);
}

// ---- command lines ----------------------------------------------------------------------------

TEST_F(ProcessTest, LeadingBlanksAreSkipped)
{
    const StartResult r = startProcess(QStringLiteral("   ") + quoted(bin.program(QStringLiteral("kelvaris"))) + QStringLiteral("  TOUS"),
                                       {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(argsOf(bin.report()), QStringList{QStringLiteral("TOUS")});
}

TEST_F(ProcessTest, SystemProgramByItsWindowsNameGetsWindowsArguments)
{
    const StartResult r = startProcess(QStringLiteral("\"C:\\Program Files\\Kelvaris\\KVR_PRO.EXE\" \"C:\\Kvr\\Daily.kvr\" 12"),
                                       {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(argsOf(bin.report()), (QStringList{QStringLiteral("C:\\Kvr\\Daily.kvr"), QStringLiteral("12")}));
}

TEST_F(ProcessTest, OtherProgramsGetLinuxPathsForDrivePaths)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    const StartResult r = startProcess(quoted(QStringLiteral(KVR_TEST_CHILD)) + QStringLiteral("  C:\\notes\\readme.txt /p"),
                                       {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(argsOf(bin.report()),
              (QStringList{machine.driveFolder(u'C') + QStringLiteral("/notes/readme.txt"), QStringLiteral("/p")}));
}

TEST_F(ProcessTest, UnquotedProgramPathWithBlanksIsTriedPrefixByPrefix)
{
    const QString folder = machine.driveFolder(u'C') + QStringLiteral("/My Tools");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_CHILD), folder + QStringLiteral("/tool")));
    const StartResult r = startProcess(QStringLiteral("C:\\My Tools\\tool first second"), {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(argsOf(bin.report()), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(ProcessTest, NothingStartsForDocumentsAndMissingPrograms)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    for (const char* line : {"C:\\notes\\readme.txt", "C:\\nowhere\\prog.exe", "", "   ", "no_such_program_kvr_test",
                             "\"C:\\notes\" x"}) {
        const StartResult r = startProcess(QLatin1String(line), {0x41, sw::Show}, true);
        EXPECT_FALSE(r.started) << line;
    }
    EXPECT_TRUE(bin.report().isEmpty());
}

TEST_F(ProcessTest, ExplorerOpensTheFolderInTheFileManager)
{
    machine.writeFile(QStringLiteral("C:\\My Data\\x.txt"), "x");
    machine.writeFile(QStringLiteral("C:\\Sas_Zip\\y.txt"), "y");
    const StartResult a = startProcess(QStringLiteral("explorer.exe /e,/idlist,/root,C:\\My Data\\"), {0x41, sw::Maximize}, false);
    EXPECT_TRUE(a.started);
    const StartResult b = startProcess(QStringLiteral("C:\\WINDOWS\\EXPLORER.EXE \"C:\\sas_zip\""), {0x41, sw::Show}, true);
    EXPECT_TRUE(b.started);
    EXPECT_EQ(b.exitCode, 0);
    EXPECT_FALSE(startProcess(QStringLiteral("explorer.exe /e,/idlist,/root,C:\\Missing\\"), {0x41, sw::Show}, false).started);
    // A folder is "associated" with Explorer, so the launch routine's fallback opens it the same way.
    EXPECT_EQ(associatedProgram(QStringLiteral("C:\\Sas_Zip\\")), QStringLiteral("explorer.exe"));
    EXPECT_EQ(machine.journal(), QStringLiteral("open-folder ") + machine.driveFolder(u'C') + QStringLiteral("/My Data\nopen-folder ")
                                     + machine.driveFolder(u'C') + QStringLiteral("/Sas_Zip\n"));
    EXPECT_TRUE(bin.report().isEmpty());
}

TEST(SplitCommandLineTest, WindowsQuoting)
{
    struct Case {
        const char* line;
        QStringList parts;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\x.exe\" a b", {"C:\\Program Files\\x.exe", "a", "b"}},
        {"-#\"C:\\My Data\"", {"-#C:\\My Data"}},
        {"   a    b   ", {"a", "b"}},
        {"a\\b \"c d\"", {"a\\b", "c d"}},
        {"\"\"", {""}},
        {"\"a \"\"b\"\".kvr\" c", {"a \"b\".kvr", "c"}},  // a quote inside a quoted part
        {"x \"unterminated y", {"x", "unterminated y"}},
        {"", {}},
        {"a\tb", {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitCommandLine(QLatin1String(c.line)), c.parts) << c.line;
}

// ---- programs by name -------------------------------------------------------------------------

TEST_F(ProcessTest, ResolvesProgramNames)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    const QString tools = machine.driveFolder(u'C') + QStringLiteral("/Tools");
    QDir().mkpath(tools);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_CHILD), tools + QStringLiteral("/mytool")));
    // The restore program copied onto a disk runs from there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_TEST_CHILD), tools + QStringLiteral("/SETUP.EXE")));
    struct Case {
        const char* program;
        QString expected;
    };
    const Case cases[] = {
        {"kelvaris.exe", bin.program(QStringLiteral("kelvaris"))},
        {"KELVARIS", bin.program(QStringLiteral("kelvaris"))},
        {"C:\\Prog\\Kvr_Run.exe", bin.program(QStringLiteral("kvr_run"))},
        {"d:\\any\\where\\SETUP.EXE", bin.program(QStringLiteral("setup"))},
        {"KVR_PRO.EXE", bin.program(QStringLiteral("kvr_pro"))},
        {"C:\\KVR_EXPL.exe", bin.program(QStringLiteral("kvr_expl"))},
        {"configkvr.exe", bin.program(QStringLiteral("configkvr"))},
        {"KVR_ADMIN.exe", bin.program(QStringLiteral("kvr_admin"))},
        {"C:\\x\\KVR_Span.exe", bin.program(QStringLiteral("kvr_span"))},
        {"/opt/elsewhere/kelvaris.exe", bin.program(QStringLiteral("kelvaris"))},
        {"C:\\TOOLS\\MYTOOL", tools + QStringLiteral("/mytool")},
        {"c:\\tools\\setup.exe", tools + QStringLiteral("/SETUP.EXE")},
        {KVR_TEST_CHILD, QStringLiteral(KVR_TEST_CHILD)},
        {"sh", QStandardPaths::findExecutable(QStringLiteral("sh"))},
        {"C:\\notes\\readme.txt", QString()},
        {"C:\\notes", QString()},
        {"Q:\\unknown\\drive.exe", QString()},
        {"no_such_program_kvr_test", QString()},
        {"/no/such/program", QString()},
        {"", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveProgram(QLatin1String(c.program)), c.expected) << c.program;
}

TEST_F(ProcessTest, MissingSystemProgramResolvesToNothing)
{
    QFile::remove(bin.program(QStringLiteral("kvr_admin")));
    EXPECT_TRUE(resolveProgram(QStringLiteral("KVR_ADMIN.exe")).isEmpty());
}

TEST_F(ProcessTest, ProgramFolderFollowsTheOverride)
{
    EXPECT_EQ(programFolder(), bin.folder());
    qunsetenv("KVR_PROGRAM_DIR");
    EXPECT_EQ(programFolder(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(programPath(), QCoreApplication::applicationFilePath());
}

// ---- programs associated with documents -------------------------------------------------------

class AssociationTest : public ProcessTest {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet("XDG_DATA_DIRS"))
            m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
        m_hadDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
        if (qEnvironmentVariableIsSet("XDG_CONFIG_DIRS"))
            m_savedConfigDirs = qgetenv("XDG_CONFIG_DIRS");
        m_hadConfigDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        // A system data folder of our own before the real one (which holds the MIME database).
        const QString sysData = machine.root() + QStringLiteral("/sysdata");
        QDir().mkpath(sysData + QStringLiteral("/applications"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(sysData) + ":/usr/share");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machine.root() + QStringLiteral("/sysconfig")));
        writeText(sysData + QStringLiteral("/applications/kvrtest-editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test editor\nExec=\"" KVR_TEST_CHILD "\" %f\nMimeType=text/plain;\n");
    }
    void TearDown() override
    {
        if (m_hadDataDirs)
            qputenv("XDG_DATA_DIRS", m_savedDataDirs);
        else
            qunsetenv("XDG_DATA_DIRS");
        if (m_hadConfigDirs)
            qputenv("XDG_CONFIG_DIRS", m_savedConfigDirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }
    static void writeText(const QString& file, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString mimeAppsList() const { return machine.root() + QStringLiteral("/config/mimeapps.list"); }

    QByteArray m_savedDataDirs;
    QByteArray m_savedConfigDirs;
    bool m_hadDataDirs = false;
    bool m_hadConfigDirs = false;
};

TEST_F(AssociationTest, DefaultApplicationOfTheDocumentsType)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    writeText(mimeAppsList(), "[Default Applications]\ntext/plain=not-installed.desktop;kvrtest-editor.desktop;\n");
    EXPECT_EQ(associatedProgram(QStringLiteral("C:\\notes\\readme.txt")), QStringLiteral(KVR_TEST_CHILD));
    // The launch routine then starts "<program>  <document>": the editor gets the Linux path.
    const StartResult r = startProcess(associatedProgram(QStringLiteral("C:\\notes\\readme.txt")) + QStringLiteral("  C:\\notes\\readme.txt"),
                                       {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(argsOf(bin.report()), QStringList{machine.driveFolder(u'C') + QStringLiteral("/notes/readme.txt")});
}

TEST_F(AssociationTest, TerminalProgramsArePassedOver)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    writeText(machine.root() + QStringLiteral("/sysdata/applications/kvrtest-term.desktop"),
              "[Desktop Entry]\nType=Application\nName=Terminal editor\nExec=/bin/sh %f\nTerminal=true\nMimeType=text/plain;\n");
    writeText(mimeAppsList(), "[Default Applications]\ntext/plain=kvrtest-term.desktop;kvrtest-editor.desktop;\n");
    EXPECT_EQ(associatedProgram(QStringLiteral("C:\\notes\\readme.txt")), QStringLiteral(KVR_TEST_CHILD));
}

TEST_F(AssociationTest, NotepadIsTheTextEditor)
{
    writeText(mimeAppsList(), "[Default Applications]\ntext/plain=kvrtest-editor.desktop;\n");
    EXPECT_EQ(resolveProgram(QStringLiteral("notepad")), QStringLiteral(KVR_TEST_CHILD));
    EXPECT_EQ(resolveProgram(QStringLiteral("C:\\WINDOWS\\NOTEPAD.EXE")), QStringLiteral(KVR_TEST_CHILD));
    machine.writeFile(QStringLiteral("C:\\Prog\\Kvr\\Daily.kvr"), "[divers]\r\n");
    const StartResult r = startProcess(QStringLiteral("notepad C:\\Prog\\Kvr\\Daily.kvr"), {0x41, sw::Show}, true);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(argsOf(bin.report()), QStringList{machine.driveFolder(u'C') + QStringLiteral("/Prog/Kvr/Daily.kvr")});
}

TEST_F(AssociationTest, AddedAssociationAndRemovedAssociation)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    writeText(mimeAppsList(), "[Added Associations]\ntext/plain=kvrtest-editor.desktop;\n");
    EXPECT_EQ(associatedProgram(QStringLiteral("C:\\notes\\readme.txt")), QStringLiteral(KVR_TEST_CHILD));
    writeText(mimeAppsList(), "[Removed Associations]\ntext/plain=kvrtest-editor.desktop;\n");
    EXPECT_NE(associatedProgram(QStringLiteral("C:\\notes\\readme.txt")), QStringLiteral(KVR_TEST_CHILD));
}

TEST_F(AssociationTest, ADocumentNameWithArgumentsOrAMissingFileHasNone)
{
    machine.writeFile(QStringLiteral("C:\\notes\\readme.txt"), "hello");
    writeText(mimeAppsList(), "[Default Applications]\ntext/plain=kvrtest-editor.desktop;\n");
    EXPECT_TRUE(associatedProgram(QStringLiteral("C:\\notes\\readme.txt /p")).isEmpty());
    EXPECT_TRUE(associatedProgram(QStringLiteral("C:\\notes\\missing.txt")).isEmpty());
}

TEST_F(AssociationTest, TheSystemsOwnAssociationComesFirst)
{
    machine.writeFile(QStringLiteral("C:\\Kvr\\Daily.kvr"), "[divers]\r\n");
    Registry reg;
    reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral("kvrfile\\SHELL\\open\\command"), {},
                   QStringLiteral("\"C:\\Prog\\Kelvaris.exe\" \"%1\""));
    reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".kvr"), {}, QStringLiteral("kvrfile"));
    EXPECT_EQ(associatedProgram(QStringLiteral("C:\\Kvr\\Daily.kvr")), bin.program(QStringLiteral("kelvaris")));
    reg.writeValue(RegistryRoot::ClassesRoot, QStringLiteral(".kvr"), {}, QString());
    EXPECT_NE(associatedProgram(QStringLiteral("C:\\Kvr\\Daily.kvr")), bin.program(QStringLiteral("kelvaris")));
}

} // namespace
