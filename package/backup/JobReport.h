#pragma once
// How a backup job tells whoever runs it what happens: the window that draws it, or a test. The
// job holds its own state and asks every question through the questions its report gives, so it
// runs the same with a window, without one, and under a script.

#include "platform/Questions.h"

#include <QString>

#include <optional>

namespace kvr::backup {

// What a job is doing, for the display.
enum class JobStep {
    JobStart,            // one job of the run starts
    Names,               // the spec (text) and the final archive (finalArchive) are known
    DestinationChanged,  // the destination (text) changed during the job (no medium: C:\)
    Zipping,             // the zip component starts adding the spec (text)
    ZipTotals,           // the number of files to add is known (filesToDo)
    ZipFile,             // a file (text) is being added; filesDone of filesToDo
    ZipBar,              // the bar moved to percent
    ZipBatchEnd,         // the component finished a batch of files
    ZipError,            // the component reported an error while adding the spec (text)
    Zipped,              // the adds are done
    Statistics,          // the archive's statistics hint (text) is known
    OldArchiveErased,    // a dated archive (text) was deleted to keep the query's count
    Copying,             // the copy to the destination starts
    Copied,              // the copy ended well; text: the medium's write count, if any
    CopyFailed,          // the copy failed with the error text (text)
    JobEnd,              // one job of the run is over (its report, if any, follows)
};

struct JobProgress {
    JobStep step = JobStep::Names;
    QString text;
    QString finalArchive;
    int filesDone = 0;
    int filesToDo = 0;
    int percent = 0;  // the bar, 0 to 100
};

// The outcome of a job, or of a run of several (summary).
struct JobResult {
    bool summary = false;     // the end of a run of several jobs, which report no result each
    int errors = 0;           // error lines reported
    int filesInUse = 0;       // files other programs held open
    bool cancelled = false;   // the user stopped the zip
    QString spec;
    QString workArchive;
    QString finalArchive;
    bool destinationRemovable = false;
    int lastZipCode = 0;      // the latest zip message's code
    QString statistics;       // "[ files / reduction% / time]"
    bool failed() const { return errors > 0 || filesInUse > 0; }
};

class JobReport {
public:
    virtual ~JobReport() = default;
    // A line of the run log.
    virtual void logLine(const QString& line) = 0;
    virtual void progress(const JobProgress& progress) = 0;
    // Where the job's questions go: the dialog service over the window, a script in a test.
    virtual platform::Questions& questions() = 0;
    // A line of the error list.
    virtual void error(const QString& text) = 0;
    virtual void fileInUse(const QString& path) = 0;
    virtual void result(const JobResult& result) = 0;
};

// A job's side of its report: forwards to it and counts the errors and the files in use, which
// decide the verdict.
class JobOutput {
public:
    explicit JobOutput(JobReport& report) : m_report(report) {}

    JobReport& report() { return m_report; }
    void log(const QString& line) { m_report.logLine(line); }
    void progress(const JobProgress& progress) { m_report.progress(progress); }
    void progress(JobStep step, const QString& text = {})
    {
        JobProgress p;
        p.step = step;
        p.text = text;
        m_report.progress(p);
    }
    // The job's spec and the final archive's name are known.
    void names(const QString& spec, const QString& finalArchive)
    {
        JobProgress p;
        p.step = JobStep::Names;
        p.text = spec;
        p.finalArchive = finalArchive;
        m_report.progress(p);
    }
    void error(const QString& text)
    {
        ++m_errors;
        m_report.error(text);
    }
    void fileInUse(const QString& path)
    {
        ++m_filesInUse;
        m_report.fileInUse(path);
    }
    platform::MsgResult ask(const QString& text, platform::MsgType type, platform::MsgButtons buttons)
    {
        return m_report.questions().messageBox(text, QString(), type, buttons);
    }
    // nullopt when the box was cancelled.
    std::optional<QString> askText(const QString& caption, bool masked)
    {
        return m_report.questions().inputBox(caption, QString(), QString(), masked);
    }

    int errors() const { return m_errors; }
    int filesInUse() const { return m_filesInUse; }
    // The lists start empty at every run.
    void clearCounts() { m_errors = m_filesInUse = 0; }

private:
    JobReport& m_report;
    int m_errors = 0;
    int m_filesInUse = 0;
};

} // namespace kvr::backup
