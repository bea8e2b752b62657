#pragma once
// The archive window's operations on its one archive, without any widget: opening, extract,
// add, delete, test and the conversions between a zip archive and a self-extracting program.
// Each takes what the window's controls hold as a request, runs the zip component and tells the
// person what came of it through ArchiveReport; the window only draws.
//
// Paths are Windows-form paths (resolved through the drive table).

#include "platform/gui/Dialogs.h"
#include "zip/ZipMaster.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kvr::explorer {

// What a job needs from whoever runs it: every question and message box, the zip component's
// password prompt, the progress bar, and getting the window out of the way of a program it starts.
class ArchiveReport {
public:
    virtual ~ArchiveReport() = default;
    virtual platform::MsgResult ask(const QString& text, const QString& caption, platform::MsgType type,
                                    platform::MsgButtons buttons) = 0;
    // The plain box: no icon, an OK button, the application's title unless a caption is given.
    virtual void tell(const QString& text, const QString& caption = {}) = 0;
    virtual std::optional<QString> password(const QString& caption, const QString& prompt) = 0;
    // The bar's position 0 to 100 while a command of the component runs; hidden at its end.
    virtual void progress(bool visible, int position) = 0;
    virtual void minimizeApplication() {}
};

struct ExtractRequest {
    QString folder;              // the extraction folder
    bool allFiles = true;        // "Extract ALL files"; otherwise the selected entries
    QList<zip::ZipDirEntry> selected;  // the entries of the selected rows
    bool restorePathNames = true;
    bool overwrite = false;
    bool endMessage = true;      // "End of extraction message."
    bool openFolder = false;     // "Open explorer after extraction"
};

struct ExtractOutcome {
    bool ran = false;            // the component was asked to extract
    int extracted = 0;
    bool openedFolder = false;   // the file manager was asked to show the folder
};

struct AddRequest {
    bool confirm = false;        // "Confirmation message "
    int level = 1;               // 1 to 9
    bool subDirs = true;         // "&Sub directory"
    bool pathNames = true;       // "Pathnames"
};

// The self-extractor settings of the two conversion pages.
struct SfxRequest {
    QString title;               // ComboTitre
    QString defaultDir;          // ComboDefDirExtr
    bool lockFileOptions = false;    // CbAskFiles
    bool overwrite = false;          // CBForceOverWrite
    bool successMessage = true;      // CbSuccesMsg
    bool autoRun = false;            // CbAutoRun
    bool runAFile = false;           // CbRunAFile
    QString commandToRun;            // "><" + the file double-clicked in the grid
    QByteArray icon;                 // .ico contents of the icon shown; empty: the stub's own
    bool message = false;            // GbMsgSfx
    QString messageText;             // EdMsgSfx
    bool okCancel = false;           // CbOkEsc
    bool yesNo = false;              // CbYesNo
};

class ArchiveJob {
public:
    explicit ArchiveJob(ArchiveReport& report);
    ArchiveJob(const ArchiveJob&) = delete;
    ArchiveJob& operator=(const ArchiveJob&) = delete;

    zip::TZipMaster& ZipMaster1() { return m_zip; }
    const zip::TZipMaster& ZipMaster1() const { return m_zip; }

    // The path worked out at opening; the conversions start from it.
    QString archivePath() const { return m_archivePath; }
    // Opens the archive: it becomes the archive path and the component's file.
    void Open(const QString& archivePath);
    // Opening in two halves, so that a large directory is read away from the window: the reader
    // (made on the caller's thread) runs anywhere and touches nothing but the file; Open takes
    // what it read.
    static std::function<zip::TZipMaster::DirectoryRead()> directoryReader(const QString& archivePath);
    // A seam for tests: the readers made from now on call `hold` where they start, so a test can
    // keep a read going while it looks at the window (empty: no hold).
    static void setReaderHold(std::function<void()> hold);
    void Open(const QString& archivePath, zip::TZipMaster::DirectoryRead read);
    // The file the component works on now (it moves between the zip and the program).
    QString ZipFileName() const { return m_zip.ZipFileName(); }
    const QList<zip::ZipDirEntry>& entries() const { return m_zip.ZipContents(); }
    QString comment() const { return m_zip.ZipComment(); }

    ExtractOutcome Extract(const ExtractRequest& request);
    // Adds one file specification (a path, or a folder followed by "*.*"); false when nothing
    // was asked of the component.
    bool ZipAdd(const QString& spec, const AddRequest& request);
    // Deletes the entries of the selected rows (each by its place in the directory).
    void Delete(const QList<zip::ZipDirEntry>& selected, bool confirm);
    void Test();

    // ">> EXE": the component's file becomes a self-extracting program; true when it did.
    bool ClicBtn3dEXE(const SfxRequest& request);
    // ">> ZIP": the self-extracting program becomes a zip archive again; true when it did.
    bool ClicBtn3dZIP();
    // Fills the component's self-extractor settings and converts (a self-extracting program is
    // made a zip first); 0 on success, else the component's code.
    int ZipToExe(const SfxRequest& request);

    // The self-extractor message with its buttons, as the stub reads it.
    static QString sfxMessage(const SfxRequest& request);

private:
    bool yes(const QString& question);
    void onProgress(zip::TProgressType type, qint64 size);

    ArchiveReport& m_report;
    std::unique_ptr<platform::Questions> m_zipQuestions;  // the report, as the component's questions
    zip::TZipMaster m_zip;
    QString m_archivePath;
    qint64 m_batchSize = 0;
    qint64 m_batchDone = 0;
    int m_batchFiles = 0;
};

} // namespace kvr::explorer
