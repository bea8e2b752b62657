#pragma once
// The multi-disk restore program: finds the first volume (*.001) in its current folder, asks once
// whether to restore it to the folder named on its command line, and restores it with the split
// archive reader, asking for every next disk. It shows message boxes only.
//
// It is plain C++ (no Qt): it travels on the first disk of a cut to machines that have neither
// Kelvaris nor Qt. The reader is the one the main program's restore window uses.

#include "archive/reader/SplitReader.h"
#include "platform/plain/Asking.h"
#include "platform/plain/DriveMap.h"

#include <memory>
#include <string>
#include <vector>

namespace kvr::restore {

class TFormRest {
public:
    // Its message boxes go to `questions`, under the program's title; Windows-form paths go
    // through `drives`.
    TFormRest(plain::Asker& questions, plain::DriveMap drives);
    ~TFormRest();
    TFormRest(const TFormRest&) = delete;
    TFormRest& operator=(const TFormRest&) = delete;

    // Runs the whole program; arguments as the command line gives them (program name excluded).
    void FormCreate(const std::vector<std::string>& arguments);
    void FormClose();
    bool Closed() const { return m_closed; }
    // The program's exit status: 0 restored (or the user declined to restore), 1 the restore
    // failed or was cancelled, 2 no first volume found.
    int ExitStatus() const { return m_exitStatus; }

private:
    class Events;
    class Paths;

    void Restaurer();
    void BackupFile1NeedDisk(std::uint16_t DiskID, bool& Continue);
    void BackupFile1RestoreFile(std::string& Filename, std::int32_t FA, bool& DoRestore);
    plain::MsgResult ask(const std::string& text, plain::MsgType type, plain::MsgButtons buttons);

    plain::Asker& m_questions;
    plain::DriveMap m_drives;
    std::unique_ptr<Paths> m_paths;
    std::unique_ptr<Events> m_events;
    std::unique_ptr<archive::SplitReader> BackupFile1;
    bool m_closed = false;
    int m_exitStatus = 0;
};

// The last file of the folder (a Windows-form or Linux path) whose name ends as the mask after its
// '*' says ("*.001"), in any case, in name order; a bare name, or empty. Folders are not taken.
std::string SearchFirstPart(const std::string& nativeFolder, const std::string& mask);

} // namespace kvr::restore
