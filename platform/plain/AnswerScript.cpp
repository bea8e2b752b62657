#include "platform/plain/AnswerScript.h"

#include "platform/plain/Text.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>

#include <errno.h>
#include <sys/stat.h>

namespace kvr::plain::answers {

namespace {

struct Script {
    std::deque<std::string> queue;
    std::string programName;
    bool loaded = false;
    bool scripted = false;
    bool unexpected = false;
};

Script& state()
{
    static Script s;
    return s;
}

std::string trimmedFront(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    return std::string(s);
}

std::string trimmedBack(std::string s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

Script& script()
{
    Script& s = state();
    if (s.loaded)
        return s;
    s.loaded = true;
    std::string own = "KVR_ANSWERS_";
    for (char c : s.programName.empty() ? std::string(program_invocation_short_name) : s.programName)
        own += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(static_cast<unsigned char>(c))) : '_';
    const char* ownValue = std::getenv(own.c_str());
    const char* common = std::getenv("KVR_ANSWERS");
    if (!ownValue && !common)
        return s;
    s.scripted = true;
    for (std::string& a : parse(ownValue ? ownValue : common))
        s.queue.push_back(std::move(a));
    // The answers are this process's: a program it starts must not replay them.
    if (ownValue)
        ::unsetenv(own.c_str());
    else
        ::setenv("KVR_ANSWERS", "", 1);
    return s;
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

void scriptFailed(const std::string& message)
{
    // The system's texts break lines with CR (LF), as a Windows message box does.
    const std::string text = replaceAll(replaceAll(message, "\r\n", "\n"), "\r", "\n");
    std::fprintf(stderr, "KVR: %s\n", text.c_str());
    std::fflush(stderr);
    script().unexpected = true;
}

} // namespace

void setProgramName(const std::string& name)
{
    if (!state().loaded)
        state().programName = name;
}

std::vector<std::string> parse(std::string_view text)
{
    std::vector<std::string> answers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        std::string a = trimmedFront(text.substr(start, comma - start));
        // Keyword answers lose trailing blanks too; a text keeps what follows its colon.
        if (a.find(':') == std::string::npos)
            a = trimmedBack(a);
        if (!a.empty())
            answers.push_back(a);
        start = comma + 1;
    }
    return answers;
}

void push(const std::string& answer)
{
    Script& s = script();
    s.scripted = true;
    s.queue.push_back(answer);
}

std::vector<std::string> pending() { return {script().queue.begin(), script().queue.end()}; }

void waitForTurn(const std::function<void()>& idle)
{
    // wait:<file> holds the next answer until the file exists, so that a test can act between two
    // questions (put the next disk in, say) however slowly it runs. <file>.waiting tells the test
    // that the program has got there, so it never acts too early. A file that never comes lets
    // the answer go after two minutes.
    Script& s = script();
    while (!s.queue.empty() && s.queue.front().rfind("wait:", 0) == 0) {
        const std::string file = s.queue.front().substr(5);
        if (std::FILE* waiting = std::fopen((file + ".waiting").c_str(), "w"))
            std::fclose(waiting);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fileExists(file) && std::chrono::steady_clock::now() < deadline) {
            if (idle)
                idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        s.queue.pop_front();
    }
}

std::optional<std::string> take(const std::function<void()>& idle)
{
    waitForTurn(idle);
    Script& s = script();
    if (s.queue.empty())
        return std::nullopt;
    std::string a = std::move(s.queue.front());
    s.queue.pop_front();
    return a;
}

bool scripted() { return script().scripted; }

bool unexpected() { return script().unexpected; }

void reportUnexpected(const std::string& question)
{
    scriptFailed("unexpected question (no scripted answer): " + question);
}

void reportMismatch(const std::string& answer, const std::string& question)
{
    scriptFailed("scripted answer \"" + answer + "\" does not fit the question: " + question);
}

void reset()
{
    Script& s = script();
    s.queue.clear();
    s.scripted = false;
    s.unexpected = false;
}

} // namespace kvr::plain::answers
