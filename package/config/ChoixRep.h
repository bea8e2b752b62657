#pragma once
// TChoixRepDlg: the directory chooser of the settings window. A tree of the drives and their
// folders, statistics of the selected folder (or drive), and a context menu that creates,
// renames and deletes folders, puts or removes the prefix "!_" on a folder's name and shows
// hidden folders. Enter (or "Ok") closes it with result 1, Esc with Cancel; the caller then reads
// the chosen folder.

#include <QDialog>

#include <atomic>
#include <memory>

class QThread;
class QTreeWidgetItem;

namespace Ui {
class TChoixRepDlg;
}

namespace kvr::config {

// Path with a trailing backslash added when missing (an empty path stays empty), and without one.
QString AddBSl(const QString& Path);
QString DelBSl(const QString& Path);
// The last component of the path with the prefix "!_" removed when it starts with it, else put
// in front.
QString AddDelExclam(const QString& Path);
// Renames the folder to the last component of NewName; false when that name is empty, blank,
// holds one of / \ : * ? < > | " or names an existing file or folder, or the rename failed.
bool SHRenameDir(const QString& OldPath, const QString& NewName);
// Moves the folder to the trash after the user confirmed it; true when it no longer exists.
bool SHDeleteDir(const QString& Path);

// What a folder holds, below it at every depth.
struct FolderStatistics {
    qint64 files = 0;
    qint64 folders = 0;
    qint64 bytes = 0;
    qint64 allocated = 0;  // whole clusters; an empty file takes one
};
// Scans the folder (a Linux path); stops early, with what was counted, when cancel is set.
FolderStatistics scanFolder(const QString& nativeFolder, qint64 clusterSize, const std::atomic<bool>* cancel = nullptr);
// The complement of P's share of T as "n%", "<1%" below half a percent, empty when T is below 1.
QString occupationText(double T, double P);

class TChoixRepDlg : public QDialog {
    Q_OBJECT
public:
    explicit TChoixRepDlg(QWidget* parent = nullptr);
    ~TChoixRepDlg() override;

    // The tree's folder, with a trailing backslash.
    QString folder() const;
    bool setFolder(const QString& path);

    // "WARNING, Rename the directory ?": true for Yes.
    bool ContinueAction();
    // The selection changed: caption and statistics.
    void DirTree1Change();

    void Insrerunnouveaudossier1Click();
    void Renommercedossier1Click();
    void Effacercedossier1Click();
    void Up1Click();
    void HideFolderClick();

    // A statistics scan is running in the background.
    bool scanning() const { return m_scan != nullptr; }

Q_SIGNALS:
    // The labels show the statistics of the selection (after its scan).
    void statisticsShown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    struct Volume;
    void startScan(const QString& folder, bool wholeDrive, qint64 clusterSize, qint64 total, qint64 free,
                   const QString& serial);
    void showStatistics(const FolderStatistics& s, bool wholeDrive, qint64 total, qint64 free, const QString& serial);
    void stopScan();
    // After the in-place edit of a rename: the question, then the rename or the old name back.
    void renameEdited(QTreeWidgetItem* item, const QString& typed);

    std::unique_ptr<Ui::TChoixRepDlg> ui;
    QThread* m_scan = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    int m_scanId = 0;
    QTreeWidgetItem* m_renaming = nullptr;  // the folder being renamed in place
    QString m_renamingName;
};

} // namespace kvr::config
