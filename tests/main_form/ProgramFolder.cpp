/*
 * A global test environment copies every file in KVR_RESOURCES_DIR into one temporary folder
 * before any test runs and sets KVR_PROGRAM_DIR to it, so programFolder finds the shipped data
 * there. programDir and resourceFile resolve against the same folder.
 */
#include "tests/main_form/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kvr::test {

namespace {
QTemporaryDir& folder()
{
    // A function-local static, created on first use and removed when the binary exits.
    static QTemporaryDir dir;
    return dir;
}

class ProgramFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder().isValid());
        const QDir resources(QStringLiteral(KVR_RESOURCES_DIR));
        for (const QString& name : resources.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(resources.filePath(name), folder().filePath(name))) << name.toStdString();
        qputenv("KVR_PROGRAM_DIR", QFile::encodeName(folder().path()));
    }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment);
} // namespace

QString programDir() { return folder().path(); }
QString resourceFile(const QString& name) { return folder().filePath(name); }

QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(KVR_SCREENSHOT_DIR));
    return QDir(QStringLiteral(KVR_SCREENSHOT_DIR)).filePath(name);
}

} // namespace kvr::test
