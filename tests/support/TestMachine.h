#pragma once
// A throw-away machine for one test: a temporary folder holding the drive table, the drives'
// folders, XDG folders and the journal of machine actions. The process environment points at it
// while the object lives, so nothing touches the real home folder, desktop or media.

#include "tests/support/QtPrinters.h"

#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace kvr::test {

class TestMachine {
public:
    // Creates C: (fixed) in <root>/c; no other drive until addDrive().
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    QString root() const { return m_dir.path(); }
    QString drivesFile() const;
    QString journalFile() const;
    QString journal() const;  // the journal's text

    // Adds a drive in <root>/<letter>; for removable drives `withMedium` creates the folder.
    // capacity < 0: the real file system's figures.
    QString addDrive(QChar letter, const QString& type, qint64 capacity = -1, const QString& label = {},
                     bool withMedium = true);
    // The Linux folder of a drive letter.
    QString driveFolder(QChar letter) const;
    // Insert or remove a simulated medium.
    void insertMedium(QChar letter);
    void removeMedium(QChar letter);
    // Puts a medium without a file system in the drive (works for root too, unlike permissions).
    void insertUnformattedMedium(QChar letter);

    // Writes a file (creating folders) below a Windows-form path, returns its Linux path.
    QString writeFile(const QString& dosPath, const QByteArray& content);

private:
    void reload();
    QTemporaryDir m_dir;
    QByteArray m_savedEnv[7];
    bool m_hadEnv[7] = {};
};

} // namespace kvr::test
