/*
 * Runs the folder window's zip job. ZipButGo takes a FolderJobRequest, derives the three names
 * with folderNames, waits for a disk in the destination drive, locks the work archive, then calls
 * Zippage, RatioFilesStatusBar, CopieSupport (which hands over to SpanFile when a small removable
 * medium lacks room) and InfosErreurs in that order. Every step writes through the shared
 * JobOutput out, and zip drives the TZipMaster component. The request, names, removable flag,
 * cancel flag, read-back flag and statistics are members that later steps read, so the steps rely
 * on ZipButGo having set them. Each early return from ZipButGo still ends with JobEnd and
 * InfosErreurs, so the report always receives a result.
 */
#include "explorer/FolderZipJob.h"

#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/LancerDesExe.h"
#include "package/backup/ArchiveRotation.h"
#include "package/backup/LogRun.h"
#include "package/backup/Medium.h"
#include "package/backup/WorkArchiveLock.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

#include <QFile>

namespace kvr::explorer {

using backup::JobStep;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;

namespace {

// kvr_span is looked up in the program folder, and its failure marker is a file there; the
// marker's presence after a run means the spreading failed.
const QString kSpanProgram = QStringLiteral("KVR_Span.exe");
const QString kSpanFailureMarker = QStringLiteral("SpanFileError.txt");
// This text is both the first error line and the CopyFailed detail of a failed spread.
const QString kSpanFailed = QStringLiteral("Dsk Span Error or Abortes");

} // namespace

// These capitalised forms are the final archive's extensions; the work archive always takes
// lowercase ".zip" in folderNames.
QString folderArchiveExtension(bool sfx) { return sfx ? QStringLiteral(".Exe") : QStringLiteral(".Zip"); }

FolderNames folderNames(const FolderJobRequest& request, const QString& workDirectory)
{
    FolderNames n;
    n.inclusionFilter = AppendSlash(GetLongPathName(request.sourceFolder)) + request.mask;
    n.workArchive = workDirectory + request.archiveName + QStringLiteral(".zip");
    n.finalArchive = request.destination + Jour(request.dayFirst, request.datePrefix) + request.archiveName
        + folderArchiveExtension(request.sfx);
    return n;
}

QString spanCommandLine(const QString& program, const QString& copyPath, const QString& destination)
{
    QString argument = copyPath + QStringLiteral("<>") + destination;
    if (argument.contains(u' ') || argument.contains(u'"') || argument.contains(u'\t'))
        argument = u'"' + argument.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return program + u' ' + argument;
}

// out is declared before zip, so it exists when zip is built on it; CodeThenMessage sets how zip
// words its error texts.
FolderZipJob::FolderZipJob(FolderJobReport& report, QString programFolder, QString workDirectory,
                           const platform::TIniFile* productIni)
    : out(report), zip(out, backup::ZipStep::ErrorText::CodeThenMessage), m_report(report),
      m_programFolder(std::move(programFolder)), m_workDirectory(std::move(workDirectory)), m_ini(productIni)
{
}

void FolderZipJob::determineNames()
{
    // waitForMedium calls this again after moving the destination to C:\, so the names and the
    // report follow the new destination.
    m_names = folderNames(m_request, m_workDirectory);
    out.names(m_names.inclusionFilter, m_names.finalArchive);
}

void FolderZipJob::ZipButGo(const FolderJobRequest& request)
{
    m_request = request;
    // Clearing the cancel flag and the counts first keeps a previous job's cancel or figures out
    // of this one.
    m_cancelled = false;
    out.clearCounts();
    out.progress(JobStep::JobStart);
    determineNames();

    // Nothing chosen to receive the archive: zipping would only leave it in the work folder.
    if (m_request.destination.isEmpty()) {
        out.error(QStringLiteral("No target unit / path chosen."));
        out.progress(JobStep::JobEnd);
        InfosErreurs();
        return;
    }

    const QString& destination = m_request.destination;
    // A missing destination folder is created and the outcome logged, except for a path of three
    // characters or fewer such as A:\, a bare drive root.
    if (!platform::directoryExists(destination) && destination.size() > 3)
        out.log(backup::createDirLine(destination, platform::forceDirectories(destination)));

    // Whether the destination is removable decides in CopieSupport between spreading over floppies
    // and failing for lack of room.
    m_removable = backup::isRemovableDestination(destination);
    waitForMedium();

    // The work archive is the one a run of the main program of that name makes too: it is
    // this job's alone from its zip to its removal.
    plain::FileLock workLock;
    // The three callbacks let the lock wait log its lines, give up once cancel() has set
    // m_cancelled, and pause 100 ms between attempts; a non-empty text means the lock was not
    // taken.
    const QString lockFailure = backup::lockWorkArchive(
        workLock, m_workDirectory, m_names.workArchive,
        {[this](const QString& line) { out.log(line); }, [this] { return m_cancelled; }, [] { delay(100); }});
    if (!lockFailure.isEmpty()) {
        out.error(lockFailure);
        out.progress(JobStep::JobEnd);
        InfosErreurs();
        return;
    }

    Zippage();
    RatioFilesStatusBar();
    // m_readsBack, set by Zippage, is false only when a written work archive fails to read back;
    // then nothing is copied.
    if (m_readsBack)
        CopieSupport();

    // In update mode the work archive stays so the next job adds to it (Zippage sets AddUpdate
    // when it exists); otherwise it is removed while still locked.
    if (!m_request.update && platform::fileExists(m_names.workArchive))
        platform::removeFile(m_names.workArchive);
    workLock.unlock();
    out.progress(JobStep::JobEnd);
    InfosErreurs();
}

void FolderZipJob::waitForMedium()
{
    const QChar letter = backup::driveLetterOf(m_request.destination);
    // While the destination's drive reports no disk, OK waits half a second and checks again; any
    // other answer moves the destination to C:\, announces it, and redoes the names and the
    // removable flag so the rest of the job targets C:\.
    while (CheckForDisk(letter) == DS_NO_DISK) {
        const MsgResult answer =
            out.ask(QStringLiteral("Insert a floppy disk.\r\nIf you cancel (ESC key),\r\ntarget file will be stored on C:\\"),
                    MsgType::Information, MsgButtons::OkCancel);
        if (answer == MsgResult::Ok) {
            delay(500);
            continue;
        }
        m_request.destination = QStringLiteral("C:\\");
        out.progress(JobStep::DestinationChanged, m_request.destination);
        determineNames();
        m_removable = backup::isRemovableDestination(m_request.destination);
        break;
    }
}

void FolderZipJob::Zippage()
{
    zip::TZipMaster& z = zip.ZipMaster1;
    // Sub-folders without their names would be stored flat, one over the other.
    if (m_request.subDirs)
        m_request.storePath = true;
    // startJob receives the inclusion filter before any option is set.
    zip.startJob(m_names.inclusionFilter);

    z.SetFileName(m_names.workArchive);
    out.log(QStringLiteral("  Inclusion filter : ") + m_names.inclusionFilter);

    // These self-extractor settings are set on every folder job, whether or not sfx is requested.
    z.SFXCaption = QStringLiteral("KELVARIS : archives restoration .");
    z.SFXDefaultDir = QStringLiteral("C:\\");
    z.SFXOverWriteMode = zip::OvrConfirm;
    z.SFXOptions = zip::SFXAskCmdLine | zip::SFXAskFiles | zip::SFXAutoRun;
    z.SFXCommandLine.clear();
    z.SFXMessage.clear();
    // The level is clamped to 1..9: a request of 0 zips at 1, one of 12 at 9.
    z.AddCompLevel = qBound(1, m_request.level, 9);
    z.AddOptions = zip::AddHiddenFiles;
    z.AddOptions.setFlag(zip::AddDirNames, m_request.storePath);
    z.AddOptions.setFlag(zip::AddRecurseDirs, m_request.subDirs);
    // A work archive left by an update-mode run is added to rather than rebuilt.
    z.AddOptions.setFlag(zip::AddUpdate, platform::fileExists(m_names.workArchive));
    // The password is cleared first so a previous job's password never carries over; AskPassword
    // gets the INI and whether a Ctrl key is held.
    z.Password.clear();
    if (m_request.password)
        zip.AskPassword(m_ini, m_report.ctrlHeld());

    z.RootDir.clear();
    // The destination's own archives are excluded before the filter is set as the only file spec.
    z.FSpecArgsExcl = ownArchivesInSource();
    z.FSpecArgs = QStringList{m_names.inclusionFilter};

    out.progress(JobStep::Zipping, m_names.inclusionFilter);
    zip.startAdding();
    zip.add();
    zip.endAdding();
    out.progress(JobStep::Zipped);

    // A missing work archive does not block the copy step; an existing one must read back.
    m_readsBack = !platform::fileExists(m_names.workArchive) || zip.readsBack(m_names.workArchive);
    // m_statistics still holds the previous job's figures here; RatioFilesStatusBar refreshes it
    // after Zippage returns.
    zip.logCreation(m_workDirectory, m_names.workArchive, m_statistics, zip.addsSucceeded() && m_readsBack);
    // Conversion to a self-extracting program comes after the creation line is logged.
    if (m_request.sfx)
        zip.convertToSfx(m_names.workArchive);
}

QStringList FolderZipJob::ownArchivesInSource() const
{
    // The folder the zip walks, in the form it names what it finds there.
    const QString walked = platform::dosParent(m_names.inclusionFilter);
    QString source = platform::nativePath(walked);
    const QString destination = platform::nativePath(m_request.destination);
    // Either path without a native form leaves nothing to compare, so nothing is excluded.
    if (source.isEmpty() || destination.isEmpty())
        return {};
    if (!source.endsWith(u'/'))
        source += u'/';
    const QString destinationFolder = destination.endsWith(u'/') ? destination : destination + u'/';
    if (!destinationFolder.startsWith(source))
        return {};
    QString below = destinationFolder.mid(source.size());
    below.chop(1);
    const QString folder = below.isEmpty() ? walked : platform::dosJoin(walked, below.replace(u'/', u'\\'));

    QStringList own;
    const platform::FindResult found = platform::findFiles(AppendSlash(m_request.destination) + QStringLiteral("*"));
    for (const platform::FileEntry& e : found.entries) {
        if (e.attributes & platform::attr::Directory)
            continue;
        // Each plain file is checked against both extensions: the exact name, compared with case,
        // or a name that datePrefixOf accepts as that name behind a date prefix for the request's
        // day order.
        for (const bool sfx : {false, true}) {
            const QString archiveFile = m_request.archiveName + folderArchiveExtension(sfx);
            if (e.name == archiveFile || backup::datePrefixOf(e.name, archiveFile, m_request.dayFirst))
                own << platform::dosJoin(folder, e.name);
        }
    }
    return own;
}

void FolderZipJob::RatioFilesStatusBar()
{
    // ZipButGo calls this after Zippage, so the figures describe the archive just written.
    m_statistics = zip.reportStatistics(m_names.workArchive);
}

void FolderZipJob::CopieSupport()
{
    const qint64 size = TailleFichier(m_names.workArchive);
    const qint64 free = backup::roomForCopy(m_names.finalArchive);
    out.log(backup::endCopyLine(m_request.destination));
    out.log(backup::freeSpaceLine(free));

    // Example: a 3,000,000-byte archive and 1,400,000 bytes free go to SpanFile on a removable
    // destination; on a fixed one the job fails, with a negative free figure shown as 0.
    if (free < size) {
        if (m_removable && free < FloppySpanLimit) {
            SpanFile();
            return;
        }
        // Neither copied nor spread: the archive is not on the destination, which the report
        // must say instead of a success.
        const QString error = QStringLiteral("Not enough free space on ") + m_request.destination + QStringLiteral(" : ")
            + QString::number(size) + QStringLiteral(" bytes needed, ") + QString::number(qMax<qint64>(0, free))
            + QStringLiteral(" free.");
        out.log(error);
        out.error(error);
        out.progress(JobStep::CopyFailed, error);
        // The creation line records that no archive was made on the destination.
        out.log(backup::creationLine(m_names.finalArchive, false));
        return;
    }

    out.progress(JobStep::Copying);
    // Code 0 is success; -3 additionally logs the work archive's name and backup::LogErrors before
    // the generic copy error.
    const int code = backup::copyToMedium(m_names.workArchive, m_names.finalArchive);
    if (code == -3)
        out.log(QStringLiteral("Invalid or noexistent Archive") + platform::dosFileName(m_names.workArchive)
                + QStringLiteral(" ") + backup::LogErrors);
    if (code != 0) {
        const QString error = QStringLiteral("Error copy on medium. : ") + QString::number(code);
        out.error(error);
        out.progress(JobStep::CopyFailed, error);
    } else {
        out.progress(JobStep::Copied);
    }
    out.log(backup::creationLine(m_names.finalArchive, code == 0));
}

void FolderZipJob::SpanFile()
{
    // A marker left from an earlier run is removed first, so its presence afterwards can only come
    // from this run.
    const QString marker = m_programFolder + kSpanFailureMarker;
    if (platform::fileExists(marker))
        platform::removeFile(marker);

    // Without kvr_span there is nothing to spread with: the user is told, the job is marked
    // failed, and the work archive stays where it is.
    if (platform::resolveProgram(m_programFolder + kSpanProgram).isEmpty()) {
        const QString text = QStringLiteral("Multi-diskette archiving process avalaible only with KELVARIS 4.x ");
        out.ask(text, MsgType::Information, MsgButtons::Ok);
        // The archive reached no medium: the report must not call the job a success.
        out.error(text.trimmed());
        return;
    }

    const QString archiveName = platform::dosFileName(m_names.finalArchive);
    // The copy carries the final, possibly dated, file name in the work directory, so kvr_span
    // receives the archive under the name it must have on the floppies.
    const QString copyPath = m_workDirectory + archiveName;
    const int code = zip.ZipMaster1.CopyFile(m_names.workArchive, copyPath);
    // A negative copy code is reported, but the spread is still attempted.
    if (code < 0)
        out.error(QStringLiteral("Erreur copie sur C:\\ : ") + QString::number(code));

    out.progress(JobStep::Copying);
    // status starts at -1, so a status that is never written counts as a failure.
    int status = -1;
    const int started = WinExecAndWait32(spanCommandLine(m_programFolder + kSpanProgram, copyPath, m_request.destination),
                                         kShowNormal, true, &status);

    // The copy is removed whatever the outcome.
    if (platform::fileExists(copyPath))
        platform::removeFile(copyPath);
    // The final name becomes the destination plus the copy's file name.
    m_names.finalArchive = m_request.destination + archiveName;

    // A program that could not even be started spread nothing either, and one that ended in
    // failure or was killed may not have left its marker.
    if (platform::fileExists(marker) || started != 0 || status != 0) {
        out.error(kSpanFailed);
        // What kvr_span met (a volume that could not be written, and why) follows.
        QFile reasons(platform::nativePath(marker));
        // Each non-empty line of the marker, read as UTF-8 and trimmed, becomes its own error.
        if (reasons.open(QIODevice::ReadOnly))
            for (const QByteArray& line : reasons.readAll().split('\n'))
                if (const QString reason = QString::fromUtf8(line).trimmed(); !reason.isEmpty())
                    out.error(reason);
        out.progress(JobStep::CopyFailed, kSpanFailed);
        // The marker is removed so the next spread starts without it.
        platform::removeFile(marker);
    } else {
        out.progress(JobStep::Copied);
    }
}

// Gathers the job's errors, files in use, cancel flag, names, removable flag, last zip code and
// statistics into the result the report receives.
backup::JobResult FolderZipJob::resultOf() const
{
    backup::JobResult r;
    r.errors = out.errors();
    r.filesInUse = out.filesInUse();
    r.cancelled = m_cancelled;
    r.spec = m_names.inclusionFilter;
    r.workArchive = m_names.workArchive;
    r.finalArchive = m_names.finalArchive;
    r.destinationRemovable = m_removable;
    r.lastZipCode = zip.lastZipCode;
    r.statistics = m_statistics;
    return r;
}

void FolderZipJob::InfosErreurs()
{
    const backup::JobResult r = resultOf();
    // Success lines are logged only when the result has not failed; the report receives the result
    // either way.
    if (!r.failed()) {
        for (const QString& line : backup::successLines(m_statistics))
            out.log(line);
    }
    m_report.result(r);
}

// Sets the component's Cancel so it stops adding, and m_cancelled, which the lock wait checks and
// resultOf reports.
void FolderZipJob::cancel()
{
    zip.ZipMaster1.Cancel = true;
    m_cancelled = true;
}

} // namespace kvr::explorer
