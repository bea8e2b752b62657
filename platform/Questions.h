#pragma once
// The one way the system asks its user something: a message box with buttons, or an input box.
// Engines, components and windows take a Questions (passed in); the dialog service
// (platform/gui/Dialogs) implements it with real boxes.
//
// Answers can be scripted (the answer script below, filled in code or from KVR_ANSWERS; see
// platform/gui/Dialogs.h for the answer words). Whatever implements the interface takes its
// answers from that one script, so tests and end-to-end runs answer every question the same way,
// and a question with no answer left fails the run instead of waiting for nobody.

#include "platform/plain/Asking.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kvr::platform {

// The same types as the stand-alone programs' questions.
using plain::MsgButtons;
using plain::MsgResult;
using plain::MsgType;

// The exit status of a program whose scripted run met a question it had no answer for.
constexpr int UnexpectedQuestionExit = 3;

class Questions {
public:
    virtual ~Questions() = default;
    // An empty caption stands for the application's title.
    virtual MsgResult messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                                            bool masked = false) = 0;
};

// The questions of this process for callers given none: the dialog service once the program's
// application object exists (it registers itself through setDefaultQuestions), else questions
// that nobody can answer: each takes a box's way out and counts as unexpected.
Questions& defaultQuestions();
void setDefaultQuestions(Questions* questions);
// The given questions, or the default ones for nullptr.
inline Questions& questionsOr(Questions* questions) { return questions ? *questions : defaultQuestions(); }

// The system's texts break lines with CR (LF), as a Windows message box does; Qt wants LF.
QString withLineFeeds(QString text);

// What a box answers when nobody can: its way out (Cancel, else No, else Abort, else OK).
using plain::wayOut;

// One question as it was asked, for tests that check the wording.
struct AskedQuestion {
    enum class Kind { MessageBox, InputBox, Chooser, Window };
    Kind kind = Kind::MessageBox;
    QString caption;
    QString text;  // a box's text, an input box's prompt, a window's description
    MsgType type = MsgType::Information;
    MsgButtons buttons = MsgButtons::Ok;
};

// The scripted answers of this process and what became of them. KVR_ANSWERS (or
// KVR_ANSWERS_<PROGRAM>) is read on first use and withdrawn from the environment, so a program
// started by this one does not replay them.
namespace answers {
void push(const QString& answer);
QStringList pending();
// The next scripted answer; nullopt when none is left. A wait:<file> in front is waited out.
std::optional<QString> take();
bool scripted();    // answers were scripted, in code or from the environment
bool unexpected();  // a question came that the script could not answer
// Records a failure of the script: the message goes to stderr, unexpected() becomes true and
// the program ends with UnexpectedQuestionExit as soon as it is back in its message loop.
void reportUnexpected(const QString& question);
void reportMismatch(const QString& answer, const QString& question);
// The questions asked since the last reset, in order.
void recordAsked(const AskedQuestion& question);
QList<AskedQuestion> asked();
// Forgets answers, questions asked and the unexpected flag (tests).
void reset();

// While a modal window of the dialog service runs its own event loop, that loop is not the
// program's message loop: the unexpected-question exit waits for the latter.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};
} // namespace answers

} // namespace kvr::platform
