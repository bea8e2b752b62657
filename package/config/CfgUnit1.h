#pragma once
// TCfgForm1, "Queries management": creates, changes and deletes the queries of the product INI,
// one at a time by number, with its data, zip, target, after-run and schedule settings. Its host
// (configkvr) creates its dialogs first and hands them over; the window reads the program's first
// argument: a query number opens that query, none a new one.

#include "package/query/QuerySection.h"

#include <QDialog>

#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TCfgForm1;
}

namespace kvr {
class TBrowseForFolderDialog;
namespace platform {
class TIniFile;
}
}

namespace kvr::config {

// The settings program's exit status when the administrator forbade its use.
constexpr int ForbiddenExit = 4;

class TCfgSFX;
class TCfgExcluFilter;
class TChoixRepDlg;

class TCfgForm1 : public QDialog {
    Q_OBJECT
public:
    // arguments: the program's arguments without its name.
    TCfgForm1(TCfgSFX* CfgSFX, TCfgExcluFilter* CfgExcluFilter, TChoixRepDlg* ChoixRepDlg, const QStringList& arguments,
              QWidget* parent = nullptr);
    ~TCfgForm1() override;

    // The administrator lock refused the user: the program ends without showing the window.
    bool forbidden() const { return m_forbidden; }

    // Unit state.
    QString iniFileName;
    QString NumSection;
    bool ChgInRq = false;
    QString FilterExclu;
    QString CheminLnk;
    QString CheminOther;
    bool bLnkStart = true;
    bool bLnkOther = false;
    QString PathDest;
    QString sPassCryptLu;
    QString sPassCryptCalc;
    QString IconeDefautName;
    QStringList LstRunService;

    // Creation, the lock, loading and labels.
    void AskPassAdmini();
    void EdNumSectionChange();
    void UpdateTop();

    // Navigation and pages.
    void Btn3dNewClick();
    void Bttn3dTopCmdClick();
    void Bttn3dDecCmdClick();
    void Bttn3dIncCmdClick();
    void Bttn3dEndCmdClick();
    void PageControl1Change(int page);

    // Input controls and their dialogs.
    void EdRepertoireChange();
    void BttnBrowseClick();
    void LbFiltreDblClick();
    void Lb3dTMPClick();
    void CBExeClick(bool checked);
    void CBDatePrefixClick(bool checked);
    void Lb3dExeOptionsClick();
    void ComboPathChange();
    void Bttn3dBrowseFolderClick();
    void Bttn3DDelComboPathClick();

    // Saving, deleting, closing. The save commands and Enregistrer tell whether the section
    // was written; AskSaveChange whether the caller may go on (nothing unsaved is lost).
    bool Bttn3dAddClick();
    bool Bttn3DModifCmdClick();
    bool Enregistrer();
    bool AskSaveChange();
    void Bttn3dDelCmdClick();
    void QuitterClick();

    // Popup menu.
    void StorePasswordClick();
    void FormatDateClick();
    void JJMMClick();
    void MMJJClick();
    void AffichageHintClick();
    // After either date-format item was triggered.
    void dateFormatChosen(QAction* clicked);

    // The schedule of the controls into Edit1, for the query being saved.
    void relitcomClick();
    // The schedule of Edit1 back into the controls.
    void ListBox1Click();

    int currentNumber() const;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    void connectHandlers();
    // Moves to another number; nothing is loaded when it is the current one.
    void goTo(int number);
    void changed();
    QueryOptions controlsQuery() const;
    bool formKey(int key, Qt::KeyboardModifiers modifiers);
    bool writeToIni(const std::function<void()>& write, const QString& what);

    std::unique_ptr<Ui::TCfgForm1> ui;
    std::unique_ptr<platform::TIniFile> FIni;
    TCfgSFX* CfgSFX;
    TCfgExcluFilter* CfgExcluFilter;
    TChoixRepDlg* ChoixRepDlg;
    TBrowseForFolderDialog* BFolder1;
    QMenu* PopupMenu1;
    std::optional<int> m_argumentNumber;
    bool m_forbidden = false;
    bool m_loading = false;
    bool m_closing = false;
    int m_page = 0;
};

} // namespace kvr::config
