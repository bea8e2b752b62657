#pragma once
// The scheduler window: reads the schedules of the queries ([RunService]) and of the query
// files ([RunServiceKvr]) once when it is created, and every 15 seconds starts the main program
// for each entry that has fallen due. It stays hidden unless [general] tstrun asks for the test
// mode, where it shows itself and logs each due start instead of starting anything.

#include "package/schedule/RunTable.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TKvrRUNForm1;
}

namespace kvr::platform {
class Timer;
}

namespace kvr::scheduler {

// The date text of the window: month/day/two-digit year, then the time unless it is midnight;
// no run shows as the original no-run date, 01/01/96.
QString dateText(const QDateTime& dateTime);

class TKvrRUNForm1 : public QWidget {
    Q_OBJECT
public:
    // FormCreate: reads the product INI beside the programs and computes the first runs.
    explicit TKvrRUNForm1(QWidget* parent = nullptr);
    ~TKvrRUNForm1() override;

    // The launch routine (WinExecAndWait32 of the package unless replaced).
    std::function<int(const QString& commandLine, int showMode, bool wait)> launch;

    bool testMode() const { return btstrun; }
    const schedule::RunTable& runTable() const { return m_table; }

    // The load computation: each entry's first run.
    void charge_oto_mat();
    // One tick of Timer1; every 15th checks the entries.
    void Timer1Timer();
    // Starts one entry (or, in test mode, logs it); true when it waited for the started program.
    bool LanceCommande(const QString& dateText, const QString& entry);

    // Alt+F11: opens the product INI in its associated program.
    void FormKeyDown();

private:
    void check();
    void log(const QString& line);
    QString entryLine(int i) const;
    void showNextRuns();

    std::unique_ptr<Ui::TKvrRUNForm1> ui;
    platform::Timer* Timer1;
    schedule::RunTable m_table;
    QStringList m_entries;
    bool btstrun = false;
};

} // namespace kvr::scheduler
