/*
 * Asks the program's questions (message, input and file choice) by the first route that applies:
 * an answer script, an FLTK window, or the terminal. When none applies, the question is reported
 * as unexpected and the box's way out is returned. Under a script, a window is shown when a
 * display exists and then pressed or typed into as the answer says, so the result comes from the
 * answer, not from a person. File choice goes through FilesForm, so the single driver driveFiles
 * works with a window or with a plain copy of the choice. runProgram wraps the body, shows any
 * exception as an error box and maps unexpected questions to an exit status.
 */
#include "platform/boxes/Boxes.h"

#include "platform/boxes/BoxWindows.h"
#include "platform/boxes/TerminalBoxes.h"
#include "platform/plain/AnswerScript.h"
#include "platform/plain/IcoImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

namespace kvr::boxes {

using plain::MsgButtons;
using plain::MsgResult;
using plain::MsgType;
namespace answers = plain::answers;

namespace {

struct ButtonWord {
    const char* word;
    MsgResult result;
};
constexpr ButtonWord kButtonWords[] = {{"ok", MsgResult::Ok},         {"cancel", MsgResult::Cancel}, {"abort", MsgResult::Abort},
                                       {"retry", MsgResult::Retry},   {"ignore", MsgResult::Ignore}, {"yes", MsgResult::Yes},
                                       {"no", MsgResult::No}};

// strcasecmp ignores case, so "OK" and "Ok" both match "ok".
bool sameWord(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

std::optional<MsgResult> resultOfWord(const std::string& word)
{
    // Unknown words give nullopt, which messageBox reports as a mismatch.
    for (const ButtonWord& b : kButtonWords)
        if (sameWord(word, b.word))
            return b.result;
    return std::nullopt;
}

// Caption "Setup" and text "Go?" give "[Setup] Go?", the form used in reports.
std::string describe(const std::string& caption, const std::string& text) { return "[" + caption + "] " + text; }

// Nobody can answer: under tests, where nothing may wait for a person.
bool testing()
{
    const char* t = std::getenv("KVR_TESTING");
    // Only the exact value "1" counts; "true" or "yes" does not.
    return t && std::strcmp(t, "1") == 0;
}

// The next scripted answer, the shown window kept drawn while a wait: holds it.
std::optional<std::string> nextAnswer(bool withWindow)
{
    // Passes windows::pump when a window is shown and an empty function otherwise, so nothing
    // pumps events while the script waits without a window.
    return answers::take(withWindow ? std::function<void()>(windows::pump) : std::function<void()>());
}

// The file choice as the script drives it: the window, or without a display the choice alone.
class FilesForm {
public:
    virtual ~FilesForm() = default;
    virtual bool set(const std::string& control, const std::string& value) = 0;
    virtual bool check(const std::string& name, bool on) = 0;
    virtual bool click(const std::string& control) = 0;
    virtual bool closed() const = 0;
    virtual bool accepted() const = 0;
    virtual void readInto(plain::FileChoice& choice) const = 0;
};

class ShownFiles final : public FilesForm {
public:
    explicit ShownFiles(windows::FilesWindow& window) : m_window(window) {}
    bool set(const std::string& control, const std::string& value) override { return m_window.set(control, value); }
    bool check(const std::string& name, bool on) override { return m_window.check(name, on); }
    bool click(const std::string& control) override { return m_window.click(control); }
    bool closed() const override { return m_window.closed(); }
    bool accepted() const override { return m_window.accepted(); }
    void readInto(plain::FileChoice& choice) const override { m_window.readInto(choice); }

private:
    windows::FilesWindow& m_window;
};

class UnshownFiles final : public FilesForm {
public:
    explicit UnshownFiles(const plain::FileChoice& choice) : m_choice(choice) {}
    bool set(const std::string& control, const std::string& value) override
    {
        if (control != "EdFolder")
            return false;
        m_choice.folder = value;
        return true;
    }
    bool check(const std::string& name, bool on) override
    {
        const auto it = std::find(m_choice.names.begin(), m_choice.names.end(), name);
        if (it == m_choice.names.end())
            return false;
        // names and chosen line up index by index, because chooseFiles resizes chosen before the
        // form is built; with duplicate names, the first one is changed.
        m_choice.chosen[std::size_t(it - m_choice.names.begin())] = on;
        return true;
    }
    bool click(const std::string& control) override
    {
        if (control != "BtnOk" && control != "BtnCancel")
            return false;
        // Either button closes the form, and only BtnOk accepts it.
        m_closed = true;
        m_accepted = control == "BtnOk";
        return true;
    }
    bool closed() const override { return m_closed; }
    bool accepted() const override { return m_accepted; }
    // Copies back the whole choice, both the folder and the ticks.
    void readInto(plain::FileChoice& choice) const override { choice = m_choice; }

private:
    plain::FileChoice m_choice;
    bool m_closed = false;
    bool m_accepted = false;
};

// Feeds answers to the file choice until it closes; false when it was cancelled, or the answers
// ran out or one did not fit (it is then cancelled).
bool driveFiles(FilesForm& form, const std::string& question, bool shown)
{
    // set and check answers leave the form open, while ok, cancel, text and the two clicks close
    // it.
    while (!form.closed()) {
        const std::optional<std::string> answer = nextAnswer(shown);
        if (!answer) {
            answers::reportUnexpected(question);
            form.click("BtnCancel");
            return false;
        }
        const std::string& a = *answer;
        bool fits = true;
        if (sameWord(a, "ok")) {
            form.click("BtnOk");
        } else if (a.rfind("text:", 0) == 0) {
            // "text:" sets the folder and accepts at once, and both steps must succeed.
            fits = form.set("EdFolder", a.substr(5)) && form.click("BtnOk");
        } else if (sameWord(a, "cancel")) {
            form.click("BtnCancel");
        } else if (a.rfind("set:", 0) == 0 || a.rfind("check:", 0) == 0) {
            const bool isSet = a.rfind("set:", 0) == 0;
            const std::string body = a.substr(isSet ? 4 : 6);
            // The split is on the last '=', so "check:a=b.txt=1" gives the name "a=b.txt" and the
            // value "1".
            const std::size_t eq = body.rfind('=');
            const std::string name = eq == std::string::npos ? std::string() : body.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : body.substr(eq + 1);
            // A missing or empty name, a check value other than "0" or "1", or an unknown control
            // or file does not fit.
            fits = !name.empty()
                && (isSet ? form.set(name, value) : (value == "0" || value == "1") && form.check(name, value == "1"));
        } else if (a.rfind("click:", 0) == 0) {
            fits = form.click(a.substr(6));
        } else {
            fits = false;
        }
        if (!fits) {
            answers::reportMismatch(a, question);
            // A bad answer cancels the form instead of leaving it open for more answers.
            form.click("BtnCancel");
            return false;
        }
    }
    return form.accepted();
}

} // namespace

ProgramQuestions::ProgramQuestions(std::string title)
    : m_title(title.empty() ? std::string(program_invocation_short_name) : std::move(title))
{
}

void ProgramQuestions::pump() { windows::pump(); }

void ProgramQuestions::setProgramIcon(const std::string& icoFile)
{
    // The icon is set only when the file decodes; otherwise the windows keep their current icon.
    if (std::optional<plain::RgbaImage> icon = plain::decodeIco(icoFile))
        windows::setIcon(std::move(*icon));
}

MsgResult ProgramQuestions::messageBox(const std::string& text, const std::string& caption, MsgType type,
                                       MsgButtons buttons)
{
    const std::string title = captionOf(caption);
    const std::string question = describe(title, text);
    if (answers::scripted()) {
        const bool shown = windows::available();
        std::optional<windows::MessageWindow> window;
        if (shown) {
            // The window is shown only to mirror the script; the answer decides the result.
            window.emplace(title, text, type, buttons);
            window->show();
        }
        const std::optional<std::string> answer = nextAnswer(shown);
        if (!answer) {
            answers::reportUnexpected(question);
            // When the answers have run out, the box's way out is returned.
            return plain::wayOut(buttons);
        }
        const std::optional<MsgResult> result = resultOfWord(*answer);
        const std::vector<MsgResult> offered = windows::buttonsOf(buttons);
        // The answer must name a button the box actually offers: "no" to an OkCancel box is a
        // mismatch.
        if (!result || std::find(offered.begin(), offered.end(), *result) == offered.end()) {
            answers::reportMismatch(*answer, question);
            return plain::wayOut(buttons);
        }
        if (window)
            window->press(*result);
        return *result;
    }
    // Under tests both interactive routes are skipped, so the question falls through to the
    // report.
    if (!testing() && windows::available())
        return windows::MessageWindow(title, text, type, buttons).run();
    if (!testing() && terminal::available()) {
        // When the terminal gives no answer, the question is reported as unexpected.
        if (const std::optional<MsgResult> answer = terminal::messageBox(title, text, type, buttons))
            return *answer;
    }
    answers::reportUnexpected(question);
    return plain::wayOut(buttons);
}

std::optional<std::string> ProgramQuestions::inputBox(const std::string& caption, const std::string& prompt,
                                                      const std::string& defaultText, bool masked)
{
    const std::string title = captionOf(caption);
    const std::string question = describe(title, prompt);
    if (answers::scripted()) {
        const bool shown = windows::available();
        std::optional<windows::InputWindow> window;
        if (shown) {
            window.emplace(title, prompt, defaultText, masked);
            window->show();
        }
        const std::optional<std::string> answer = nextAnswer(shown);
        if (!answer) {
            answers::reportUnexpected(question);
            return std::nullopt;
        }
        std::optional<std::string> result;
        // "text:" gives the typed value, "ok" the default, and "cancel" nullopt; "text:" is
        // case-sensitive, while ok and cancel are not.
        if (answer->rfind("text:", 0) == 0) {
            result = answer->substr(5);
        } else if (sameWord(*answer, "ok")) {
            result = defaultText;
        } else if (!sameWord(*answer, "cancel")) {
            answers::reportMismatch(*answer, question);
            return std::nullopt;
        }
        if (window) {
            if (result) {
                // The window shows the answer in its line before accepting, as a person typing it
                // would.
                window->type(*result);
                window->accept();
            } else {
                window->cancel();
            }
        }
        return result;
    }
    if (!testing() && windows::available())
        return windows::InputWindow(title, prompt, defaultText, masked).run();
    if (!testing() && terminal::available())
        return terminal::inputBox(title, prompt, defaultText, masked);
    answers::reportUnexpected(question);
    return std::nullopt;
}

bool ProgramQuestions::chooseFiles(const std::string& caption, const std::string& prompt, plain::FileChoice& choice)
{
    const std::string title = captionOf(caption);
    const std::string question = describe(title, prompt);
    // chosen is made exactly as long as names: missing entries start ticked and extra ones are
    // dropped.
    choice.chosen.resize(choice.names.size(), true);
    if (answers::scripted()) {
        std::optional<windows::FilesWindow> window;
        std::unique_ptr<FilesForm> form;
        if (windows::available()) {
            window.emplace(title, prompt, choice);
            window->show();
            form = std::make_unique<ShownFiles>(*window);
        } else {
            // UnshownFiles works on its own copy, so the caller's choice changes only through
            // readInto after acceptance.
            form = std::make_unique<UnshownFiles>(choice);
        }
        // On a cancel or a failed answer, choice keeps its values apart from the resize above.
        if (!driveFiles(*form, question, window.has_value()))
            return false;
        form->readInto(choice);
        return true;
    }
    if (!testing() && windows::available()) {
        windows::FilesWindow window(title, prompt, choice);
        if (!window.run())
            return false;
        window.readInto(choice);
        return true;
    }
    if (!testing() && terminal::available())
        return terminal::chooseFiles(title, prompt, choice);
    answers::reportUnexpected(question);
    return false;
}

int runProgram(ProgramQuestions& questions, const std::function<int()>& body)
{
    int status = 0;
    try {
        status = body();
    } catch (const std::exception& e) {
        std::string message = e.what();
        // A period is added unless the message ends in '.', '!' or '?'; an empty message stays
        // empty.
        if (!message.empty() && std::strchr(".!?", message.back()) == nullptr)
            message += '.';
        questions.messageBox(message, std::string(), MsgType::Error, MsgButtons::Ok);
        // The error box has already been answered or reported by the time the status is set.
        status = UnexpectedErrorExit;
    }
    // An unexpected question overrides the body's own status, except when the status already is
    // UnexpectedErrorExit.
    if (answers::unexpected() && status != UnexpectedErrorExit)
        return UnexpectedQuestionExit;
    return status;
}

} // namespace kvr::boxes
