/*
 * A thin bar the user drags to split its parent widget. A press emits OnStartSplit and shows a
 * line outline on the parent. Each move shifts the outline along the split direction, kept between
 * m_min and limit(). A release hides the outline and emits OnSplit with the new position; the bar
 * itself is not moved here.
 */
#include "main/SplitIt.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>

namespace kvr::mainprog {

TSplitIt::TSplitIt(QWidget* parent) : QWidget(parent)
{
    m_color = palette().color(QPalette::Active, QPalette::Mid);
    setCursor(Qt::SplitVCursor);
    resize(100, 4);
}

void TSplitIt::setSplitDirection(TSplitDirection direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    setCursor(direction == sdVertical ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TSplitIt::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TSplitIt::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An OnPaint callback, when set, replaces the plain colour fill entirely.
    if (OnPaint) {
        OnPaint(painter);
        return;
    }
    painter.fillRect(QRect(0, 0, width() + 1, height() + 1), m_color);
}

// The outline lives on the parent (not on the screen) so it stays with the window; it is shown
// at the bar's position moved by the offset along the drag direction.
void TSplitIt::showOutline()
{
    if (!parentWidget())
        return;
    if (!m_outline)
        m_outline = new QRubberBand(QRubberBand::Line, parentWidget());
    const QPoint shift = m_direction == sdVertical ? QPoint(0, m_offset) : QPoint(m_offset, 0);
    m_outline->setGeometry(QRect(pos() + shift, size()));
    m_outline->show();
    m_outline->raise();
}

int TSplitIt::limit() const
{
    const QWidget* parent = parentWidget();
    const int room = m_direction == sdVertical ? (parent ? parent->height() : 0) - height()
                                               : (parent ? parent->width() : 0) - width();
    // A nonzero m_max wins only when it fits: parent height 300 and bar height 4 give room 296;
    // m_max 200 gives 200, while m_max 0 or 400 gives 296.
    return m_max != 0 && m_max <= room ? m_max : room;
}

void TSplitIt::mousePressEvent(QMouseEvent* event)
{
    // A second press during a drag is ignored, so the drag keeps its start.
    if (m_dragging)
        return;
    Q_EMIT OnStartSplit();
    m_offset = 0;
    showOutline();
    m_dragging = true;
    QWidget::mousePressEvent(event);
}

void TSplitIt::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // A negative minimum is raised to 0 for good, not just for this move.
        if (m_min < 0)
            m_min = 0;
        const QPoint at = event->position().toPoint();
        const int own = m_direction == sdVertical ? y() : x();
        m_offset = m_direction == sdVertical ? at.y() : at.x();
        const int upper = limit();
        // The mouse position is relative to the bar, so with y() 50, m_min 20 and the mouse at
        // -40, the sum 10 is below 20 and the offset becomes -30.
        if (own + m_offset < m_min)
            m_offset = m_min - own;
        if (own + m_offset > upper)
            m_offset = upper - own;
        showOutline();
    }
    QWidget::mouseMoveEvent(event);
}

void TSplitIt::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        if (m_outline)
            m_outline->hide();
        const int own = m_direction == sdVertical ? y() : x();
        Q_EMIT OnSplit(own + m_offset);
        m_dragging = false;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kvr::mainprog
