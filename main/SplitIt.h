#pragma once
// A thin bar the user drags to divide space between the controls beside it. While dragging, an
// outline of the bar follows the mouse within bounds; on release the new position is reported
// through split(); moving the bar and its neighbours is left to the receiver.

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;
class QRubberBand;

namespace kvr::mainprog {

class TSplitIt : public QWidget {
    Q_OBJECT
public:
    enum TSplitDirection { sdVertical, sdHorizontal };

    explicit TSplitIt(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    void setMin(int value) { m_min = value; }
    // 0: the parent's client height (or width) minus the bar's.
    int Max() const { return m_max; }
    void setMax(int value) { m_max = value; }
    TSplitDirection SplitDirection() const { return m_direction; }
    void setSplitDirection(TSplitDirection direction);
    QColor Color() const { return m_color; }
    void setColor(const QColor& color);

    // Replaces the default painting when set.
    std::function<void(QPainter&)> OnPaint;

    bool dragging() const { return m_dragging; }
    // Offset of the outline from the bar's own position while dragging.
    int dragOffset() const { return m_offset; }

Q_SIGNALS:
    void OnStartSplit();
    void OnSplit(int newPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showOutline();
    int limit() const;

    int m_min = 0;
    int m_max = 0;
    TSplitDirection m_direction = sdVertical;
    QColor m_color;
    bool m_dragging = false;
    int m_offset = 0;
    QRubberBand* m_outline = nullptr;
};

} // namespace kvr::mainprog
