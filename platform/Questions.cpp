#include "platform/Questions.h"

#include "platform/plain/AnswerScript.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace kvr::platform {

namespace {

struct Script {
    int modalDepth = 0;  // event loops of the dialog service's own modal windows now running
    QPointer<QTimer> exitTimer;
    QList<AskedQuestion> asked;
};

// The answers themselves are the plain script's, which the stand-alone programs use too; it
// chooses its variable by the application's name.
Script& script()
{
    static Script s;
    static const bool named = [] {
        if (QCoreApplication::instance())
            plain::answers::setProgramName(QCoreApplication::applicationName().toStdString());
        return true;
    }();
    (void)named;
    return s;
}

// Once a question went unanswered, the program ends as soon as an event loop other than one of
// the dialog service's own modal windows runs (that is, when it is back in its message loop).
void armExit()
{
    Script& s = script();
    if (s.exitTimer || !QCoreApplication::instance())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (QThread::currentThread()->loopLevel() > script().modalDepth)
            QCoreApplication::exit(UnexpectedQuestionExit);
    });
    timer->start();
    s.exitTimer = timer;
}

// Without a dialog service nobody can answer: every question is unexpected.
class UnansweredQuestions final : public Questions {
public:
    MsgResult messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons) override
    {
        answers::recordAsked({AskedQuestion::Kind::MessageBox, caption, text, type, buttons});
        answers::reportUnexpected(QStringLiteral("[%1] %2").arg(caption, text));
        return wayOut(buttons);
    }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString&, bool) override
    {
        answers::recordAsked({AskedQuestion::Kind::InputBox, caption, prompt, MsgType::Information, MsgButtons::OkCancel});
        answers::reportUnexpected(QStringLiteral("[%1] %2").arg(caption, prompt));
        return std::nullopt;
    }
};

Questions* g_default = nullptr;

} // namespace

QString withLineFeeds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

Questions& defaultQuestions()
{
    static UnansweredQuestions unanswered;
    return g_default ? *g_default : unanswered;
}

void setDefaultQuestions(Questions* questions) { g_default = questions; }

namespace answers {

void push(const QString& answer)
{
    script();
    plain::answers::push(answer.toStdString());
}

QStringList pending()
{
    script();
    QStringList out;
    for (const std::string& a : plain::answers::pending())
        out << QString::fromStdString(a);
    return out;
}

std::optional<QString> take()
{
    script();
    const std::optional<std::string> a = plain::answers::take();
    return a ? std::optional<QString>(QString::fromStdString(*a)) : std::nullopt;
}

bool scripted()
{
    script();
    return plain::answers::scripted();
}

bool unexpected()
{
    script();
    return plain::answers::unexpected();
}

void reportUnexpected(const QString& question)
{
    script();
    plain::answers::reportUnexpected(question.toStdString());
    armExit();
}

void reportMismatch(const QString& answer, const QString& question)
{
    script();
    plain::answers::reportMismatch(answer.toStdString(), question.toStdString());
    armExit();
}

void recordAsked(const AskedQuestion& question) { script().asked.append(question); }

QList<AskedQuestion> asked() { return script().asked; }

void reset()
{
    Script& s = script();
    plain::answers::reset();
    s.asked.clear();
    delete s.exitTimer.data();
}

ModalScope::ModalScope() { ++script().modalDepth; }

ModalScope::~ModalScope() { --script().modalDepth; }

} // namespace answers

} // namespace kvr::platform
