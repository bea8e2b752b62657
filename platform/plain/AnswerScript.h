#pragma once
// The scripted answers of this process (the answer words are listed in platform/gui/Dialogs.h),
// for the stand-alone programs and, through platform/Questions.h, for every other program:
// KVR_ANSWERS_<PROGRAM> (the program's name in capitals, other characters as "_"), else
// KVR_ANSWERS, comma-separated, read on first use and withdrawn from the environment so that a
// program this one starts does not replay them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr::plain::answers {

// The program name the variable is chosen by; by default the name this process was started
// under. Only a call before the first use has an effect.
void setProgramName(const std::string& name);

std::vector<std::string> parse(std::string_view text);
void push(const std::string& answer);
std::vector<std::string> pending();
// Holds on while a wait:<file> answer is in front, until that file exists (at most two minutes),
// calling `idle` about every 10 ms (a window's event handling, say); it first makes
// <file>.waiting, to say it has got there.
void waitForTurn(const std::function<void()>& idle = {});
// The next answer, a wait: in front waited out first; nullopt when none is left.
std::optional<std::string> take(const std::function<void()>& idle = {});
bool scripted();
bool unexpected();
// Records a failure of the script: the message goes to stderr and unexpected() turns true.
void reportUnexpected(const std::string& question);
void reportMismatch(const std::string& answer, const std::string& question);
// Forgets the answers and the unexpected flag (tests).
void reset();

} // namespace kvr::plain::answers
