#pragma once
// The stand-alone programs' questions asked on the terminal they run on, without a display: the
// caption and text, then the buttons as words to type (their first letter will do).

#include "platform/plain/Asking.h"

#include <optional>
#include <string>

namespace kvr::boxes::terminal {

// Whether the program reads from and writes to a terminal.
bool available();

// Ctrl+D answers as Esc does in a window (plain::escapeAnswer), and asks again on a box only its
// buttons answer; nullopt when the terminal went away before such a box was answered.
std::optional<plain::MsgResult> messageBox(const std::string& caption, const std::string& text, plain::MsgType type,
                                           plain::MsgButtons buttons);
std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt, const std::string& text,
                                    bool masked = false);
bool chooseFiles(const std::string& caption, const std::string& prompt, plain::FileChoice& choice);

} // namespace kvr::boxes::terminal
