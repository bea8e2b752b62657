/*
 * Parses the compiled-in message table into an id-to-text map on first use and serves texts by id,
 * with %1 and %2 filled in on request. Every lookup goes through table(), whose function-local
 * static is built once and shared by all later calls. entryFailureText turns an extraction
 * failure's problem into the message code, text id and fill-in arguments that report it.
 */
#include "zip/texts/ZipTexts.h"

#include "platform/plain/Text.h"
#include "zip/core/Extractor.h"

#include <unordered_map>

namespace kvr::zip {

// The table file as compiled in (ZipMsgTable.cpp, made from resources/ZipMsg.txt).
extern const char* const kZipMessageTable;

namespace {

// Lines "<id>=<text>"; blank lines and lines starting with '#' are comments.
const std::unordered_map<int, std::string>& table()
{
    // The lambda runs on the first call only, and C++ makes that initialisation happen once even
    // if several threads call at the same time.
    static const std::unordered_map<int, std::string> texts = [] {
        std::unordered_map<int, std::string> t;
        const std::string all = kZipMessageTable;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string line = plain::trimmed(std::string_view(all).substr(start, end - start));
            // When the last line has no newline, end is all.size(), so start becomes size + 1 and
            // the loop stops.
            start = end + 1;
            const std::size_t eq = line.find('=');
            // The line is trimmed first, so an indented '#' still marks a comment; eq == 0 skips
            // lines with an empty id such as "=text".
            if (line.empty() || line.front() == '#' || eq == std::string::npos || eq == 0)
                continue;
            const std::string id = line.substr(0, eq);
            // Only all-digit ids are kept, so "12a=x" is skipped; for a repeated id, emplace keeps
            // the first text.
            if (id.find_first_not_of("0123456789") == std::string::npos)
                t.emplace(std::stoi(id), line.substr(eq + 1));
        }
        return t;
    }();
    return texts;
}

} // namespace

std::string zipText(int id)
{
    const auto it = table().find(id);
    return it == table().end() ? std::string() : it->second;
}

std::string zipText(int id, const std::string& a1, const std::string& a2)
{
    const std::string text = zipText(id);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // For example, "%1 into %2" with a1 "a.txt" and a2 "out" gives "a.txt into out". "%3" and
        // a trailing '%' are copied as they are, and the filled-in text is not scanned again.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? a1 : a2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The count is of distinct ids, since a repeated id was stored once.
int zipTextCount() { return int(table().size()); }

FailureText entryFailureText(const zipcore::Failure& f, const std::string& name, const std::string& path)
{
    using zipcore::Problem;
    switch (f.problem) {
    case Problem::UnsafeName: return {msg::UnsafeName, msg::UnsafeName, name, {}};
    case Problem::ThroughLink: return {msg::SymlinkRefused, msg::SymlinkRefused, name, {}};
    case Problem::CannotCreateFolder: return {msg::CannotCreateFolder, msg::CannotCreateFolder, path, {}};
    // A file that cannot be put in place is a write error, whatever stood in its way.
    case Problem::FolderInTheWay:
    case Problem::CannotCreateFile: return {msg::WriteError, msg::CannotCreateFile, path, {}};
    case Problem::WriteFailed: return {msg::WriteError, msg::WriteError, path, {}};
    case Problem::NeedPassword: return {msg::PasswordNeeded, msg::PasswordNeeded, name, {}};
    case Problem::WrongPassword: return {msg::PasswordWrong, msg::PasswordWrong, name, {}};
    case Problem::BadCrc: return {msg::CrcError, msg::CrcError, name, {}};
    case Problem::BadAuthentication:
        return {msg::DamagedEntry, msg::DamagedEntry, name, "its data do not match their authentication code (damaged or altered)"};
    case Problem::Damaged: return {msg::DamagedEntry, msg::DamagedEntry, name, f.detail};
    case Problem::UnsupportedMethod: return {msg::UnsupportedMethod, msg::UnsupportedMethod, name, {}};
    case Problem::UnsupportedEncryption: return {msg::UnsupportedEncryption, msg::UnsupportedEncryption, name, {}};
    case Problem::ReadFailed: return {msg::CannotReadEntry, msg::CannotReadEntry, name, f.detail};
    case Problem::Overlapping:
        return {msg::DamagedEntry, msg::DamagedEntry, name, "its data overlap another entry's (a zip bomb): refused"};
    }
    // Reached only for a problem value outside the cases above.
    return {msg::UnknownError, msg::UnknownError, name, {}};
}

} // namespace kvr::zip
