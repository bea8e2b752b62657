#include "platform/Questions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cctype>
#include <cstdio>

namespace kvr::platform {

namespace {

struct Script {
    QStringList queue;
    bool envRead = false;
    bool scripted = false;
    bool unexpected = false;
    int modalDepth = 0;  // event loops of the dialog service's own modal windows now running
    QPointer<QTimer> exitTimer;
    QList<AskedQuestion> asked;
};

QStringList parseAnswers(const QString& text)
{
    QStringList answers;
    for (const QString& raw : text.split(u',')) {
        QString a = raw;
        while (!a.isEmpty() && a.front().isSpace())
            a.remove(0, 1);
        // Keyword answers lose trailing blanks too; a text keeps what follows its colon.
        if (!a.contains(u':'))
            a = a.trimmed();
        if (!a.isEmpty())
            answers << a;
    }
    return answers;
}

// KVR_ANSWERS_<PROGRAM>: the answers meant for one program of a run that starts others.
QByteArray ownAnswersVariable()
{
    QByteArray name = QCoreApplication::applicationName().toUpper().toLatin1();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return "KVR_ANSWERS_" + name;
}

Script& script()
{
    static Script s;
    if (!s.envRead) {
        s.envRead = true;
        const QByteArray own = ownAnswersVariable();
        const bool useOwn = qEnvironmentVariableIsSet(own.constData());
        if (useOwn || qEnvironmentVariableIsSet("KVR_ANSWERS")) {
            s.scripted = true;
            s.queue = parseAnswers(qEnvironmentVariable(useOwn ? own.constData() : "KVR_ANSWERS"));
            // The answers are this process's: a program it starts must not replay them. A started
            // program of ours with no answers of its own then treats every question as unexpected.
            if (useOwn)
                qunsetenv(own.constData());
            else
                qputenv("KVR_ANSWERS", QByteArray());
        }
    }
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

void scriptFailed(const QString& message)
{
    std::fprintf(stderr, "KVR: %s\n", withLineFeeds(message).toLocal8Bit().constData());
    std::fflush(stderr);
    script().unexpected = true;
    armExit();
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

MsgResult wayOut(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return MsgResult::Ok;
    case MsgButtons::YesNo: return MsgResult::No;
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    default: return MsgResult::Cancel;
    }
}

namespace answers {

void push(const QString& answer)
{
    Script& s = script();
    s.scripted = true;
    s.queue << answer;
}

QStringList pending() { return script().queue; }

std::optional<QString> take()
{
    Script& s = script();
    // wait:<file> holds the next answer until the file exists, so that a test can act between two
    // questions (put the next disk in, say) however slowly it runs. A file that never comes lets
    // the answer go after two minutes.
    while (!s.queue.isEmpty() && s.queue.constFirst().startsWith(QLatin1String("wait:"))) {
        const QString file = s.queue.takeFirst().mid(5);
        QDeadlineTimer deadline(120000);
        while (!QFileInfo::exists(file) && !deadline.hasExpired())
            QThread::msleep(10);
    }
    if (s.queue.isEmpty())
        return std::nullopt;
    return s.queue.takeFirst();
}

bool scripted() { return script().scripted; }

bool unexpected() { return script().unexpected; }

void reportUnexpected(const QString& question)
{
    scriptFailed(QStringLiteral("unexpected question (no scripted answer): ") + question);
}

void reportMismatch(const QString& answer, const QString& question)
{
    scriptFailed(QStringLiteral("scripted answer \"%1\" does not fit the question: %2").arg(answer, question));
}

void recordAsked(const AskedQuestion& question) { script().asked.append(question); }

QList<AskedQuestion> asked() { return script().asked; }

void reset()
{
    Script& s = script();
    s.queue.clear();
    s.asked.clear();
    s.scripted = false;
    s.unexpected = false;
    delete s.exitTimer.data();
}

ModalScope::ModalScope() { ++script().modalDepth; }

ModalScope::~ModalScope() { --script().modalDepth; }

} // namespace answers

} // namespace kvr::platform
