#include "package/config/ScheduleGroup.h"

#include "ui_ScheduleGroup.h"

#include <QCheckBox>
#include <QSpinBox>

namespace kvr::config {

using schedule::DayRule;
using schedule::HourMinute;
using schedule::ScheduleControls;
using schedule::TimeRule;

namespace {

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
    Reset();
    ui->RbttnTimeOnceAt->setEnabled(false);
    ui->RBttnEachTime->setEnabled(false);

    connect(ui->RBttnAtDayWeek, &QRadioButton::clicked, this, [this] { RbttnOnceAtClick(int(DayRule::DayOfWeek)); });
    connect(ui->RBttnAtPeriod, &QRadioButton::clicked, this, [this] { RbttnOnceAtClick(int(DayRule::DayOfMonth)); });
    connect(ui->RBttnAllDay, &QRadioButton::clicked, this, [this] { RbttnOnceAtClick(int(DayRule::AllDays)); });
    connect(ui->RbttnTimeOnceAt, &QRadioButton::clicked, this, [this] { RbttnTimeOnceAtClick(int(TimeRule::OnceAt)); });
    connect(ui->RBttnEachTime, &QRadioButton::clicked, this, [this] { RbttnTimeOnceAtClick(int(TimeRule::Each)); });
    // Also when a load checks the group: a scheduled query's time rule can be changed at once.
    connect(this, &QGroupBox::toggled, this, &TScheduleGroup::GbScheduleClickChecked);
    // An interval of whole hours is kept; only 00:00, which would never end, is not offered.
    connect(ui->EdHour4, &QSpinBox::valueChanged, this, [this](int hours) { ui->EdMinu4->setMinimum(hours == 0 ? 1 : 0); });

    // Every edit of the user counts as a change of the query; loads go through setControls.
    for (QAbstractButton* box : findChildren<QAbstractButton*>())
        connect(box, &QAbstractButton::clicked, this, &TScheduleGroup::edited);
    for (QSpinBox* spin : findChildren<QSpinBox*>())
        connect(spin, &QSpinBox::valueChanged, this, [this] {
            if (!signalsBlocked())
                Q_EMIT edited();
        });
    connect(ui->ComboBox1, &QComboBox::activated, this, &TScheduleGroup::edited);
    connect(this, &QGroupBox::clicked, this, &TScheduleGroup::edited);
}

TScheduleGroup::~TScheduleGroup() = default;

ScheduleControls TScheduleGroup::controls() const
{
    ScheduleControls c;
    c.activated = ui->CheckBox8->isChecked();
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
    c.from = timeOf(ui->EdHour3, ui->EdMinu3);
    c.to = timeOf(ui->EdHour2, ui->EdMinu2);
    c.interval = timeOf(ui->EdHour4, ui->EdMinu4);
    c.background = ui->CbMini->isChecked();
    c.wait = ui->CheckBox9->isChecked();
    return c;
}

void TScheduleGroup::setControls(const ScheduleControls& c)
{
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
    setTime(ui->EdHour4, ui->EdMinu4, c.interval);
    ui->CbMini->setChecked(c.background);
    ui->CheckBox9->setChecked(c.wait);
    applyDayRule(c.dayRule, false);
    applyTimeRule(c.timeRule);
}

void TScheduleGroup::Reset()
{
    ScheduleControls c = controls();
    schedule::Reset(c);
    setControls(c);
}

QString TScheduleGroup::relitcomClick(const QString& target) const { return schedule::relitcomClick(controls(), target); }

QString TScheduleGroup::ListBox1Click(const QString& s)
{
    ScheduleControls c = controls();
    schedule::Reset(c);
    const QString error = schedule::ListBox1Click(s, c);
    setControls(c);
    return error;
}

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
    ui->RbttnTimeOnceAt->setChecked(rule == TimeRule::OnceAt);
    ui->RBttnEachTime->setChecked(rule == TimeRule::Each);
    const bool active = isChecked();
    for (QSpinBox* once : {ui->EdHour1, ui->EdMinu1})
        once->setEnabled(active && rule == TimeRule::OnceAt);
    for (QSpinBox* each : {ui->EdHour4, ui->EdMinu4, ui->EdHour3, ui->EdMinu3, ui->EdHour2, ui->EdMinu2})
        each->setEnabled(active && rule == TimeRule::Each);
}

} // namespace kvr::config
