#pragma once
// What the two "Queries management" windows share: the settings window of the query sections
// (TCfgForm1) and the query-file manager's window (TKvrProForm1). Their forms hold the same
// controls under the same names; the base QueriesWindow connects and drives those, each window
// adds what is its own. Besides: their popup menu's date-format items, the administrator lock at
// their creation, the shortcut folders they keep, the checks and messages of a save, and their
// mouse-over effects.

#include "package/query/QuerySection.h"
#include "package/settings/Admini.h"
#include "package/settings/General.h"
#include "platform/Questions.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QEvent;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace kvr {
class TBrowseForFolderDialog;
class TDRLabel;
class TFileLabel;
class THemisphereButton;
namespace platform {
class Dialogs;
class TIniFile;
}
}

namespace kvr::config {

class TCfgSFX;
class TScheduleGroup;

// The controls both forms hold, under the names both use.
struct QueriesControls {
    QStatusBar* StatusBar1;
    QTabWidget* PageControl1;
    QWidget* TabAdd;
    THemisphereButton* Btn3dNew;
    TDRLabel* DRLabel2;
    THemisphereButton* Bttn3dAdd;
    TDRLabel* DRLabel3;
    THemisphereButton* Bttn3DModifCmd;
    TDRLabel* Lb3dModifCmd;
    THemisphereButton* Bttn3dDelCmd;
    TDRLabel* Lb3DDelCmd;
    THemisphereButton* Quitter;
    QFrame* PnlReset;
    QFrame* Panel3;
    QFrame* Panel6;
    QFrame* Panel7;
    QPushButton* BttnBrowse;
    QLineEdit* EdArchiveName;
    QComboBox* ComboPath;
    THemisphereButton* Bttn3dBrowseFolder;
    THemisphereButton* Bttn3DDelComboPath;
    QCheckBox* CBExe;
    QCheckBox* CBDatePrefix;
    QCheckBox* CBPassWord;
    QCheckBox* CBUpdateZip;
    QCheckBox* CbQuitOS;
    QCheckBox* CbAutoClose;
    QCheckBox* CbEject;
    QSpinBox* EdTxComp;
    QSpinBox* EdArchAge;
    QLineEdit* EditComment;
    QLineEdit* Edit1;
    TScheduleGroup* GbSchedule;
    TDRLabel* Lb3dExeOptions;
    QLabel* LbZipExt;
    QLabel* LbDateZip;
    TFileLabel* LbFileRep2Sav;
    TFileLabel* LbFileDest;
    QMenu* PopupMenu1;
    QMenu* FormatDate;
    QAction* JJMM;
    QAction* MMJJ;
    QAction* StorePassword;
    QAction* AffichageHint;

    template <typename Form>
    static QueriesControls of(const Form& f)
    {
        return {f.StatusBar1,     f.PageControl1,   f.TabAdd,        f.Btn3dNew,       f.DRLabel2,
                f.Bttn3dAdd,      f.DRLabel3,       f.Bttn3DModifCmd, f.Lb3dModifCmd,  f.Bttn3dDelCmd,
                f.Lb3DDelCmd,     f.Quitter,        f.PnlReset,      f.Panel3,         f.Panel6,
                f.Panel7,         f.BttnBrowse,     f.EdArchiveName, f.ComboPath,      f.Bttn3dBrowseFolder,
                f.Bttn3DDelComboPath, f.CBExe,      f.CBDatePrefix,  f.CBPassWord,     f.CBUpdateZip,
                f.CbQuitOS,       f.CbAutoClose,    f.CbEject,       f.EdTxComp,       f.EdArchAge,
                f.EditComment,    f.Edit1,          f.GbSchedule,    f.Lb3dExeOptions, f.LbZipExt,
                f.LbDateZip,      f.LbFileRep2Sav,  f.LbFileDest,    f.PopupMenu1,     f.FormatDate,
                f.JJMM,           f.MMJJ,           f.StorePassword, f.AffichageHint};
    }
};

// The window both are: the commands of their shared buttons, labels and panels, their option
// controls, their popup menu, their keys and closing. The commands that differ are each
// window's own.
class QueriesWindow : public QDialog {
    Q_OBJECT
public:
    // What the windows' questions are made of.
    using Dialogs = platform::Dialogs;
    using MsgButtons = platform::MsgButtons;
    using MsgResult = platform::MsgResult;
    using MsgType = platform::MsgType;

    ~QueriesWindow() override;

    // The administrator lock refused the user: the program ends without using the window.
    bool forbidden() const { return m_forbidden; }

    // Unit state.
    QString iniFileName;
    QString IconeDefautName;
    bool ChgInRq = false;  // the modified flag
    QString PathDest;

