#pragma once
// TCfgForm1, "Queries management": creates, changes and deletes the queries of the product INI,
// one at a time by number, with its data, zip, target, after-run and schedule settings. Its host
// (configkvr) creates its dialogs first and hands them over; the window reads the program's first
// argument: a query number opens that query, none a new one.

#include "package/config/QueriesWindow.h"

#include <memory>
#include <optional>

namespace Ui {
class TCfgForm1;
}

namespace kvr::config {

// The settings program's exit status when the administrator forbade its use.
constexpr int ForbiddenExit = 4;

class TCfgSFX;
class TCfgExcluFilter;
class TChoixRepDlg;

class TCfgForm1 : public QueriesWindow {
    Q_OBJECT
public:
    // arguments: the program's arguments without its name.
    TCfgForm1(TCfgSFX* CfgSFX, TCfgExcluFilter* CfgExcluFilter, TChoixRepDlg* ChoixRepDlg, const QStringList& arguments,
              QWidget* parent = nullptr);
    ~TCfgForm1() override;

    // Unit state.
    QString NumSection;
    QString FilterExclu;
    QString CheminLnk;
    QString CheminOther;
    bool bLnkStart = true;
    bool bLnkOther = false;
    QString sPassCryptLu;
    QString sPassCryptCalc;
    QStringList LstRunService;

    // Creation, the lock, loading and labels.
    void AskPassAdmini() override;
    void EdNumSectionChange() override;

    // Navigation.
    void Btn3dNewClick() override;
    void Bttn3dTopCmdClick();
    void Bttn3dDecCmdClick();
    void Bttn3dIncCmdClick();
    void Bttn3dEndCmdClick();

    // Input controls and their dialogs.
    void EdRepertoireChange();
    void BttnBrowseClick() override;
    void LbFiltreDblClick();
    void Lb3dTMPClick();
    void Lb3dExeOptionsClick() override;

    // Saving and deleting.
    bool Bttn3dAddClick() override;
    bool Bttn3DModifCmdClick() override;
    void Bttn3dDelCmdClick() override;

    // The schedule of the controls into Edit1, for the query being saved.
    void relitcomClick() override;
    // The schedule of Edit1 back into the controls.
    void ListBox1Click() override;

    int currentNumber() const;

    // The help button (also F1 and the title bar's help button where the desktop draws one):
    // the window's help topic of kelvaris.hlp, else of the shipped help.
    void BttnHelpClick();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showPage() override;
    QString sourceText() const override;
    int sfxIconIndex(bool sfx) const override;
    bool writeQuery() override;
    settings::general::ShortcutFolders shortcutFolders() const override;
    void closing() override;
    bool formKey(int key, Qt::KeyboardModifiers modifiers) override;

private:
    void FormCreate(const QStringList& arguments);
    void connectHandlers();
    // Moves to another number; nothing is loaded when it is the current one.
    void goTo(int number);
    QueryOptions controlsQuery() const;

    std::unique_ptr<Ui::TCfgForm1> ui;
    TCfgExcluFilter* CfgExcluFilter;
    TChoixRepDlg* ChoixRepDlg;
    std::optional<int> m_argumentNumber;
};

} // namespace kvr::config
