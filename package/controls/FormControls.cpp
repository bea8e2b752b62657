/*
 * Three small form widgets. THemisphereButton draws itself wholly in paintEvent from its face
 * colour, its bevel and its pressed state; its setters only store the value and repaint. TDRLabel
 * keeps two colours and a timer created on first use, which swaps the palette's text colour on
 * each tick; it emits clicked on a left release inside it or through click(). TImage shows a
 * picture through a QMovie it owns and replaces the old movie only once a new file has loaded.
 */
#include "package/controls/FormControls.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

namespace kvr {

THemisphereButton::THemisphereButton(QWidget* parent) : QPushButton(parent), m_face(QColor(0x3c, 0x6e, 0xb4))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

THemisphereButton::THemisphereButton(const QString& caption, QWidget* parent) : THemisphereButton(parent)
{
    setText(caption);
}

void THemisphereButton::setInnerBevel(Bevel bevel)
{
    m_bevel = bevel;
    update();
}

void THemisphereButton::setFaceColor(const QColor& color)
{
    m_face = color;
    update();
}

void THemisphereButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ball is the largest centred square less 2 pixels, so the 1-pixel outline is not clipped:
    // a 100×60 button gives side 58 at (21, 1).
    const int side = qMin(width(), height()) - 2;
    const QRectF ball((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // A lowered bevel is drawn as pressed even while the button is up.
    const bool sunk = isDown() || m_bevel == hbLowered;
    const QColor face = isEnabled() ? m_face : QColor(150, 150, 150);
    // The light comes from the upper left; a pressed button takes it from below.
    const QPointF light = sunk ? ball.center() + QPointF(side * 0.2, side * 0.25)
                               : ball.center() - QPointF(side * 0.2, side * 0.25);
    // The highlight sits at the light point and fades to the face colour at 0.6 of the radius and
    // to a darker rim; hbNone gets the weaker highlight (130 against 175).
    QRadialGradient shade(light, side * 0.75);
    shade.setColorAt(0.0, face.lighter(m_bevel == hbNone ? 130 : 175));
    shade.setColorAt(0.6, face);
    shade.setColorAt(1.0, face.darker(170));
    p.setPen(QPen(face.darker(220), 1));
    p.setBrush(shade);
    p.drawEllipse(ball);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // A sunk caption moves one pixel right and down, following the face.
    p.drawText(ball.translated(sunk ? 1 : 0, sunk ? 1 : 0), Qt::AlignCenter, text());
}

TDRLabel::TDRLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

TDRLabel::TDRLabel(const QString& caption, QWidget* parent) : TDRLabel(parent)
{
    setText(caption);
}

// Each call restarts on the first colour; an invalid second colour stops the timer and leaves the
// first colour showing.
void TDRLabel::setBlink(const QColor& first, const QColor& second, int interval)
{
    m_first = first;
    m_second = second;
    m_onFirst = true;
    applyColor(first);
    if (!second.isValid()) {
        if (m_blink)
            m_blink->stop();
        return;
    }
    // The timer is made once and reused; start() restarts it with the new interval.
    if (!m_blink) {
        m_blink = new QTimer(this);
        connect(m_blink, &QTimer::timeout, this, [this] {
            m_onFirst = !m_onFirst;
            applyColor(m_onFirst ? m_first : m_second);
        });
    }
    m_blink->start(interval);
}

void TDRLabel::click()
{
    if (isEnabled())
        Q_EMIT clicked();
}

bool TDRLabel::blinking() const { return m_blink && m_blink->isActive(); }

void TDRLabel::applyColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TDRLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The release must fall inside the label, so a press dragged off it is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        Q_EMIT clicked();
}

TImage::TImage(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

bool TImage::loadPicture(const QString& nativeFile, bool animate)
{
    // The new movie is tried before the current one is touched, so an unreadable file leaves the
    // shown picture and pictureFile as they were.
    auto* movie = new QMovie(nativeFile, QByteArray(), this);
    if (!movie->isValid()) {
        delete movie;
        return false;
    }
    if (m_movie) {
        m_movie->stop();
        delete m_movie;
    }
    m_movie = movie;
    m_file = nativeFile;
    setMovie(m_movie);
    // Only a frame count of exactly 1 stays still; a count of 0, which QMovie gives when it cannot
    // tell, still starts when animate is set.
    if (animate && m_movie->frameCount() != 1) {
        m_movie->start();
    } else {
        m_movie->jumpToFrame(0);
    }
    return true;
}

bool TImage::animating() const { return m_movie && m_movie->state() == QMovie::Running; }

} // namespace kvr
