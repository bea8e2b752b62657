/*
 * Asks the stand-alone programs' questions as lines of text on stdin and stdout. Each box prints
 * its caption and text, then a prompt, and reads typed lines until one of them answers it. The
 * button words and the Esc answer come from the window boxes' helpers, so a question offers the
 * same choices on the terminal as in a window. The terminal's echo is switched off only while a
 * masked input is read, and it is restored before anything else is printed.
 */
#include "platform/boxes/TerminalBoxes.h"

#include "platform/boxes/BoxWindows.h"
#include "platform/plain/Text.h"

#include <cstdio>
#include <cstdlib>

#include <termios.h>
#include <unistd.h>

namespace kvr::boxes::terminal {

using plain::MsgButtons;
using plain::MsgResult;
using plain::MsgType;
using plain::trimmed;

namespace {

std::string withLineFeeds(const std::string& text)
{
    return plain::replaceAll(plain::replaceAll(text, "\r\n", "\n"), "\r", "\n");
}

// Only ASCII capitals are changed, which is enough to compare typed answers with button words.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// One line typed by the user; nullopt at the end of the input: Ctrl+D on an empty line, after
// which the terminal reads on, or the terminal gone (`gone`).
std::optional<std::string> readLine(bool* gone = nullptr)
{
    std::string line;
    char buffer[1024];
    // fgets reads at most 1023 characters at a time, so a longer line is joined from several reads
    // until its line feed arrives.
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return line;
        }
    }
    // A terminal hung up reads as ended for ever; what is written to it fails.
    if (gone)
        *gone = std::ferror(stdin) != 0 || std::ferror(stdout) != 0;
    // Clearing end-of-file lets the next question read again after Ctrl+D; without it every later
    // fgets would return at once.
    std::clearerr(stdin);
    if (line.empty())
        return std::nullopt;
    // Text typed before Ctrl+D, without Enter, still counts as a line.
    return line;
}

void say(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    // Flushing makes a prompt that has no line feed appear before the read waits.
    std::fflush(stdout);
}

void show(const std::string& caption, const std::string& text, const char* kind)
{
    say("\n[" + caption + "]" + (kind ? std::string(" ") + kind : std::string()) + "\n" + withLineFeeds(text) + "\n");
}

} // namespace

bool available() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

std::optional<MsgResult> messageBox(const std::string& caption, const std::string& text, MsgType type, MsgButtons buttons)
{
    static const char* const kinds[] = {nullptr, "Warning", "Error", nullptr};
    show(caption, text, kinds[int(type)]);
    const std::vector<MsgResult> choices = windows::buttonsOf(buttons);
    std::string menu;
    for (MsgResult choice : choices) {
        const std::string word = windows::buttonText(choice);
        // For buttons whose words are Yes and No, the menu reads "(Y)es, (N)o".
        menu += (menu.empty() ? "" : ", ") + std::string("(") + word.front() + ")" + word.substr(1);
    }
    const std::optional<MsgResult> escape = plain::escapeAnswer(buttons);
    for (;;) {
        say(menu + "? ");
        bool gone = false;
        const std::optional<std::string> line = readLine(&gone);
        if (!line) {
            // Ctrl+D, the terminal's way to close: a box without an answer for it asks again,
            // unless nobody is left to answer.
            say("\n");
            // With an escape answer, Ctrl+D chooses it. On a terminal that is gone, the box
            // returns the escape answer, or nullopt when there is none, instead of looping on
            // reads that end at once.
            if (escape || gone)
                return escape;
            continue;
        }
        const std::string answer = lower(trimmed(*line));
        // Only OK to press: any answer does.
        if (choices.size() == 1)
            return choices.front();
        for (MsgResult choice : choices) {
            const std::string word = lower(windows::buttonText(choice));
            // A full word or its first letter matches, whatever its case. When two buttons share a
            // first letter, the earlier one in the list wins; an empty or unmatched line asks
            // again.
            if (!answer.empty() && (answer == word || (answer.size() == 1 && answer[0] == word[0])))
                return choice;
        }
    }
}

std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt, const std::string& text,
                                    bool masked)
{
    show(caption, prompt, nullptr);
    say(masked ? std::string("(Enter alone cancels): ") : "[" + text + "] (Enter keeps it, a single - cancels): ");
    // A password is not echoed.
    termios saved{};
    // Echo is turned off only when the terminal settings could be read, so that they can be
    // restored afterwards.
    const bool hidden = masked && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const std::optional<std::string> line = readLine();
    if (hidden) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The typed Enter was not echoed, so the line feed is printed here.
        say("\n");
    }
    // A masked answer is kept untrimmed, as typed; an empty line cancels.
    if (masked)
        return line && !line->empty() ? line : std::nullopt;
    if (!line || trimmed(*line) == "-")
        return std::nullopt;
    // Example: with the default "/tmp", an empty line returns "/tmp", " /opt " returns "/opt" and
    // "-" returns nullopt.
    return trimmed(*line).empty() ? text : trimmed(*line);
}

bool chooseFiles(const std::string& caption, const std::string& prompt, plain::FileChoice& choice)
{
    const std::optional<std::string> folder = inputBox(caption, prompt, choice.folder);
    if (!folder)
        return false;
    choice.folder = *folder;
    // Names without a tick state yet start ticked; states already present are kept.
    choice.chosen.resize(choice.names.size(), true);
    for (;;) {
        for (std::size_t i = 0; i < choice.names.size(); ++i)
            say("  " + std::to_string(i + 1) + (choice.chosen[i] ? " [x] " : " [ ] ") + choice.names[i] + "\n");
        say("Numbers to tick or untick; Enter extracts the ticked files, a single - cancels: ");
        const std::optional<std::string> line = readLine();
        if (!line || trimmed(*line) == "-")
            return false;
        if (trimmed(*line).empty())
            return true;
        // Every run of digits is one number: "1 3" toggles the first and third files, while "2,2"
        // toggles the second twice and leaves it as it was. Other characters are skipped one at a
        // time, and numbers outside the list are ignored.
        const char* at = line->c_str();
        while (*at) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(at, &end, 10);
            if (end == at) {
                ++at;
                continue;
            }
            if (n >= 1 && n <= choice.names.size())
                choice.chosen[n - 1] = !choice.chosen[n - 1];
            at = end;
        }
    }
}

} // namespace kvr::boxes::terminal
