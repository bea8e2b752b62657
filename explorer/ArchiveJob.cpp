/*
 * Drives a zip component on behalf of a window: every question it asks, every message it shows and
 * its progress go through the ArchiveReport given at construction. Open, or a reader from
 * directoryReader followed by the second Open, points the component at an archive and records the
 * path the conversions start from, so it must come before the other operations. Extract, ZipAdd,
 * Delete and Test each rebuild the component's file lists and options before their call, so
 * nothing from a previous operation carries over. ZipToExe and the two ClicBtn3d methods turn the
 * archive into a self-extracting program and back, then repoint the component at the result. The
 * reader hold is one process-wide value shared by readers made after it is set.
 */
#include "explorer/ArchiveJob.h"

#include "package/FonctionsUtiles.h"
#include "package/LancerDesExe.h"
#include "platform/DosPath.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "zip/ZipMessages.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <optional>

namespace kvr::explorer {

using namespace kvr::platform;
using zip::TZipMaster;

namespace {

// The comparison ignores case, so "A.EXE" and "a.exe" both count as self-extracting.
bool isSelfExtracting(const QString& dosPath)
{
    return dosExtension(dosPath).compare(QStringLiteral(".exe"), Qt::CaseInsensitive) == 0;
}

// The component asks and shows its own messages through the same person as the job.
class ReportQuestions final : public Questions {
public:
    // Holds a reference, so the report must outlive this object; the job keeps both for its own
    // lifetime.
    explicit ReportQuestions(ArchiveReport& report) : m_report(report) {}
    MsgResult messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons) override
    {
        return m_report.ask(text, caption, type, buttons);
    }
    // The default text and the last flag are ignored: whatever the report returns for its password
    // question is returned as the answer.
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString&, bool) override
    {
        return m_report.password(caption, prompt);
    }

private:
    ArchiveReport& m_report;
};

// A function-local static: one hold for the whole process, run by every reader that was made while
// it was set.
std::function<void()>& readerHold()
{
    static std::function<void()> hold;
    return hold;
}

} // namespace

// The component keeps a raw pointer to m_zipQuestions and a callback capturing this, so both stay
// valid only while the job lives.
ArchiveJob::ArchiveJob(ArchiveReport& report)
    : m_report(report), m_zipQuestions(std::make_unique<ReportQuestions>(report))
{
    // The settings the window's component starts with; the operations set the rest.
    m_zip.AddCompLevel = 9;
    m_zip.AddOptions = zip::AddOpts(zip::AddDirNames) | zip::AddHiddenFiles;
    m_zip.SFXPath = QStringLiteral("ZipSFX.bin");
    m_zip.SFXOverWriteMode = zip::OvrConfirm;
    m_zip.SFXCaption = QStringLiteral("Self-extracting Archive");
    m_zip.AddStoreSuffixes = TZipMaster::defaultStoreSuffixes();
    m_zip.Unattended = false;
    m_zip.questions = m_zipQuestions.get();
    // Only the type and size reach onProgress; the file name the component passes is dropped.
    m_zip.OnProgress = [this](zip::TProgressType type, const QString&, qint64 size) { onProgress(type, size); };
    m_zip.Load_Zip_Dll();
    m_zip.Load_Unz_Dll();
}

void ArchiveJob::Open(const QString& archivePath)
{
    m_archivePath = archivePath;
    m_zip.SetZipFileName(archivePath);
}

// The hold is copied when the reader is made, so a later setReaderHold changes only readers made
// afterwards. The native path is worked out once, here, and stays empty for an empty archive path.
std::function<TZipMaster::DirectoryRead()> ArchiveJob::directoryReader(const QString& archivePath)
{
    const QString native = archivePath.isEmpty() ? QString() : nativePath(archivePath);
    return [archivePath, native, hold = readerHold()] {
        if (hold)
            hold();
        return TZipMaster::ReadDirectoryOf(archivePath, native);
    };
}

void ArchiveJob::setReaderHold(std::function<void()> hold) { readerHold() = std::move(hold); }

void ArchiveJob::Open(const QString& archivePath, TZipMaster::DirectoryRead read)
{
    m_archivePath = archivePath;
    m_zip.SetFileName(archivePath, std::move(read));
}

// Only an explicit Yes counts; No, or any other result the report gives, reads as no.
bool ArchiveJob::yes(const QString& question)
{
    return m_report.ask(question, {}, MsgType::Confirmation, MsgButtons::YesNo) == MsgResult::Yes;
}

