/*
 * Uses a TXCheckBox laid over the group box's title as its caption. Its state is mirrored in
 * m_checked, which decides whether the box's other direct child widgets are enabled. CheckBoxClick
 * applies that state after a click or a setChecked call, and changeEvent applies it again when the
 * box itself is enabled.
 */
#include "package/controls/CheckGroupBox.h"

#include <QEvent>
#include <QFontMetrics>

namespace kvr {

namespace {
constexpr int kCheckLeft = 6;
constexpr int kCheckWidth = 18;
constexpr int kCaptionRoom = 19;
constexpr int kCheckPadding = 21;
} // namespace

TXCheckBox::TXCheckBox(QWidget* parent) : QCheckBox(parent) {}

TCheckCustomGroupBox::TCheckCustomGroupBox(QWidget* parent) : QGroupBox(parent), m_check(new TXCheckBox(this))
{
    setTitle(QStringLiteral("-"));
    m_check->setObjectName(QStringLiteral("CaptionCheckBox"));
    m_check->setGeometry(kCheckLeft, 0, kCheckWidth, m_check->sizeHint().height());
    m_check->setChecked(true);
    // The box's own caption stays under the check box; the check box's text is the caption.
    m_check->setAutoFillBackground(true);
    connect(m_check, &QCheckBox::clicked, this, [this] { CheckBoxClick(); });
}

QString TCheckCustomGroupBox::Caption() const { return m_check->text(); }

void TCheckCustomGroupBox::setCaption(const QString& caption)
{
    const int textWidth = m_check->fontMetrics().horizontalAdvance(caption);
    // A caption that would not fit is dropped and the old one stays. For example, with a box 200
    // wide, the check box at x 6 and text 180 wide, 180 + 6 + 19 = 205, which is at least 200.
    if (textWidth + m_check->x() + kCaptionRoom >= width())
        return;
    m_check->setText(caption);
    m_check->resize(textWidth + kCheckPadding, m_check->height());
    m_check->update();
}

void TCheckCustomGroupBox::setChecked(bool checked)
{
    m_check->setChecked(checked);
    // Calls CheckBoxClick directly, so a change made from code also emits clicked and
    // OnCheckBoxClick.
    CheckBoxClick();
}

void TCheckCustomGroupBox::CheckBoxClick()
{
    // clicked is emitted before m_checked and the children change, so its slots still see the
    // previous Checked().
    Q_EMIT clicked(m_check->isChecked());
    m_checked = m_check->isChecked();
    // Only direct children are set; widgets nested deeper follow their parent's enabled state.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<TXCheckBox*>(child))
            child->setEnabled(m_checked);
    Q_EMIT OnCheckBoxClick();
}

void TCheckCustomGroupBox::changeEvent(QEvent* event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        EnableControls();
}

void TCheckCustomGroupBox::EnableControls()
{
    // While the box is disabled its children are left as they are; once it is enabled, each child
    // is set again from m_checked.
    if (!isEnabled())
        return;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<TXCheckBox*>(child))
            child->setEnabled(m_checked);
}

TCheckGroupBox::TCheckGroupBox(QWidget* parent) : TCheckCustomGroupBox(parent) {}

} // namespace kvr
