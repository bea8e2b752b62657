#pragma once
// The main window of the backup program: the launcher and the display of a running job.
// Components carry the names the rest of the program uses (objectName = member name).

#include "main/FileFind.h"
#include "package/query/QuerySection.h"
#include "package/settings/Admini.h"
#include "zip/ZipMaster.h"
#include "platform/gui/Dialogs.h"

#include <QMainWindow>
#include <QStringList>

#include <QSet>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace kvr::mainprog {

class TDRLabel;
class TFileLabel;
class THemisphereButton;
class TImage;
class TSplitIt;

// Hints are "tooltip|status line"; a hint without "|" serves as both.
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);
void setHint(QWidget* control, const QString& hint);
void setHint(QAction* action, const QString& hint);
QString hintOf(const QObject* control);

inline const QString kFeatureDeactivated = QLatin1String(settings::admini::FeatureDeactivatedHint);

// The job values this window reads and edits; the query runners fill them.
struct FormJob {
    QString destination = QStringLiteral("C:\\");
    QString iconIndex = QStringLiteral("9999");  // held as text, 9999 = none chosen
    QString iconFile;                             // empty: the icon library
    QString patchExeKvr;                          // application folder of a query file
};

// The state of the running job beyond what the window's controls hold: filled by a runner, read
// by the zip job, the copy, the report and the quit step.
struct RunState {
    QString sectionName;
    QString dataFolder;      // with a trailing backslash, or empty
    QString spec;            // the include spec; the job's name in messages
    QString exclusions;      // "|mask|mask"
    QString archiveName = QStringLiteral("NoName");
    QString note;
    int level = 1;
    int kept = 5;            // dated archives kept on the destination
    QString sfxTitle;
    QString extractFolder = QStringLiteral("C:\\");
    QString command;
    bool overwrite = false;
    // Query file only.
    QString nameExeKvr;
    QString toRun;

    QString workArchive;     // in the work directory; .exe after a self-extracting conversion
    QString finalArchive;    // destination + date prefix + archive file name
    bool destinationRemovable = false;
    int filesDone = 0;
    int filesToDo = 0;
    qint64 totalSize = 0;
    int lastZipCode = 0;
    qint64 startTicks = 0;
    qint64 endTicks = 0;
    QString statistics;      // "[ files / reduction% / time]"
    bool archiveMade = false;
    bool noArchive = false;  // the zip component said it created no archive
    int filesZipped = 0;     // files the zip adds of this job handled
    qint64 titleTicks = -1;  // when the application's title last showed the count

    // The medium in the destination drive.
    QString currentLabel;
    QString newLabel;
    int diskCount = 0;
    int diskWeekday = 0;     // 1 = Sunday .. 7 = Saturday; 0 until a medium was read
};

// Files other processes hold open, as (device, inode) pairs: taken once per job, so the in-use
// test of every zipped file is a set look-up.
class OpenFilesSnapshot {
public:
    void take();
    bool heldOpen(const QString& nativePath) const;
    static quint64 key(quint64 device, quint64 inode) { return (device << 40) ^ inode; }
    QSet<quint64> keys;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- components ----
    QGroupBox* InfoProcessus;
    QLabel* Lb3dRep;
    QLabel* Lb3dDest;
    TFileLabel* LbFileRep2Sav;
    TFileLabel* LbFileDest;
    QFrame* Panel1;
    QLabel* LabelInfo;
    THemisphereButton* Bttn3dAbout;
    THemisphereButton* Bttn3dPopMnu;

    QGroupBox* VisuZippage;
    TImage* Image1;
    TFileLabel* LbFileBgZipd;
    QLabel* Lb3dFinalInfos;
    QLabel* LbFileNbProcess;
    QProgressBar* ProgressBar1;
    QPlainTextEdit* memolog;
    QListWidget* ListBox3;

    QFrame* PnExplo;
    QFrame* BvlExplo;
    TDRLabel* Lb3dExplo;
    THemisphereButton* Bttn3DDelComboPath;
    TSplitIt* SplitIt1;
    QComboBox* ComboPath;

    THemisphereButton* BtQuitter3D;

