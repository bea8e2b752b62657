/*
 * Drops typed characters outside an allowed set. allowTypedCharacters installs a filter owned by
 * the edit, which swallows a key press whose text holds a printable character not in the set.
 * nameCharacters and maskCharacters build the sets from fixed punctuation plus digits and both
 * letter cases.
 */
#include "package/config/KeyFilter.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace kvr::config {

namespace {

class TypedCharacterFilter : public QObject {
public:
    TypedCharacterFilter(const QString& allowed, QObject* parent) : QObject(parent), m_allowed(allowed) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Codes below 0x20 are control characters, so keys such as Backspace or Enter pass.
            for (const QChar c : text)
                if (c.unicode() >= 0x20 && !m_allowed.contains(c))
                    return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_allowed;
};

QString letterAndDigits()
{
    QString s;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        s += QChar(c);
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        s += QChar(c);
        // Adding 32 gives the lower case, e.g. 'A' (0x41) gives 'a' (0x61).
        s += QChar(char16_t(c + 32));
    }
    return s;
}

} // namespace

QString nameCharacters() { return QStringLiteral(" !#$&*-:@\\_~") + letterAndDigits(); }

QString maskCharacters() { return nameCharacters() + u'.'; }

void allowTypedCharacters(QWidget* edit, const QString& allowed)
{
    edit->installEventFilter(new TypedCharacterFilter(allowed, edit));
}

} // namespace kvr::config
