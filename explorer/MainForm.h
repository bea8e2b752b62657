#pragma once
// TMainForm: the archive window of the file-manager companion. It shows the archive in a
// sortable grid and offers adding, extracting, deleting, testing and converting on its pages;
// the work itself is ArchiveJob's, and the window draws what the job reports. The form's layout,
// captions and hints are in MainForm.ui.

#include "explorer/ArchiveJob.h"

#include "platform/IniFile.h"

#include <QMainWindow>

#include <memory>
#include <optional>

namespace Ui {
class TMainForm;
}

namespace kvr::explorer {

class ArchiveModel;
class ArchiveSortModel;

class TMainForm : public QMainWindow, private ArchiveReport {
    Q_OBJECT
public:
    // `argument`: the program's first argument (empty: no archive is listed).
    explicit TMainForm(const QString& argument, QWidget* parent = nullptr);
    ~TMainForm() override;

    Ui::TMainForm* form() const { return ui.get(); }
    ArchiveJob& job() { return m_job; }
    ArchiveModel* model() const { return m_model; }
    ArchiveSortModel* sortModel() const { return m_sort; }
    QString extractionFolder() const { return m_extractionFolder; }
    QString commandToRun() const { return m_commandToRun; }

    // The listing: the grid is filled again from the component's entries (in slices; the
    // window stays alive meanwhile) and sorted by the last sort column once it is complete.
    void listArchive();
    // The archive's directory is still being read (on a worker thread, at opening): the
    // operations wait for it.
    bool reading() const { return m_reading; }
    // The entries of the selected rows from the top of the range down, totals row left out.
    QList<zip::ZipDirEntry> selectedEntries() const;
    // Sorting as a header click does it: the direction flips, the column becomes the sort column.
    void StringGrid1ClickSort(int column);
    // Adds each dropped file, or folder with "*.*", and lists the archive again.
    void dropPaths(const QStringList& linuxPaths);

    // The operations of the pages and the side column.
    void CliCBtn3dAdd();
    void CliCBtn3dDel();
    void CliCBtn3dExtr();
    void Btn3DTESTClick();
    void ClicBtn3dEXE();
    void ClicBtn3dZIP();
    void Lb3QuitClick();
    void Lb3dAIDEClick();

Q_SIGNALS:
    // The grid holds every row of the last listing, sorted.
    void listed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // ArchiveReport: every question through the dialog service.
    platform::MsgResult ask(const QString& text, const QString& caption, platform::MsgType type,
                            platform::MsgButtons buttons) override;
    void tell(const QString& text, const QString& caption) override;
    std::optional<QString> password(const QString& caption, const QString& prompt) override;
    void progress(bool visible, int position) override;
    void minimizeApplication() override;

    void readSettings();
    void connectControls();
    void showArchiveName();
    void fitColumns();
    void applyHiddenColumn(int column, bool hidden);
    void setTopmost(bool topmost);
    void showPicture(const QString& fileName);
    void sortGrid();
    void openArchive(const QString& archivePath);
    void setReading(bool reading);
    void onListed();
    SfxRequest sfxRequest() const;
    // Loads icon `index` of the file into Image2 (and the self-extractor's icon); empty when none.
    void loadIcon(const QString& file, int index);
    void loadDefaultIcon();
    void BrowseIcoClick();
    void ZipAdd(const QString& spec);
    // The shared file dialog, opened with its title; a change of folder in it titles the next one.
    std::optional<QString> openFileDialog(const QString& initialDir, const QString& filter);

    std::unique_ptr<Ui::TMainForm> ui;
    ArchiveJob m_job{*this};
    QString m_argument;
    QString m_iniPath;
    platform::TIniFile m_ini;
    ArchiveModel* m_model = nullptr;
    ArchiveSortModel* m_sort = nullptr;
    QString m_extractionFolder;
    QString m_commandToRun;
    int m_sortColumn = 0;
    bool m_descending = false;
    bool m_reading = false;
    QByteArray m_sfxIcon;
    // The file dialog's title (the add and the icon browse share one dialog); set after the user
    // changed folder in it.
    QString m_fileDialogTitle;
    const QEvent* m_minusPress = nullptr;  // the key press a delete was made for
};

} // namespace kvr::explorer
