#pragma once
// Starting other programs: a command line with a show mode, waited for or not, falling back to
// a shortcut's target or to the program associated with a document.

#include <QString>
#include <QStringList>

namespace kvr {

// Show modes of WinExecAndWait32.
constexpr int kShowHidden = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// 0 when a program was started (and, with wait, has ended); non-zero when nothing could be
// started. Any other show mode starts the program hidden. While waiting, the application's
// events are handled between short sleeps; a request to quit the application meanwhile ends
// this program at once. With wait, `exitStatus` (when given) receives the program's exit
// status, -1 when it was killed or did not start.
int WinExecAndWait32(const QString& commandLine, int showMode, bool wait, int* exitStatus = nullptr);
// Starts the program (a Windows-form or Linux path) with the arguments, each handed over as one
// word whatever it holds: no text is split again, so a program named go" "x.exe starts itself
// and nothing beside it. Show modes, waiting and the result as WinExecAndWait32, without its
// shortcut and document fallbacks.
int StartProgramAndWait(const QString& program, const QStringList& arguments, int showMode, bool wait,
                        int* exitStatus = nullptr);
// The shortcut's target, two blanks and its arguments, leading blanks removed; empty when the
// shortcut cannot be read.
QString ExtractLinkProgAndArg(const QString& linkFile);
// Opens an existing file with its default verb: runs a program with the parameters, or opens a
// document in its associated program. Above 32 on success; 0 when the file does not exist, 31
// when no program is associated with it, 2 when nothing could be started.
int ExecuteFile(const QString& fileName, const QString& params, const QString& defaultDir, int showCmd);

} // namespace kvr