    // The lock at the window's creation.
    virtual void AskPassAdmini();
    // Loads the query on screen into the controls.
    virtual void EdNumSectionChange() = 0;
    // The schedule of the controls into Edit1, for the query being saved.
    virtual void relitcomClick() = 0;

    // Commands of the shared controls that each window carries out its own way. The save
    // commands tell whether the query was written.
    virtual void Btn3dNewClick() = 0;
    virtual bool Bttn3dAddClick() = 0;
    virtual bool Bttn3DModifCmdClick() = 0;
    virtual void Bttn3dDelCmdClick() = 0;
    virtual void BttnBrowseClick() = 0;
    virtual void Lb3dExeOptionsClick() = 0;
    // The schedule of Edit1 back into the controls.
    virtual void ListBox1Click() = 0;

    // The top labels: what is saved, and into which archive file.
    void UpdateTop();
    void QuitterClick();
    void PageControl1Change(int page);
    void CBExeClick(bool checked);
    void CBDatePrefixClick(bool checked);
    void ComboPathChange();
    void Bttn3dBrowseFolderClick();
    void Bttn3DDelComboPathClick();
    // Whether the section or file was written.
    bool Enregistrer();
    // Whether the caller may go on: nothing unsaved is lost without the user saying so.
    bool AskSaveChange();

    // Popup menu.
    void StorePasswordClick();
    void FormatDateClick();
    void JJMMClick();
    void MMJJClick();
    void AffichageHintClick();
    // After either date-format item was triggered.
    void dateFormatChosen(QAction* clicked);

protected:
    explicit QueriesWindow(TCfgSFX* CfgSFX, QWidget* parent);

    // After the form is set up: the shared controls are connected and the window's keys
    // previewed; hoverLabels sink while the mouse is over them.
    void setUpControls(const QueriesControls& controls, QList<QFrame*> hoverLabels);
    // The shared part of the creation: the hint delays, the date format, the lock. False when
    // the lock refused the user.
    bool createShared();

    // The shared options of a query into the controls and back; the schedule into Edit1.
    void showOptions(const QueryOptions& q, const QString& schedule);
    void readOptions(QueryOptions& q) const;
    // The end of a load: the schedule and the labels shown, nothing changed.
    void finishLoading();

    void changed();
    MsgResult ask(const QString& text, MsgType type, MsgButtons buttons);
    // Saves the query with the schedule of the controls and loads it again. A refused or failed
    // save keeps the entries: nothing is loaded over them.
    bool saveAndLoad();
    bool writeToIni(const std::function<void()>& write, const QString& what);

    // What the top label of what is saved shows.
    virtual QString sourceText() const = 0;
    // The page shown after a page change that nothing unsaved held up.
    virtual void showPage() = 0;
    // The icon index the options dialog offers when the archive becomes self-extracting or not.
    virtual int sfxIconIndex(bool sfx) const = 0;
    // Writes the window's query; false when it could not be written (the user was told).
    virtual bool writeQuery() = 0;
    virtual settings::general::ShortcutFolders shortcutFolders() const = 0;
    // At closing, after nothing unsaved was lost: what the window keeps and starts.
    virtual void closing() = 0;
    // After the date format changed, before the top labels are shown again.
    virtual void dateFormatChanged() {}
    virtual bool formKey(int key, Qt::KeyboardModifiers modifiers) = 0;

    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    std::unique_ptr<platform::TIniFile> FIni;
    TCfgSFX* CfgSFX;
    TBrowseForFolderDialog* BFolder1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    bool m_forbidden = false;
    bool m_loading = false;
    bool m_closing = false;
    int m_page = 0;
    // While a save loads its query again: the schedule string it wrote, which the load does not
    // warn about a second time.
    QString m_savedSchedule;

private:
    QueriesControls form{};
    QList<QFrame*> m_hoverLabels;
};

// The administrator lock at a window's creation, skipped while the main program runs. A wrong
// password with the settings forbidden shows "Forbidden use by your administrator" and asks the
// application to end. typedDigest receives the digest of what was typed, when it was asked.
settings::admini::LockResult askAdministratorLock(QWidget* window, const platform::TIniFile& ini,
                                                  QString* typedDigest = nullptr);

// The shortcut folders of [general], each created with its parents when missing and kept.
settings::general::ShortcutFolders prepareShortcutFolders(const platform::TIniFile& ini);
// Rebuilds the folders kept, after a save or a deletion; what the rebuild notes (a shortcut named
// otherwise or not made) goes to standard error, the windows having no place for it.
void rebuildShortcutFolders(const QString& iniFileName, const settings::general::ShortcutFolders& folders);

// Save refuses an archive name holding one of " * / : < > ? \ | with its message.
bool archiveNameAccepted(QWidget* window, const QString& archiveName);

} // namespace kvr::config
