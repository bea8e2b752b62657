#pragma once
// The folder window's job: one folder zipped with a mask into the work archive, optionally made
// a self-extracting program, copied to the destination under its dated name (or spread over
// floppies by kvr_span when a floppy is too small), and reported. The job holds its own state
// from job to job and tells a FolderJobReport what happens; the window draws it, a test runs it
// without any window.
//
// Paths are Windows-form paths (resolved through the drive table).

#include "package/backup/JobReport.h"
#include "package/backup/ZipStep.h"

#include "platform/IniFile.h"

#include <QString>

namespace kvr::explorer {

// What the job asks of whoever runs it beyond the shared report.
class FolderJobReport : public backup::JobReport {
public:
    // A Ctrl key is held (the permanent password is then not used).
    virtual bool ctrlHeld() { return false; }
};

// What the window's controls hold when the Zip button is pressed.
struct FolderJobRequest {
    QString sourceFolder;                   // the folder to zip
    QString mask = QStringLiteral("*.*");   // ComboWildCar
    QString archiveName;                    // EdArchiveName, without extension
    QString destination;                    // ComboPath with a closing backslash; empty when none
    bool storePath = true;                  // CbPath
    bool subDirs = true;                    // CbSubDir
    bool datePrefix = true;                 // CBDatePrefix
    bool dayFirst = true;                   // [general] dm
    bool sfx = false;                       // CBExe
    bool update = false;                    // CbUpdateZip
    bool password = false;                  // CBPassWord
    int level = 1;                          // UpTxComp, 1 to 9
};

// The name rule of the folder window.
struct FolderNames {
    QString inclusionFilter;  // the source folder, a backslash and the mask
    QString workArchive;      // work directory + name + ".zip"
    QString finalArchive;     // destination + date prefix + name + ".Zip" or ".Exe"
};

// The extension the window shows and the final archive takes.
QString folderArchiveExtension(bool sfx);
FolderNames folderNames(const FolderJobRequest& request, const QString& workDirectory);

// The command line that hands an archive copy to kvr_span: the program, a blank, the copy,
// "<>" and the destination. The argument is quoted (quotes inside doubled) when it holds a blank
// or a quote, so the path reaches the program whole.
QString spanCommandLine(const QString& program, const QString& copyPath, const QString& destination);

// A free-space figure below which a removable destination is a floppy that kvr_span spreads over.
constexpr qint64 FloppySpanLimit = 1500000;

class FolderZipJob {
public:
    // programFolder: Windows form with a closing backslash (kvr_span and its failure marker
    // live there); workDirectory: the work archives' folder; productIni: the settings file
    // holding the permanent password ([div]), may be null.
    FolderZipJob(FolderJobReport& report, QString programFolder, QString workDirectory,
                 const platform::TIniFile* productIni);
    FolderZipJob(const FolderZipJob&) = delete;
    FolderZipJob& operator=(const FolderZipJob&) = delete;

    backup::JobOutput out;
    backup::ZipStep zip;

    // ZipButGo: the whole job for one press of the Zip button.
    void ZipButGo(const FolderJobRequest& request);

    // The job's steps, in the order ZipButGo runs them.
    void Zippage();
    void RatioFilesStatusBar();
    void CopieSupport();
    void SpanFile();
    void InfosErreurs();

    // The Quit label and Esc while the zip runs: the component stops adding.
    bool busy() const { return zip.ZipMaster1.Busy(); }
    void cancel();

    // The running or last job.
    const FolderJobRequest& request() const { return m_request; }
    const FolderNames& names() const { return m_names; }
    const QString& destination() const { return m_request.destination; }
    bool destinationRemovable() const { return m_removable; }
    // "[ files / reduction% / time]" of the last job; the next job's creation line shows it.
    const QString& statistics() const { return m_statistics; }
    backup::JobResult resultOf() const;

private:
    void determineNames();
    // The archives this window writes for the folder (dated or not, zip or program) that lie in
    // the destination when it is the folder zipped or one of its sub-folders, named as the zip
    // finds them: left out, so that no run stores the archives of the runs before.
    QStringList ownArchivesInSource() const;
    void waitForMedium();

    FolderJobReport& m_report;
    QString m_programFolder;
    QString m_workDirectory;
    const platform::TIniFile* m_ini;

    FolderJobRequest m_request;
    FolderNames m_names;
    bool m_removable = false;
    bool m_cancelled = false;
    bool m_readsBack = true;  // the work archive, when there is one, reads back: it may be copied
    QString m_statistics;
};

} // namespace kvr::explorer
