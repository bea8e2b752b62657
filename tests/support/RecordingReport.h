#pragma once
// A job's report for tests that run a job without any window: it keeps what the job tells and
// answers the job's questions from a queue. A question with no answer left fails the test, and
// so do answers left unused at the end.

#include "package/backup/JobReport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace kvr::test {

// Questions answered from a queue: a button for a message box, a text (or nullopt, cancelled)
// for an input box.
class QueuedQuestions : public platform::Questions {
public:
    struct Reply {
        platform::MsgResult button = platform::MsgResult::Cancel;
        std::optional<QString> text;
    };
    QStringList asked;
    QList<Reply> replies;
    // Called as each question comes, before its answer: what the user does while the box is up.
    std::function<void(const QString& question)> onAsked;

    ~QueuedQuestions() override { EXPECT_TRUE(replies.isEmpty()) << "answers left unused: " << replies.size(); }

    platform::MsgResult messageBox(const QString& text, const QString&, platform::MsgType, platform::MsgButtons buttons) override
    {
        return next(text).value_or(Reply{platform::wayOut(buttons), {}}).button;
    }
    std::optional<QString> inputBox(const QString& caption, const QString&, const QString&, bool) override
    {
        const std::optional<Reply> reply = next(caption);
        return reply ? reply->text : std::nullopt;
    }

private:
    std::optional<Reply> next(const QString& question)
    {
        asked << question;
        if (onAsked)
            onAsked(question);
        if (replies.isEmpty()) {
            ADD_FAILURE() << "a question no answer was given for: " << question.toStdString();
            return std::nullopt;
        }
        return replies.takeFirst();
    }
};

template <typename Report = backup::JobReport>
class RecordingReport : public Report {
public:
    QStringList log;
    QStringList errors;
    QStringList filesInUse;
    QList<backup::JobProgress> steps;
    QList<backup::JobResult> results;
    QueuedQuestions queue;

    void logLine(const QString& line) override { log << line; }
    void progress(const backup::JobProgress& p) override { steps << p; }
    platform::Questions& questions() override { return queue; }
    void error(const QString& text) override { errors << text; }
    void fileInUse(const QString& path) override { filesInUse << path; }
    void result(const backup::JobResult& r) override { results << r; }

    void answer(platform::MsgResult button) { queue.replies << QueuedQuestions::Reply{button, {}}; }
    void answerText(const std::optional<QString>& text) { queue.replies << QueuedQuestions::Reply{platform::MsgResult::Ok, text}; }
    const QStringList& questionsAsked() const { return queue.asked; }
    // The texts the job gave with one kind of step, in order.
    QStringList texts(backup::JobStep step) const
    {
        QStringList out;
        for (const backup::JobProgress& p : steps)
            if (p.step == step)
                out << p.text;
        return out;
    }
    int count(backup::JobStep step) const { return int(texts(step).size()); }
};

} // namespace kvr::test
