#pragma once
// TKvrProForm1, "Queries management" of the query-file manager: one query file at a time, with
// the commands that create, save, save under a new name, delete and open query files, its
// include and exclude picker, the self-extracting options dialog and the schedule group. Its
// program creates the picker and the options dialog first and hands them over.

#include "package/config/QueriesWindow.h"
#include "querymanager/QueryFileVersion.h"

#include <memory>

namespace Ui {
class TKvrProForm1;
}

namespace kvr::querymanager {

// The program's exit status when the administrator forbade its use.
constexpr int ForbiddenExit = 4;

class TAddForm;

class TKvrProForm1 : public config::QueriesWindow {
    Q_OBJECT
public:
    TKvrProForm1(config::TCfgSFX* CfgSFX, TAddForm* AddForm, QWidget* parent = nullptr);
    ~TKvrProForm1() override;

    // The start-up after the window and its dialogs exist: a first argument holding ".KVR" (any
    // case) is the query file to show, in its long form; then the file shown is loaded.
    void openArgument(const QStringList& arguments);

    // Loading a query file (the one ComboKvrFile names): it becomes the query file on screen.
    void EdNumSectionChange() override;
    void ListKvrFile(const QString& folder, const QString& mask);

    // Commands.
    void Btn3dNewClick() override;
    bool Bttn3dAddClick() override;
    bool Bttn3DModifCmdClick() override;
    void Bttn3dDelCmdClick() override;
    void BttnBrowseClick() override;
    void ComboKvrFileChange();
    // A click with a Ctrl key held empties the list (the text stays).
    void ComboKvrFileClick(bool ctrlHeld);
    void Bttn3dAddFormClick();
    void Lb3dExeOptionsClick() override;

    // The schedule of the controls into Edit1 (with the query file as target), and back.
    void relitcomClick() override;
    void ListBox1Click() override;

    // The query file on screen: the one its query was read from or last saved into. Saves go
    // there, whatever ComboKvrFile shows meanwhile (a choice held up by a question, a list
    // refreshed).
    QString queryFile() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showPage() override;
    QString sourceText() const override;
    int sfxIconIndex(bool sfx) const override;
    bool writeQuery() override;
    settings::general::ShortcutFolders shortcutFolders() const override;
    void closing() override;
    void dateFormatChanged() override;
    bool formKey(int key, Qt::KeyboardModifiers modifiers) override;

private:
    void FormCreate();
    void connectHandlers();
    QueryOptions controlsQuery() const;
    bool onNewPage() const;
    // Saves the window's query into the named file and loads it again; `replace` (a save under
    // a name chosen) writes the file anew, dropping what the window does not hold. A refused or
    // failed save leaves the window on the file it showed.
    bool saveInto(const QString& file, bool replace);
    // Before a save into the file the query was read from: when another program changed it since,
    // the user chooses to overwrite it, to show it as it is now, or to save nothing. Whether to
    // write.
    bool mayOverwrite();
    void showQueryFile(const QString& file);

    std::unique_ptr<Ui::TKvrProForm1> ui;
    TAddForm* AddForm;
    settings::general::ShortcutFolders m_shortcuts;
    QString m_queryFile;
    // The file on screen as it was read, for the check before a save.
    QueryFileVersion m_readVersion;
    bool m_replaceOnSave = false;
};

} // namespace kvr::querymanager
