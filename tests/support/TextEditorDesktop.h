#pragma once
// The desktop of a throw-away machine with one text editor: the system's MIME database but none
// of its applications, and a desktop entry that opens text/plain documents with the given
// program (Exec = program + arguments). Programs that report (the test child) write to the
// report file named here (KVR_TEST_REPORT) while the object lives.

#include "tests/support/TestMachine.h"

#include <QByteArray>
#include <QString>

namespace kvr::test {

class TextEditorDesktop {
public:
    TextEditorDesktop(const TestMachine& machine, const QString& editor, const QByteArray& execArguments,
                      const QString& reportFile);
    ~TextEditorDesktop();
    TextEditorDesktop(const TextEditorDesktop&) = delete;
    TextEditorDesktop& operator=(const TextEditorDesktop&) = delete;

private:
    QByteArray m_savedDataDirs;
    bool m_hadDataDirs = false;
};

} // namespace kvr::test