// Counts the bytes done against the batch's announced size. Example: size 2000 and updates of 300
// and 200 give 500 done, 25 percent; after only 5 bytes, 0 is shown as 1 so the bar stays visible;
// a batch with no announced size stays at 1 until EndOfBatch hides it.
void ArchiveJob::onProgress(zip::TProgressType type, qint64 size)
{
    switch (type) {
    case zip::TotalFiles2Process:
        m_batchFiles = static_cast<int>(size);
        m_batchDone = 0;
        break;
    case zip::TotalSize2Process:
        m_batchSize = size;
        m_batchDone = 0;
        break;
    case zip::NewFile:
        break;
    case zip::ProgressUpdate:
        m_batchDone += size;
        break;
    case zip::EndOfBatch:
        m_batchSize = 0;
        m_batchDone = 0;
        m_report.progress(false, 0);
        return;
    }
    // The bytes of the batch done so far against its announced size, from 1 while it runs.
    const qint64 percent = m_batchSize > 0 ? std::min<qint64>(100, m_batchDone * 100 / m_batchSize) : 0;
    m_report.progress(true, std::max<int>(1, static_cast<int>(percent)));
}

// ---------------------------------------------------------------------------------------------
// Extract, add, delete, test

ExtractOutcome ArchiveJob::Extract(const ExtractRequest& request)
{
    ExtractOutcome outcome;
    const QString& folder = request.folder;
    // Paths of three characters or fewer, such as "C:\", are never offered creation; an empty
    // folder gets past this check and is turned away silently once the archive is found.
    if (!directoryExists(folder) && folder.size() > 3) {
        const QString question = QStringLiteral("[ ") + folder + QStringLiteral(" ] \r\nCreate this directory ?");
        if (m_report.ask(question, {}, MsgType::Warning, MsgButtons::YesNo) != MsgResult::Yes || !forceDirectories(folder)) {
            m_report.tell(QStringLiteral("Invalid or nonexistent unit/target path."), QStringLiteral("ATTENTION !"));
            return outcome;
        }
    }
    if (!fileExists(m_zip.ZipFileName())) {
        m_report.tell(QStringLiteral("Error: file not found: ") + m_zip.ZipFileName());
        return outcome;
    }
    if (folder.isEmpty())
        return outcome;
    if (m_zip.Count() == 0) {
        m_report.tell(QStringLiteral("Error - no files to extract"));
        return outcome;
    }
    // Both lists are cleared so an earlier operation's selection never leaks in; with allFiles set
    // they stay empty.
    m_zip.FSpecArgs.clear();
    m_zip.FSpecEntries.clear();
    if (!request.allFiles) {
        m_zip.FSpecEntries = request.selected;
        if (m_zip.FSpecEntries.isEmpty()) {
            m_report.tell(QStringLiteral("Error - no files selected"));
            return outcome;
        }
    }
    m_zip.ExtrBaseDir = folder;
    // Rebuilt from nothing, so flags set for a previous extract do not persist.
    m_zip.ExtrOptions = {};
    if (request.restorePathNames)
        m_zip.ExtrOptions |= zip::ExtrDirNames;
    if (request.overwrite)
        m_zip.ExtrOptions |= zip::ExtrOverWrite;
    // Set before the call, so the outcome reads as ran even when the component throws.
    outcome.ran = true;
    try {
        m_zip.Extract();
    } catch (const std::exception&) {
        m_report.tell(QStringLiteral("Error in Extract; Fatal DLL Exception"));
    }
    // Read even after an exception, giving whatever count the component holds then.
    outcome.extracted = m_zip.SuccessCnt();
    if (request.endMessage)
        m_report.tell(QString::number(outcome.extracted) + QStringLiteral(" files extracted."));
    if (request.openFolder) {
        WinExecAndWait32(QStringLiteral("explorer.exe /e,/idlist,/root,") + folder, kShowMaximized, false);
        outcome.openedFolder = true;
        m_report.minimizeApplication();
    }
    return outcome;
}

