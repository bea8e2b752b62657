#pragma once
// A person's stray keys on the real message boxes of the dialog service: while it lives, each box
// shown (or each whose text is the one given) gets Esc, then a click on its close button, before
// its scripted answer presses a button; what the box did with them is recorded.

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTest>

namespace kvr::test {

class StrayKeys : public QObject {
public:
    struct Box {
        QString text;
        bool shownAfterEscape = false;
        bool shownAfterClose = false;
    };

    explicit StrayKeys(QString onlyText = {}) : m_onlyText(std::move(onlyText)) { qApp->installEventFilter(this); }
    ~StrayKeys() override { qApp->removeEventFilter(this); }

    QList<Box> boxes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched); box && (m_onlyText.isEmpty() || box->text() == m_onlyText)) {
                // Ahead of the scripted answer, which the box's event loop carries out at normal priority.
                m_pending = box;
                QCoreApplication::postEvent(this, new QEvent(kPress), Qt::HighEventPriority);
            }
        return false;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != kPress)
            return QObject::event(event);
        QPointer<QMessageBox> box = m_pending;
        if (!box)
            return true;
        Box seen{box->text()};
        QTest::keyClick(box.data(), Qt::Key_Escape);
        seen.shownAfterEscape = box && box->isVisible();
        if (seen.shownAfterEscape)
            box->close();  // what the window manager's close button asks
        seen.shownAfterClose = box && box->isVisible();
        boxes << seen;
        return true;
    }

private:
    static inline const QEvent::Type kPress = static_cast<QEvent::Type>(QEvent::registerEventType());
    QString m_onlyText;
    QPointer<QMessageBox> m_pending;
};

} // namespace kvr::test
