// The one event pump and the questions of a process without a dialog service.
#include "platform/EventPump.h"
#include "platform/Questions.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

using namespace kvr::platform;

namespace {

// Leaves the answer script and the run as a fresh test finds them.
class EventPumpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        answers::reset();
        resetRun();
    }
};

} // namespace

TEST_F(EventPumpTest, PumpHandlesPendingEventsButNotOnEveryCall)
{
    int handled = 0;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
    waitPumping(0);
    EXPECT_EQ(handled, 1);

    // Right after a pass, further calls return at once; a moment later they handle events again.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ++handled; }, Qt::QueuedConnection);
    pumpEvents();
    pumpEvents();
    QElapsedTimer waited;
    waited.start();
    while (handled < 2 && waited.elapsed() < kvr::test::patient(2000))
        pumpEvents();
    EXPECT_EQ(handled, 2);
    EXPECT_FALSE(runEnded());
}

TEST_F(EventPumpTest, WaitRunsTimersAndEndsEarlyWhenTheRunEnds)
{
    bool fired = false;
    QTimer::singleShot(20, QCoreApplication::instance(), [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    waitPumping(60);
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_TRUE(fired);

    QTimer::singleShot(20, QCoreApplication::instance(), [] { endRun(); });
    clock.restart();
    waitPumping(5000);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(runEnded());
    EXPECT_EQ(runExitStatus(), 0);
}

TEST_F(EventPumpTest, UnansweredQuestionEndsTheRunAtTheNextPump)
{
    // Without a dialog service nobody can answer: the question takes the box's way out.
    Questions& service = defaultQuestions();
    setDefaultQuestions(nullptr);
    const MsgResult r = defaultQuestions().messageBox(QStringLiteral("Overwrite?"), QStringLiteral("T"),
                                                      MsgType::Confirmation, MsgButtons::YesNo);
    const auto text = defaultQuestions().inputBox(QStringLiteral("T"), QStringLiteral("Password"), QString(), true);
    setDefaultQuestions(&service);
    EXPECT_EQ(r, MsgResult::No);
    EXPECT_FALSE(text.has_value());
    ASSERT_EQ(answers::asked().size(), 2);
    EXPECT_EQ(answers::asked().at(1).kind, AskedQuestion::Kind::InputBox);
    EXPECT_TRUE(answers::unexpected());

    pumpEvents();
    EXPECT_TRUE(runEnded());
    EXPECT_EQ(runExitStatus(), UnexpectedQuestionExit);
}

TEST(Questions, WayOutOfEachBox)
{
    EXPECT_EQ(wayOut(MsgButtons::Ok), MsgResult::Ok);
    EXPECT_EQ(wayOut(MsgButtons::OkCancel), MsgResult::Cancel);
    EXPECT_EQ(wayOut(MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(wayOut(MsgButtons::YesNoCancel), MsgResult::Cancel);
    EXPECT_EQ(wayOut(MsgButtons::AbortRetryIgnore), MsgResult::Abort);
    EXPECT_EQ(wayOut(MsgButtons::RetryCancel), MsgResult::Cancel);
    EXPECT_EQ(wayOut(MsgButtons::YesCancelAbortRetry), MsgResult::Cancel);
}
