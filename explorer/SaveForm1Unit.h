#pragma once
// TSaveForm1: the folder window the file manager's "Files To Zip" opens. It holds the job's
// settings (mask, names, options, destination) in its controls and their histories, runs the
// folder zip job on the Zip button and draws what the job reports: the file being zipped, the
// three lists, the closing remark. Its layout and texts are in SaveForm1Unit.ui.

#include "explorer/FolderZipJob.h"

#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace Ui {
class TSaveForm1;
}

class QMenu;

namespace kvr::explorer {

class TSaveForm1 : public QMainWindow, public FolderJobReport {
    Q_OBJECT
public:
    // argument: the verb's argument without its "-#" switch (a Windows or Linux path).
    explicit TSaveForm1(const QString& argument, QWidget* parent = nullptr);
    ~TSaveForm1() override;

    Ui::TSaveForm1* form() const { return ui.get(); }
    FolderZipJob& job() { return *m_job; }

    // The start-up's outcome: the window was shown, or the program is to end with this status.
    bool shown() const { return m_shown; }
    int endStatus() const { return m_endStatus; }

    // Client sizes of the window.
    static constexpr int NarrowWidth = 400;
    static constexpr int WideWidth = 590;
    static constexpr int StartHeight = 300;
    static constexpr int JobHeight = 330;
    void setClientSize(int width, int height);
    QSize clientSize() const;

    // ---- handlers ----
    void UpdateDestination();
    void CBExeClick();
    void CBDatePrefixClick();
    void ComboPathChange();
    void Bttn3DDelComboPathClick();
    void Bttn3dBrowseFolderClick();
    void ComboWildCarExit();
    void LbFiltreDblClick();
    void Image1Click();
    void DetailsClick();
    void AboutClick();
    void FormatDateClick();
    void JJMMClick();
    void StorePasswordClick();
    void AffichageHintClick();
    void FormKeyDown(int key);
    // The Zip button: the job, then the button's inner bevel lowered.
    void ZipClick();
    // CkBtt3DQuitter: cancels a running zip (after a question), else saves and ends.
    void CkBtt3DQuitter();

    // Keys of the name key set pass; any other would insert nothing.
    static bool nameKeyAccepted(QChar c);
    // The lines of the run log this window shows (this run's are appended to the file at quit).
    const QStringList& logLines() const { return m_log; }

    // ---- the job's report ----
    void logLine(const QString& line) override;
    void progress(const backup::JobProgress& p) override;
    platform::Questions& questions() override;
    void error(const QString& text) override;
    void fileInUse(const QString& path) override;
    void result(const backup::JobResult& r) override;
    bool ctrlHeld() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void FormCreate(const QString& argument);
    void readSettings();
    FolderJobRequest requestFromControls() const;
    void showPicture(const QString& name, bool animate);
    void InfosPASErreurs(const backup::JobResult& r);
    void InfosDES_Erreurs(const backup::JobResult& r);
    void EjectClose();
    void setBevels(bool raised);

    std::unique_ptr<Ui::TSaveForm1> ui;
    QMenu* PopupMenu1 = nullptr;
    QMenu* FormatDate = nullptr;
    QString m_iniPath;
    std::unique_ptr<platform::TIniFile> m_ini;
    std::unique_ptr<FolderZipJob> m_job;
    platform::DialogQuestions m_questions{this};  // the job's questions, over the window
    QString m_workDirectory;
    QString m_sourceFolder;
    QString m_destination;
    QStringList m_log;
    // The log file as it was at the start; whether the start dropped it (too long); where this
    // run's lines begin in m_log. The quit appends this run's lines to the file as it is then,
    // where other runs may have added theirs.
    QStringList m_logAtStart;
    bool m_logDropped = false;
    qsizetype m_ownLogStart = 0;
    int m_processed = 0;
    int m_total = 0;
    bool m_shown = false;
    int m_endStatus = 0;
    bool m_quitting = false;
};

} // namespace kvr::explorer
