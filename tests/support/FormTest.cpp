/*
 * Gives each window test its own program folder on the throw-away machine's C drive and points
 * KVR_PROGRAM_DIR at it while the fixture lives. The constructor copies the build's data files
 * there, installProgram adds built programs one at a time, and writeIni/readIni work on the
 * folder's kelvaris.ini. TearDown checks that the dialog service used every scripted answer and
 * met no unscripted question, then clears the script; the destructor puts the variable back as it
 * found it.
 */
#include "tests/support/FormTest.h"

#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace kvr::test {

using platform::Dialogs;

FormTest::FormTest()
{
    // Both whether the variable was set and its value are kept, so the destructor can restore an
    // unset variable as unset rather than as empty.
    m_hadProgramDir = qEnvironmentVariableIsSet("KVR_PROGRAM_DIR");
    m_savedProgramDir = qgetenv("KVR_PROGRAM_DIR");
    const QString folder = programFolder();
    QDir().mkpath(folder);
    // The data files of the build's program folder (the self-extractor stub among them); the
    // programs themselves only on request.
    for (const QFileInfo& f : QDir(QStringLiteral(KVR_PROGRAM_DIR)).entryInfoList(QDir::Files))
        if (!f.suffix().isEmpty())
            QFile::copy(f.absoluteFilePath(), folder + u'/' + f.fileName());
    // The build's folder comes from the compile-time macro and the test's copy from this variable,
    // so code that reads the variable finds the copy.
    qputenv("KVR_PROGRAM_DIR", QFile::encodeName(folder));
}

FormTest::~FormTest()
{
    if (m_hadProgramDir)
        qputenv("KVR_PROGRAM_DIR", m_savedProgramDir);
    else
        qunsetenv("KVR_PROGRAM_DIR");
}

void FormTest::TearDown()
{
    const QStringList left = Dialogs::pendingAnswers();
    EXPECT_TRUE(left.isEmpty()) << "answers left unused: " << left.join(u',').toStdString();
    EXPECT_FALSE(Dialogs::unexpectedQuestion()) << "a question was asked that no answer was scripted for";
    // Cleared after the checks so that one test's leftover answers or flag cannot reach the next
    // test.
    Dialogs::resetScript();
}

QString FormTest::programFolder() const { return machine.driveFolder(u'C') + QStringLiteral("/Kelvaris"); }

void FormTest::writeIni(const QByteArray& text) const
{
    QFile f(programFolder() + QStringLiteral("/kelvaris.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray FormTest::readIni() const
{
    QFile f(programFolder() + QStringLiteral("/kelvaris.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void FormTest::installProgram(const QString& name) const
{
    const QString target = programFolder() + u'/' + name;
    // The old copy goes first, since QFile::copy will not overwrite an existing file and would
    // fail.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVR_PROGRAM_DIR) + u'/' + name, target)) << name.toStdString();
}

void FormTest::answer(const QStringList& answers) { Dialogs::pushAnswers(answers); }

QString FormTest::screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(KVR_SCREENSHOT_DIR));
    return QDir(QStringLiteral(KVR_SCREENSHOT_DIR)).filePath(name);
}

QString FormTest::saveScreenshot(QWidget& window, const QString& name)
{
    // Pending events are handled first so that layout and painting are current when the window is
    // grabbed.
    QApplication::processEvents();
    const QString path = screenshotPath(name);
    const QPixmap picture = window.grab();
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    return path;
}

} // namespace kvr::test