    QLabel* LbError;
    QListWidget* ListBox1;
    QLabel* LbFileInUse;
    QListWidget* ListBox2;
    QFrame* PlRequete;
    THemisphereButton* Button3DRequete;
    TDRLabel* Label3Requete;
    QFrame* PlNotice;
    TDRLabel* Label3DNotice;
    THemisphereButton* Button3DNotice;
    TImage* Image3;
    QLabel* Label1;
    QFrame* PnFormat;
    THemisphereButton* Bttn3DForDsk;
    TDRLabel* Lb3dFormat;
    THemisphereButton* Bttn3dForZip;
    QCheckBox* CbAutomation;
    QCheckBox* CbEject;
    QCheckBox* CbAutoClose;

    QStatusBar* StatusBar1;
    QTimer* CloseTimer;

    // Hidden holders of the running query's options.
    QCheckBox* CbPath;
    QCheckBox* CbSubDir;
    QCheckBox* CBDatePrefix;
    QCheckBox* CBExe;
    QCheckBox* CbUpdateZip;
    QCheckBox* CBPassWord;
    QCheckBox* JJMM;
    QCheckBox* CbQuitOS;
    QCheckBox* CbSuccesMsg;
    QCheckBox* CbAutoRun;
    QCheckBox* CbAskFiles;
    QGroupBox* GroupBox1;
    QCheckBox* CbOk;
    QCheckBox* CbOkEsc;
    QCheckBox* CbYesNo;
    QCheckBox* CbSFXMsg;
    QLineEdit* EdMsgSfx;
    QLineEdit* edTypeboiteInt;
    TImage* Image2;

    // Popup menu.
    QMenu* PopupMenu1;
    QAction* Editerlefichierinidesparamtrages1;
    QAction* Voirleprocessusdesauvegarde1;
    QAction* DskTurn;
    QAction* PswTime;
    QAction* admini;
    QMenu* LOG;
    QAction* SaveLog;
    QAction* DelLog;
    QAction* ViewLog;
    QAction* Gif;
    QAction* AffichageHint;
    QAction* about;

    // ---- state the other units fill ----
    // The administrator's permissions as the settings grant them (all allowed until read).
    settings::admini::Permissions perms;
    FormJob job;
    QStringList arguments;   // the command line, program name first
    bool gifAnimate = true;  // the GIF pictures' animate option

    // ---- seams: the program block plugs the dialog service, the launch routine and the disk
    // units in here; unset, questions answer Cancel and nothing is started or formatted ----
    std::function<platform::MsgResult(const QString& text, platform::MsgType, platform::MsgButtons)> askUser;
    std::function<int(const QString& commandLine, int showMode, bool wait)> WinExecAndWait32;
    std::function<int(const QString& caption, QChar drive)> FormatDisk;  // 0 = formatted
    std::function<QChar()> FindZip100Drive;                               // blank when none

    // ---- start-up and layout ----
    // The window's own start-up steps: narrow layout, caption, hint timing, the log view, the
    // leftovers of an interrupted zip, the path field filled with the drive roots.
    void FormCreate();
    void ShowLongHint(const QString& hint);
    // The launcher: queries and help panels in the right-hand column, lists hidden.
    void ShowLauncherLayout();
    void setFormWidth(int width);
    int narrowWidth() const;
    int wideWidth() const;
    void WidenForm();
    void LargeForm();

    // ---- path field, free-space label, format buttons ----
    void ComboPathChange();
    void ComboPathDblClick(bool ctrlHeld);
    void Bttn3DDelComboPathClick();
    void SplitIt1Split(int newPos);
    void UpdateLbExplo();
    void Lb3dExploClick();
    void OpenExplorer(bool withLog);
    void Bttn3DForDskClick();
    void Bttn3dForZipClick();
    void CreerRepertoire();
    // True when the key is accepted by the path field (else it inserts nothing).
    static bool ComboPathAcceptsChar(QChar c);

    // ---- job display ----
    QPoint PutMouseOnControl(QWidget* control);
    void GifImageShow(const QString& fileName, bool animate);
    void FormShow();
    void edTypeboiteIntChange();
    void ListBox1Click();

    // Appends a line to the log view (saved whole at quit).
    void Log(const QString& line);

