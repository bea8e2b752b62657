#pragma once
// The questions of the stand-alone programs (`setup`, the self-extractor stub), which run where
// neither Kelvaris nor Qt is installed. Each question is answered, in this order:
// - by the answer script (KVR_ANSWERS, platform/plain/AnswerScript.h) when one is given: with a
//   display the window is shown and the scripted answer presses its button, as the Qt programs'
//   dialog service does; an answer that does not fit, or none left, is reported on stderr, the
//   box takes its way out and the program ends with status 3;
// - in a window (FLTK, linked into the program) when there is a display;
// - on the terminal when the program runs on one without a display;
// - by nobody otherwise, or under tests (KVR_TESTING=1): reported like a missing answer.
// The variable QT_QPA_PLATFORM=offscreen, which the tests set for every program, counts as no
// display, as it does for the Qt programs.

#include "platform/plain/Asking.h"

#include <functional>
#include <string>

namespace kvr::boxes {

// The exit status of a program whose scripted run met a question it had no answer for, and of
// one that ended on an error nothing else handled (the Qt programs' values).
constexpr int UnexpectedQuestionExit = 3;
constexpr int UnexpectedErrorExit = 5;

class ProgramQuestions final : public plain::Asker {
public:
    // title: the caption of boxes given none; empty for the program's file name.
    explicit ProgramQuestions(std::string title = {});

    plain::MsgResult messageBox(const std::string& text, const std::string& caption, plain::MsgType type,
                                plain::MsgButtons buttons) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText, bool masked = false) override;
    // Scripted: set:EdFolder=<folder>, check:<file name>=0|1, then ok (or click:BtnOk), or cancel;
    // text:<folder> types the folder and accepts, as for an input box.
    bool chooseFiles(const std::string& caption, const std::string& prompt, plain::FileChoice& choice) override;

    // Windows shown from now on carry the icon file's largest bitmap picture (the taskbar's and the
    // title bar's icon); a file that holds none leaves the windows as they were.
    void setProgramIcon(const std::string& icoFile) override;

    // Between the steps of long work, so that the program's windows stay drawn.
    void pump();

private:
    std::string captionOf(const std::string& caption) const { return caption.empty() ? m_title : caption; }
    std::string m_title;
};

// A stand-alone program's one exception boundary: runs the body; an exception escaping it is
// shown in an error box and ends the program with UnexpectedErrorExit; a scripted run that met a
// question it could not answer ends with UnexpectedQuestionExit whatever the body returned.
int runProgram(ProgramQuestions& questions, const std::function<int()>& body);

} // namespace kvr::boxes
