/*
 * Runs the multi-disk restore. FormCreate finds the last *.001 file of the current folder and asks
 * once whether to restore it to the destination. Restaurer then drives the split reader, whose
 * events come back through Events to the disk prompt and the file-name handler. Paths turns the
 * reader's Windows-form paths into native ones through the form's drive table. Unit-wide variables
 * carry the first volume, the destination, the last file and the outcome between these handlers.
 * FormClose frees the reader, so Restaurer must run before it.
 */
#include "restore/UnitRestore.h"

#include "platform/plain/DosName.h"
#include "platform/plain/Text.h"
#include "zip/core/ArchiveTest.h"

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr::restore {

using archive::SplitReader;
using plain::MsgButtons;
using plain::MsgResult;
using plain::MsgType;

namespace {

// Unit variables.
std::string FirstPart;
std::string Destination;
std::string LastFile;
bool Restored = false;

const std::string kTitle = "KELVARIS : MULTI DISK FILES RESTORATION";

std::string currentNativeFolder()
{
    // getcwd with a null buffer allocates the string, which is freed here. When the call fails,
    // "." is used.
    char* cwd = ::getcwd(nullptr, 0);
    const std::string folder = cwd ? cwd : ".";
    std::free(cwd);
    return folder;
}

std::string inFolder(const std::string& folder, const std::string& name)
{
    // A folder starting with '/' is a Linux path and is joined with '/'. Any other folder goes
    // through the DOS join.
    return !folder.empty() && folder.front() == '/' ? folder + '/' + name : plain::dosJoin(folder, name);
}

bool isFile(const std::string& native)
{
    struct stat st {};
    // An empty path, a path stat cannot reach, or a directory gives false; anything else stat
    // finds counts as a file.
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

// Paths through the drive table the program read.
class TFormRest::Paths final : public archive::PathMap {
public:
    explicit Paths(const plain::DriveMap& drives) : m_drives(drives) {}
    std::string toNative(const std::string& path) override { return m_drives.toNative(path); }
    std::int64_t simulatedFreeBytes(const std::string& native) override { return m_drives.simulatedFreeBytes(native); }

private:
    const plain::DriveMap& m_drives;
};

// The reader's events, bound to the form's handlers; its own questions where none is bound.
class TFormRest::Events final : public archive::SplitReaderEvents {
public:
    explicit Events(TFormRest& form) : m_form(form) {}
    void restoreFile(std::string& target, std::int32_t dateTime, bool& doRestore) override
    {
        m_form.BackupFile1RestoreFile(target, dateTime, doRestore);
    }
    void needDisk(std::uint16_t disk, bool& carryOn) override { m_form.BackupFile1NeedDisk(disk, carryOn); }
    bool replaceReadOnly(const std::string& target) override
    {
        // A read-only target is replaced only when the user answers Yes.
        return m_form.m_questions.messageBox(archive::replaceReadOnlyQuestion(target), std::string(), MsgType::Warning,
                                             MsgButtons::YesNo)
            == MsgResult::Yes;
    }

private:
    TFormRest& m_form;
};

std::string SearchFirstPart(const std::string& nativeFolder, const std::string& mask)
{
    // The suffix is the mask after its first '*', or the whole mask when it has none. "*.001"
    // gives the folded ".001".
    const std::string suffix = plain::foldCase(mask.substr(mask.find('*') == std::string::npos ? 0 : mask.find('*') + 1));
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(nativeFolder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            const std::string key = plain::foldCase(name);
            // Names shorter than the suffix, or ending in anything else, are skipped. "Files.001"
            // and "FILES.001" both match.
            if (key.size() < suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            if (isFile(nativeFolder + '/' + name))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    if (names.empty())
        return {};
    // The largest name by folded order wins, so "b.001" beats "A.001". Exact order only breaks
    // ties between names that differ in case, which keeps the pick well defined.
    return *std::max_element(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string fa = plain::foldCase(a);
        const std::string fb = plain::foldCase(b);
        return fa != fb ? fa < fb : a < b;
    });
}

TFormRest::TFormRest(plain::Asker& questions, plain::DriveMap drives)
    : m_questions(questions), m_drives(std::move(drives)), m_paths(std::make_unique<Paths>(m_drives)),
      m_events(std::make_unique<Events>(*this)), BackupFile1(std::make_unique<SplitReader>(*m_paths, *m_events))
{
    BackupFile1->mode = archive::rmAll;
    BackupFile1->fullPath = false;
    // The volumes carry no checksum of their own: what they carry is tested before it takes its name.
    BackupFile1->testRestored = [](const std::string& native) { return zipcore::testArchive(native).damaged; };
}

TFormRest::~TFormRest()
{
    // This leaves no first volume, destination or last file name for a later form in the same
    // process.
    FirstPart.clear();
    Destination.clear();
    LastFile.clear();
}

void TFormRest::FormCreate(const std::vector<std::string>& arguments)
{
    FirstPart = SearchFirstPart(currentNativeFolder(), "*.001");
    // Only the first argument is used; any others are ignored.
    Destination = arguments.empty() ? std::string("C:\\") : arguments.front();
    if (FirstPart.empty()) {
        // "\r" separates the lines of the box text.
        ask(kTitle + "\rSETUP.EXE Does not find *.001 file\rin current path. Please check if the first part of your file\r"
                     "(MyFiler.001) is in the same directory as SETUP.EXE\r"
                + std::string(16, ' ') + "End of program." + std::string(28, ' '),
            MsgType::Warning, MsgButtons::Ok);
        // Status 2 is set and the reader is freed before the early return.
        m_exitStatus = 2;
        FormClose();
        return;
    }
    const std::string question = kTitle + "\r\n\rDo you want to restore the file  [ " + FirstPart + " ] " + "on "
        + Destination + " ?";
    if (ask(question, MsgType::Warning, MsgButtons::YesNo) == MsgResult::Yes)
        Restaurer();
    // FormClose runs whether or not the user agreed. Declining leaves the status at 0.
    FormClose();
}

void TFormRest::Restaurer()
{
    // The current folder in the system's path form; its Linux form where no drive holds it.
    const std::string archive = inFolder(m_drives.toDosOrNative(currentNativeFolder()), FirstPart);
    // A first volume that is gone since the search ends the method without a box, and the status
    // stays as it was.
    if (!isFile(m_drives.toNative(archive)))
        return;
    BackupFile1->mode = archive::rmAll;
    BackupFile1->fullPath = false;
    try {
        // A SplitReadError counts as a failed restore. Other exceptions leave this method.
        Restored = BackupFile1->restore(archive, Destination);
        // The component's own error box: no handler of its errors is bound.
        if (BackupFile1->errorCode() != 0)
            ask(BackupFile1->errorMessage(), MsgType::Error, MsgButtons::Ok);
    } catch (const archive::SplitReadError&) {
        Restored = false;
    }
    // A damaged zip archive restored whole is a failed restore all the same.
    std::string damage;
    if (Restored && BackupFile1) {
        for (const archive::RestoredFile& file : BackupFile1->restored()) {
            if (!file.damaged.empty()) {
                // Each damaged file adds one text, the texts joined by "\r", and each clears
                // Restored.
                damage += (damage.empty() ? "" : "\r") + archive::damagedZipText(file.name, file.damaged, file.keptAs);
                Restored = false;
            }
        }
    }
    // Status 1 covers a failed, a cancelled and a damaged restore alike.
    m_exitStatus = Restored ? 0 : 1;
    if (!damage.empty()) {
        ask(kTitle + "\r\n\r" + damage, MsgType::Warning, MsgButtons::Ok);
        // When there is damage, its box replaces the end-of-restoration box.
        return;
    }
    // LastFile is the last name the reader reported through its file event, or empty when it
    // reported none.
    ask(kTitle + "\r\n\r [ " + LastFile + " ] "
            + (Restored ? std::string("End of restoration : OK") : std::string("Error or Cancel during restoration")),
        Restored ? MsgType::Information : MsgType::Warning, MsgButtons::Ok);
}

void TFormRest::BackupFile1NeedDisk(std::uint16_t DiskID, bool& Continue)
{
    // Cancel sets Continue to false, and the reader then stops asking for disks.
    Continue = ask("Insert next disk( N\u00B0: " + std::to_string(DiskID) + " )", MsgType::Information, MsgButtons::OkCancel)
        == MsgResult::Ok;
}

// Only the name is recorded. The date and the restore decision stay as the reader passed them.
void TFormRest::BackupFile1RestoreFile(std::string& Filename, std::int32_t, bool&) { LastFile = Filename; }

MsgResult TFormRest::ask(const std::string& text, MsgType type, MsgButtons buttons)
{
    return m_questions.messageBox(text, std::string(), type, buttons);
}

void TFormRest::FormClose()
{
    // Only the reader is destroyed here; Events and Paths live until the form does.
    BackupFile1.reset();
    m_closed = true;
}

} // namespace kvr::restore
