/*
 * Wraps the zip component for one job. The constructor routes the component's progress and message
 * callbacks into reports on the job output, and routes its in-use and appended-to tests to the
 * open-files snapshot and to the run's own log id. The expected order is startJob, startAdding,
 * one or more add calls, then endAdding, followed by readsBack, convertToSfx and statistics as the
 * job needs them. The counters that the callbacks change during each add decide addsSucceeded, and
 * filesDone, filesToDo and percent go into every progress report.
 */
#include "package/backup/ZipStep.h"

#include "package/Clock.h"
#include "package/Encryp.h"
#include "package/FonctionsUtiles.h"
#include "package/Lg_Kvr.h"
#include "package/backup/LogRun.h"
#include "package/settings/Sections.h"

#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cfenv>
#include <cmath>
#include <exception>

#include <sys/stat.h>

namespace kvr::backup {

int reductionPercent(qint64 uncompressed, qint64 compressed)
{
    // Either size being zero gives 0, so an empty or unread archive never divides by zero.
    if (uncompressed == 0 || compressed == 0)
        return 0;
    // Halves go to the even neighbour.
    std::fesetround(FE_TONEAREST);
    // With rounding to nearest set, nearbyint sends 12.5 to 12 and 13.5 to 14. For example, 1000
    // and 250 give (1 - 0.25) x 100 = 75, while 1000 and 1100 give -10.
    return int(std::nearbyint((1.0 - double(compressed) / double(uncompressed)) * 100.0));
}

QString storedZipPassword(const platform::TIniFile& ini) { return settings::read(ini, settings::div::dateinstall); }

ZipStep::ZipStep(JobOutput& out, ErrorText errorText) : m_out(out), m_errorText(errorText)
{
    ZipMaster1.OnProgress = [this](zip::TProgressType type, const QString& name, qint64 size) {
        ZipMaster1Progress(type, name, size);
    };
    ZipMaster1.OnMessage = [this](int code, const QString& message) { ZipMaster1Message(code, message); };
    ZipMaster1.InfoTexts = false;  // only their code is kept
    // The component asks this for each file. The answer comes from the snapshot that startAdding
    // takes, so before that call every file reads as not held.
    ZipMaster1.IsHeldOpen = [this](quint64 device, quint64 inode) { return m_openFiles.holderOf(device, inode).has_value(); };
    ZipMaster1.IsAppendedTo = [this](quint64 device, quint64 inode) {
        // True only for the run's own log, matched by device and inode, and always false when
        // startAdding found no log.
        return m_ownLog && m_ownLog->device == device && m_ownLog->inode == inode;
    };
    // The component's own boxes (its errors when not unattended, overwrite and password
    // questions) are the job's questions too.
    ZipMaster1.questions = &out.report().questions();
    // The self-extractor stub beside the programs; the component's other settings keep its defaults.
    ZipMaster1.SFXPath = QStringLiteral("ZipSFX.bin");
}

void ZipStep::startJob(const QString& spec)
{
    m_spec = spec;
    filesDone = filesToDo = 0;
    noArchive = false;
    filesZipped = 0;
    // lastZipCode, totalSize and percent are not reset here and carry over from the previous job.
    addsWithSource = addFailures = missingSources = filesSkipped = 0;
}

void ZipStep::startAdding()
{
    // The snapshot and the log id are taken once, before any add, so every add of the job tests
    // its files against the same moment.
    m_openFiles.take();
    struct stat log {};
    m_ownLog.reset();
    // When the log cannot be stat'ed, m_ownLog stays empty and no file counts as appended to.
    if (::stat(QFile::encodeName(QDir(platform::programFolder()).filePath(LogFileName)).constData(), &log) == 0)
        m_ownLog = zip::TZipMaster::FileId{static_cast<quint64>(log.st_dev), static_cast<quint64>(log.st_ino)};
    startTicks = GetTickCount();
}

int ZipStep::add(bool moreAddsFollow)
{
    // These are taken before the add, so the differences below are what this add's callbacks
    // counted.
    const int missingBefore = missingSources;
    const int toDoBefore = filesToDo;
    // Set only for the duration of the call, so that ZipMaster1Message drops NoArchiveCreated
    // while later adds follow. It is cleared afterwards so that a message outside an add is not
    // dropped.
    m_moreAddsFollow = moreAddsFollow;
    const int result = ZipMaster1.Add();
    m_moreAddsFollow = false;
    filesZipped += ZipMaster1.SuccessCnt();
    // A damaged entry of the work archive said, though the add stored it again: the disk under
    // the work folder may be failing.
    for (const zip::TZipMaster::DamagedEntry& d : ZipMaster1.StoredAgain())
        m_out.log(d.problem + QStringLiteral(" : stored again from the source."));
    // An add of a list of specs has its files when any of them was found, as one add per spec would.
    const auto specs = std::max<qsizetype>(1, ZipMaster1.FSpecList.size());
    // For example, with three specs of which two went missing, 2 < 3, so the add had a source.
    // Only when every spec is missing does it not count. An empty spec list counts as one spec.
    if (missingSources - missingBefore < specs)
        ++addsWithSource;
    const bool foundNothing = filesToDo == toDoBefore;
    // Any non-zero result counts as a failure, except NoArchiveCreated from an add that found no
    // files while more adds follow, because a later add may still create the archive.
    if (result != 0 && !(result == zip::code::NoArchiveCreated && foundNothing && moreAddsFollow))
        ++addFailures;
    return result;
}

void ZipStep::endAdding()
{
    // endTicks closes the time span that statistics shows, which starts at startAdding.
    endTicks = GetTickCount();
    if (filesSkipped > 0)
        m_out.log(filesSkippedLine(filesSkipped));
    // Damaged entries no add of the job could store again: the archive is not a good copy.
    for (const zip::TZipMaster::DamagedEntry& d : ZipMaster1.DamagedEntries()) {
        // Each damaged entry still listed after all the adds becomes both an error and a log line.
        const QString text = d.problem + QStringLiteral(" : its file is no longer in the source, the archive keeps it damaged.");
        m_out.error(text);
        m_out.log(text);
    }
}

bool ZipStep::readsBack(const QString& workArchive)
{
    // Any non-empty problem text from reading the directory means the archive is reported and not
    // copied.
    const QString problem = zip::TZipMaster::ReadDirectoryOf(workArchive, platform::nativePath(workArchive)).problem;
    if (problem.isEmpty())
        return true;
    const QString text = workArchive + QStringLiteral(" does not read back (") + problem
        + QStringLiteral("): it is not copied, the archive on the destination stays as it was.");
    m_out.error(text);
    m_out.log(text);
    return false;
}

void ZipStep::AskPassword(const platform::TIniFile* productIni, bool ctrlHeld)
{
    using platform::MsgButtons;
    using platform::MsgResult;
    using platform::MsgType;
    zip::TZipMaster& z = ZipMaster1;
    const QString stored = productIni ? storedZipPassword(*productIni) : QString();
    // A stored password is used unless Ctrl is held. It is deciphered, cut to its first 255
    // characters and applied without any question. Without an INI there is nothing stored, so the
    // user is asked.
    if (!stored.isEmpty() && !ctrlHeld) {
        QString clear;
        try {
            Encryption(stored, QString(), false, clear);
        } catch (const std::exception& e) {
            m_out.ask(QString::fromStdString(e.what()), MsgType::Error, MsgButtons::Ok);
        }
        z.AddOptions |= zip::AddEncrypt;
        z.Password = clear.left(255);
        return;
    }
    if (m_out.ask(QStringLiteral("Do you want a password for this archive ?"), MsgType::Confirmation, MsgButtons::YesNo)
        != MsgResult::Yes)
        return;
    // Encryption is switched on before the two prompts and switched off again at the end if they
    // do not agree.
    z.AddOptions |= zip::AddEncrypt;
    // Masked: a password typed in the clear could be read over the user's shoulder.
    const std::optional<QString> first = m_out.askText(QStringLiteral("Enter your password :"), true);
    const std::optional<QString> second = m_out.askText(QStringLiteral("Confirm your password :"), true);
    m_out.log(QStringLiteral(" Type of a password by user"));
    // A cancelled prompt gives nullopt. Both prompts must return a value, the first must be
    // non-empty and the two must be equal; every other case falls through to the refusal below.
    if (first && second && !first->isEmpty() && *first == *second) {
        z.Password = first->left(255);
        return;
    }
    m_out.ask(QStringLiteral("Input different !! Password securisation canceled..."), MsgType::Information, MsgButtons::Ok);
    m_out.log(QStringLiteral(" Wrong password. Abandon..."));
    // Only the encrypt flag is cleared, and the other add options stay as they were.
    z.AddOptions &= ~zip::AddOpts(zip::AddEncrypt);
}

void ZipStep::logCreation(const QString& workDirectory, const QString& workArchive, const QString& statistics, bool made)
{
    m_out.log(creationFolderLine(workDirectory));
    m_out.log(archiveCreatedLine(workArchive, statistics, made));
}

bool ZipStep::convertToSfx(QString& workArchive)
{
    // Without the work archive the result is -1, which takes the error branch of the log.
    const int result = platform::fileExists(workArchive) ? ZipMaster1.ConvertSFX() : -1;
    // The extension changes whatever the result, so the caller's path names the .exe even when the
    // conversion failed.
    workArchive = platform::dosChangeExtension(workArchive, QStringLiteral(".exe"));
    if (result == 0)
        m_out.log(QStringLiteral("SFX Conversion : ") + workArchive + QStringLiteral(" [")
                  + QString::number(qMax<qint64>(0, platform::fileSize(workArchive))) + QStringLiteral("] ") + LogOk);
    else
        m_out.log(workArchive + QStringLiteral(" ") + LogErrors);
    return result == 0;
}

ZipStatistics ZipStep::statistics(const QString& workArchive)
{
    qint64 uncompressed = 0;
    qint64 compressed = 0;
    if (platform::fileExists(workArchive)) {
        // SetFileName points the component at this archive before its entries are summed. A
        // missing archive leaves both sums at 0, so the reduction reads 0%.
        ZipMaster1.SetFileName(workArchive);
        for (const zip::ZipDirEntry& e : ZipMaster1.ZipContents()) {
            uncompressed += e.UncompressedSize;
            compressed += e.CompressedSize;
        }
    }
    const QString reduction = QString::number(reductionPercent(uncompressed, compressed)) + u'%';
    const QString elapsed = ShowLTime(startTicks, endTicks);
    const QString files = QString::number(filesZipped);
    ZipStatistics s;
    s.hint = QStringLiteral("|Date : ") + QLocale::system().toString(Today(), QLocale::ShortFormat) + QStringLiteral(" / ") + files
        + QStringLiteral(" Processed files") + QStringLiteral(" / ") + QStringLiteral("Reduction : ") + reduction
        + QStringLiteral(" / ") + QStringLiteral("Time : ") + elapsed;
    // For example, 12 files, 75% and an elapsed text t give "[ 12 / 75% / t]".
    s.text = QStringLiteral("[ ") + files + QStringLiteral(" / ") + reduction + QStringLiteral(" / ") + elapsed + u']';
    return s;
}

QString ZipStep::reportStatistics(const QString& workArchive)
{
    const ZipStatistics s = statistics(workArchive);
    // Only the hint goes out as progress; the caller gets the text.
    m_out.progress(JobStep::Statistics, s.hint);
    return s.text;
}

void ZipStep::reportFile(JobStep step, const QString& fileName)
{
    JobProgress p;
    p.step = step;
    p.text = fileName;
    // Every report carries the current counters and bar, whatever its step.
    p.filesDone = filesDone;
    p.filesToDo = filesToDo;
    p.percent = percent;
    m_out.progress(p);
}

void ZipStep::ZipMaster1Progress(zip::TProgressType type, const QString& fileName, qint64 size)
{
    switch (type) {
    case zip::TotalSize2Process:
        // A new total restarts the bar at 1, not at 0.
        totalSize = size;
        percent = 1;
        reportFile(JobStep::ZipBar);
        break;
    case zip::TotalFiles2Process:
        // Added to rather than set, so filesToDo spans every add of the job, and add compares it
        // before and after to see whether that add found anything.
        filesToDo += int(size);
        reportFile(JobStep::ZipTotals);
        break;
    case zip::NewFile:
        ++filesDone;
        percent = 1;
        reportFile(JobStep::ZipFile, fileName);
        // The in-use test runs only when the snapshot holds files, and an id whose inode is 0 is
        // never looked up.
        if (!m_openFiles.keys.isEmpty()) {
            // Named in the log too: the window's list of them is gone when the run ends.
            const zip::TZipMaster::FileId id = ZipMaster1.NewFileId();
            const std::optional<qint64> holder = id.inode != 0 ? m_openFiles.holderOf(id.device, id.inode) : std::nullopt;
            if (holder) {
                m_out.fileInUse(fileName);
                // programName gives an empty name when the holder has ended since the snapshot.
                m_out.log(fileInUseLine(fileName, OpenFilesSnapshot::programName(*holder)));
            }
        }
        break;
    case zip::ProgressUpdate:
        if (totalSize > 0) {
            // Every report carries the bar: a stretch too small to move it has nothing to show.
            const int moved = int(qMin<qint64>(100, percent + size * 100 / totalSize));
            if (moved != percent) {
                percent = moved;
                reportFile(JobStep::ZipBar);
            }
        }
        break;
    case zip::EndOfBatch:
        // The end of a batch drops the bar to 0.
        percent = 0;
        reportFile(JobStep::ZipBatchEnd);
        break;
    }
}

void ZipStep::ZipMaster1Message(int errorCode, const QString& message)
{
    // Dropped entirely, without even being stored in lastZipCode, while an add that others follow
    // is running.
    if (errorCode == zip::code::NoArchiveCreated && m_moreAddsFollow)
        return;
    // Code 0 is stored too, so lastZipCode always holds the latest message's code, including
    // success.
    lastZipCode = errorCode;
    if (errorCode == 0)
        return;
    m_out.progress(JobStep::ZipError, m_spec);
    if (errorCode == zip::code::FileNotFound) {
        // Counts toward the missing specs that add uses for its source test. The name is taken
        // from the message's sixteenth character on, and the reason from notOnAnyDrive is appended
        // when it gives one.
        ++missingSources;
        const QString missing = message.mid(15);
        const QString why = platform::notOnAnyDrive(missing);
        const QString text = missing + QStringLiteral(" nonexistent") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        m_out.error(text);
        m_out.log(text);
    } else if (errorCode == zip::code::NoArchiveCreated) {
        // noArchive makes addsSucceeded false for the rest of the job.
        noArchive = true;
        m_out.error(QStringLiteral("Archive NOT created."));
        m_out.log(QStringLiteral("Archive NOT created."));
    } else {
        if (errorCode == zip::msg::FileVanished || errorCode == zip::msg::CannotOpenFile || errorCode == zip::msg::ReadError
            || errorCode == zip::msg::NameTooLong)
            ++filesSkipped;
        // Every error reaches the log too: a file that could not be stored is named there.
        const QString text = m_errorText == ErrorText::MessageThenCode ? message + u' ' + QString::number(errorCode)
                                                                        : QString::number(errorCode) + u' ' + message;
        m_out.error(text);
        m_out.log(text);
    }
}

} // namespace kvr::backup
