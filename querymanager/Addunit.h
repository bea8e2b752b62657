#pragma once
// TAddForm, "Files to save and/or to exclude": the picker of a query file's include and exclude
// lists. A folder with a mask becomes an include entry carrying the entry flag suffix (stored
// path names, sub-folders); single files become entries without suffix. Created once at start
// and kept for the run: the query-file routines fill its lists on load and read them on save.

#include <QDialog>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace Ui {
class TAddForm;
}

namespace kvr::querymanager {

class TAddForm : public QDialog {
    Q_OBJECT
public:
    explicit TAddForm(QWidget* parent = nullptr);
    ~TAddForm() override;

    QString iniFileName;  // the product INI beside the programs

    // The lists the query-file routines read and fill.
    QListWidget* SelectedList() const;
    QListWidget* SelectedList11() const;
    QListWidget* ExcludeList() const;
    QCheckBox* CbSubDir() const;
    QCheckBox* CbPath() const;
    QComboBox* ComboWildCar() const;
    QLineEdit* EdNameExe() const;
    QLineEdit* EdPatchExe() const;

    // The include entries as saved (folder entries with their suffix) and the exclude entries.
    QStringList includeEntries() const;
    QStringList excludeEntries() const;
    // Empties the three lists.
    void clearLists();
    // Adds a loaded include entry (its visible line is the text before the first "<>"), in its
    // sorted place once the list was sorted.
    void addIncludeEntry(const QString& entry);
    void addExcludeEntry(const QString& entry);

    // "<>" + "1"/"0" for CbPath + "1"/"0" for CbSubDir.
    QString BuildEntryFlags() const;

    // The current folder as the tree reports it, with its trailing backslash.
    QString currentFolder() const;

    void AddFileButClick();
    void ExcluBttnClick();
    void RemoveButClick();
    void SortButClick();
    void SelectedListClick();
    void ExcludeListClick();
    void DirTree1Change();
    void ComboWildCarChange();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // Inserts a pair at its place: the end, or its sorted place once the list was sorted.
    void insertInclude(const QString& visible, const QString& saved);
    bool holds(const QListWidget* list, const QString& text) const;
    // What "Save =>" and "Ignore =>" add: the selected files of the current folder (then
    // deselected), or without a selection the folder with the mask (folderEntry).
    QStringList pickedEntries(bool& folderEntry);

    std::unique_ptr<Ui::TAddForm> ui;
    bool m_sorted = false;
};

} // namespace kvr::querymanager
