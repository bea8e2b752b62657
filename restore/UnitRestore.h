#pragma once
// The multi-disk restore program: finds the first volume (*.001) in its current folder, asks once
// whether to restore it to the folder named on its command line, and restores it with the archive
// component, asking for every next disk. It shows message boxes only.

#include "archive/BackupFile.h"
#include "platform/Questions.h"

#include <QString>

#include <memory>

namespace kvr::restore {

class TFormRest {
public:
    // Its message boxes go to `questions`, under the application's title.
    explicit TFormRest(platform::Questions& questions);
    ~TFormRest();

    // Runs the whole program; arguments as the command line gives them (program name excluded).
    void FormCreate(const QStringList& arguments);
    void FormClose();
    bool Closed() const { return m_closed; }
    // The program's exit status: 0 restored (or the user declined to restore), 1 the restore
    // failed or was cancelled, 2 no first volume found.
    int ExitStatus() const { return m_exitStatus; }

private:
    void Restaurer();
    void BackupFile1NeedDisk(archive::TBackupFile* Sender, quint16 DiskID, bool& Continue);
    void BackupFile1RestoreFile(archive::TBackupFile* Sender, QString& Filename, qint32 FA, bool& DoRestore);
    platform::MsgResult ask(const QString& text, platform::MsgType type, platform::MsgButtons buttons);

    std::unique_ptr<archive::TBackupFile> BackupFile1;
    platform::Questions& m_questions;
    bool m_closed = false;
    int m_exitStatus = 0;
};

// The last file matching the mask in the folder (a bare name), or empty. Folders are not taken.
QString SearchFirstPart(const QString& folder, const QString& mask);

} // namespace kvr::restore
