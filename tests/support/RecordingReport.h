#pragma once
// A job's report for tests that run a job without any window: it keeps what the job tells and
// answers the job's questions from a queue. A question with no answer left fails the test, and
// so do answers left unused at the end.

#include "package/backup/JobReport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

namespace kvr::test {

template <typename Report = backup::JobReport>
class RecordingReport : public Report {
public:
    QStringList log;
    QStringList errors;
    QStringList filesInUse;
    QStringList questions;
    QList<backup::JobProgress> steps;
    QList<backup::JobResult> results;
    QList<backup::Answer> answers;

    ~RecordingReport() override { EXPECT_TRUE(answers.isEmpty()) << "answers left unused: " << answers.size(); }

    void logLine(const QString& line) override { log << line; }
    void progress(const backup::JobProgress& p) override { steps << p; }
    backup::Answer question(const backup::Question& q) override
    {
        questions << q.text;
        if (answers.isEmpty()) {
            ADD_FAILURE() << "a question no answer was given for: " << q.text.toStdString();
            return {};
        }
        return answers.takeFirst();
    }
    void error(const QString& text) override { errors << text; }
    void fileInUse(const QString& path) override { filesInUse << path; }
    void result(const backup::JobResult& r) override { results << r; }

    void answer(platform::MsgResult button, const QString& text = {}) { answers << backup::Answer{button, text}; }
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
