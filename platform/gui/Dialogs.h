#pragma once
// One service for every modal question the system asks: message boxes, input boxes, file and
// folder choosers, and the system's own modal windows.
//
// Answers can be scripted, in code (pushAnswer) or through the environment variable KVR_ANSWERS:
// comma-separated answers consumed in order:
//   ok, cancel, yes, no, abort, retry, ignore      - a button of a message box
//   text:<text>                                    - an input, file or folder box's text
//   set:<ControlName>=<text>                       - sets a named line edit / combo box / spin box
//                                                    (or text memo) of the next modal window,
//                                                    selects the item of that text in a list, the
//                                                    page of that name or title of a page control, or
//                                                    sets a control's user property (a folder tree)
//   check:<ControlName>=0|1                        - sets a named check box or radio button
//   click:<ButtonName>                             - presses a named button (or a control with a
//                                                    click() slot, such as a clickable label, or
//                                                    runs a named menu command) of that window
//                                                    and ends the answers for it
//   wait:<Linux path>                              - holds the next answer until that file exists
// A modal window takes the set:/check: answers in front of the queue up to and including its
// click:. When answers are scripted and none is left, a question is not shown: it is answered
// Cancel (or No where there is no Cancel), its text goes to stderr, and the program ends with a
// non-zero status when it next returns to its message loop.
//
// Further rules of this implementation:
// - KVR_ANSWERS_<PROGRAM> (the program's name in capitals, other characters as "_", e.g.
//   KVR_ANSWERS_KVR_PRO) is read in preference to KVR_ANSWERS. The variable a process read is
//   withdrawn from its environment (KVR_ANSWERS is left empty), so a program it starts does not
//   replay its answers: such a program has no answers and each question in it is unexpected,
//   unless it has a variable of its own.
// - Under tests (KVR_TESTING=1) or without a display (offscreen platform) an unscripted question
//   counts as unexpected too, so nothing ever waits for a person who is not there.
// - An answer that does not fit the question (a button the box does not have, a control the
//   window does not have) is treated like a missing one, with its own text on stderr.
// - Message boxes and input boxes really run while scripted; the answer presses their button.
//   An input box also takes ok (keep the text shown) and cancel.
//   File and folder choosers return a scripted text without showing; a Linux path in it is
//   turned into the Windows form.
// - set:/check: type into or click a control as the user would, so its edit and click handlers
//   run; a disabled control or button cannot be used.
// - A modal window whose click: left it open (a check refused the input) takes further
//   set:/check:/click: answers; ok and cancel accept or reject it directly. Questions its
//   handlers ask meanwhile take their answers from the same queue, in order.
// - An unanswered box of buttons without Cancel or No answers Abort (Abort Retry Ignore) or OK.
// - An answer in KVR_ANSWERS cannot hold a comma (pushAnswer takes any text); blanks in front of
//   an answer, and around a keyword answer, are ignored.
// - The unexpected-question exit status is UnexpectedQuestionExit.

#include "platform/Questions.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;

namespace kvr::platform {

class Dialogs {
public:
    static MsgResult messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons,
                                QWidget* parent = nullptr);
    // The plain box: no icon, one OK button, the application's title as caption. An empty
    // caption of messageBox also becomes the application's title.
    static void showMessage(const QString& text, QWidget* parent = nullptr);
    // That title (the application sets it; the program's name until then).
    static void setApplicationTitle(const QString& title);
    // nullopt when cancelled.
    static std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                                           bool masked = false, QWidget* parent = nullptr);
    // Windows-form paths in and out; filter as Qt writes it ("Zip files (*.zip)"). folderChanged
    // hears of each folder the user moves to inside the dialog (Windows form); a scripted choice
    // of a file outside the initial folder counts as such a move.
    static std::optional<QString> openFile(const QString& caption, const QString& initialDir, const QString& filter,
                                           QWidget* parent = nullptr,
                                           const std::function<void(const QString&)>& folderChanged = {});
    static std::optional<QString> saveFile(const QString& caption, const QString& initialPath, const QString& filter,
                                           QWidget* parent = nullptr);
    static std::optional<QString> browseFolder(const QString& caption, const QString& initialDir,
                                               QWidget* parent = nullptr);
    // Shows one of the system's own modal windows (QDialog::exec semantics, same result).
    static int execModal(QDialog* dialog);
    // Questions go to a person: nothing is scripted and there is a screen, outside tests. A
    // chooser of our own shows itself only then; otherwise it takes a scripted text like the
    // file and folder choosers above.
    static bool interactive();

    // Scripting (the answer script of platform/Questions.h).
    // A program's main window under a script: once its event loop runs, the answers set, check
    // and click its controls one after the other (questions its commands ask take theirs in
    // turn); when they run out while the window is still open, the program ends as for an
    // unexpected question. Nothing happens when nothing is scripted.
    // controlAnswersOnly: the window is driven while the next answer is one for its controls
    // (set:, check:, click:); any other answer is left for the questions to come, and the
    // window is then left to the user (a launcher whose keys a test presses).
    static void driveMainWindow(QWidget* window, bool controlAnswersOnly = false);
    static void pushAnswer(const QString& answer);
    static void pushAnswers(const QStringList& answers);
    static QStringList pendingAnswers();
    static bool scripted();           // answers were scripted (in code or by KVR_ANSWERS)
    static bool unexpectedQuestion(); // a question came when no answer was left
    // The questions asked since the last reset, in order (tests check their wording).
    static QList<AskedQuestion> askedQuestions();
    static void resetScript();        // forget answers, questions asked and the unexpected-question flag (tests)
};

// The dialog service as the question interface, its boxes over the owner window while that is
// shown (centred on the screen otherwise).
class DialogQuestions final : public Questions {
public:
    explicit DialogQuestions(QWidget* owner = nullptr) : m_owner(owner) {}
    MsgResult messageBox(const QString& text, const QString& caption, MsgType type, MsgButtons buttons) override;
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                                    bool masked = false) override;

private:
    QWidget* parent() const { return m_owner && m_owner->isVisible() ? m_owner.data() : nullptr; }
    QPointer<QWidget> m_owner;
};

} // namespace kvr::platform