// Returns false only when no archive is open or the user declines; once Add is attempted it
// returns true, even after an exception. The level is clamped, so 0 becomes 1 and 12 becomes 9.
bool ArchiveJob::ZipAdd(const QString& spec, const AddRequest& request)
{
    if (m_zip.ZipFileName().isEmpty()) {
        m_report.tell(QStringLiteral("Error - open a zip file first"));
        return false;
    }
    if (request.confirm && !yes(QStringLiteral("Compress selected files ?[ ") + spec + QStringLiteral(" ]")))
        return false;
    m_zip.AddCompLevel = std::clamp(request.level, 1, 9);
    // Replaces the constructor's options: directory names are kept only when pathNames is set.
    m_zip.AddOptions = zip::AddHiddenFiles;
    if (request.subDirs)
        m_zip.AddOptions |= zip::AddRecurseDirs;
    if (request.pathNames)
        m_zip.AddOptions |= zip::AddDirNames;
    // A missing archive is created; an existing one only takes new and newer files.
    if (fileExists(m_zip.ZipFileName()))
        m_zip.AddOptions |= zip::AddUpdate;
    m_zip.FSpecArgs = QStringList{spec};
    try {
        m_zip.Add();
    } catch (const std::exception&) {
        m_report.tell(QStringLiteral("Error in Add; Fatal DLL Exception in mainunit"));
    }
    return true;
}

// The count is checked before the question, so an empty archive is reported without asking. The
// report with the count and time is shown even after an exception.
void ArchiveJob::Delete(const QList<zip::ZipDirEntry>& selected, bool confirm)
{
    if (m_zip.Count() == 0) {
        m_report.tell(QStringLiteral("Error - no files to delete"));
        return;
    }
    if (confirm && !yes(QStringLiteral("Delete selected file(s) ?")))
        return;
    m_zip.FSpecArgs.clear();
    m_zip.FSpecEntries = selected;
    if (m_zip.FSpecEntries.isEmpty()) {
        m_report.tell(QStringLiteral("Error - no files selected"));
        return;
    }
    const qint64 start = GetTickCount();
    try {
        m_zip.Delete();
    } catch (const std::exception&) {
        m_report.tell(QStringLiteral("Fatal error trying to delete"));
    }
    const qint64 stop = GetTickCount();
    m_report.tell(QString::number(m_zip.SuccessCnt()) + QStringLiteral(" files deleted. Process time : ") + ShowLTime(start, stop));
}

void ArchiveJob::Test()
{
    if (m_zip.Count() == 0) {
        m_report.tell(QStringLiteral("Error - nothing to Test"));
        return;
    }
    if (m_zip.ZipFileName().isEmpty())
        return;
    // All entries are tested; the entry selection is cleared so it cannot narrow the test.
    m_zip.FSpecArgs = QStringList{QStringLiteral("*.*")};
    m_zip.FSpecEntries.clear();
    const qint64 start = GetTickCount();
    m_zip.Test();
    const qint64 stop = GetTickCount();
    // An archive whose directory is damaged may have lost entries past the damage: what was
    // there is untested, so it is never called all good.
    const int untested = m_zip.Count() - m_zip.SuccessCnt() + (m_zip.DirectoryProblem().isEmpty() ? 0 : 1);
    if (untested == 0)
        m_report.tell(QStringLiteral("ALL files are ckecked and good. Test time : ") + ShowLTime(start, stop));
    else
        m_report.tell(QStringLiteral("ERRORS !! Number of corrupted files or not tested : ") + QString::number(untested));
}

// ---------------------------------------------------------------------------------------------
// Conversions

QString ArchiveJob::sfxMessage(const SfxRequest& request)
{
    // The text carries a leading code character for its buttons; yesNo is assigned after okCancel,
    // so it wins when both are set, and with neither the text is used as it is.
    if (!request.message)
        return {};
    QString buttons;
    if (request.okCancel)
        buttons = QString(QChar(1));
    if (request.yesNo)
        buttons = QString(QChar(2));
    return buttons + request.messageText;
}

