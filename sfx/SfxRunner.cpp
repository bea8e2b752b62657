#include "sfx/SfxRunner.h"

#include "platform/plain/DosName.h"
#include "platform/plain/Folders.h"
#include "platform/plain/Text.h"
#include "zip/core/StubSettings.h"
#include "zip/core/Extractor.h"
#include "zip/texts/ZipTexts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvr::sfx {

using plain::MsgButtons;
using plain::MsgResult;
using plain::MsgType;
using plain::trimmed;
using zipcore::StubSettings;
using namespace kvr::zip;

namespace {

const std::string kHere = "><";

std::string withTrailingBackslash(const std::string& s) { return !s.empty() && s.back() == '\\' ? s : s + '\\'; }

// "><" stands for the user's temporary folder, which on Windows is private to the user. The
// shared /tmp is not: anyone may have put files or folders there under the archive's names, so
// the extraction gets a new folder of its own that only the user can enter.
std::string tempBase()
{
    const char* tmp = std::getenv("TMPDIR");
    return plain::cleanPath(tmp && *tmp && plain::isFolder(tmp) ? tmp : "/tmp");
}

// mkdtemp makes the folder with mode 0700; nullopt when it could not be made.
std::optional<std::string> newPrivateFolder(const std::string& base)
{
    std::string name = (base == "/" ? std::string() : base) + "/kvr-sfx-XXXXXX";
    if (!::mkdtemp(name.data()))
        return std::nullopt;
    return name;
}

bool isHere(const std::string& stored) { return trimmed(stored).empty() || stored.find(kHere) != std::string::npos; }

// Starts the program with its arguments from the folder, without a shell and without waiting
// for it; false when it could not be started.
bool runCommand(std::vector<std::string> words, const std::string& workDir)
{
    if (words.empty())
        return false;
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The grandchild runs the program, detached from the stub; a failed exec reports its errno
    // through the pipe, which a successful one closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            if (::chdir(workDir.c_str()) == 0)
                ::execvp(argv[0], argv.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    int error = 0;
    const ssize_t n = child > 0 ? ::read(report[0], &error, sizeof error) : -1;
    ::close(report[0]);
    return child > 0 && n == 0;
}

// The program word of the command as a Linux path (a Windows-form path through the drive table).
std::string nativeProgram(const std::string& word, const plain::DriveMap& drives)
{
    if (plain::driveLetterOf(word) || word.find('\\') != std::string::npos)
        return drives.toNative(word);
    return word;
}

// The file the program word names, taken from the folder the command starts in; empty for a
// bare name, which is looked for on the PATH.
std::string programFile(const std::string& program, const std::string& folder)
{
    if (program.find('/') == std::string::npos)
        return {};
    return plain::cleanPath(program.front() == '/' ? program : folder + '/' + program);
}

bool isInside(const std::string& file, const std::string& folder)
{
    const std::string base = plain::cleanPath(folder);
    return file.compare(0, base.size() + 1, base + '/') == 0;
}

// The stub's side of the extraction: the overwrite question unless the settings keep existing
// files without asking, the password of encrypted entries, and the messages of the entries that
// failed, which are collected and shown together at the end.
class StubExtraction final : public zipcore::ExtractEvents {
public:
    StubExtraction(plain::Asker& questions, const std::string& caption, bool unattended, const plain::DriveMap& drives)
        : m_questions(questions), m_caption(caption), m_unattended(unattended), m_drives(drives)
    {
    }

    Answer askOverwrite(const zipcore::Entry&, const std::string& target) override
    {
        return m_questions.messageBox(zipText(msg::AskOverwrite, shown(target)), m_caption, MsgType::Confirmation,
                                      MsgButtons::YesNo)
                == MsgResult::Yes
            ? Answer::Yes
            : Answer::No;
    }
    std::optional<std::string> askPassword(const zipcore::Entry& e, bool) override
    {
        if (m_unattended)
            return std::nullopt;
        const auto answer = m_questions.inputBox(zipText(msg::PasswordCaption), zipText(msg::PasswordEnterFor, e.shownName()),
                                                 std::string(), true);
        if (!answer || answer->empty())
            return std::nullopt;
        return answer;
    }
    void finished(const zipcore::Entry&, const std::string& target, bool) override
    {
        extracted.insert(plain::cleanPath(target));
    }
    bool failed(const zipcore::Failure& f) override
    {
        const FailureText text = entryFailureText(f, f.entry.shownName(), shown(f.path));
        errors.push_back(zipText(text.id, text.a1, text.a2));
        return true;
    }

    std::vector<std::string> errors;
    std::set<std::string> extracted;  // the files this run wrote (Linux paths)

private:
    std::string shown(const std::string& native) const { return m_drives.toDosOrNative(native); }

    plain::Asker& m_questions;
    std::string m_caption;
    bool m_unattended;
    const plain::DriveMap& m_drives;
};

// A box of the stub itself; true for OK or Yes.
bool tell(plain::Asker& questions, const std::string& caption, const std::string& text, MsgButtons buttons,
          bool error = false)
{
    const MsgType type = error ? MsgType::Error : (buttons == MsgButtons::YesNo ? MsgType::Confirmation : MsgType::Information);
    const MsgResult r = questions.messageBox(text, caption, type, buttons);
    return r == MsgResult::Ok || r == MsgResult::Yes;
}

bool isFileEntry(const zipcore::Entry& e) { return !e.isDirectory(); }

// The entries to extract: the files ticked, with the folders on their way and the folders that
// hold no file at all (an empty folder of the archive is part of its tree).
std::vector<std::uint32_t> chosenEntries(const zipcore::Directory& directory, const std::vector<std::uint32_t>& files,
                                         const plain::FileChoice& choice)
{
    std::set<std::uint32_t> chosen;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (choice.chosen[i]) {
            chosen.insert(files[i]);
            kept.push_back(directory.entries[files[i]].diskName());
        }
    const auto holds = [](const std::string& folder, const std::string& path) {
        const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
        return path.compare(0, prefix.size(), prefix) == 0;
    };
    for (const zipcore::Entry& e : directory.entries) {
        if (isFileEntry(e))
            continue;
        const std::string folder = e.diskName();
        const bool onTheWay = std::any_of(kept.begin(), kept.end(), [&](const std::string& p) { return holds(folder, p); });
        const bool empty = std::none_of(directory.entries.begin(), directory.entries.end(), [&](const zipcore::Entry& o) {
            return isFileEntry(o) && holds(folder, o.diskName());
        });
        if (onTheWay || empty)
            chosen.insert(e.index);
    }
    return {chosen.begin(), chosen.end()};
}

} // namespace

std::string expandCommandLine(const std::string& commandLine, const std::string& dosFolder)
{
    return plain::replaceAll(commandLine, kHere, withTrailingBackslash(dosFolder));
}

std::vector<std::string> commandArguments(const std::string& commandLine, const std::string& dosFolder)
{
    std::vector<std::string> words = zipcore::commandWords(commandLine);
    for (std::string& word : words)
        word = expandCommandLine(word, dosFolder);
    return words;
}

int runSfx(const std::string& self, plain::Asker& questions, const plain::DriveMap& drives)
{
    const std::string selfName = self.substr(self.rfind('/') == std::string::npos ? 0 : self.rfind('/') + 1);
    const zipcore::ArchiveFile archive(self);
    const std::optional<StubSettings> settings =
        archive.isOpen() ? zipcore::readStubSettings(archive.fd(), archive.directory()) : std::nullopt;
    if (!settings) {
        tell(questions, selfName, zipText(msg::NotOurSfx, selfName), MsgButtons::Ok, true);
        return exitcode::NotAnArchive;
    }
    const zipcore::Directory& directory = archive.directory();
    questions.setProgramIcon(settings->icon);
    const std::string caption = trimmed(settings->caption).empty() ? zipText(msg::SfxDefaultCaption) : settings->caption;
    const bool automatic = settings->has(StubSettings::AutoRun) && !selfName.empty() && selfName.front() == '!';

    // The optional message: its first character chooses the buttons.
    if (!automatic && !settings->message.empty()) {
        std::string text = settings->message;
        MsgButtons buttons = MsgButtons::Ok;
        if (text.front() == '\x01') {
            buttons = MsgButtons::OkCancel;
            text.erase(0, 1);
        } else if (text.front() == '\x02') {
            buttons = MsgButtons::YesNo;
            text.erase(0, 1);
        }
        if (!tell(questions, caption, text, buttons) && buttons != MsgButtons::Ok)
            return exitcode::Cancelled;
    }

    // Every entry, unless the user unticks files.
    std::vector<std::uint32_t> chosen;
    for (const zipcore::Entry& e : directory.entries)
        chosen.push_back(e.index);
    std::string folder;
    std::string privateFolder;  // made for "><": removed again when the user picks another folder
    if (isHere(settings->defaultDir)) {
        const std::string base = tempBase();
        const std::optional<std::string> made = newPrivateFolder(base);
        if (!made) {
            if (!automatic)
                tell(questions, caption, zipText(msg::CannotCreateFolder, base), MsgButtons::Ok, true);
            return exitcode::Errors;
        }
        folder = privateFolder = *made;
    } else {
        folder = plain::cleanPath(drives.toNative(settings->defaultDir));
    }
    const auto dropPrivateFolder = [&] {
        if (!privateFolder.empty())
            ::rmdir(privateFolder.c_str());
    };
    if (!automatic && settings->has(StubSettings::AskFiles)) {
        plain::FileChoice choice;
        choice.folder = folder;
        std::vector<std::uint32_t> files;
        for (const zipcore::Entry& e : directory.entries)
            if (isFileEntry(e)) {
                files.push_back(e.index);
                choice.names.push_back(e.shownName());
            }
        choice.chosen.assign(files.size(), true);
        if (!questions.chooseFiles(caption, zipText(msg::SfxExtractTo), choice) || trimmed(choice.folder).empty()) {
            dropPrivateFolder();
            return exitcode::Cancelled;
        }
        folder = plain::cleanPath(drives.toNative(trimmed(choice.folder)));
        if (folder != privateFolder)
            dropPrivateFolder();
        chosen = chosenEntries(directory, files, choice);
    }
    if (!plain::makeFolders(folder)) {
        if (!automatic)
            tell(questions, caption, zipText(msg::CannotCreateFolder, folder), MsgButtons::Ok, true);
        return exitcode::Errors;
    }
    folder = plain::cleanPath(folder, true);
    const std::string dosFolder = drives.toDosOrNative(folder);

    const bool askOverwrite = settings->overwrite == StubSettings::OverwriteConfirm && !settings->has(StubSettings::HideOverWriteBox);
    zipcore::ExtractOptions options;
    options.baseFolder = folder;
    options.folderNames = true;
    options.overwrite = settings->overwrite == StubSettings::OverwriteAlways ? zipcore::Overwrite::Always
        : askOverwrite && !automatic                           ? zipcore::Overwrite::Ask
                                                               : zipcore::Overwrite::Never;
    options.room = [&drives](const std::string& target) { return drives.simulatedFreeBytes(target); };
    StubExtraction events(questions, caption, automatic, drives);
    int extracted = 0;
    if (directory.entries.empty() && !directory.readable()) {
        events.errors.push_back(zipText(msg::CannotReadArchive, selfName, directory.problem));
    } else {
        // Entries found without the directory (a program cut short) are extracted as far as
        // they check good, and the archive is said to be damaged.
        if (!directory.readable())
            events.errors.push_back(zipText(msg::SfxDamaged, selfName, directory.problem));
        const zipcore::ExtractResult result = zipcore::extract(archive.fd(), directory, chosen, options, events);
        extracted = result.done;
    }
    std::vector<std::string> errors = events.errors;
    if (!errors.empty() && !automatic) {
        std::string all;
        for (const std::string& e : errors)
            all += (all.empty() ? "" : "\n") + e;
        tell(questions, caption, all, MsgButtons::Ok, true);
    }

    if (!trimmed(settings->commandLine).empty()) {
        const std::string command = expandCommandLine(settings->commandLine, dosFolder);
        const bool run = automatic || !settings->has(StubSettings::AskCmdLine)
            || tell(questions, caption, zipText(msg::SfxRunQuestion, command), MsgButtons::YesNo);
        std::vector<std::string> words = commandArguments(settings->commandLine, dosFolder);
        if (!words.empty())
            words.front() = nativeProgram(words.front(), drives);
        // A program of the folder runs only as this run wrote it: a file that was there before
        // (kept, or not chosen) may be anyone's.
        const std::string file = words.empty() ? std::string() : programFile(words.front(), folder);
        const bool ours = file.empty() || !isInside(file, folder) || events.extracted.count(file) != 0;
        if (run && !ours) {
            errors.push_back(zipText(msg::SfxNotExtracted, command));
            if (!automatic)
                tell(questions, caption, errors.back(), MsgButtons::Ok, true);
        } else if (run && !runCommand(words, folder)) {
            errors.push_back(zipText(msg::SfxCannotRun, command));
            if (!automatic)
                tell(questions, caption, errors.back(), MsgButtons::Ok, true);
        }
    }
    if (!automatic && !settings->has(StubSettings::NoSuccessMsg))
        tell(questions, caption, zipText(msg::SfxDone, std::to_string(extracted), folder), MsgButtons::Ok);
    return errors.empty() ? exitcode::Done : exitcode::Errors;
}

} // namespace kvr::sfx
