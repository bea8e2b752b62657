#pragma once
// TCfgSFX: the options of a query's self-extracting archive (message box, title, extraction
// folder, icon, extraction options, a program run after extraction). It reads and writes no
// query key itself: the caller puts a query's options in before showing it and takes them out
// when saving. The extraction folders typed are kept in the history HistorySfxExtract.

#include "package/query/QuerySection.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TCfgSFX;
}

namespace kvr {
class TBrowseForFolderDialog;
}

namespace kvr::config {

class TCfgSFX : public QDialog {
    Q_OBJECT
public:
    explicit TCfgSFX(QWidget* parent = nullptr);
    ~TCfgSFX() override;

    // Keys spath .. chglst of the query into the controls: "><" shows as "TEMP Dir user", the
    // run option is ticked for a command of 2 characters or more. runfile is not read.
    void setOptions(const QueryOptions& query);
    // The controls into keys spath .. chglst ("TEMP Dir user" stored as "><", no program to run
    // while its option is unticked).
    void readOptions(QueryOptions& query) const;
    void setIconIndex(int index);
    // Where the chooser of the program to run starts.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    QString IniFileName;  // the product INI beside the programs

    void CbOkClick();
    void CbOkEscClick();
    void CbYesNoClick();
    void edTypeboiteIntChange();
    void Bttn3dBrowseDefExtractClick();
    void BrowseIcoClick();
    void CbRunAFileClick();
    void browseExeClick();
    void Bttn3dOkClick();
    // The icon preview, from the icon file's text and the index.
    void loadPreview();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    std::unique_ptr<Ui::TCfgSFX> ui;
    TBrowseForFolderDialog* BFolder1;
    QString m_programFolder;
};

} // namespace kvr::config
