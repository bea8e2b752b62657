#pragma once
// The cut-into-volumes window: cuts one file (as a rule a finished archive) into volumes of the
// split-archive format, on floppies or in a folder, and reports to the window or program that
// opened it: the main program's window, or kvr_span for the file-manager companion.

#include "archive/BackupFile.h"
#include "package/cut/CutOwner.h"
#include "package/cut/SplitWindows.h"

#include "ui_FormCut.h"

#include <QDialog>

#include <memory>

namespace kvr {

// rgDiskSizeItem0 is the "1,44 Mo" item, rgDiskSizeItem1 the KB item whose digits edtFreeSize
// covers.
class TFormCut : public splitwindows::SplitWindow, public Ui::FormCut {
    Q_OBJECT
public:
    // owner: receives the log lines and the error list entries (may be null).
    explicit TFormCut(CutOwner* owner, QWidget* parent = nullptr);
    ~TFormCut() override;

    // 0 for the floppy item, 1 for the KB item.
    int ItemIndex() const;

    // ---- handlers ----
    void FormCreate();
    void BttnBrowseClick();
    void EdSourceFileChange();
    void rgDiskSizeClick();
    // False when the key is dropped (with a beep): everything but the digits 0 to 9.
    bool edtFreeSizeKeyPress(QChar key);
    void edtFreeSizeChange();
    void ComboDestCutKeyPress();
    void Bttn3DDelComboPathClick();
    void CutClick();
    void CancelClick();
    void FormKeyDown(int key) override;
    void BackupFile1Progress(archive::TBackupFile* Sender, const QString& Filename, archive::TPercentage Percent,
                             bool& Continue) override;
    void BackupFile1NeedDisk(archive::TBackupFile* Sender, quint16 DiskID, bool& Continue) override;

    // ---- methods ----
    void Decouper();
    void NumberFiles();
    void DskViergeNeeded();
    void EffaceDsk144();

    // The unit's state of the program run, for the main window and for checks.
    static qint64 MaxPartSize();
    static quint16 LastVolumeAsked();
    static bool DiskReady();
    static QString ArchivePath();
    // The last cut of the program run ended well.
    static bool Result();
    // Back to the state of a fresh program run.
    static void ResetUnitState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void log(const QString& line);
    void addError(const QString& line);
    // The cut's log line, its error when it failed, and the close the window was asked to do.
    void endCut(const QString& failure);

    CutOwner* m_owner;
};

// The form variable: the last cut window created.
extern TFormCut* FormCut;

} // namespace kvr