    // ---- run state (Unit1Run.cpp, Unit1Zip.cpp, Unit1Copy.cpp, Unit1Report.cpp) ----
    RunState run;
    std::unique_ptr<zip::TZipMaster> ZipMaster1;
    TFileSearch FileSearch1;
    OpenFilesSnapshot openFiles;
    std::unique_ptr<platform::TIniFile> queryFile;  // the query file of a FichierKvr run
    bool soundFlag = true;
    int autoCloseDelay = 20;
    bool screenSaverWasActive = false;
    QueryOptions jobOptions;      // the options of the query read last
    QString shortcutFolder;
    QString otherShortcutFolder;

    // Creates the zip component and ties the timer, the quit button and the menu to the run.
    void setUpRun();
    void applyQueryOptions(const QueryOptions& options);
    void placePathCaret();
    void showIfNeverClosing();
    // The permanent password and auto-close delay dialog of the menu.
    void PswTimeClick();

    // ---- start-up and runners (Unit1Run.cpp) ----
    // The start-up steps of the program block after the window exists: screen saver, shortcut
    // folders, path history and the dispatch on the first argument. False for an argument that
    // asks for nothing known (the program then ends).
    bool StartUp();
    void AucunParametre();
    void LoadGlobalSet();
    void LoadSetNbSection();
    void OneRequete();
    void AllArchives();
    void FichierKvr();
    void FindExePatchAllDrive();
    void FileSearch1FileFind(const QString& folder, const TSearchRec& info);
    void FileSearch1ChangeFolder(const QString& folder, const TSearchRec& info);
    // Fills the include list from the spec as OneRequete and AllArchives do.
    void fillIncludeList();

    // ---- zip job (Unit1Zip.cpp) ----
    void GoForZip();
    void Zippage();
    void ZippageForKvrFiles();
    void AskPassword();
    static QString BuildSfxCommandLine(const QString& command, const QString& dataFolder, bool storedPaths);
    void ZipMaster1Progress(zip::TProgressType type, const QString& fileName, qint64 size);
    void ZipMaster1Message(int errorCode, const QString& message);
    void RatioFilesStatusBar();
    // (1 - compressed / uncompressed) x 100, halves to even; 0 when either is 0.
    static int reductionPercent(qint64 uncompressed, qint64 compressed);

    // ---- medium checks and copy (Unit1Copy.cpp) ----
    void VerifPresenceDskSinonDD();
    void AskForDisk();
    void ReadVolLabel(const QString& root);
    static bool TestWriteDisk(QChar letter);
    static QString WritingCountText(const QString& root);
    void CopieSupport();
    // Copies through a temporary name in the target folder, renamed when complete; the codes of
    // the zip component's copy (0, -1, -2, -3, -4, -9). A simulated medium that fills up
    // mid-copy is a write error (-2).
    static int copyToMedium(const QString& source, const QString& target);

    // ---- report, countdown and quit (Unit1Report.cpp) ----
    void InfosErreurs();
    void InfosPASErreurs();
    void InfosDES_Erreurs();
    void CloseTimerTimer();
    void BtQuitter3DClick();
    void EjectClose();
    // The target label with the size of the archive as it ended up.
    void showTargetSize();
    // The log view's lines, as saved to the log file.
    QStringList logLines() const;
    void setLogLines(const QStringList& lines);

    // ---- cut into volumes and restore (Unit1CutRestore.cpp) ----
    // Hands the current archive to the cut window.
    void SpanFile();
    // Shows the restore window modally.
    void Restore();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closing the window quits the way the quit button does (log saved, medium ejected).
    void closeEvent(QCloseEvent* event) override;

private:
    void buildInfoGroup(QWidget* central);
    void buildZipGroup(QWidget* central);
    void buildExploPanel(QWidget* central);
    void buildRightColumn(QWidget* central);
    void buildHiddenHolders(QWidget* central);
    void buildMenu();
    platform::MsgResult ask(const QString& text, platform::MsgType type, platform::MsgButtons buttons);
    QString firstArgument() const;
    void comboPathEnter();
    void formatDone(int result);

    bool m_centreOnShow = false;
    bool m_logStarted = false;
    bool m_quitting = false;
};

} // namespace kvr::mainprog