int ArchiveJob::ZipToExe(const SfxRequest& request)
{
    // A self-extracting program is made again from its zip part, written into a folder of the
    // conversion's own beside it: a zip of the user's under the program's name keeps its bytes,
    // and the program is replaced only by the new one, whole.
    std::optional<QTemporaryDir> work;
    // Stays empty when the archive is not a program; that empty name is what ConvertSFX then
    // receives.
    QString program;
    if (isSelfExtracting(m_zip.ZipFileName())) {
        program = m_zip.ZipFileName();
        const QString folder = QFileInfo(nativePath(program)).absolutePath();
        // The work folder is made beside the program; being a QTemporaryDir it is removed with its
        // contents when work goes out of scope at the return.
        work.emplace(folder + QStringLiteral("/.kvr-XXXXXX"));
        if (!work->isValid()) {
            m_report.tell(zip::messageText(zip::msg::CannotWrite).arg(dosPathOrNative(folder) + QStringLiteral(": ") + work->errorString()));
            return zip::msg::CannotWrite;
        }
        const QString zipName = dosChangeExtension(dosFileName(program), QStringLiteral(".ZIP"));
        // The zip part takes the program's file name with the extension ".ZIP", inside the work
        // folder.
        if (const int r = m_zip.ConvertZIP(dosPathOrNative(work->path()) + u'\\' + zipName); r != 0)
            return r;
    }
    // Options and overwrite mode are rebuilt each call, so a previous overwrite or command line
    // setting never sticks.
    m_zip.SFXOptions = {};
    m_zip.SFXCaption = request.title;
    if (!request.lockFileOptions)
        m_zip.SFXOptions |= zip::SFXAskFiles;
    if (request.autoRun)
        m_zip.SFXOptions |= zip::SFXAutoRun;
    if (!request.successMessage)
        m_zip.SFXOptions |= zip::SFXNoSuccessMsg;
    m_zip.SetSFXIcon(request.icon);
    m_zip.SFXMessage = sfxMessage(request);
    m_zip.SFXDefaultDir = request.defaultDir.contains(QStringLiteral("TEMP Dir user")) ? QStringLiteral("><") : request.defaultDir;
    if (request.runAFile) {
        m_zip.SFXCommandLine = request.commandToRun;
        m_zip.SFXOptions |= zip::SFXAskCmdLine;
    }
    m_zip.SFXOverWriteMode = zip::OvrConfirm;
    if (request.overwrite) {
        m_zip.SFXOverWriteMode = zip::OvrAlways;
        m_zip.SFXOptions |= zip::SFXHideOverWriteBox;
    }
    // On failure after the zip part was made in the work folder, the component is pointed back at
    // the program.
    const int r = m_zip.ConvertSFX(program);
    if (r != 0 && work)
        m_zip.SetZipFileName(program);
    return r;
}

bool ArchiveJob::ClicBtn3dEXE(const SfxRequest& request)
{
    // Only this check asks the user; the conversion below may ask again through the component.
    const QString exe = dosChangeExtension(m_zip.ZipFileName(), QStringLiteral(".exe"));
    if (fileExists(exe)
        && !yes(QStringLiteral("[ ") + exe + QStringLiteral(" ]") + QStringLiteral(" already exist. Do you want to overwrite ?")))
        return false;
    // A conversion the component refused has shown its own message: nothing was made.
    if (ZipToExe(request) != 0)
        return false;
    // The new name comes from the path given to Open, not from the component's current name.
    m_zip.SetZipFileName(dosChangeExtension(m_archivePath, QStringLiteral(".EXE")));
    // True is returned whether or not the user takes the test.
    if (yes(QStringLiteral("Your file is now a self-extracting archive.\rMake a test now ?"))) {
        m_report.minimizeApplication();
        // The program as one word, whatever its name holds: it is never a command line to split.
        StartProgramAndWait(m_zip.ZipFileName(), {}, kShowNormal, true);
    }
    return true;
}

bool ArchiveJob::ClicBtn3dZIP()
{
    // The program made from the archive, or the archive itself when it was opened as one.
    const QString before = m_zip.ZipFileName();
    const QString exe = dosChangeExtension(m_archivePath, QStringLiteral(".EXE"));
    const QString zipName = dosChangeExtension(exe, QStringLiteral(".zip"));
    // The question is asked only when both the program and its zip already exist.
    if (fileExists(exe) && fileExists(zipName)
        && !yes(QStringLiteral("[ ") + zipName + QStringLiteral(" ]") + QStringLiteral(" already exist. Do you want to overwrite ?")))
        return false;
    m_zip.SetZipFileName(exe);
    if (m_zip.ConvertZIP() != 0) {
        // On failure the component goes back to the archive it had before the conversion.
        m_zip.SetZipFileName(before);
        return false;
    }
    // On success the component is pointed at the path given to Open with the extension ".ZIP".
    m_zip.SetZipFileName(dosChangeExtension(m_archivePath, QStringLiteral(".ZIP")));
    m_report.tell(QStringLiteral(" ZIP format restauration done."));
    return true;
}

} // namespace kvr::explorer
