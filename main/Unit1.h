#pragma once
// The main window of the backup program: the launcher and the display of a running job. Its
// layout, captions and hints are the Designer form Unit1.ui.

#include "main/QueryJob.h"
#include "package/Help.h"
#include "package/cut/CutOwner.h"
#include "package/controls/Hint.h"
#include "package/settings/Admini.h"
#include "platform/gui/Dialogs.h"

#include "ui_Unit1.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;

namespace kvr::mainprog {

inline const QString kFeatureDeactivated = QLatin1String(settings::admini::FeatureDeactivatedHint);

// What the window keeps of the running query for its own display: the self-extractor's icon
// (its index held as text, 9999 = none chosen) and the application folder the user picks.
struct FormJob {
    QString iconIndex = QStringLiteral("9999");
    QString iconFile;      // empty: the icon library
    QString patchExeKvr;   // the folder clicked in the list of a query file's application search
};

class TForm1 : public QMainWindow, public Ui::Form1, public QueryJobReport, public CutOwner {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The form's components are those of Unit1.ui (objectName = member name). The query's
    // options live in the job (QueryJob::run), not in controls; the hidden group GroupBox1 keeps
    // the icon image the self-extractor's icon is drawn in and the box-type edit with its three
    // boxes (edTypeboiteIntChange). The timer is the one component that is not a widget.
    QTimer* CloseTimer;

    // ---- state the other units fill ----
    // The administrator's permissions as the settings grant them (all allowed until read).
    settings::admini::Permissions perms;
    FormJob job;
    // The job the runners run; it lives as long as the window, so its destination and options
    // stay for the quit step and the window's commands.
    std::unique_ptr<QueryJob> queryJob;
    QStringList arguments;   // the command line, program name first
    bool gifAnimate = true;  // the GIF pictures' animate option

    // ---- seams: the program block plugs the launch routine and the disk units in here; unset,
    // nothing is started or formatted ----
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

    // Appends a line to the log view and, when the log is kept, to the log file.
    void Log(const QString& line) override;

    // ---- run state (Unit1Run.cpp, Unit1Zip.cpp, Unit1Report.cpp) ----
    bool soundFlag = true;
    int autoCloseDelay = 20;
    bool screenSaverWasActive = false;
    // No screen shows the window (offscreen): nobody could close it, so every run ends after
    // its countdown, also a failed one or one without auto-close.
    bool unwatched = false;
    QString shortcutFolder;
    QString otherShortcutFolder;

    // Ties the timer, the quit button and the menu to the run.
    void setUpRun();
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
    void OneRequete();
    void AllArchives();
    void FichierKvr();

    // ---- what the job reports (Unit1Run.cpp, Unit1Zip.cpp, Unit1Report.cpp, Unit1CutRestore.cpp) ----
    void queryReady(JobKind kind, const QueryOptions& options) override;
    void applicationSearch(Search step, const QString& folder) override;
    std::optional<QString> chooseApplicationFolder(const QStringList& folders) override;
    std::optional<QString> cutIntoVolumes(const QString& copyPath, const QString& destination) override;
    int launch(const QString& commandLine, int showMode, bool wait) override;
    bool ctrlHeld() override;
    QByteArray sfxIcon() override;
    void logLine(const QString& line) override;
    void progress(const backup::JobProgress& progress) override;
    platform::Questions& questions() override;
    void error(const QString& text) override;
    void fileInUse(const QString& path) override;
    void result(const backup::JobResult& result) override;
    // A line of the error list from the cut window: it counts for the running job's verdict.
    void addError(const QString& line) override;
    // The program was started with a job to run.
    bool jobRunning() const override { return arguments.size() > 1; }

