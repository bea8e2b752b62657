#pragma once
// The main window of the backup program: the launcher and the display of a running job.
// Components carry the names the rest of the program uses (objectName = member name).

#include "gui/Dialogs.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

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

inline const QString kFeatureDeactivated = QStringLiteral("Feature DEactivated by your administrator.");

// The administrator's permissions as the settings grant them (all allowed until read).
struct Permissions {
    bool e = true, f = true, c = true, a = true, d = true, n = true, z = true, r = true, l = true;
};

// The job values this window reads and edits; the query runners fill them.
struct FormJob {
    QString destination = QStringLiteral("C:\\");
    QString iconIndex = QStringLiteral("9999");  // held as text, 9999 = none chosen
    QString iconFile;                             // empty: the icon library
    QString patchExeKvr;                          // application folder of a query file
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
    Permissions perms;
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

    // ---- cut into volumes and restore (Unit1CutRestore.cpp) ----
    // The job's archive in the work directory and its path on the destination, as the zip job
    // and the copy leave them; SpanFile moves the final archive to the destination of the cut.
    QString workArchive;
    QString finalArchive;
    // Hands the current archive to the cut window.
    void SpanFile();
    // Shows the restore window modally.
    void Restore();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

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
};

} // namespace kvr::mainprog
