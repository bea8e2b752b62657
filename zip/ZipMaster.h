#pragma once
// TZipMaster: the zip component the main program and the Explorer companion drive. Archives,
// file specs and folders are Windows-form paths resolved through the drive table.
//
// The component has no widgets. When not Unattended it asks its questions (passwords as masked
// input boxes, overwriting as Yes/No confirmations) and shows its error messages (error boxes,
// OK) through the question interface in `questions`. Long operations call the platform's event
// pump between steps, so a window stays alive and can set Cancel. Archives are written through
// the platform's MediumFile, so a full simulated medium fails the write as a real one would.
// Relative file specs count from RootDir (the process's current folder when it is empty).

#include "platform/FileSystem.h"
#include "platform/Questions.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kvr::zipcore {
struct Directory;
}

namespace kvr::zip {

enum AddOpt {
    AddDirNames = 0x01,     // store folder names with the files
    AddRecurseDirs = 0x02,  // enter sub-folders; the spec's mask applies in each of them
    AddHiddenFiles = 0x04,  // take hidden files and folders too
    // Only new files and files whose size or time differ from their entry's; the entries kept are
    // checked against their CRC, and a damaged one is stored again from its file
    AddUpdate = 0x08,
    AddEncrypt = 0x10,      // traditional PKWARE encryption with Password
};
Q_DECLARE_FLAGS(AddOpts, AddOpt)

enum ExtrOpt {
    ExtrDirNames = 0x01,   // recreate the stored folders below ExtrBaseDir
    ExtrOverWrite = 0x02,  // replace existing files without asking
    ExtrTest = 0x04,       // read and check every entry, write nothing
};
Q_DECLARE_FLAGS(ExtrOpts, ExtrOpt)

// Extensions whose files are stored without compression.
enum AddStoreExt {
    assGIF = 0x001, assPNG = 0x002, assZ = 0x004, assZIP = 0x008, assZOO = 0x010, assARC = 0x020,
    assLZH = 0x040, assARJ = 0x080, assTAZ = 0x100, assTGZ = 0x200, assLHA = 0x400,
};
Q_DECLARE_FLAGS(AddStoreExts, AddStoreExt)

enum SFXOpt {
    SFXAskCmdLine = 0x01,       // ask before running the command line
    SFXAskFiles = 0x02,         // the user may change the extraction folder
    SFXAutoRun = 0x04,          // a program named "!..." extracts without questions
    SFXHideOverWriteBox = 0x08, // no overwrite question
    SFXNoSuccessMsg = 0x10,     // no message at the end
};
Q_DECLARE_FLAGS(SFXOpts, SFXOpt)

enum TSFXOverWriteMode { OvrConfirm = 0, OvrAlways = 1 };
enum THowToDelete { htdFinal = 0, htdAllowUndo = 1 };

enum TProgressType { NewFile, ProgressUpdate, EndOfBatch, TotalFiles2Process, TotalSize2Process };

struct ZipDirEntry {
    QString FileName;          // stored name as shown (UTF-8, code page 437 or Latin-1 read), folders separated by backslashes
    // Where the file name begins in FileName: a name made on Unix can hold backslashes of its
    // own, which separate no folders. -1: after the last backslash.
    int NameStart = -1;
    quint32 DateTime = 0;      // DOS date-time, local
    // Seconds since 1970 (UTC): the extra fields' modification time when they hold one (to the
    // second, where the DOS time has two), else the DOS time's; 0 unknown.
    qint64 ModTime = 0;
    qint64 CompressedSize = 0;
    qint64 UncompressedSize = 0;
    bool Encrypted = false;
    quint32 CRC32 = 0;
    quint64 Index = 0;         // position in the archive's directory

    // The file name, and the folder part with its trailing backslash (empty at the top).
    QStringView Name() const { return QStringView(FileName).mid(nameStart()); }
    QStringView Folder() const { return QStringView(FileName).left(nameStart()); }
    qsizetype nameStart() const { return NameStart >= 0 ? NameStart : FileName.lastIndexOf(u'\\') + 1; }
};

// The self-extractor settings stored in the programs ConvertSFX writes.
struct SfxSettings {
    SFXOpts options;
    TSFXOverWriteMode overWriteMode = OvrConfirm;
    QString caption;
    QString defaultDir;   // "><" for the user's temporary folder
    QString commandLine;  // "><" for the folder extracted to
    QString message;      // first character \x01: OK Cancel, \x02: Yes No, else OK
    QByteArray icon;      // .ico file contents, empty for none

    QByteArray serialize() const;
    static std::optional<SfxSettings> parse(const QByteArray& data);
};

class TZipMaster {
public:
    TZipMaster();
    ~TZipMaster();
    TZipMaster(const TZipMaster&) = delete;
    TZipMaster& operator=(const TZipMaster&) = delete;

