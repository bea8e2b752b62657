/*
 * Shows a schedule as a set of widgets and converts between them and a ScheduleControls value,
 * leaving the string format to the schedule functions. setControls is the single load path. It
 * blocks this group's signals, and the change handlers test signalsBlocked(), so a load is never
 * counted as a user edit. A loaded string that the controls cannot reproduce is kept in m_stored
 * and written back in place of the controls until a control inside the group is edited. The day
 * and time radios go through applyDayRule and applyTimeRule, which check the matching radio and
 * enable only that rule's widgets while the group is checked.
 */
#include "package/config/ScheduleGroup.h"

#include "ui_ScheduleGroup.h"

#include "package/schedule/Unit33.h"

#include <QCheckBox>
#include <QSpinBox>

namespace kvr::config {

using schedule::DayRule;
using schedule::HourMinute;
using schedule::ScheduleControls;
using schedule::TimeRule;

namespace {

// Every time in the group is an hour spin box paired with a minute spin box, packed here into one
// HourMinute.
HourMinute timeOf(const QSpinBox* hour, const QSpinBox* minute) { return {hour->value(), minute->value()}; }

void setTime(QSpinBox* hour, QSpinBox* minute, const HourMinute& time)
{
    hour->setValue(time.hour);
    minute->setValue(time.minute);
}

} // namespace

TScheduleGroup::TScheduleGroup(QWidget* parent) : QGroupBox(parent), ui(std::make_unique<Ui::ScheduleGroup>())
{
    ui->setupUi(this);
    // Reset runs before the connections below are made, so its load reaches none of them.
    Reset();
    // The time radios start disabled; GbScheduleClickChecked enables them when the group is
    // checked.
    ui->RbttnTimeOnceAt->setEnabled(false);
    ui->RBttnEachTime->setEnabled(false);

    connect(ui->RBttnAtDayWeek, &QRadioButton::clicked, this, [this] { RbttnOnceAtClick(int(DayRule::DayOfWeek)); });
    connect(ui->RBttnAtPeriod, &QRadioButton::clicked, this, [this] { RbttnOnceAtClick(int(DayRule::DayOfMonth)); });
    connect(ui->RBttnAllDay, &QRadioButton::clicked, this, [this] { RbttnOnceAtClick(int(DayRule::AllDays)); });
    connect(ui->RbttnTimeOnceAt, &QRadioButton::clicked, this, [this] { RbttnTimeOnceAtClick(int(TimeRule::OnceAt)); });
    connect(ui->RBttnEachTime, &QRadioButton::clicked, this, [this] { RbttnTimeOnceAtClick(int(TimeRule::Each)); });
    // Also when a load checks the group: a scheduled query's time rule can be changed at once.
    connect(this, &QGroupBox::toggled, this, &TScheduleGroup::GbScheduleClickChecked);
    // This handler is not guarded by signalsBlocked(): a change of the interval hours, during a
    // load too, moves the minutes' minimum between 0 and 1.
    connect(ui->EdHour4, &QSpinBox::valueChanged, this, &TScheduleGroup::updateIntervalMinimum);
    // Only a user change of the interval minutes stops a loaded 0 from being kept; during
    // setControls the group is blocked and the flag stays as loaded.
    connect(ui->EdMinu4, &QSpinBox::valueChanged, this, [this] {
        if (!signalsBlocked()) {
            m_keepZeroMinutes = false;
            updateIntervalMinimum();
        }
    });

    // Every edit of the user counts as a change of the query; loads go through setControls. An
    // edit of a control inside the group makes the controls the schedule from then on.
    const auto userEdit = [this] {
        m_stored.clear();
        Q_EMIT edited();
    };
    // setChecked emits no clicked, so only user clicks of the radios and check boxes reach
    // userEdit.
    for (QAbstractButton* box : findChildren<QAbstractButton*>())
        connect(box, &QAbstractButton::clicked, this, userEdit);
    // Spin boxes emit valueChanged for changes made from code too, hence the test of the group's
    // own blocked state, which setControls sets.
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, [this, userEdit] {
            if (!signalsBlocked())
                userEdit();
        });
    connect(ui->ComboBox1, &QComboBox::activated, this, userEdit);
    // Checking or unchecking the group itself reports an edit but, unlike userEdit, leaves a
    // stored string in place.
    connect(this, &QGroupBox::clicked, this, &TScheduleGroup::edited);
}

