#pragma once
// The zip step every job shares: the zip component with its progress and message events turned
// into reports (and the in-use test of each file), the timing of the adds, the log lines of the
// archive made and of its self-extracting conversion, and the statistics of the result.

#include "package/backup/JobReport.h"
#include "package/backup/OpenFiles.h"

#include "platform/IniFile.h"
#include "zip/ZipMaster.h"

#include <QString>

#include <optional>

namespace kvr::backup {

// (1 - compressed / uncompressed) x 100, halves to even; 0 when either is 0.
int reductionPercent(qint64 uncompressed, qint64 compressed);

struct ZipStatistics {
    QString text;  // "[ files / reduction% / time]"
    QString hint;  // "|Date : <today> / <files> Processed files / Reduction : <r>% / Time : <time>"
};

// [div] dateinstall: the permanent zip password as stored (enciphered); empty when there is none.
QString storedZipPassword(const platform::TIniFile& ini);

class ZipStep {
public:
    // How an error message without a line of its own reaches the error list.
    enum class ErrorText { MessageThenCode, CodeThenMessage };

    ZipStep(JobOutput& out, ErrorText errorText);
    ZipStep(const ZipStep&) = delete;
    ZipStep& operator=(const ZipStep&) = delete;

    zip::TZipMaster ZipMaster1;

    // A new job: the counters start again; the component's errors name this spec.
    void startJob(const QString& spec);
    // Before the first add: the files other programs hold open, the run's own log as it is, and
    // the start time.
    void startAdding();
    // One add of the component's file specs; counts the files it handled and logs the damaged
    // entries it stored again. An add that finds nothing while more adds of the job follow does
    // not decide that the job makes no archive: a later one may make it.
    int add(bool moreAddsFollow = false);
    // After the last add: the count of files left out, when there are any, in the log; the
    // damaged entries the archive still holds, as errors.
    void endAdding();
    // Every add of this job ran through and at least one found its files: the archive is this
    // job's work, not one an earlier run left (a source that vanished updates nothing).
    bool addsSucceeded() const { return addsWithSource > 0 && addFailures == 0 && !noArchive; }

    // The archive the adds wrote, read back as every reader reads it: false, with the reason in
    // the log and the errors, when its directory is damaged. Such an archive is never copied
    // over an earlier one: the job keeps what the destination holds.
    bool readsBack(const QString& workArchive);

    // AskPassword: the permanent password kept in the product INI's [div] (none without the INI)
    // unless a Ctrl key is held; else the question whether this archive gets one, and then the
    // password typed twice.
    void AskPassword(const platform::TIniFile* productIni, bool ctrlHeld);

    // The creation lines of the log: the work directory, then the archive with the statistics
    // text given (the previous job's: this job's come after the zip); made: this job wrote it.
    void logCreation(const QString& workDirectory, const QString& workArchive, const QString& statistics, bool made);
    // ConvertSFX of the component's archive (when the work archive exists) with its log lines;
    // workArchive becomes the self-extracting archive's path. True when the program was written.
    bool convertToSfx(QString& workArchive);
    // RatioFilesStatusBar's figures: the archive's entries, the files the adds handled, the time.
    ZipStatistics statistics(const QString& workArchive);
    // The same, its hint reported (JobStep::Statistics); returns its text.
    QString reportStatistics(const QString& workArchive);

    void ZipMaster1Progress(zip::TProgressType type, const QString& fileName, qint64 size);
    void ZipMaster1Message(int errorCode, const QString& message);

    int filesDone = 0;
    int filesToDo = 0;
    qint64 totalSize = 0;
    int percent = 0;        // the bar
    int lastZipCode = 0;    // kept from job to job until the next message
    bool noArchive = false; // the component said it created no archive
    int filesZipped = 0;    // files the adds of this job handled
    int addsWithSource = 0; // adds of this job whose files were there
    int addFailures = 0;    // adds of this job that ended in an error (the archive not written)
    int missingSources = 0; // specs of this job the component did not find
    int filesSkipped = 0;   // files the adds of this job left out: gone since the search, or unreadable
    qint64 startTicks = 0;
    qint64 endTicks = 0;

private:
    void reportFile(JobStep step, const QString& fileName = {});

    JobOutput& m_out;
    ErrorText m_errorText;
    bool m_moreAddsFollow = false;  // during an add that others of the job follow
    QString m_spec;
    OpenFilesSnapshot m_openFiles;
    // The log beside the programs, which this run appends to while it zips: a backup of a folder
    // holding the program folder stores it as it was when the search found it.
    std::optional<zip::TZipMaster::FileId> m_ownLog;
};

} // namespace kvr::backup
