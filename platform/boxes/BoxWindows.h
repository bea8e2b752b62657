#pragma once
// The windows of the stand-alone programs' questions, drawn with FLTK: a message box, an input
// box and the list of files to extract. Each can run modally for a person, or be shown and
// answered by the answer script the way a person would press its buttons.

#include "platform/plain/Asking.h"
#include "platform/plain/IcoImage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvr::boxes::windows {

// Whether a display can be used; opens it on the first call.
bool available();
// Handles the pending events of the shown windows.
void pump();
// The icon of the windows shown from now on.
void setIcon(plain::RgbaImage icon);

// The buttons a box of that kind has, in the order shown.
std::vector<plain::MsgResult> buttonsOf(plain::MsgButtons buttons);
std::string buttonText(plain::MsgResult button);

class MessageWindow {
public:
    MessageWindow(const std::string& caption, const std::string& text, plain::MsgType type, plain::MsgButtons buttons);
    ~MessageWindow();
    // Until a button closes it, or Esc or the close button where the box has an answer for
    // them (plain::escapeAnswer).
    plain::MsgResult run();
    void show();
    // Presses a button of the box; false when it has none such.
    bool press(plain::MsgResult button);
    std::optional<plain::MsgResult> result() const;

    struct Parts;

private:
    std::unique_ptr<Parts> m;
};

class InputWindow {
public:
    InputWindow(const std::string& caption, const std::string& prompt, const std::string& text, bool masked = false);
    ~InputWindow();
    std::optional<std::string> run();  // nullopt when cancelled
    void show();
    void type(const std::string& text);
    void accept();
    void cancel();
    bool closed() const;
    std::optional<std::string> result() const;

    struct Parts;

private:
    std::unique_ptr<Parts> m;
};

// The folder (EdFolder) and the files to extract, each ticked (LbFiles), with BtnOk and BtnCancel.
class FilesWindow {
public:
    FilesWindow(const std::string& caption, const std::string& prompt, const plain::FileChoice& choice);
    ~FilesWindow();
    bool run();  // false when cancelled
    void show();
    // set:<control>=<text>: the folder's line.
    bool set(const std::string& control, const std::string& value);
    // check:<file name>=0|1: the file's tick.
    bool check(const std::string& name, bool on);
    // click:BtnOk or click:BtnCancel.
    bool click(const std::string& control);
    void accept();
    void cancel();
    bool closed() const;
    // What the window holds now; meaningful once accepted.
    void readInto(plain::FileChoice& choice) const;
    bool accepted() const;

    struct Parts;

private:
    std::unique_ptr<Parts> m;
};

} // namespace kvr::boxes::windows
