#pragma once
// The kinds of question the system asks, without Qt: the message box's icon, buttons and answer
// (platform/Questions.h gives the Qt programs the same types), and the question interface of the
// stand-alone programs (platform/boxes answers it with windows, on the terminal or by script).

#include <optional>
#include <string>
#include <vector>

namespace kvr::plain {

enum class MsgType { Information, Warning, Error, Confirmation };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel, YesCancelAbortRetry };
// Values of the Windows IDOK... results, so stored or compared numbers keep their meaning.
enum class MsgResult : int { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// What a box answers when nobody can: its way out (Cancel, else No, else Abort, else OK).
MsgResult wayOut(MsgButtons buttons);
// What Esc and the box's close button answer, as on Windows: Cancel where the box has it, OK
// where OK is its only button. A box with neither (Yes and No, Abort Retry Ignore) has no way
// out that a stray key could take: one of its buttons must answer it.
std::optional<MsgResult> escapeAnswer(MsgButtons buttons);

// A list of files the user may untick before they are extracted, and the folder they go to.
struct FileChoice {
    std::string folder;
    std::vector<std::string> names;  // as shown
    std::vector<bool> chosen;        // one per name
};

class Asker {
public:
    virtual ~Asker() = default;
    // An empty caption stands for the program's title. Texts are UTF-8; lines break at CR or LF.
    virtual MsgResult messageBox(const std::string& text, const std::string& caption, MsgType type,
                                 MsgButtons buttons) = 0;
    // nullopt when cancelled; masked: the text typed is not shown (a password).
    virtual std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& defaultText, bool masked = false) = 0;
    // The folder and the ticked files; false when cancelled.
    virtual bool chooseFiles(const std::string& caption, const std::string& prompt, FileChoice& choice) = 0;
    // The icon the program's windows show from now on: an icon file's bytes (.ico); askers without
    // windows pass it over.
    virtual void setProgramIcon(const std::string& /*icoFile*/) {}
};

} // namespace kvr::plain
