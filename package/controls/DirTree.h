#pragma once
// A drive and folder tree: its roots are the drives of the drive table (C:, A:, ...), each over
// its Linux folder, and a folder's sub-folders are read when it is opened and dropped when it is
// closed. A folder's sub-folders are read and listed in slices between events, so a folder of
// very many sub-folders never stops the window from answering.

#include <QDirIterator>
#include <QString>
#include <QTreeWidget>

#include <memory>

namespace kvr {

class TDirTree : public QTreeWidget {
    Q_OBJECT
    // The scripted answers "set:<tree>=<folder>" choose a folder through this property.
    Q_PROPERTY(QString Directory READ Directory WRITE setDirectory USER true)
public:
    explicit TDirTree(QWidget* parent = nullptr);

    // The selected folder in Windows form with a trailing backslash ("C:\Data\"); empty when
    // nothing is selected.
    QString Directory() const;
    // Selects the folder, opening the folders on its way; false when it is not in the tree.
    bool setDirectory(const QString& path);
    // The item of a drive root or folder (Windows form, any case); nullptr when not listed.
    QTreeWidgetItem* itemOf(const QString& path);
    // The Windows-form path an item stands for, with a trailing backslash.
    static QString pathOf(const QTreeWidgetItem* item);

    // Hidden folders are listed too.
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show);

    // Reads every opened folder again, keeping the selection where it still exists.
    void Reload();
    // The tree after a change made on disk: a folder added under a listed one, renamed, removed.
    void addFolder(QTreeWidgetItem* parent, const QString& name);
    void renameFolder(QTreeWidgetItem* item, const QString& newName);
    void removeFolder(QTreeWidgetItem* item);

    // Names read, and sub-folders added, per slice while a large folder fills.
    static constexpr int ReadSlice = 5000;
    static constexpr int FillSlice = 2000;
    // Whether a folder is still being filled.
    bool filling() const { return !m_pending.isEmpty(); }

Q_SIGNALS:
    // The selection moved to another folder (its path as Directory gives it).
    void directoryChanged(const QString& path);
    // A folder's sub-folders are all listed.
    void filled(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addRoots();
    void fill(QTreeWidgetItem* item);
    void fillSlice();
    void drop(QTreeWidgetItem* item);
    QTreeWidgetItem* newFolderItem(const QString& name, const QString& path) const;

    struct Pending {
        QTreeWidgetItem* item;
        std::shared_ptr<QDirIterator> reader;  // until every name is read
        QStringList names;
        qsizetype next = 0;
    };
    QList<Pending> m_pending;
    bool m_showHidden = false;
};

} // namespace kvr
