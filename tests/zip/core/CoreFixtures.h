/*
 * Builds the fixtures of the plain zip reader's tests. TempDir makes a unique folder and removes
 * it, read-only contents included, when it is destroyed. sh and python return exit statuses, and
 * rawZip lays out local headers, a central directory and an end record by hand, so entries can
 * share or skip local headers. Recorder turns each ExtractEvents callback into a line and answers
 * prompts from preset values, and extractAll opens an archive and passes every entry index to
 * extract.
 */
#pragma once
// Helpers of the plain zip reader's tests, without Qt: temporary folders, peers run through the
// shell, archives written byte by byte, and events recorded as lines.

#include "zip/core/Extractor.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvr::zipcore::test {

namespace fs = std::filesystem;

class TempDir {
public:
    // mkdtemp replaces the six X's in place, so pattern must be writable. On failure m_path stays
    // empty and the destructor skips the chmod.
    TempDir()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvr-zipcore-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // Folders extracted read-only are opened up first.
        if (!m_path.empty())
            std::system(("chmod -R u+rwx '" + m_path.string() + "' 2>/dev/null").c_str());
        // The error_code form of remove_all keeps a failed removal from throwing out of a
        // destructor.
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    // Gives the string path of a name inside the folder, e.g. dir / "a.zip".
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Wraps s in single quotes for the shell. Each ' inside becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
inline std::string quoted(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The exit status of a shell command.
inline int sh(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A command killed by a signal gives -1 instead of a status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void writeFile(const std::string& path, const std::string& data)
{
    // Parent folders are made first, so a nested path can be written in one call.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a Python script (python3); its exit status.
inline int python(const TempDir& dir, const std::string& script)
{
    // The script is written as make.py in the folder and run from there, so files it makes under
    // relative names land in that folder.
    const std::string file = dir / "make.py";
    writeFile(file, script);
    return sh("cd " + quoted(dir.path().string()) + " && python3 " + quoted(file));
}

inline unsigned modeOf(const std::string& path)
{
    struct stat st {};
    // lstat reads a link itself, not its target. A missing path gives 0xFFFFFFFF, which no masked
    // mode can equal.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFF;
}

// A zip archive written byte by byte, stored entries only, so that nothing normalises its names.
struct RawEntry {
    std::string name;
    std::string data;
    // Readers take the high half of attributes as a Unix mode because of this made-by value.
    uint16_t madeBy = 0x031e;          // Unix, 3.0
    uint16_t flags = 0;
    // Unix mode in the high 16 bits: a regular file with permissions 0644.
    uint32_t attributes = 0100644u << 16;
    int sharesDataOf = -1;             // >= 0: the central record points at that entry's local header
    int64_t localAt = -1;              // >= 0: no local header of its own; the central record points here
};

inline std::string rawZip(const std::vector<RawEntry>& entries, const std::string& before = {})
{
    std::string out = before;
    std::string central;
    std::vector<uint32_t> offsets;
    auto le16 = [](std::string& b, uint32_t v) {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>((v >> 8) & 0xff);
    };
    auto le32 = [&](std::string& b, uint32_t v) {
        le16(b, v & 0xffff);
        le16(b, v >> 16);
    };
    for (const RawEntry& e : entries) {
        const uint32_t crc = static_cast<uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // Offsets leave out `before`, so with a prefix every recorded offset is short by
        // before.size(), as in an archive with data put in front of it.
        uint32_t offset = static_cast<uint32_t>(out.size() - before.size());
        // A shared or placed entry writes no local header or data. Its central record reuses an
        // earlier entry's offset, or the given one, so two records can point at the same bytes.
        if (e.sharesDataOf >= 0) {
            offset = offsets.at(static_cast<size_t>(e.sharesDataOf));
        } else if (e.localAt >= 0) {
            offset = static_cast<uint32_t>(e.localAt);
        } else {
            // Local header with method 0 (stored), so the data goes in as it is and both sizes
            // equal data.size().
            le32(out, 0x04034b50);
            le16(out, 10);
            le16(out, e.flags);
            le16(out, 0);
            le16(out, 0);
            le16(out, 0x21);
            le32(out, crc);
            le32(out, static_cast<uint32_t>(e.data.size()));
            le32(out, static_cast<uint32_t>(e.data.size()));
            // le16 keeps only the low 16 bits of the name length.
            le16(out, static_cast<uint32_t>(e.name.size()));
            le16(out, 0);
            out += e.name;
            out += e.data;
        }
        // Every entry's offset is kept, shared ones too, so sharesDataOf can name any earlier
        // index; offsets.at throws for a later one.
        offsets.push_back(offset);
        // Central record: the local fields plus made-by, extra and comment lengths, disk start and
        // internal attributes of zero, then external attributes and the offset.
        le32(central, 0x02014b50);
        le16(central, e.madeBy);
        le16(central, 10);
        le16(central, e.flags);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0x21);
        le32(central, crc);
        le32(central, static_cast<uint32_t>(e.data.size()));
        le32(central, static_cast<uint32_t>(e.data.size()));
        le16(central, static_cast<uint32_t>(e.name.size()));
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le16(central, 0);
        le32(central, e.attributes);
        le32(central, offset);
        central += e.name;
    }
    // Taken before central is appended, so the directory starts right after the last local entry.
    const uint32_t cdOffset = static_cast<uint32_t>(out.size() - before.size());
    out += central;
    // End record: disk numbers 0, entry counts on this disk and in all, directory size and offset,
    // and an empty comment. The counts are 16 bits.
    le32(out, 0x06054b50);
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<uint32_t>(entries.size()));
    le16(out, static_cast<uint32_t>(entries.size()));
    le32(out, static_cast<uint32_t>(central.size()));
    le32(out, cdOffset);
    le16(out, 0);
    return out;
}

// Short tags for Recorder lines; a value outside the listed cases gives "?".
inline const char* problemName(Problem p)
{
    switch (p) {
    case Problem::UnsafeName: return "unsafe";
    case Problem::ThroughLink: return "link";
    case Problem::CannotCreateFolder: return "folder";
    case Problem::FolderInTheWay: return "folder-in-the-way";
    case Problem::CannotCreateFile: return "create";
    case Problem::WriteFailed: return "write";
    case Problem::NeedPassword: return "need-password";
    case Problem::WrongPassword: return "wrong-password";
    case Problem::BadCrc: return "crc";
    case Problem::BadAuthentication: return "authentication";
    case Problem::Damaged: return "damaged";
    case Problem::UnsupportedMethod: return "method";
    case Problem::UnsupportedEncryption: return "encryption";
    case Problem::ReadFailed: return "read";
    case Problem::Overlapping: return "overlapping";
    }
    return "?";
}

// Every report as a line: "ok <name>", "kept <name>", "<problem> <name>", "ask <name>",
// "password <name>".
class Recorder : public ExtractEvents {
public:
    std::vector<std::string> lines;
    Answer overwrite = Answer::No;
    std::vector<std::string> passwords;  // answers, in turn; none left: no more questions
    bool stopAtFailure = false;

    // Each prompt is logged before the preset answer is returned, so tests see both the order and
    // the number of questions.
    Answer askOverwrite(const Entry& e, const std::string&) override
    {
        lines.push_back("ask " + e.displayName());
        return overwrite;
    }
    std::optional<std::string> askPassword(const Entry& e, bool) override
    {
        lines.push_back("password " + e.displayName());
        if (passwords.empty())
            return std::nullopt;
        // Answers are used from the front, first in, first out.
        std::string p = passwords.front();
        passwords.erase(passwords.begin());
        return p;
    }
    void finished(const Entry& e, const std::string&, bool) override { lines.push_back("ok " + e.displayName()); }
    void keptExisting(const Entry& e, const std::string&) override { lines.push_back("kept " + e.displayName()); }
    bool failed(const Failure& f) override
    {
        lines.push_back(std::string(problemName(f.problem)) + " " + f.entry.displayName());
        return !stopAtFailure;
    }
};

// Opens the archive and extracts (or tests) every entry.
inline ExtractResult extractAll(const std::string& archive, ExtractOptions options, ExtractEvents& events)
{
    ArchiveFile file(archive);
    EXPECT_TRUE(file.isOpen()) << archive << ": " << file.error();
    // An archive that fails to open is recorded as a test failure and gives a default
    // ExtractResult, so the caller's own checks still run.
    if (!file.isOpen())
        return {};
    // Every index, in directory order, so the whole archive goes through extract as the options
    // say.
    std::vector<uint32_t> all;
    for (const Entry& e : file.directory().entries)
        all.push_back(e.index);
    return extract(file.fd(), file.directory(), all, options, events);
}

} // namespace kvr::zipcore::test
