#pragma once
// The restore window of the main program: lists the first volumes (*.001) of a folder or disk,
// restores the chosen split archive into a folder, asking for the next disks of removable
// drives, and offers to open the restored file.

#include "archive/BackupFile.h"
#include "package/cut/SplitWindows.h"

#include "ui_FormRest.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace kvr::mainprog {

class TForm1;

class TFormRest : public splitwindows::SplitWindow, public Ui::FormRest {
    Q_OBJECT
public:
    // Form1: the main window that receives the log lines (may be null).
    explicit TFormRest(TForm1* Form1, QWidget* parent = nullptr);
    ~TFormRest() override;

    // ---- handlers ----
    void FormCreate();
    void FormKeyDown(int key) override;
    void ComboBoxPath001Change();
    void ComboBoxPath001KeyPress();
    void ComboBox1Change();
    void BttnBrowse001Click();
    void RestoreDestChange();
    void Bttn3DDelComboPathClick();
    void Bttn3dDelHistClick();
    void BttnRestoreClick();
    void BttnQuitClick();
    void BackupFile1Progress(archive::TBackupFile* Sender, const QString& Filename, archive::TPercentage Percent,
                             bool& Continue) override;
    void BackupFile1NeedDisk(archive::TBackupFile* Sender, quint16 DiskID, bool& Continue) override;
    void BackupFile1RestoreFile(archive::TBackupFile* Sender, QString& Filename, qint32 FA, bool& DoRestore);

    // ---- methods ----
    void Restaurer();
    void RechSplit00X(const QString& folder, const QString& mask);

    // The unit's state of the program run.
    static QStringList FirstVolumes();
    static QString FirstVolumePath();
    static QString Destination();
    static QString LastFileRestored();
    static bool Result();
    // Restores of the program run that failed or were cancelled.
    static int FailedRestores();
    static void ResetUnitState();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void log(const QString& line);
    void showSelection(const QString& path);
    // Makes the first volume of that name (in the folder searched) the selection.
    void selectFirstVolume(const QString& name);

    TForm1* m_form1;
    QString m_searchedFolder;  // the folder text of the last folder change
};

// The form variable: the last restore window created.
extern TFormRest* FormRest;

} // namespace kvr::mainprog
