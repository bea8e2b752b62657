/*
 * Builds a desktop on a TestMachine's folders where text/plain opens with one given program.
 * System data is narrowed to a folder holding only a link to the system MIME database. The desktop
 * entry and the default-application list go into the machine's data and config folders. The
 * destructor restores XDG_DATA_DIRS and clears KVR_TEST_REPORT.
 */
#include "tests/support/TextEditorDesktop.h"

#include <QDir>
#include <QFile>

namespace kvr::test {

namespace {
void write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}
} // namespace

TextEditorDesktop::TextEditorDesktop(const TestMachine& machine, const QString& editor, const QByteArray& execArguments,
                                     const QString& reportFile)
{
    // Saved with whether it was set, since qgetenv reads an unset and an empty variable alike.
    m_hadDataDirs = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    m_savedDataDirs = qgetenv("XDG_DATA_DIRS");
    const QString systemData = machine.root() + QStringLiteral("/sysdata");
    QDir().mkpath(systemData);
    QFile::link(QStringLiteral("/usr/share/mime"), systemData + QStringLiteral("/mime"));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData));
    qputenv("KVR_TEST_REPORT", QFile::encodeName(reportFile));
    // This is XDG_DATA_HOME as TestMachine set it, so the machine must be alive while this object
    // is.
    QDir().mkpath(machine.root() + QStringLiteral("/data/applications"));
    write(machine.root() + QStringLiteral("/data/applications/kvrtest-editor.desktop"),
          "[Desktop Entry]\nType=Application\nName=Editor\nMimeType=text/plain;\nExec=" + QFile::encodeName(editor) + ' '
              + execArguments + '\n');
    write(machine.root() + QStringLiteral("/config/mimeapps.list"), "[Default Applications]\ntext/plain=kvrtest-editor.desktop\n");
}

TextEditorDesktop::~TextEditorDesktop()
{
    qunsetenv("KVR_TEST_REPORT");
    if (m_hadDataDirs)
        qputenv("XDG_DATA_DIRS", m_savedDataDirs);
    else
        qunsetenv("XDG_DATA_DIRS");
}

} // namespace kvr::test