TScheduleGroup::~TScheduleGroup() = default;

ScheduleControls TScheduleGroup::controls() const
{
    ScheduleControls c;
    c.activated = ui->CheckBox8->isChecked();
    // With no day radio checked the rule reads as AllDays; in the same way the time rule is OnceAt
    // unless RBttnEachTime is checked.
    c.dayRule = ui->RBttnAtDayWeek->isChecked() ? DayRule::DayOfWeek
              : ui->RBttnAtPeriod->isChecked() ? DayRule::DayOfMonth
                                               : DayRule::AllDays;
    const QCheckBox* days[7] = {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4,
                                ui->CheckBox5, ui->CheckBox6, ui->CheckBox7};
    for (std::size_t d = 0; d < 7; ++d)
        c.weekdays[d] = days[d]->isChecked();
    c.dayItem = ui->ComboBox1->currentIndex();
    c.timeRule = ui->RBttnEachTime->isChecked() ? TimeRule::Each : TimeRule::OnceAt;
    c.onceAt = timeOf(ui->EdHour1, ui->EdMinu1);
    // The from time is the third hour/minute pair and the to time is the second, so the box
    // numbers do not follow the order of the fields.
    c.from = timeOf(ui->EdHour3, ui->EdMinu3);
    c.to = timeOf(ui->EdHour2, ui->EdMinu2);
    c.interval = timeOf(ui->EdHour4, ui->EdMinu4);
    c.background = ui->CbMini->isChecked();
    c.wait = ui->CheckBox9->isChecked();
    return c;
}

void TScheduleGroup::setControls(const ScheduleControls& c)
{
    // Only this group's signals are blocked; the child widgets still emit, and the handlers
    // connected in the constructor skip their work by testing signalsBlocked().
    const QSignalBlocker quiet(this);
    ui->CheckBox8->setChecked(c.activated);
    QCheckBox* days[7] = {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4,
                          ui->CheckBox5, ui->CheckBox6, ui->CheckBox7};
    for (std::size_t d = 0; d < 7; ++d)
        days[d]->setChecked(c.weekdays[d]);
    ui->ComboBox1->setCurrentIndex(c.dayItem);
    setTime(ui->EdHour1, ui->EdMinu1, c.onceAt);
    setTime(ui->EdHour3, ui->EdMinu3, c.from);
    setTime(ui->EdHour2, ui->EdMinu2, c.to);
    // An interval of 2:00 keeps 0 minutes allowed. An interval of 0:00 does not, so
    // updateIntervalMinimum raises the minutes to 1, giving 0:01.
    m_keepZeroMinutes = c.interval.minute == 0 && c.interval.hour > 0;
    // Lowered to 0 first so that setTime can place a loaded 0 minute even when the previous
    // interval left the minimum at 1 and the hours do not change, which sends no valueChanged.
    ui->EdMinu4->setMinimum(0);
    setTime(ui->EdHour4, ui->EdMinu4, c.interval);
    updateIntervalMinimum();
    ui->CbMini->setChecked(c.background);
    ui->CheckBox9->setChecked(c.wait);
    // The rules are applied last, after every value is in place, so the enabled states follow the
    // loaded radios and the group's check state.
    applyDayRule(c.dayRule, false);
    applyTimeRule(c.timeRule);
}

// The minimum is 0 only while a loaded 0 is kept and the hours are above 0. With the hours at 0
// the minimum becomes 1, and QSpinBox raises a shown 0 to 1.
void TScheduleGroup::updateIntervalMinimum()
{
    // 00:00 would never end: with no hours the minutes start at 1 whatever was loaded.
    ui->EdMinu4->setMinimum(m_keepZeroMinutes && ui->EdHour4->value() > 0 ? 0 : 1);
}

void TScheduleGroup::Reset()
{
    m_stored.clear();
    // Starts from the current widgets, so any field that schedule::Reset leaves alone keeps what
    // the group shows.
    ScheduleControls c = controls();
    schedule::Reset(c);
    setControls(c);
}

QString TScheduleGroup::relitcomClick(const QString& target) const
{
    // While a string is kept, the controls are not read at all, even where they show part of it.
    if (!m_stored.isEmpty())
        return schedule::withTarget(m_stored, m_storedTarget, target);
    return schedule::relitcomClick(controls(), target);
}

