#include "platform/EventPump.h"

#include "platform/Questions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace kvr::platform {

namespace {

// Often enough for a window to feel alive, rarely enough to cost nothing per file.
constexpr qint64 kPumpIntervalMs = 20;

bool g_ended = false;

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// An unanswered question ends the run at the first pump after it.
void noticeUnexpected()
{
    if (answers::unexpected() && !g_ended)
        endRun();
}

} // namespace

void pumpEvents()
{
    noticeUnexpected();
    if (!onGuiThread())
        return;
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceLast.start();
    noticeUnexpected();
}

void waitPumping(int milliseconds)
{
    const QDeadlineTimer deadline(qint64(milliseconds < 0 ? 0 : milliseconds), Qt::PreciseTimer);
    if (onGuiThread()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        noticeUnexpected();
    }
    while (!deadline.hasExpired() && !runEnded()) {
        const qint64 remaining = deadline.remainingTime();
        if (!onGuiThread()) {
            QThread::msleep(quint64(remaining));
            continue;
        }
        // A nested loop sleeps until an event or the timer; it returns at once while the
        // application is quitting, so the short sleep keeps that case from spinning.
        QEventLoop loop;
        QTimer::singleShot(int(remaining), Qt::PreciseTimer, &loop, &QEventLoop::quit);
        QDeadlineTimer pass(remaining);
        loop.exec();
        if (!deadline.hasExpired() && pass.remainingTime() >= remaining - 1) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        noticeUnexpected();
    }
}

bool runEnded() { return g_ended || answers::unexpected(); }

void endRun()
{
    g_ended = true;
    if (QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(runExitStatus());
}

int runExitStatus() { return answers::unexpected() ? UnexpectedQuestionExit : 0; }

void resetRun() { g_ended = false; }

} // namespace kvr::platform