    // ---- report, countdown and quit (Unit1Report.cpp) ----
    void InfosErreurs(const backup::JobResult& result);
    void InfosPASErreurs(const backup::JobResult& result);
    void InfosDES_Erreurs(const backup::JobResult& result);
    void CloseTimerTimer();
    void BtQuitter3DClick();
    void EjectClose();
    // The target label with the size of the archive as it ended up.
    void showTargetSize(const backup::JobResult& result);
    // The log view's lines, as saved to the log file.
    QStringList logLines() const;
    void setLogLines(const QStringList& lines);
    // Appends the lines the log file does not hold yet; false (m_logError saying why) when they
    // could not be written, and are kept for the next try.
    bool writeLogFile();

    // ---- restore (Unit1CutRestore.cpp) ----
    // Shows the restore window modally.
    void Restore();

    // ---- the window's commands (Unit1Commands.cpp) ----
    // The keys, seen before the control that has the focus; true when the key was a command.
    bool FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void ResetTimeOut();
    void SpanFileKey();          // F7
    void RestoreKey();           // F8
    void OpenLogFile();          // Alt+F9
    void EmptyWorkDirectory();   // Alt+F10
    void OpenSettingsFile();     // Alt+F11
    void Bttn3dAboutClick();
    void aboutClick();
    void Bttn3dPopMnuClick();
    // Button3DRequete, Label3Requete and the menu's queries item: the settings program or,
    // for a query file, the query-file manager.
    void Button3DRequeteClick(QObject* control);
    void adminiClick();
    void Label3DNoticeClick();
    void Button3DNoticeClick();
    void AffichageHintClick();
    void Voirleprocessusdesauvegarde1Click();
    void DskTurnClick();
    void GifClick();
    void SaveLogClick();
    void DelLogClick();
    void ViewLogClick();
    void CbAutoCloseClick(bool checked);
    void CbAutomationClick(bool checked);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Closing the window quits the way the quit button does (log saved, medium ejected).
    void closeEvent(QCloseEvent* event) override;

private:
    // Connects the commands' controls and menu items; called once, while the window is made.
    void setUpCommands();
    // The key preview, the menu shortcuts over the path field and the hover bevels.
    bool commandEvent(QObject* watched, QEvent* event);
    // Starts an outside program, normal window, not waited for; says so when nothing started.
    void startProgram(const QString& commandLine);
    void openHelp(HelpTopic topic);
    void writeGeneral(const settings::FlagKey& key, bool value);
    // The path field and the free-space label at the splitter's place (the user's drag also
    // keeps it in the settings).
    void placeSplit(int newPos);
    // A settings write that may fail (read-only or full disk): the first failure is reported to
    // the user, the run goes on, and the program ends with the error status.
    void writeSettings(const std::function<void()>& write);
    platform::MsgResult ask(const QString& text, platform::MsgType type, platform::MsgButtons buttons);
    QString firstArgument() const;
    void comboPathEnter();
    void formatDone(int result);

    // The drive table's folders and the product INI the job works with, as the main unit has them.
    void prepareJob();
    void showAllQueriesSummary(const backup::JobResult& result);

    // The zip's file, count and bar as last reported; drawn at most every kZipShowMs, so that a
    // job of many small files spends its time on the files, not on drawing each name.
    static constexpr int kZipShowMs = 50;
    void zipShown(const backup::JobProgress& p);
    void drawZipProgress();
    void dropZipProgress();

    bool m_centreOnShow = false;
    bool m_logStarted = false;
    bool m_quitting = false;
    platform::DialogQuestions m_dialogQuestions{this};  // the window's questions, over it
    bool m_settingsErrorShown = false;
    // The lines of the view the log file does not hold yet ("Save main events" off, or a write
    // that failed), in order, and why the last write failed.
    QStringList m_logUnwritten;
    QString m_logError;
    QElapsedTimer m_titleShown;  // since the application's title last showed the file count
    backup::JobProgress m_zipProgress;
    bool m_zipProgressDrawn = true;
    QElapsedTimer m_zipProgressShown;
    QTimer* m_zipProgressTimer = nullptr;  // draws a report held back once the zip pauses on a file
};

} // namespace kvr::mainprog
