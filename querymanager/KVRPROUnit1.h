#pragma once
// TKvrProForm1, "Queries management" of the query-file manager: one query file at a time, with
// the commands that create, save, save under a new name, delete and open query files, its
// include and exclude picker, the self-extracting options dialog and the schedule group. Its
// program creates the picker and the options dialog first and hands them over.

#include "package/query/QuerySection.h"
#include "package/settings/General.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TKvrProForm1;
}

namespace kvr {
class TBrowseForFolderDialog;
namespace platform {
class TIniFile;
}
namespace config {
class TCfgSFX;
}
}

namespace kvr::querymanager {

// The program's exit status when the administrator forbade its use.
constexpr int ForbiddenExit = 4;

class TAddForm;

class TKvrProForm1 : public QDialog {
    Q_OBJECT
public:
    TKvrProForm1(config::TCfgSFX* CfgSFX, TAddForm* AddForm, QWidget* parent = nullptr);
    ~TKvrProForm1() override;

    // The administrator lock refused the user: the program ends without using the window.
    bool forbidden() const { return m_forbidden; }

    // The start-up after the window and its dialogs exist: a first argument holding ".KVR" (any
    // case) is the query file to show, in its long form; then the file shown is loaded.
    void openArgument(const QStringList& arguments);

    // Unit state.
    QString iniFileName;
    QString IconeDefautName;
    bool ChgInRq = false;  // the modified flag

    // Loading and saving a query file (the one ComboKvrFile names).
    void EdNumSectionChange();
    bool Enregistrer();
    void UpdateTop();
    void ListKvrFile(const QString& folder, const QString& mask);
    void AskPassAdmini();

    // Commands.
    void Btn3dNewClick();
    bool Bttn3dAddClick();
    bool Bttn3DModifCmdClick();
    void Bttn3dDelCmdClick();
    void BttnBrowseClick();
    void ComboKvrFileChange();
    // A click with a Ctrl key held empties the list (the text stays).
    void ComboKvrFileClick(bool ctrlHeld);
    void PageControl1Change(int page);
    void Bttn3dAddFormClick();
    void Lb3dExeOptionsClick();
    void Bttn3dBrowseFolderClick();
    void Bttn3DDelComboPathClick();
    void ComboPathChange();
    void CBExeClick(bool checked);
    void CBDatePrefixClick(bool checked);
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

    // The schedule of the controls into Edit1 (with the query file as target), and back.
    void relitcomClick();
    void ListBox1Click();

    // The query file on screen: ComboKvrFile's text.
    QString queryFile() const;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate();
    void connectHandlers();
    void changed();
    QueryOptions controlsQuery() const;
    bool formKey(int key, Qt::KeyboardModifiers modifiers);
    bool writeToIni(const std::function<void()>& write, const QString& what);
    bool onNewPage() const;
    // Saves the window's query into the named file and loads it again.
    bool saveInto(const QString& file);

    std::unique_ptr<Ui::TKvrProForm1> ui;
    std::unique_ptr<platform::TIniFile> FIni;
    config::TCfgSFX* CfgSFX;
    TAddForm* AddForm;
    TBrowseForFolderDialog* BFolder1;
    QMenu* PopupMenu1;
    settings::general::ShortcutFolders m_shortcuts;
    bool m_forbidden = false;
    bool m_loading = false;
    bool m_closing = false;
    int m_page = 0;
};

} // namespace kvr::querymanager