    // Where the component asks; nullptr: platform::defaultQuestions().
    platform::Questions* questions = nullptr;

    // Events.
    std::function<void(TProgressType type, const QString& fileName, qint64 size)> OnProgress;
    std::function<void(int errorCode, const QString& message)> OnMessage;
    // Whether OnMessage is given the text of an information (code::Info): a handler that reads only
    // the code of these turns it off, and each file's path is then not made for it.
    bool InfoTexts = true;

    // What identifies the archive file whose directory m_entries holds: it is read again only
    // when it changed (a directory of many entries costs more than the job's other steps).
    struct FileStamp {
        QString native;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modified = 0, changed = 0;  // times in nanoseconds
        bool operator==(const FileStamp&) const = default;
    };
    // An archive's directory read apart from any component, so that a large one can be read on
    // another thread; SetFileName takes it instead of reading the archive again.
    struct DirectoryRead {
        QString zipFileName;
        std::optional<FileStamp> stamp;  // none: no archive file
        QList<ZipDirEntry> entries;
        QString comment;
        std::shared_ptr<const zipcore::Directory> directory;  // every entry, folders included
        QString problem;  // why the central directory could not be read, or the file not at all
    };
    // Touches nothing but the file; `nativePath` is the Linux form of `dosPath`.
    static DirectoryRead ReadDirectoryOf(const QString& dosPath, const QString& nativePath);

