#pragma once
// The main program's job: one query section, every section in turn, or one query file, from the
// stored query to the archive on its destination (names, medium checks, zip, rotation, copy) and
// its report. The job holds its state and tells a QueryJobReport what happens; the main window
// draws it, a test can run it without any window.

#include "main/FileFind.h"
#include "package/backup/ArchiveRotation.h"
#include "package/backup/JobReport.h"
#include "package/backup/Medium.h"
#include "package/backup/ZipStep.h"
#include "package/query/QuerySection.h"

#include "platform/IniFile.h"
#include "platform/plain/FileLock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kvr::mainprog {

struct JobQuery {
    QString sectionName;
    QString dataFolder;  // data with a trailing backslash; empty when data is
    QString spec;        // data folder + filter: the include spec and the job's name
    QueryOptions options;
};

// LoadSetNbSection: the section read once, with the main program's defaults; the data folder and
// spec always, the other keys only when the spec has at least 3 characters. Otherwise the options keep the values
// of `previous` (the job values stay from the last query read).
JobQuery LoadSetNbSection(const platform::TIniFile& ini, const QString& sectionName, const QueryOptions& previous);

// AllArchives: sections 1 to 150 read in turn, each over the job values of the one before;
// only those whose data folder exists are run. The jobs to run, in order.
constexpr int LastSectionOfAllQueries = 150;
QList<JobQuery> allArchivesJobs(const platform::TIniFile& ini, const QueryOptions& start);

// The query file a runner opens for its argument: ".KVR" appended when it holds no ".".
QString queryFilePath(const QString& argument);

// One include spec: with stored path names the spec as it is; without, the spec's file part
// alone, zipped from the spec's folder, so names are stored relative to it.
struct IncludeSpec {
    QString baseFolder;  // empty: relative specs keep the folder they had
    QString fileSpec;
};
IncludeSpec includeSpec(const QString& spec, bool storePath);

// The exclude list of a query section: each mask of the exclusion string, prefixed with the
// data folder when path names are stored.
QStringList excludeList(const QString& exclusions, const QString& dataFolder, bool storePath);

// Which runner a job comes from.
enum class JobKind { OneQuery, AllQueries, QueryFile };

// What the main program's job asks of whoever runs it, beyond the shared report. The defaults
// serve a run without a window: nothing is shown, started or cut.
class QueryJobReport : public backup::JobReport {
public:
    // A query's options are read and its job is about to run (for every query of a run).
    virtual void queryReady(JobKind kind, const QueryOptions& options) { Q_UNUSED(kind) Q_UNUSED(options) }
    // The search for a query file's application folder: it starts, enters a folder, finds the
    // program in a folder, has found it in several (the user chooses next), ends.
    enum class Search { Started, Entering, Found, Choosing, Ended };
    virtual void applicationSearch(Search step, const QString& folder) { Q_UNUSED(step) Q_UNUSED(folder) }
    // The folder the user picks among several where the program was found; nullopt keeps the
    // last one found.
    virtual std::optional<QString> chooseApplicationFolder(const QStringList& folders)
    {
        Q_UNUSED(folders)
        return std::nullopt;
    }
    // The cut into volumes of an archive too big for its medium (the copy on C:\ given); the
    // destination the volumes went to, nullopt to keep the destination.
    virtual std::optional<QString> cutIntoVolumes(const QString& copyPath, const QString& destination)
    {
        Q_UNUSED(copyPath) Q_UNUSED(destination)
        return std::nullopt;
    }
    // Starts a program and waits for it when asked (the launch routine); 0 when started.
    virtual int launch(const QString& commandLine, int showMode, bool wait)
    {
        Q_UNUSED(commandLine) Q_UNUSED(showMode) Q_UNUSED(wait)
        return -1;
    }
    // A Ctrl key is held (the permanent password is then not used).
    virtual bool ctrlHeld() { return false; }
    // The self-extractor's icon for the query's icon file and index, as .ico contents.
    virtual QByteArray sfxIcon() { return {}; }
};

struct JobFolders {
    QString programFolder;  // Windows form, trailing backslash
    QString workDirectory;  // the work archives' folder (Sas_Zip\)
};

