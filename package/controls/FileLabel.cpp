/*
 * Fits a path into the label's width. Changing the name or the separator re-splits the name into
 * cached parts with sBreakApart and sets the drive flag, then reruns AdjustCaption. Changing the
 * direction, a resize or a font change only reruns AdjustCaption. AdjustCaption reads only the
 * cached parts and the drive flag, so breakApart must run before it whenever the name or separator
 * changes.
 */
#include "package/controls/FileLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace kvr {

// Each search starts just past the previous match, so occurrences never overlap: "a\b" gives "a"
// and "b", while "\a" gives "" and "a".
QStringList& sBreakApart(const QString& text, const QString& separator, QStringList& list)
{
    if (separator.isEmpty()) {
        list.append(text);
        return list;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            break;
        list.append(text.mid(from, at - from));
        from = at + separator.size();
    }
    list.append(text.mid(from));
    return list;
}

TFileLabel::TFileLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(false);
    // Splitting the empty name still appends one empty part, so m_parts is never empty and
    // constFirst and constLast always have an element.
    breakApart();
}

void TFileLabel::setFileName(const QString& fileName)
{
    if (fileName == m_fileName)
        return;
    m_fileName = fileName;
    breakApart();
    AdjustCaption();
}

void TFileLabel::setDirection(TDirection direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    AdjustCaption();
}

void TFileLabel::setSeparator(const QString& separator)
{
    if (separator == m_separator)
        return;
    m_separator = separator;
    breakApart();
    AdjustCaption();
}

void TFileLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    AdjustCaption();
}

void TFileLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        AdjustCaption();
}

void TFileLabel::breakApart()
{
    m_parts.clear();
    sBreakApart(m_fileName, m_separator, m_parts);
    const QString& first = m_parts.constFirst();
    // A drive is a first part of at least two characters that ends in ':', such as "C:" in
    // "C:\Data\x"; a lone ":" is not one.
    m_hasDrive = first.size() > 1 && first.endsWith(u':');
}

int TFileLabel::textWidth(const QString& text) const
{
    return fontMetrics().horizontalAdvance(text);
}

void TFileLabel::AdjustCaption()
{
    const int w = width();
    if (m_fileName.isEmpty() || textWidth(m_fileName) <= w) {
        setText(m_fileName);
        return;
    }
    const QString& last = m_parts.constLast();
    const QString dots = QStringLiteral("...") + m_separator;
    // When even the last part with "..." and a separator fills the width, the last part is shown
    // alone, without dots.
    if (textWidth(last) + textWidth(dots) >= w) {
        setText(last);
        return;
    }
    const QString drive = m_hasDrive ? m_parts.constFirst() + m_separator : QString();
    const qsizetype firstMiddle = m_hasDrive ? 1 : 0;
    const int fixed = textWidth(last) + textWidth(dots) + textWidth(drive);
    // When the drive no longer fits as well, it is dropped and only "..." and the last part
    // remain.
    if (fixed >= w) {
        setText(dots + last);
        return;
    }
    QString middle;
    const qsizetype nextToLast = m_parts.size() - 2;
    if (m_direction == drFromLeft) {
        // Walks back from the part before the last and prepends each one, so the parts nearest the
        // file stay: "C:\a\b\c\f", narrowed, gives "C:\...\c\f". The first part that does not fit
        // ends the walk.
        for (qsizetype i = nextToLast; i >= firstMiddle; --i) {
            const QString candidate = m_parts.at(i) + m_separator + middle;
            if (fixed + textWidth(candidate) > w)
                break;
            middle = candidate;
        }
        setText(drive + dots + middle + last);
    } else {
        // Walks forward from the first part after the drive and appends each one, so the leading
        // folders stay: "C:\a\...\f".
        for (qsizetype i = firstMiddle; i <= nextToLast; ++i) {
            const QString candidate = middle + m_parts.at(i) + m_separator;
            if (fixed + textWidth(candidate) > w)
                break;
            middle = candidate;
        }
        setText(drive + middle + dots + last);
    }
}

} // namespace kvr
