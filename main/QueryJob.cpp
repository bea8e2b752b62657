/*
 * Runs backup jobs: one numbered query from the INI, all queries in turn, or a query file. Each
 * ends in GoForZip, which checks or asks for the destination medium, locks and builds the work
 * archive through the zip step (Zippage), copies it to the destination (CopieSupport, which may
 * split it through SpanFile) and rotates the older archives. The run struct carries the current
 * query's options, lists and paths between these steps. out collects log lines, errors and
 * progress, while m_report receives the results and asks what only the window can answer. cancel()
 * raises the flags that the zip component, the lock wait and the copy check.
 */
#include "main/QueryJob.h"

#include "package/Clock.h"
#include "package/FonctionsChaine.h"
#include "package/FonctionsUtiles.h"
#include "package/backup/ArchiveRotation.h"
#include "package/backup/Leftovers.h"
#include "package/backup/LogRun.h"
#include "package/backup/WorkArchiveLock.h"
#include "package/query/QueryFile.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/plain/FileLock.h"

#include <QCoreApplication>
#include <QScopeGuard>

namespace kvr::mainprog {

using backup::JobStep;
using platform::MsgButtons;
using platform::MsgResult;
using platform::MsgType;

// ---- reading the queries ----

JobQuery LoadSetNbSection(const platform::TIniFile& ini, const QString& sectionName, const QueryOptions& previous)
{
    // previous carries options into a section too short to hold a query. For example, empty data
    // with filter "*" gives the spec "*" (shorter than 3), so the previous options stay, with data
    // set to empty.
    JobQuery job;
    job.sectionName = sectionName;
    const QueryOptions read = readQuerySection(ini, sectionName, QueryReader::MainProgram);
    // A backslash is appended only to non-empty data lacking one, e.g. "D:\Docs" becomes
    // "D:\Docs\".
    job.dataFolder = read.data.isEmpty() || read.data.endsWith(u'\\') ? read.data : read.data + u'\\';
    job.spec = job.dataFolder + read.filter;
    job.options = previous;
    job.options.data = read.data;
    if (job.spec.size() >= 3)
        job.options = read;
    return job;
}

QList<JobQuery> allArchivesJobs(const platform::TIniFile& ini, const QueryOptions& start)
{
    QList<JobQuery> jobs;
    QueryOptions values = start;
    // values chains the options of each section into the next, so a short section inherits those
    // of the section before it.
    for (int i = 1; i <= LastSectionOfAllQueries; ++i) {
        const JobQuery job = LoadSetNbSection(ini, QString::number(i), values);
        values = job.options;
        // Sections without data or with a missing folder are skipped silently.
        if (!job.options.data.isEmpty() && platform::directoryExists(job.options.data))
            jobs << job;
    }
    return jobs;
}

QString queryFilePath(const QString& argument)
{
    // Only a name without any dot gets ".KVR", e.g. "daily" becomes "daily.KVR"; a dot anywhere,
    // even in a folder name, prevents it.
    return argument.contains(u'.') ? argument : argument + QStringLiteral(".KVR");
}

IncludeSpec includeSpec(const QString& spec, bool storePath)
{
    if (storePath)
        return {QString(), spec};
    // Cuts after the last backslash or colon, e.g. "C:\Data\*.doc" gives base "C:\Data\" and spec
    // "*.doc", and "A:*.txt" gives "A:" and "*.txt".
    const qsizetype cut = std::max(spec.lastIndexOf(u'\\'), spec.lastIndexOf(u':'));
    if (cut < 0)
        return {QString(), spec};
    return {spec.left(cut + 1), spec.mid(cut + 1)};
}

QStringList excludeList(const QString& exclusions, const QString& dataFolder, bool storePath)
{
    QStringList list;
    // With stored paths each mask is prefixed by the data folder, so it is compared with full
    // stored names.
    for (const QString& mask : runnerExclusionMasks(exclusions))
        list << (storePath ? dataFolder + mask : mask);
    return list;
}

// ---- the job ----

QueryJob::QueryJob(QueryJobReport& report, JobFolders folders, const platform::TIniFile* productIni)
    : out(report), zip(out, backup::ZipStep::ErrorText::MessageThenCode), m_report(report),
      m_folders(std::move(folders)), m_ini(productIni)
{
    // The component tells its errors through its messages, which the job reports, instead of
    // boxes of its own.
    zip::TZipMaster& z = zip.ZipMaster1;
    z.Unattended = true;
    z.Verbose = true;
    z.Trace = true;

    // Each find overwrites patchExeKvr, so after several finds the last one holds unless the user
    // chooses another.
    FileSearch1.OnFileFind = [this](const QString& folder, const TSearchRec&) {
        run.patchExeKvr = RemoveSlash(folder);
        m_foundFolders << run.patchExeKvr;
        m_report.applicationSearch(QueryJobReport::Search::Found, run.patchExeKvr);
    };
    FileSearch1.OnChangeFolder = [this](const QString& folder, const TSearchRec&) {
        m_report.applicationSearch(QueryJobReport::Search::Entering, folder);
    };
}

void QueryJob::setEnvironment(JobFolders folders, const platform::TIniFile* productIni)
{
    m_folders = std::move(folders);
    m_ini = productIni;
}

void QueryJob::applyOptions(const QueryOptions& options)
{
    run.options = options;
    run.destination = options.dest;
    run.destinationAsWritten = options.destAsWritten;
    // The box type edit checks one of its three kinds for 1, 2 or 3 and keeps it otherwise.
    bool isNumber = false;
    // For example "2" selects kind 2, while "0", "4" or non-numeric text keep the kind already
    // set.
    const int kind = options.iboxmsg.toInt(&isNumber);
    if (isNumber && kind >= 1 && kind <= 3)
        run.sfxBoxKind = kind;
}

void QueryJob::fillIncludeList()
{
    // A section without data has the bare filter as its spec, which would take the files of
    // whatever folder the zip counts from: it zips nothing and the zip step reports it.
    if (run.dataFolder.isEmpty())
        return;
    const IncludeSpec include = includeSpec(run.spec, run.options.storepath);
    if (!include.baseFolder.isEmpty())
        zip.ZipMaster1.RootDir = include.baseFolder;
    run.includeList << include.fileSpec;
}

void QueryJob::setDestination(const QString& destination)
{
    run.destination = destination;
    out.progress(JobStep::DestinationChanged, destination);
}

void QueryJob::OneRequete(const QString& sectionName)
{
    m_kind = JobKind::OneQuery;
    out.clearCounts();
    run.sectionName = sectionName;
    bool exists = false;
    // Without the product INI the query counts as missing.
    if (m_ini) {
        const JobQuery read = LoadSetNbSection(*m_ini, sectionName, run.options);
        run.dataFolder = read.dataFolder;
        run.spec = read.spec;
        applyOptions(read.options);
        // A section exists only when its data key is not empty.
        exists = !read.options.data.isEmpty();
    }
    out.log(backup::queryHeader(Now(), sectionName));
    if (!exists) {
        // Running the defaults instead would back up nothing the user asked for, to C:\ as NoName.
        fail(QStringLiteral("The query n° ") + sectionName + QStringLiteral(" does not exist in ")
             + (m_ini ? m_ini->FileName() : QStringLiteral("the settings")) + u'.');
        InfosErreurs();
        return;
    }
    // run keeps the previous run's lists, so the include list is emptied before it is refilled.
    run.includeList.clear();
    fillIncludeList();
    run.excludeList = excludeList(run.options.exclu, run.dataFolder, run.options.storepath);
    out.log(QStringLiteral("  Inclusion filter : ") + run.spec);
    out.log(QStringLiteral("  Exclusion filter : ") + run.options.exclu);
    m_report.queryReady(m_kind, run.options);
    GoForZip();
    InfosErreurs();
}

void QueryJob::AllArchives()
{
    m_kind = JobKind::AllQueries;
    out.clearCounts();
    out.log(backup::allQueriesHeader(Now()));
    if (m_ini) {
        const QList<JobQuery> jobs = allArchivesJobs(*m_ini, run.options);
        // Every query reuses run and the same zip component; GoForZip restarts the zip step for
        // each one.
        for (const JobQuery& one : jobs) {
            run.sectionName = one.sectionName;
            run.dataFolder = one.dataFolder;
            run.spec = one.spec;
            applyOptions(one.options);
            run.includeList.clear();
            fillIncludeList();
            // Each query's exclusions apply as in a single run: an all-queries backup must not
            // take the files the user excluded.
            run.excludeList = excludeList(run.options.exclu, run.dataFolder, run.options.storepath);
            m_report.queryReady(m_kind, run.options);
            GoForZip();
        }
    }
    // A single summary result covers the whole run, because the counts in out were cleared only
    // once, at the start.
    backup::JobResult summary = resultOf();
    summary.summary = true;
    m_report.result(summary);
}

void QueryJob::FichierKvr(const QString& argument)
{
    m_kind = JobKind::QueryFile;
    out.clearCounts();
    // The long path name is taken first; ".KVR" is then added to a name without a dot.
    const QString path = queryFilePath(GetLongPathName(argument));
    out.log(backup::queryFileHeader(Now(), path));
    m_queryFile = std::make_unique<platform::TIniFile>(path);
    run.spec = QStringLiteral("Query file = ") + platform::dosFileName(path);
    // The data folder is emptied, so fillIncludeList plays no part here: the lists come from the
    // file's entry lines.
    run.dataFolder.clear();
    if (!platform::fileExists(path) || !m_queryFile->SectionExists(QStringLiteral("add"))) {
        // Its defaults would zip nothing, and an archive an earlier run left would be copied as today's.
        fail(platform::fileExists(path) ? path + QStringLiteral(" is not a query file: it has no [add] section.")
                                        : QStringLiteral("The query file ") + path + QStringLiteral(" does not exist."));
        InfosErreurs();
        return;
    }

    const QueryFile file = readQueryFile(*m_queryFile, QueryReader::MainProgram);
    applyOptions(file.divers);
    run.nameExeKvr = file.nameExeKvr;
    run.patchExeKvr = file.patchExeKvr;
    run.toRun = file.toRun;
    m_report.queryReady(m_kind, run.options);

    // The drive search runs only when the file names an application but no folder for it.
    if (!run.nameExeKvr.isEmpty() && run.patchExeKvr.isEmpty())
        FindExePatchAllDrive();
    if (!run.toRun.isEmpty() && platform::fileExists(run.toRun))
        m_report.launch(run.toRun, 1, true);

    run.includeList = resolveEntryLines(file.add, run.patchExeKvr, &WorkOnDirString);
    run.excludeList = resolveEntryLines(file.exc, run.patchExeKvr, &WorkOnDirString);
    GoForZip();
    InfosErreurs();
}

void QueryJob::FindExePatchAllDrive()
{
    m_report.applicationSearch(QueryJobReport::Search::Started, QString());
    m_foundFolders.clear();
    for (char16_t letter = u'C'; letter <= u'Z'; ++letter) {
        // Letters with no root directory are skipped.
        if (platform::drives().type(QChar(letter)) == platform::DriveType::NoRootDir)
            continue;
        FileSearch1.setSearchFile(QString(QChar(letter)) + QStringLiteral(":\\") + run.nameExeKvr);
        FileSearch1.Execute();
    }
    // With nothing found, patchExeKvr keeps its value and nothing is written back to the query
    // file.
    if (m_foundFolders.isEmpty()) {
        out.ask(QStringLiteral("KELVARIS do not find a path for this application.\r\rCheck if this application still on your system."),
                MsgType::Information, MsgButtons::Ok);
        return;
    }
    if (m_foundFolders.size() > 1) {
        m_report.applicationSearch(QueryJobReport::Search::Choosing, QString());
        out.ask(QStringLiteral("KELVARIS find several paths for this application.\r\rChoose in the right box the valid path."),
                MsgType::Information, MsgButtons::Ok);
        if (const std::optional<QString> chosen = m_report.chooseApplicationFolder(m_foundFolders))
            run.patchExeKvr = *chosen;
    }
    // The found or chosen folder is written into the query file.
    if (m_queryFile)
        writeApplicationFolder(*m_queryFile, run.patchExeKvr);
    m_report.applicationSearch(QueryJobReport::Search::Ended, QString());
}

void QueryJob::GoForZip()
{
    const bool allQueries = m_kind == JobKind::AllQueries;
    m_running = true;
    // The guard clears m_running on every return path below.
    const auto ended = qScopeGuard([this] { m_running = false; });
    out.progress(JobStep::JobStart);

    // No copy could reach it: said before anything is zipped or a medium asked for.
    if (const QString why = platform::notOnAnyDrive(run.destination); !why.isEmpty()) {
        fail(QStringLiteral("Destination ") + run.destination + QStringLiteral(" : ") + why);
        return;
    }

    // Removability is computed before the medium checks and again after them, because AskForDisk
    // can move the destination to C:\.
    run.destinationRemovable = backup::isRemovableDestination(run.destination);
    VerifPresenceDskSinonDD();
    run.destinationRemovable = backup::isRemovableDestination(run.destination);

    if (!platform::directoryExists(run.destination)) {
        // Created with the case the user wrote; existing folders are found whatever their case.
        const bool asWritten = run.destination.compare(run.destinationAsWritten, Qt::CaseInsensitive) == 0;
        out.log(backup::createDirLine(run.destination,
                                      platform::forceDirectories(asWritten ? run.destinationAsWritten : run.destination)));
    }

    zip.startJob(run.spec);
    run.archiveMade = false;
    run.readBackFailed = false;

    // The work archive is fileName in the work directory with its extension set to ".zip"; the SFX
    // work copy beside it ends in ".exe".
    const QString fileName = MakeArchName(QStringLiteral("\\") + run.options.arch, run.options.sfx, true);
    run.workArchive = platform::dosChangeExtension(m_folders.workDirectory + fileName, QStringLiteral(".zip"));
    const QString sfxWorkCopy = platform::dosChangeExtension(run.workArchive, QStringLiteral(".exe"));
    run.archiveFile = fileName;
    // The final path is the destination, then the date prefix from Jour, then the archive file
    // name.
    run.finalArchive = AppendSlash(run.destination) + Jour(settings.dayFirst, run.options.date) + fileName;
    out.names(run.spec, run.finalArchive);

    // In an all-queries run, a spec whose folder is missing ends this query after its names have
    // been reported.
    if (allQueries && !platform::directoryExists(platform::dosParent(run.spec)))
        return;
    plain::FileLock workLock;
    if (!lockWorkArchive(workLock))
        return;

    // Without update, both work files are deleted so the archive is built anew; with update the
    // zip adds to what is there.
    if (!run.options.update) {
        platform::removeFile(run.workArchive);
        platform::removeFile(sfxWorkCopy);
    }

    Zippage();
    RatioFilesStatusBar();

    // Only an archive this run made goes to the destination: never one an earlier run left.
    run.copied = false;
    if (run.archiveMade)
        CopieSupport();
    else if (!run.readBackFailed)  // that failure named why it is not copied
        fail(QStringLiteral("Archive NOT copied: this run made no archive."));

    // The older archives go only once the new one is whole under its final name.
    reportRotation(backup::RotateOldArchives(run.destination, fileName, run.options.maxfile, true, run.finalArchive, run.copied,
                                             settings.dayFirst));

    // With update, an existing SFX work copy is converted by the component once the copy and the
    // rotation are done.
    if (run.options.update && platform::fileExists(sfxWorkCopy)) {
        zip.ZipMaster1.SetFileName(sfxWorkCopy);
        zip.ZipMaster1.ConvertZIP();
    }
    out.progress(JobStep::JobEnd);
}

bool QueryJob::lockWorkArchive(plain::FileLock& lock)
{
    // A run of that name started by the scheduler meanwhile, or a folder zip of the companion.
    const QString failure = backup::lockWorkArchive(lock, m_folders.workDirectory, run.workArchive,
                                                    {[this](const QString& line) { out.log(line); },
                                                     [this] { return run.cancelled; }, [] { delay(100); }});
    if (failure.isEmpty())
        return true;
    fail(failure);
    return false;
}

void QueryJob::Zippage()
{
    zip::TZipMaster& z = zip.ZipMaster1;
    const QueryOptions& q = run.options;
    z.SetFileName(run.workArchive);
    // The component is shared by every query of the job, so its SFX settings are reset before each
    // archive.
    z.SFXOptions = {};

    QString title = q.stitre;
    // Trailing blanks are cut; an empty title takes the default caption.
    while (title.endsWith(u' '))
        title.chop(1);
    if (title.isEmpty())
        title = QStringLiteral("KELVARIS : archives restoration .");
    z.SFXCaption = title;

    z.SFXOptions.setFlag(zip::SFXAskFiles, !q.chglst);
    z.SFXOptions.setFlag(zip::SFXAutoRun, q.autorun);
    z.SFXIcon = m_report.sfxIcon();
    z.SFXMessage.clear();
    z.SFXOptions.setFlag(zip::SFXNoSuccessMsg, !q.endmsg);
    if (q.msgsfx) {
        // The box kind becomes a leading character: QChar(1) for kind 2, QChar(2) for kind 3,
        // nothing for kind 1. The message text follows it.
        if (run.sfxBoxKind == 2)
            z.SFXMessage = QString(QChar(1));
        else if (run.sfxBoxKind == 3)
            z.SFXMessage = QString(QChar(2));
        z.SFXMessage += q.smsg;
    }
    z.SFXDefaultDir = q.spath;
    z.SFXCommandLine.clear();
    // A command longer than two characters is rewritten by BuildSfxCommandLine and makes the SFX
    // ask for its command line.
    if (q.scmd.size() > 2) {
        z.SFXCommandLine = BuildSfxCommandLine(q.scmd, run.dataFolder, q.storepath);
        z.SFXOptions |= zip::SFXAskCmdLine;
    }
    z.SFXOverWriteMode = zip::OvrConfirm;
    if (q.sow) {
        z.SFXOverWriteMode = zip::OvrAlways;
        z.SFXOptions |= zip::SFXHideOverWriteBox;
    }

    z.AddCompLevel = q.level;
    z.AddOptions = zip::AddDirNames | zip::AddHiddenFiles;
    z.AddOptions.setFlag(zip::AddRecurseDirs, q.subdir);
    // Update mode is set only when a work archive already exists.
    z.AddOptions.setFlag(zip::AddUpdate, platform::fileExists(run.workArchive));
    z.Password.clear();
    if (q.pass)
        AskPassword();

    z.FSpecArgs = run.includeList;
    z.FSpecArgsExcl = run.excludeList;

    out.progress(JobStep::Zipping, run.spec);
    zip.startAdding();
    if (m_kind == JobKind::QueryFile)
        ZippageForKvrFiles();
    else
        zip.add();
    zip.endAdding();

    // The archive comment is written only when the archive file exists.
    if (platform::fileExists(run.workArchive))
        z.SetZipComment(q.note);
    out.progress(JobStep::Zipped);
    // archiveMade requires every add to succeed, the file to exist and the archive to read back. A
    // failed read-back is kept separately, so GoForZip adds no second message. When an SFX is
    // asked for, the conversion must succeed too.
    run.archiveMade = zip.addsSucceeded() && platform::fileExists(run.workArchive);
    run.readBackFailed = run.archiveMade && !zip.readsBack(run.workArchive);
    run.archiveMade = run.archiveMade && !run.readBackFailed;
    zip.logCreation(m_folders.workDirectory, run.workArchive, run.statistics, run.archiveMade);
    if (q.sfx)
        run.archiveMade = zip.convertToSfx(run.workArchive) && run.archiveMade;
}

void QueryJob::ZippageForKvrFiles()
{
    zip::TZipMaster& z = zip.ZipMaster1;
    const QList<IncludeEntry> entries = includeEntries(run.includeList, run.options.storepath, run.options.subdir);
    if (entries.isEmpty())
        return;
    // The entries are searched in list order, each from its own folder with its own flags, and
    // the archive is written once for all of them: one write per entry would copy the archive
    // written so far again for each.
    z.FSpecList.clear();
    for (const IncludeEntry& included : entries) {
        QString entry = included.entry;
        // An entry without a backslash keeps the RootDir left by the previous entry, or the one
        // fillIncludeList set.
        QString folder = z.RootDir;
        // Without stored paths the entry's file part is zipped from its folder, so names are
        // stored relative to it.
        const qsizetype slash = entry.lastIndexOf(u'\\');
        if (slash >= 0) {
            // E.g. "C:\Data\*.doc" gives the folder "C:\Data\"; without stored paths the entry
            // becomes "*.doc".
            folder = entry.left(slash + 1);
            if (!included.storePath)
                entry = entry.mid(slash + 1);
        }
        z.RootDir = folder;
        z.FSpecList.append({entry, folder, included.subDirs});
    }
    // FSpecArgs is emptied; the entries go in FSpecList.
    z.FSpecArgs.clear();
    z.AddOptions |= zip::AddDirNames;
    z.FSpecArgsExcl = run.excludeList;
    z.SetFileName(run.workArchive);
    z.AddOptions.setFlag(zip::AddUpdate, platform::fileExists(run.workArchive));
    zip.add();
    z.FSpecList.clear();
}

void QueryJob::AskPassword()
{
    zip.AskPassword(m_ini, m_report.ctrlHeld());
}

QString QueryJob::BuildSfxCommandLine(const QString& command, const QString& dataFolder, bool storedPaths)
{
    // The data folder is found whatever its case; the command keeps its own text, arguments and
    // names on a case-sensitive system included.
    const qsizetype at = dataFolder.isEmpty() ? -1 : command.indexOf(dataFolder, 0, Qt::CaseInsensitive);
    if (at < 0)
        return command;
    if (storedPaths)
        return QStringLiteral("><") + command.mid(3);
    return QStringLiteral("><") + command.mid(at + dataFolder.size());
}

void QueryJob::RatioFilesStatusBar()
{
    run.statistics = zip.reportStatistics(run.workArchive);
}

// ---- the medium ----

void QueryJob::VerifPresenceDskSinonDD()
{
    // The checks stop as soon as the destination is no longer removable (the user fell back to C:\).
    if (!backup::isRemovableDestination(run.destination))
        return;
    // Each failed check calls AskForDisk. On OK it reruns these checks; on Cancel it moves the
    // destination to C:\. The removability tests after each call end the checks in that case.
    if (CheckForDisk(backup::driveLetterOf(run.destination)) == DS_NO_DISK)
        AskForDisk();
    if (!backup::isRemovableDestination(run.destination))
        return;
    if (backup::TestWriteDisk(backup::driveLetterOf(run.destination)))
        AskForDisk();
    if (!backup::isRemovableDestination(run.destination))
        return;
    ReadVolLabel(QString(backup::driveLetterOf(run.destination)) + QStringLiteral(":\\"));
    // run.medium.diskWeekday, filled by ReadVolLabel, must be today's weekday, otherwise another
    // medium is asked for.
    if (backup::weekdayOf(Today()) != run.medium.diskWeekday)
        AskForDisk();
}

void QueryJob::AskForDisk()
{
    const QString medium = settings.diskSet
        ? QStringLiteral("disk of ") + backup::weekdayName(backup::weekdayOf(Today())) + QStringLiteral(" or a new medium")
        : QStringLiteral(" a medium ");
    const MsgResult answer =
        out.ask(QStringLiteral("Put ") + medium + QStringLiteral(" in the unit : ") + QString(backup::driveLetterOf(run.destination))
                    + QStringLiteral(":\\") + QStringLiteral("\r\r") + QStringLiteral("Check for a not read only Floppy disk.")
                    + QStringLiteral("\r\r") + QStringLiteral("If you cancel (ESC Key),your archive will be copied on hard disk C:\\."),
                MsgType::Information, MsgButtons::OkCancel);
    if (answer == MsgResult::Ok) {
        // Waits 200 ms, then runs all the checks again on the medium now in the drive.
        delay(200);
        VerifPresenceDskSinonDD();
        return;
    }
    out.log(QStringLiteral("NO floppy disk insertion. Backup copy on C:\\"));
    setDestination(QStringLiteral("C:\\"));
}

void QueryJob::ReadVolLabel(const QString& root)
{
    if (!backup::isRemovableDestination(run.destination))
        return;
    backup::readVolumeLabel(run.medium, GetVolInfo(root), backup::weekdayOf(Today()), settings.diskSet);
}

// ---- the copy ----

void QueryJob::CopieSupport()
{
    const qint64 size = TailleFichier(run.workArchive);
    const QChar letter = backup::driveLetterOf(run.destination);
    // When free is below size, the rotation first deletes archives it would remove anyway. Free
    // space is read again only when something was deleted.
    qint64 free = backup::roomForCopy(run.finalArchive);
    out.log(backup::endCopyLine(run.destination));

    // A medium that holds the archives the query keeps has no room for one more before the
    // rotation: the room comes from the archives the rotation deletes anyway.
    if (free < size) {
        const backup::RotationOutcome made = backup::makeRoomForArchive(
            run.destination, run.archiveFile, run.options.maxfile, run.finalArchive, settings.dayFirst, free, size);
        reportRotation(made);
        if (!made.deleted.isEmpty())
            free = platform::drives().freeBytes(letter);
    }
    if (free < size) {
        out.log(QStringLiteral("   Free space on disk :  --> insufficient."));
        const MsgResult answer = out.ask(
            QStringLiteral("The size of your file [ ") + sTailleFichier(run.workArchive) + QStringLiteral(" ]")
                + QStringLiteral(" exceed freespace of your floppy disk.\r\n\rYOU HAVE FOUR OPTIONS : \r\n"
                                 "- Run split file process                 --> [ Yes ]\r\n"
                                 "- Backup copy on hard disk C:\\           --> [ Cancel ]\r\n"
                                 "- Abandon data saving process....        --> [ Abandon ]\r\n"
                                 "- Put an other disk in drive unit        --> [ Retry ]"),
            MsgType::Warning, MsgButtons::YesCancelAbortRetry);
        // Yes splits the archive. Abort records an error and skips the copy. Retry checks the room
        // again, for instance on a new medium. Any other answer moves the copy to C:\.
        switch (answer) {
        case MsgResult::Yes:
            SpanFile();
            return;
        case MsgResult::Abort:
            out.error(QStringLiteral("Split rejection or cancel by user."));
            out.log(QStringLiteral(" Cancel : no medium insertion"));
            return;
        case MsgResult::Retry:
            CopieSupport();
            return;
        default:  // Cancel, and a box closed without an answer
            run.destination = QStringLiteral("C:\\");
            // Only the drive letter of the final path changes, e.g. "A:\backup.zip" becomes
            // "C:\backup.zip".
            run.finalArchive[0] = u'C';
            CopieSupport();
            return;
        }
    }

    out.progress(JobStep::Copying);
    out.log(backup::freeSpaceLine(free));

    if (backup::isRemovableDestination(run.destination) && !run.medium.newLabel.isEmpty()) {
        // The copy goes on without the label: the archive matters more than the count of writes.
        platform::MediaStatus status;
        const QString notWritten = backup::writeVolumeLabel(letter, run.medium.newLabel, &status);
        const bool missing = status.kind == platform::MediaStatus::Kind::Unavailable;
        // A missing media service is reported once per job object, but any other label failure is
        // reported each time.
        if (!notWritten.isEmpty() && !(missing && m_mediaServiceMissingSaid))
            fail(notWritten);
        m_mediaServiceMissingSaid = m_mediaServiceMissingSaid || missing;
    }

    // Without update the next run starts its work archive anew: this one is handed over.
    const int code = run.cancelled ? backup::CopyCancelled
                                   : backup::copyToMedium(run.workArchive, run.finalArchive, [this] { return run.cancelled; },
                                                          !run.options.update);
    QString error;
    // The copy codes map to texts here. A code of 0 is success; a code not listed leaves the error
    // text empty.
    switch (code) {
    case backup::CopyCancelled: error = QStringLiteral("Copy on medium cancelled by user."); break;
    case -9: error = QStringLiteral("General Error !!"); break;
    case -3:
        error = QStringLiteral("Invalid or noexistent Archive") + platform::dosFileName(run.workArchive) + QStringLiteral(" ")
            + backup::LogErrors;
        break;
    case -2: error = QStringLiteral("Read/Write disk error."); break;
    case -1: error = QStringLiteral("File creation error") + platform::dosFileName(run.finalArchive); break;
    default: break;
    }
    if (code != 0) {
        out.log(error);
        out.error(error);
        out.progress(JobStep::CopyFailed, error);
    } else {
        out.progress(JobStep::Copied, backup::WritingCountText(QString(letter) + QStringLiteral(":\\")));
    }
    // GoForZip hands run.copied to the rotation that follows.
    run.copied = code == 0;
    out.log(backup::creationLine(run.finalArchive, run.copied));
}

void QueryJob::reportRotation(const backup::RotationOutcome& rotation)
{
    for (const QString& line : rotation.logLines)
        out.log(line);
    for (const QString& line : rotation.processLines)
        out.progress(JobStep::OldArchiveErased, line);
}

void QueryJob::SpanFile()
{
    const QString archiveName = platform::dosFileName(run.finalArchive);
    // The copy under the final name, which the volumes take theirs from, goes into a folder of
    // the work directory (where the work archive is): a file the user has under that name
    // elsewhere is never touched. The launcher's F7 has no archive of a job to hand over: the
    // cut window starts empty.
    const bool handOver = !run.workArchive.isEmpty();
    // The folder is made per process id under the work archive's folder and removed again after
    // the cut.
    const QString copyFolder =
        handOver ? backup::cutFolder(platform::dosParent(run.workArchive), QCoreApplication::applicationPid()) : QString();
    const QString copyPath = copyFolder + archiveName;
    if (handOver) {
        platform::forceDirectories(copyFolder);
        const int code = zip.ZipMaster1.CopyFile(run.workArchive, copyPath);
        if (code < 0)
            out.error(QStringLiteral("Erreur Span File") + QString::number(code));
    }
    // The cut window may return another destination, which replaces run.destination.
    if (const std::optional<QString> destination = m_report.cutIntoVolumes(copyPath, run.destination))
        run.destination = *destination;
    if (handOver) {
        if (platform::fileExists(copyPath))
            platform::removeFile(copyPath);
        platform::removeDirectory(copyFolder);
    }
    // archiveName still carries the date prefix, so only the folder part of the final path
    // changes.
    run.finalArchive = run.destination + archiveName;
}

// ---- the report ----

backup::JobResult QueryJob::resultOf() const
{
    backup::JobResult r;
    r.errors = out.errors();
    r.filesInUse = out.filesInUse();
    r.cancelled = run.cancelled;
    r.spec = run.spec;
    r.workArchive = run.workArchive;
    r.finalArchive = run.finalArchive;
    r.destinationRemovable = run.destinationRemovable;
    r.lastZipCode = zip.lastZipCode;
    r.statistics = run.statistics;
    return r;
}

void QueryJob::InfosErreurs()
{
    const backup::JobResult r = resultOf();
    // The success lines are written only when the result reports no failure. Otherwise memory
    // details and the error lines are written.
    if (!r.failed()) {
        for (const QString& line : backup::successLines(run.statistics))
            out.log(line);
    } else {
        out.log(GetMemoryDetails());
        out.log(QStringLiteral("-DATA Saving uncomplet : Error(s) detected"));
        if (run.cancelled)
            out.log(QStringLiteral("Premature cancel by user."));
    }
    m_report.result(r);
}

void QueryJob::fail(const QString& text)
{
    out.log(text);
    out.error(text);
}

void QueryJob::cancel()
{
    // The component's flag stops a zip in progress; run.cancelled is read by the lock wait, the
    // copy and the result.
    zip.ZipMaster1.Cancel = true;
    run.cancelled = true;
}

} // namespace kvr::mainprog