QString TScheduleGroup::ListBox1Click(const QString& s, const QString& target)
{
    // Cleared before parsing, so a load never leaves the previous string in force; the target is
    // remembered for relitcomClick.
    m_stored.clear();
    m_storedTarget = target;
    ScheduleControls c = controls();
    schedule::Reset(c);
    QString problem = schedule::ListBox1Click(s, c);
    // setControls blocks the group's signals, so this load neither emits edited nor clears the
    // string kept below.
    setControls(c);
    // Strings shorter than three characters skip the round-trip check and are never kept as
    // stored, whatever problem the parse reported.
    if (s.size() < 3)
        return problem;
    // What the controls show must write the same string back, or saving would turn the stored
    // schedule into another one.
    if (problem.isEmpty())
        problem = schedule::unshownPart(s, schedule::relitcomClick(controls(), QString()));
    if (!problem.isEmpty())
        m_stored = s;
    return problem;
}

QString TScheduleGroup::saveProblem() const
{
    if (!m_stored.isEmpty())
        return {};
    const ScheduleControls c = controls();
    // Equal times are refused too: from 08:00 to 08:00 fails as well as from 18:00 to 08:00. The
    // OnceAt rule is never checked here.
    if (c.timeRule == TimeRule::Each && c.from.minutes() >= c.to.minutes())
        return QStringLiteral("The schedule runs each %1 from %2 to %3: its from time must be before its to time.")
            .arg(schedule::ajoutheur(c.interval.hour, c.interval.minute), schedule::ajoutheur(c.from.hour, c.from.minute),
                 schedule::ajoutheur(c.to.hour, c.to.minute));
    return {};
}

// User clicks pass focusList as true, so choosing the day-of-month rule moves the focus to its
// list; loads pass false.
void TScheduleGroup::RbttnOnceAtClick(int tag) { applyDayRule(DayRule(tag), true); }

void TScheduleGroup::RbttnTimeOnceAtClick(int tag) { applyTimeRule(TimeRule(tag)); }

void TScheduleGroup::GbScheduleClickChecked()
{
    // The form starts with these disabled; the group's check box enables them with the rest.
    for (QAbstractButton* box : std::initializer_list<QAbstractButton*>{ui->RbttnTimeOnceAt, ui->RBttnEachTime, ui->CheckBox8,
                                                                       ui->CbMini, ui->CheckBox9})
        box->setEnabled(isChecked());
    // The box enabled every control inside it: the rules' own controls follow their radios again.
    if (isChecked()) {
        // The rule is read back from the widgets, so the radios keep whatever rule they held while
        // the group was unchecked.
        const ScheduleControls c = controls();
        applyDayRule(c.dayRule, false);
        applyTimeRule(c.timeRule);
    }
}

void TScheduleGroup::applyDayRule(DayRule rule, bool focusList)
{
    ui->RBttnAtDayWeek->setChecked(rule == DayRule::DayOfWeek);
    ui->RBttnAtPeriod->setChecked(rule == DayRule::DayOfMonth);
    ui->RBttnAllDay->setChecked(rule == DayRule::AllDays);
    // An unchecked group leaves every day widget disabled, whatever the rule.
    const bool active = isChecked();
    for (QCheckBox* day : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4, ui->CheckBox5, ui->CheckBox6,
                           ui->CheckBox7})
        day->setEnabled(active && rule == DayRule::DayOfWeek);
    ui->ComboBox1->setEnabled(active && rule == DayRule::DayOfMonth);
    if (focusList && ui->ComboBox1->isEnabled())
        ui->ComboBox1->setFocus();
}

void TScheduleGroup::applyTimeRule(TimeRule rule)
{
    // setChecked emits no clicked, so applying a rule here never loops back through
    // RbttnTimeOnceAtClick or userEdit.
    ui->RbttnTimeOnceAt->setChecked(rule == TimeRule::OnceAt);
    ui->RBttnEachTime->setChecked(rule == TimeRule::Each);
    const bool active = isChecked();
    for (QSpinBox* once : {ui->EdHour1, ui->EdMinu1})
        once->setEnabled(active && rule == TimeRule::OnceAt);
    // The interval, from and to boxes all belong to the Each rule and are enabled or disabled
    // together.
    for (QSpinBox* each : {ui->EdHour4, ui->EdMinu4, ui->EdHour3, ui->EdMinu3, ui->EdHour2, ui->EdMinu2})
        each->setEnabled(active && rule == TimeRule::Each);
}

} // namespace kvr::config