// The [general] settings the job follows.
struct JobSettings {
    bool dayFirst = true;  // dm: the date prefix is DDMM, else MMDD
    bool diskSet = false;  // DskTurnGame: the rotating weekday disk set
};

// The job values and the state of the running job.
struct RunState {
    QString sectionName;
    QString dataFolder;      // with a trailing backslash, or empty
    QString spec;            // the include spec; the job's name in messages
    QueryOptions options = defaultQueryOptions(QueryReader::MainProgram);
    QString destination = QStringLiteral("C:\\");
    QString destinationAsWritten;  // the stored dest before it was upper-cased
    int sfxBoxKind = 0;      // 1 OK, 2 OK and Cancel, 3 Yes and No: the last iboxmsg of these
    QStringList includeList;
    QStringList excludeList;
    // Query file only.
    QString nameExeKvr;
    QString patchExeKvr;
    QString toRun;

    QString workArchive;     // in the work directory; .exe after a self-extracting conversion
    QString finalArchive;    // destination + date prefix + archive file name
    QString archiveFile;     // the archive file name (with the mode's extension), for the rotation
    bool destinationRemovable = false;
    bool archiveMade = false;  // this run wrote the work archive (and its program, with sfx)
    bool readBackFailed = false;  // it wrote one, which does not read back
    bool copied = false;       // the archive is whole under its final name on the destination
    QString statistics;      // "[ files / reduction% / time]", kept from the job before
    bool cancelled = false;  // the user stopped the zip

    backup::MediumState medium;
};

class QueryJob {
public:
    // productIni: the product INI (query sections, [div]); may be null.
    QueryJob(QueryJobReport& report, JobFolders folders, const platform::TIniFile* productIni);
    QueryJob(const QueryJob&) = delete;
    QueryJob& operator=(const QueryJob&) = delete;

    // The folders and the product INI a run works with, when they change after the job was made.
    void setEnvironment(JobFolders folders, const platform::TIniFile* productIni);

    JobSettings settings;
    RunState run;
    backup::JobOutput out;
    backup::ZipStep zip;
    TFileSearch FileSearch1;

    // The runners: read the query, run its job and report it (AllArchives reports one summary).
    void OneRequete(const QString& sectionName);
    void AllArchives();
    void FichierKvr(const QString& argument);

    // One job: names, medium checks, zip, rotation, statistics, copy.
    void GoForZip();
    void Zippage();
    void ZippageForKvrFiles();
    void AskPassword();
    static QString BuildSfxCommandLine(const QString& command, const QString& dataFolder, bool storedPaths);
    void RatioFilesStatusBar();
    void VerifPresenceDskSinonDD();
    void AskForDisk();
    void ReadVolLabel(const QString& root);
    void CopieSupport();
    // Copies the archive to C:\ and hands that copy to the cut into volumes.
    void SpanFile();
    void FindExePatchAllDrive();
    // The verdict: its log lines, then the result.
    void InfosErreurs();

    JobKind kind() const { return m_kind; }
    // The quit button while a job runs (from its medium checks to its copy) asks first; a yes
    // stops the zip or the copy, and a job not yet copied is not.
    bool busy() const { return m_running || zip.ZipMaster1.Busy(); }
    void cancel();

private:
    // Takes the work archive's lock for the job, waiting while another run holds it; false when
    // the user stopped the wait.
    bool lockWorkArchive(plain::FileLock& lock);
    void applyOptions(const QueryOptions& options);
    // A failure of the job: a log line and an error line.
    void fail(const QString& text);
    void fillIncludeList();
    void setDestination(const QString& destination);
    backup::JobResult resultOf() const;
    // The log and process lines of the old archives' deletion.
    void reportRotation(const backup::RotationOutcome& rotation);

    QueryJobReport& m_report;
    JobFolders m_folders;
    const platform::TIniFile* m_ini;
    std::unique_ptr<platform::TIniFile> m_queryFile;  // the query file of a FichierKvr run
    QStringList m_foundFolders;                       // where the application search found the program
    JobKind m_kind = JobKind::OneQuery;
    bool m_running = false;  // within GoForZip
    // A disk service that is missing is said once for the whole run, not at every query.
    bool m_mediaServiceMissingSaid = false;
};

} // namespace kvr::mainprog