    // The archive. Setting the name reads its directory (no entries when it is missing or unreadable).
    QString ZipFileName() const { return m_zipFileName; }
    void SetFileName(const QString& dosPath);
    // The same with a directory read before: it is taken unless the archive changed since.
    void SetFileName(const QString& dosPath, DirectoryRead read);
    void SetZipFileName(const QString& dosPath) { SetFileName(dosPath); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    // Why the archive's central directory could not be used (its entries then come from their
    // local headers and what lay past the damage is unknown); empty for a sound directory.
    QString DirectoryProblem() const;
    const QList<ZipDirEntry>& ZipContents() const { return m_entries; }
    const ZipDirEntry& DirEntry(int index) const { return m_entries.at(index); }
    QString ZipComment() const { return m_comment; }
    // Writes the comment into the archive; 0 on success.
    int SetZipComment(const QString& comment);
    void ReadDirectory();

    // One file spec of an add with the folder its relative parts and stored names count from
    // (RootDir's part) and whether its walk enters sub-folders (AddRecurseDirs' part).
    struct AddSpec {
        QString spec;
        QString rootDir;
        bool recurseDirs = true;
    };

    // Options.
    QStringList FSpecArgs;
    // When not empty, an add takes these in order instead of FSpecArgs, RootDir and
    // AddRecurseDirs, and writes the archive once for all of them: as a run of adds, one per
    // spec, would leave it (a file of a later spec under the stored name of one of an earlier
    // spec takes its place unless it has its size and time), without writing the archive again
    // for each spec.
    QList<AddSpec> FSpecList;
    QStringList FSpecArgsExcl;
    // Rows picked from a listing, which Extract and Delete take instead of FSpecArgs when there
    // are any: each entry by its place in the directory (Index), so that entries sharing a name
    // are told apart. One whose place no longer holds its name (the archive changed since it was
    // listed) matches nothing and is reported so.
    QList<ZipDirEntry> FSpecEntries;
    // The Windows-form folder relative specs of FSpecArgs and FSpecArgsExcl count from, and
    // relative stored names from; empty: the process's current folder.
    QString RootDir;
    AddOpts AddOptions;
    int AddCompLevel = 9;
    AddStoreExts AddStoreSuffixes;
    QString Password;
    QString ExtrBaseDir;
    ExtrOpts ExtrOptions;
    bool Unattended = false;
    bool Verbose = false;
    bool Trace = false;
    bool ConfirmErase = false;
    THowToDelete HowToDelete = htdFinal;
    qint64 KeepFreeOnDisk1 = 0;

    // Self-extractor settings.
    QString SFXPath;  // the stub: a Windows-form path, or a bare name looked for in the program folder
    SFXOpts SFXOptions;
    TSFXOverWriteMode SFXOverWriteMode = OvrConfirm;
    QString SFXCaption;
    QString SFXDefaultDir;
    QString SFXCommandLine;
    QString SFXMessage;
    QByteArray SFXIcon;
    // Takes an .ico file's contents as the icon of the programs ConvertSFX writes.
    void SetSFXIcon(const QByteArray& icoData) { SFXIcon = icoData; }

    // Operations: each returns when done; SuccessCnt() is the number of files it handled.
    int Add();
    int Extract();
    int Test();  // Extract with ExtrTest
    int Delete();
    // <name>.zip -> <name>.exe (stub + settings + zip), which replaces the zip and becomes
    // ZipFileName; refuses any other extension. 0 on success. Given `exeTarget`, the program is
    // written there instead (a file of that name is replaced only by the whole new program).
    int ConvertSFX(const QString& exeTarget = {});
    // <name>.exe -> <name>.zip, which replaces the program and becomes ZipFileName; the
    // program's self-extractor settings are loaded into the SFX properties. 0 on success.
    // Given `zipTarget`, the zip is written there instead and the program stays as it is (the
    // first step of making it again).
    int ConvertZIP(const QString& zipTarget = {});
    // The platform's copy: 0 copied; -1 target not created; -2 read or write error (a full medium
    // included); -3 source missing or not opened; -4 date not set (the copy is kept); -9 source
    // and copy sizes differ.
    int CopyFile(const QString& source, const QString& destination);
    // Those codes for an outcome of the platform's copy.
    static int CopyFileCode(platform::CopyStatus status);
    // Asks for a password twice; returns it (and sets Password), empty when cancelled or different.
    QString GetAddPassword();

    int SuccessCnt() const { return m_successCnt; }

    // A file by its device and inode, as the file search found it.
    struct FileId {
        quint64 device = 0, inode = 0;
    };
    // Whether another program holds a file open, asked of each file an add takes while it
    // searches: the check needs no look-up of the file's path, and the add keeps the identity of
    // those few files only.
    std::function<bool(quint64 device, quint64 inode)> IsHeldOpen;
    // Whether a file is one the caller itself appends to while the add runs (its own log), asked
    // of each file an add takes. It is stored as the search found it: its first bytes, up to the
    // size it had then, which are what it held then. That it grew meanwhile is no change.
    std::function<bool(quint64 device, quint64 inode)> IsAppendedTo;
    // The file the last NewFile event of an add named when IsHeldOpen said it is held, else {}.
    FileId NewFileId() const { return m_newFileId; }

    // An entry an update add found damaged (its data read against their CRC): its name as shown
    // and what is wrong, as the component's messages word it.
    struct DamagedEntry {
        QString name;
        QString problem;
        QByteArray rawName;  // as stored
    };
    // The damaged entries the last add stored again from their files.
    const QList<DamagedEntry>& StoredAgain() const { return m_storedAgain; }
    // The damaged entries the archive still holds: no add since found their files. An add that
    // finds one stores it again.
    const QList<DamagedEntry>& DamagedEntries() const { return m_checked.damaged; }
    bool Busy() const { return m_busy; }
    bool Cancel = false;
    int ErrCode() const { return m_errCode; }

    // Kept for the callers; the library is linked in.
    int Load_Zip_Dll();
    int Load_Unz_Dll();
    void Unload_Zip_Dll();
    void Unload_Unz_Dll();

    // The store-suffix set every caller uses by default.
    static AddStoreExts defaultStoreSuffixes();

    class Impl;

private:
    friend class Impl;
    class ExtractReport;
    // Hands a message to OnMessage (and notes an error's code); the text.
    QString announce(int code, int id, const QString& a1 = {}, const QString& a2 = {});
    void message(int code, int id, const QString& a1 = {}, const QString& a2 = {});
    void info(int id, const QString& a1 = {}, const QString& a2 = {});
    void error(int id, const QString& a1 = {}, const QString& a2 = {});
    void progress(TProgressType type, const QString& name, qint64 size);
    platform::Questions& ask() const { return platform::questionsOr(questions); }
    bool begin();
    void end();

    void readDirectory(bool report);
    // What the update checks know goes with another archive name.
    void forgetChecks(const QString& dosPath);
    // Formats the text of a message id.
    static QString messageOf(int id, const QString& a1, const QString& a2);

    static std::optional<FileStamp> stampOf(const QString& native);
    void adoptDirectory(DirectoryRead read, bool report);

    QString m_zipFileName;
    QList<ZipDirEntry> m_entries;
    std::shared_ptr<const zipcore::Directory> m_directory;
    QString m_comment;
    std::optional<FileStamp> m_readStamp;  // the archive as it was when m_entries was read
    // What the update adds' checks know of the archive as it was after the last of them: every
    // entry checked or written then, these damaged. An archive changed since is checked again.
    struct Checked {
        std::optional<FileStamp> stamp;
        QList<DamagedEntry> damaged;
    } m_checked;
    QList<DamagedEntry> m_storedAgain;
    int m_successCnt = 0;
    FileId m_newFileId;
    int m_errCode = 0;
    bool m_busy = false;
};

} // namespace kvr::zip

Q_DECLARE_OPERATORS_FOR_FLAGS(kvr::zip::AddOpts)
Q_DECLARE_OPERATORS_FOR_FLAGS(kvr::zip::ExtrOpts)
Q_DECLARE_OPERATORS_FOR_FLAGS(kvr::zip::AddStoreExts)
Q_DECLARE_OPERATORS_FOR_FLAGS(kvr::zip::SFXOpts)
