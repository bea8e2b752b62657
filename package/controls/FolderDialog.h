#pragma once
// The folder browse dialog: a tree whose roots are the drives of the drive table, each over its
// Linux folder, filled as the user opens it (TDirTree). Forms set a title, run it and read the chosen
// folder's Windows-form path.

#include <QDialog>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QTreeWidgetItem;

namespace Ui {
class FolderBrowser;
}

namespace kvr {

// The browser window itself.
class FolderBrowser : public QDialog {
    Q_OBJECT
public:
    explicit FolderBrowser(const QString& title, QWidget* parent = nullptr);
    ~FolderBrowser() override;

    // The drive root or folder of the tree (its Windows-form path), nullptr when not listed;
    // the folders on its way are filled.
    QTreeWidgetItem* itemOf(const QString& path);
    // The chosen item's path (a drive root keeps its backslash, a folder has none) and name.
    QString selectedFolder() const;
    QString selectedDisplayName() const;

private:
    std::unique_ptr<Ui::FolderBrowser> ui;
};

class TBrowseForFolderDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    // owner: the form that places the component; its window owns the browser.
    explicit TBrowseForFolderDialog(QObject* owner = nullptr);

    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }

    // Shows the browser modally and fills Folder and DisplayName; both are empty when the user
    // cancelled. Scripted runs take the folder from the answers, as other choosers do.
    void Execute();

    QString Folder;
    QString DisplayName;

private:
    QString m_title;
};

// A form's destination folder chosen in the browser, without a title: the folder with its
// backslash becomes the combo box's text and one of its entries. Cancel leaves the combo box as it
// was and gives nullopt: the destination the form had stays.
std::optional<QString> browseDestination(TBrowseForFolderDialog& browse, QComboBox* combo);

} // namespace kvr
