#pragma once
// The base of tests that build windows: a throw-away machine, a program folder (C:\Kelvaris\ in
// the system's path form) holding the shipped data files (KVR_PROGRAM_DIR points at it), its
// product INI, and the dialog service's answer queue, which must be empty at the end of each test.

#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace kvr::test {

class FormTest : public ::testing::Test {
protected:
    FormTest();
    ~FormTest() override;
    void TearDown() override;

    // The program folder: its Linux path, and its Windows form with a trailing backslash.
    QString programFolder() const;
    static QString programDosFolder() { return QStringLiteral("C:\\Kelvaris\\"); }
    // The product INI of the program folder, in Windows form.
    static QString iniPath() { return programDosFolder() + QStringLiteral("kelvaris.ini"); }
    void writeIni(const QByteArray& text) const;
    QByteArray readIni() const;
    // Copies one of the built programs (setup, ZipSFX.bin, ...) into the program folder.
    void installProgram(const QString& name) const;

    // Answers the next questions and windows, in order (KVR_ANSWERS's forms).
    static void answer(const QStringList& answers);

    // Where a picture for a person to look at goes: build/tests/screenshots/<name>.
    static QString screenshotPath(const QString& name);
    // Saves the window's picture there; returns its path.
    static QString saveScreenshot(QWidget& window, const QString& name);

    TestMachine machine;

private:
    QByteArray m_savedProgramDir;
    bool m_hadProgramDir = false;
};

} // namespace kvr::test
