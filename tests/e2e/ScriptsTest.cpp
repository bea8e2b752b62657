// The scripts a newcomer runs first: scripts/run-example.sh builds the programs before its run,
// and the build's progress and errors reach the terminal.
#include "tests/support/Patience.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

// The scripts beside a project whose build fails on a compiler error, as a first build can.
TEST(Scripts, RunExampleShowsTheBuildsProgressAndItsErrors)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QDir root(tree.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("scripts")));
    for (const char* script : {"bootstrap.sh", "run-example.sh"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_SOURCE_DIR "/scripts/") + QLatin1String(script),
                                root.filePath(QStringLiteral("scripts/")) + QLatin1String(script)));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("CMakeLists.txt")),
                          "cmake_minimum_required(VERSION 3.16)\nproject(broken CXX)\n"
                          "add_executable(broken good.cpp bad.cpp)\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("good.cpp")), "int good() { return 1; }\n"));
    ASSERT_TRUE(writeText(root.filePath(QStringLiteral("bad.cpp")), "int main() { return undeclared_name_in_bad_cpp; }\n"));

    QProcess run;
    run.start(QStringLiteral("bash"), {root.filePath(QStringLiteral("scripts/run-example.sh"))});
    ASSERT_TRUE(run.waitForFinished(kvr::test::patient(300000)));
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    const QString err = QString::fromUtf8(run.readAllStandardError());
    EXPECT_NE(run.exitCode(), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("the first time takes about ten minutes"))) << err.toStdString();
    // Ninja's progress, the compiler's own words, and what they mean.
    EXPECT_TRUE(err.contains(QStringLiteral("[1/"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("undeclared_name_in_bad_cpp"))) << err.toStdString();
    EXPECT_TRUE(err.trimmed().endsWith(QStringLiteral("The build failed: its errors are above."))) << err.toStdString();
    // Nothing was run.
    EXPECT_FALSE(out.contains(QStringLiteral("exit status"))) << out.toStdString();
}
