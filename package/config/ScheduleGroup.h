#pragma once
// The schedule group of the settings windows ("4. Automation Paramaters "): a group box whose
// caption is a check box (checked: the query is scheduled) with the day rule, the time rule and
// the show and wait options of a schedule string. The string itself is built and read by
// package/schedule; this group only shows it.

#include "package/schedule/ScheduleString.h"

#include <QGroupBox>

#include <memory>

namespace Ui {
class ScheduleGroup;
}

namespace kvr::config {

class TScheduleGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TScheduleGroup(QWidget* parent = nullptr);
    ~TScheduleGroup() override;

    schedule::ScheduleControls controls() const;
    void setControls(const schedule::ScheduleControls& controls);

    // The controls' defaults (the activation and wait boxes keep their states).
    void Reset();
    // The schedule string of the controls, with the query number or query-file path as target.
    // A loaded string the controls could not show whole is given back as it was stored (byte
    // for byte for the target it was loaded for) until the user changes one of the group's
    // controls.
    QString relitcomClick(const QString& target) const;
    // Resets the controls and puts the string, stored for `target`, back into them. Returns what
    // is wrong with a string the controls cannot show whole (what could be read is shown), else
    // empty.
    QString ListBox1Click(const QString& s, const QString& target);
    // Why the schedule the controls hold cannot be saved (a from time that is not before the to
    // time, which would never run); empty when it can. A string kept as stored is not judged.
    QString saveProblem() const;

    // The day-rule radios (tag 1 weekdays, 2 day of the month, 3 every day) and the time-rule
    // radios (tag 0 once, 1 every interval): the matching radio checked, its controls enabled.
    void RbttnOnceAtClick(int tag);
    void RbttnTimeOnceAtClick(int tag);
    // After the group was checked or unchecked: the time-rule radios follow it.
    void GbScheduleClickChecked();

Q_SIGNALS:
    // The user changed one of the group's controls, its check box included.
    void edited();

private:
    void applyDayRule(schedule::DayRule rule, bool focusList);
    void applyTimeRule(schedule::TimeRule rule);

    // The interval's minutes offer 1-59; a loaded 0 (a whole-hours interval) is kept until they
    // are changed.
    void updateIntervalMinimum();

    std::unique_ptr<Ui::ScheduleGroup> ui;
    QString m_stored;               // the loaded string while it is kept as stored
    QString m_storedTarget;         // the query number or query file it was loaded for
    bool m_keepZeroMinutes = false; // the loaded interval had 0 minutes and they were not changed
};

} // namespace kvr::config
