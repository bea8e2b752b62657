#pragma once
// Starting other programs the way the system's launch routine expects: a Windows-style command
// line, a show mode handed to the child, waiting or not.
//
// The show mode travels in the environment variable KVR_SHOWMODE as the Windows start-up
// information would carry it ("<flags>,<show value>", e.g. "65,6" for STARTF_USESHOWWINDOW |
// STARTF_FORCEONFEEDBACK with SW_MINIMIZE), so a started program of ours knows it was started
// minimised or hidden. A program name written as a Windows path or a bare name of one of the
// system's programs ("kelvaris.exe", "Kvr_Run.exe", "SETUP.EXE", case-insensitive) maps to our
// executable in the program folder.

#include "platform/CommandWords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kvr::platform {

// SW_ values of the start-up information.
namespace sw {
constexpr int Hide = 0;
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int Maximize = 3;
constexpr int ShowNoActivate = 4;
constexpr int Show = 5;
constexpr int Minimize = 6;
constexpr int ShowMinNoActive = 7;
constexpr int ShowNA = 8;
constexpr int Restore = 9;
} // namespace sw

struct StartupInfo {
    quint32 flags = 0;  // 0x41 when handed over by the launch routine
    int showWindow = sw::ShowNormal;
};

// The start-up information this process received (defaults when none was handed over).
StartupInfo startupInfo();

// Folder of the running program (Linux form, no trailing slash). Tests may override it
// with KVR_PROGRAM_DIR.
QString programFolder();
// Full Linux path of the running program.
QString programPath();

// For a program that runs one job and ends: without TZ the C library looks at the zone file again
// for every local time it converts (one look per file added and per entry of an archive read).
// Naming the file it would read anyway keeps the same zone and spares those looks; an empty TZ
// means UTC and is left alone. A program that runs for days would miss a change of zone.
void nameTheZoneFileOnce();

// Maps a program named in a command line (Windows or Linux path, or a bare name) to the file to
// execute: a path naming an executable file (Windows paths through the drive table) is that
// file; else a name of the system's own programs ("KVR_Run.exe", any folder in front, any case)
// is the executable in the program folder (lower-case name without ".exe"); other bare names are
// looked up in PATH. Empty when nothing executable is found.
QString resolveProgram(const QString& program);

// The program (Linux path) and arguments a command line runs with, as startProcess hands them
// over; empty when no program is found.
QStringList resolveCommandLine(const QString& commandLine);

struct StartResult {
    bool started = false;
    int exitCode = -1;  // when waited for; -1 when the child was killed by a signal
    bool crashed = false;
    qint64 pid = 0;
};

// Starts the command line exactly as given with the start-up information handed over. With
// wait, `pump` is called between short sleeps until the child ends (it may be empty).
// An unquoted program path with blanks is tried prefix by prefix, as Windows does. Arguments
// that are absolute Windows-form paths on a known drive reach programs other than the system's
// own as Linux paths (an editor cannot open "C:\notes\x.txt"); the system's programs get them
// as written. The child's output goes to this process's output.
// Two Windows programs have counterparts: "explorer.exe [/e,/idlist,/root,]<folder>" opens the
// folder in the file manager (openFolder of MachineActions.h, journaled under KVR_JOURNAL; no
// process, pid 0), and "notepad.exe" is the desktop's program for text/plain.
StartResult startProcess(const QString& commandLine, const StartupInfo& info, bool wait,
                         const std::function<void()>& pump = {});

// Starts a program (a Windows-form or Linux path, or a name resolveProgram knows) with the
// arguments as they are given: no text is split again, so a name holding quotes or blanks stays
// one word. Otherwise as startProcess: the same handing over of the start-up information, of
// drive paths to other makers' programs, and the same waiting.
StartResult startProgram(const QString& program, const QStringList& arguments, const StartupInfo& info, bool wait,
                         const std::function<void()>& pump = {});

// The program (Linux path) of the default application of a MIME type after the freedesktop
// rules: the first of its desktop entries (below) whose program can run; empty when none.
QString programForMimeType(const QString& mimeType);

// The installed desktop entries (ids such as "org.example.Archiver.desktop") that open a MIME
// type, in the order the freedesktop association rules prefer them: the defaults of the
// mimeapps.list files, then their added associations, then any entry naming the type; removed
// associations left out.
QStringList desktopEntriesForMimeType(const QString& mimeType);

} // namespace kvr::platform
