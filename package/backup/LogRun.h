#pragma once
// The text of the run log KVRLogrun.txt: the lines the main program and the file-manager
// companion append to their log views, the trimming at quit, and the file they share. The windows
// hold the lines they show.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kvr::backup {

inline const QString LogOk = QStringLiteral(" ---> OK ");
inline const QString LogErrors = QStringLiteral(" ---> ERRORS !");

// Short date and long time of the moment, as the log lines show it.
QString DateTimeToStr(const QDateTime& moment);

// A step line: text + " ---> OK " or text + " ---> ERRORS !".
QString stepLine(const QString& text, bool ok);

// Appends a text to the log lines; CR LF inside it starts a new line, so a text beginning with
// CR LF gives an empty line followed by the text.
void appendLog(QStringList& log, const QString& text);

// Header lines; each but the quit line is appended after an empty line (appendLog does that for
// a text that begins with CR LF, which these do).
QString openHeader(const QDateTime& moment);
QString queryHeader(const QDateTime& moment, const QString& sectionName);
QString allQueriesHeader(const QDateTime& moment);
QString queryFileHeader(const QDateTime& moment, const QString& queryFilePath);
QString closeLine(const QDateTime& moment);

// Step lines of a job, shared by both programs' jobs.
QString createDirLine(const QString& folder, bool ok);       // " Create new dir : " + folder + ending
QString creationFolderLine(const QString& workDirectory);   // "-Archive(s) Creation(s) in Sas_zip dir : "
// The work archive after the zip: its file name, size and the statistics text when this run made
// it (made), else its name and the error ending, whatever file of that name is there.
QString archiveCreatedLine(const QString& workArchive, const QString& statistics, bool made);
QString endCopyLine(const QString& destination);            // "-End copy on medium : " + destination
QString freeSpaceLine(qint64 freeBytes);                    // "   Free space on disk : " + bytes
// "   Creation of : " + the final archive, its size and the ending the copy's result gives (an
// older file of that name that stayed is no success).
QString creationLine(const QString& finalArchive, bool copied);
// A file another program held open while it was zipped: " File used by an other software : "
// + path, and the program when it is known.
QString fileInUseLine(const QString& path, const QString& program);
// The count of files and folders the adds left out (gone or unreadable, each named before):
// "   Skipped, not in the archive : " + count.
QString filesSkippedLine(int count);
// The success report's two lines: "   Info Zip : " + statistics, "-DATA saving finished : Ok".
QStringList successLines(const QString& statistics);

// The quit step's trimming: with more lines than the limit, permission l asks `askReset` the
// question "Do you wish to reset the log file ? " + line count; Yes (or no permission) empties
// the log. Returns the new [general] logline to write (limit + 500) when the user kept a long log.
std::optional<int> trimLogAtQuit(QStringList& log, int limit, bool permissionL,
                                 const std::function<bool(const QString& question)>& askReset);
QString resetLogQuestion(int lineCount);

// The log file: lines separated by CR LF, in UTF-8. Several runs of the main program and the
// companion may write it at the same moment: each change is made under a lock and adds to what
// the file holds then, never writing back what a run read at its start, so no run's lines are
// lost. A change that fails (a full disk) leaves the file as it was, with `error` saying why.
//
// Reading is that of the settings files: each line UTF-8 when its bytes are, else Windows-1252
// (the original program's lines), UTF-16 behind its byte order mark; a missing file reads as no
// lines.
QStringList loadLogFile(const QString& dosPath);
// Replaces the log whole (a reset); an empty list leaves an empty file.
bool saveLogFile(const QString& dosPath, const QStringList& log, QString* error = nullptr);
// Appends lines at the end of the log as it is now, so the file tells what happened up to the
// moment, also after a crash or a kill; a missing log is created. What the log held stays byte
// for byte, whatever its form (the original program's code page, other line ends): the lines go
// after it, in its own encoding.
bool appendLogFile(const QString& dosPath, const QStringList& lines, QString* error = nullptr);
// Takes the lines `start` off the beginning of the log when it still begins with them (a reset
// asked about them), keeping what other runs appended since; a log that no longer begins with
// them is left as it is.
bool removeLogStart(const QString& dosPath, const QStringList& start, QString* error = nullptr);

} // namespace kvr::backup
