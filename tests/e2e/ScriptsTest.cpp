// The scripts a newcomer runs first: scripts/run-example.sh builds the programs its run needs and
// only those, the build's progress and errors reach the terminal, and its throw-away machine goes
// when the run is over unless asked to stay.
#include "tests/support/Patience.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A project tree holding the scripts and `cmake` as the project's: its own CMakeLists and sources
// beside them.
bool copyScripts(const QDir& root)
{
    if (!root.mkpath(QStringLiteral("scripts")))
        return false;
    for (const char* script : {"bootstrap.sh", "run-example.sh"})
        if (!QFile::copy(QStringLiteral(KVR_SOURCE_DIR "/scripts/") + QLatin1String(script),
                         root.filePath(QStringLiteral("scripts/")) + QLatin1String(script)))
            return false;
    return true;
}

} // namespace

// The scripts beside a project whose build fails on a compiler error, as a first build can.
TEST(Scripts, RunExampleShowsTheBuildsProgressAndItsErrors)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QDir root(tree.path());
    ASSERT_TRUE(copyScripts(root));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("CMakeLists.txt")),
                          "cmake_minimum_required(VERSION 3.16)\nproject(broken CXX)\n"
                          "add_executable(kelvaris good.cpp bad.cpp)\nadd_custom_target(kvr_resources)\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("good.cpp")), "int good() { return 1; }\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("bad.cpp")), "int main() { return undeclared_name_in_bad_cpp; }\n"));

    QProcess run;
    run.start(QStringLiteral("bash"), {root.filePath(QStringLiteral("scripts/run-example.sh"))});
    ASSERT_TRUE(run.waitForFinished(kvr::test::patient(300000)));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_NE(run.exitCode(), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("the first time takes"))) << err.toStdString();
    // Ninja's progress, the compiler's own words, and what they mean.
    EXPECT_TRUE(err.contains(QStringLiteral("[1/"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("undeclared_name_in_bad_cpp"))) << err.toStdString();
    EXPECT_TRUE(err.trimmed().endsWith(QStringLiteral("The build failed: its errors are above."))) << err.toStdString();
    // Nothing was run.
    EXPECT_FALSE(out.contains(QStringLiteral("exit status"))) << out.toStdString();
}

// A project whose main program is a stand-in that writes its archive onto A:, beside a program the
// example does not run, whose source does not compile: the example builds only what it runs.
TEST(Scripts, RunExampleBuildsOnlyWhatItRunsAndRemovesItsMachineUnlessKept)
{
    QTemporaryDir tree;
    QTemporaryDir temp;  // the scripts' TMPDIR
    ASSERT_TRUE(tree.isValid() && temp.isValid());
    const QDir root(tree.path());
    ASSERT_TRUE(copyScripts(root));
    ASSERT_TRUE(root.mkpath(QStringLiteral("examples/quick/data/Documents")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_SOURCE_DIR "/examples/quick/kelvaris.ini"),
                            root.filePath(QStringLiteral("examples/quick/kelvaris.ini"))));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("examples/quick/data/Documents/a.txt")), "a\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("CMakeLists.txt")),
                          "cmake_minimum_required(VERSION 3.16)\nproject(example CXX)\n"
                          "set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)\n"
                          "add_executable(kelvaris kelvaris.cpp)\nadd_custom_target(kvr_resources)\n"
                          "add_executable(kvr_expl bad.cpp)\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("kelvaris.cpp")),
                          "#include <cstdlib>\n#include <string>\n"
                          "int main() {\n"
                          "    const std::string drives = std::getenv(\"KVR_DRIVES\");\n"
                          "    const std::string machine = drives.substr(0, drives.rfind('/'));\n"
                          "    return std::system((\"zip -qj \" + machine + \"/a/1612Documents.zip \" + machine\n"
                          "                        + \"/prog/kelvaris.ini\").c_str()) == 0 ? 0 : 1;\n}\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("bad.cpp")), "int main() { return undeclared_name_in_bad_cpp; }\n"));

    const struct {
        const char* what;
        QStringList arguments;
        const char* keepVariable;  // nullptr: unset
        bool kept;
    } cases[] = {
        {"plain", {}, nullptr, false},
        {"--keep", {QStringLiteral("--keep")}, nullptr, true},
        {"KVR_KEEP=1", {}, "1", true},
        {"KVR_KEEP=0", {}, "0", false},
    };
    QStringList keptSoFar;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        if (c.keepVariable)
            env.insert(QStringLiteral("KVR_KEEP"), QString::fromLatin1(c.keepVariable));
        else
            env.remove(QStringLiteral("KVR_KEEP"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(QStringLiteral("bash"), QStringList{root.filePath(QStringLiteral("scripts/run-example.sh"))} + c.arguments);
        ASSERT_TRUE(run.waitForFinished(300000));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        const QString err = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("exit status: 0"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("archive written to A:\\1612Documents.zip"))) << out.toStdString();
        // The program the example does not run was never compiled.
        EXPECT_FALSE(err.contains(QStringLiteral("undeclared_name_in_bad_cpp"))) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("build/bin/kvr_expl"))));
        const QStringList machines = QDir(temp.path()).entryList({QStringLiteral("kelvaris-example.*")}, QDir::Dirs);
        if (c.kept) {
            ASSERT_EQ(machines.size(), keptSoFar.size() + 1) << machines.join(u' ').toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("machine kept in"))) << out.toStdString();
        } else {
            EXPECT_EQ(machines, keptSoFar);
            EXPECT_TRUE(out.contains(QStringLiteral("--keep or KVR_KEEP=1 keeps it"))) << out.toStdString();
        }
        keptSoFar = machines;
    }
}
