// The plain zip reader and extraction (zip/core) on archives made by the peers (zip, 7z, Python's
// zipfile) and written byte by byte: names given back as stored, permission bits, empty folders,
// duplicate names in archive order, WinZip AES and traditional encryption, overlapping entries,
// long names, leading bytes, a damaged directory, and the refusals that keep extraction inside its
// folder. This binary links neither Qt nor libzip.
#include "platform/plain/PartName.h"
#include "platform/plain/Text.h"
#include "tests/zip/core/CoreFixtures.h"
#include "zip/core/EntryReader.h"
#include "zip/core/ZipFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvr::zipcore;
using namespace kvr::zipcore::test;

namespace {

ExtractOptions into(const TempDir& dir, const std::string& folder = "out")
{
    ExtractOptions o;
    o.baseFolder = dir / folder;
    fs::create_directories(o.baseFolder);
    o.overwrite = Overwrite::Always;
    return o;
}

std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(ZipCore, LinksNeitherQtNorLibzip)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libQt"), std::string::npos) << line;
        EXPECT_EQ(line.find("libzip.so"), std::string::npos) << line;
    }
}

// Names made on Unix are bytes: a Latin-1 name, a backslash, a colon come back as they were
// stored, and the listing shows the Latin-1 name readably.
TEST(ZipCore, NamesMadeOnUnixComeBackAsStored)
{
    TempDir d;
    const std::string latin1 = "latin1-\xe9t\xe9.txt";
    for (const std::string& name : {latin1, std::string("back\\slash.txt"), std::string("col:on.txt"), std::string("C:"),
                                     std::string("sub/..\\not-up.txt")})
        writeFile(d / ("src/" + name), "data of " + name);
    ASSERT_EQ(sh("cd " + quoted(d / "src") + " && zip -qr ../names.zip ."), 0);

    ArchiveFile file(d / "names.zip");
    ASSERT_TRUE(file.directory().readable());
    std::vector<std::string> shown;
    for (const Entry& e : file.directory().entries)
        if (!e.isDirectory())
            shown.push_back(e.displayName());
    EXPECT_EQ(sorted(shown), sorted({"latin1-\xc3\xa9t\xc3\xa9.txt", "back\\slash.txt", "col:on.txt", "C:",
                                     "sub/..\\not-up.txt"}));

    Recorder events;
    const ExtractResult r = extractAll(d / "names.zip", into(d), events);
    EXPECT_EQ(r.failed, 0) << ::testing::PrintToString(events.lines);
    EXPECT_EQ(r.done, 5);
    EXPECT_EQ(sh("diff -r " + quoted(d / "src") + " " + quoted(d / "out")), 0);
    EXPECT_EQ(readFile(d / ("out/" + latin1)), "data of " + latin1);
}

// Names of other hosts: code page 437 without the UTF-8 flag, backslashes separating folders.
TEST(ZipCore, NamesOfDosHostsAreCodePage437WithBackslashFolders)
{
    TempDir d;
    writeFile(d / "dos.zip", rawZip({{"dir\\caf\x82.txt", "cp437", 0x0014, 0, 0x20},
                                     {"utf8-\xc3\xa9.txt", "flagged", 0x0014, 0x0800, 0x20},
                                     {"READONLY.TXT", "ro", 0x0014, 0, 0x21}}));
    Recorder events;
    const ExtractResult r = extractAll(d / "dos.zip", into(d), events);
    EXPECT_EQ(r.done, 3) << ::testing::PrintToString(events.lines);
    EXPECT_EQ(readFile(d / "out/dir/caf\xc3\xa9.txt"), "cp437");
    EXPECT_EQ(readFile(d / "out/utf8-\xc3\xa9.txt"), "flagged");
    // The DOS read-only attribute takes the write bits away.
    EXPECT_EQ(modeOf(d / "out/READONLY.TXT") & 0222, 0u);
}

// The stored permission bits come back as unzip gives them: 0600 stays private, set-id bits go.
TEST(ZipCore, PermissionBitsComeBackAsStored)
{
    TempDir d;
    const struct {
        const char* name;
        unsigned mode;
        unsigned expected;
    } cases[] = {{"private", 0600, 0600}, {"group", 0640, 0640}, {"program", 0750, 0750},
                 {"everyone", 0666, 0666}, {"setuid", 04755, 0755}, {"sticky", 01644, 0644}};
    for (const auto& c : cases) {
        writeFile(d / (std::string("src/") + c.name), c.name);
        ::chmod((d / (std::string("src/") + c.name)).c_str(), c.mode);
    }
    ASSERT_EQ(sh("cd " + quoted(d / "src") + " && zip -qr ../modes.zip ."), 0);
    Recorder events;
    ASSERT_EQ(extractAll(d / "modes.zip", into(d), events).done, 6) << ::testing::PrintToString(events.lines);
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(d / (std::string("out/") + c.name)), c.expected) << c.name;
    // unzip agrees.
    fs::create_directories(d / "peer");
    ASSERT_EQ(sh("unzip -qo " + quoted(d / "modes.zip") + " -d " + quoted(d / "peer")), 0);
    for (const auto& c : cases)
        EXPECT_EQ(modeOf(d / (std::string("peer/") + c.name)), modeOf(d / (std::string("out/") + c.name))) << c.name;
}

// Empty folders of an archive made by zip -r are created, with their stored bits once filled.
TEST(ZipCore, EmptyFoldersAreCreated)
{
    TempDir d;
    writeFile(d / "src/full/file.txt", "x");
    fs::create_directories(d / "src/empty/deeper");
    fs::create_directories(d / "src/locked");
    writeFile(d / "src/locked/inside.txt", "y");
    ::chmod((d / "src/locked").c_str(), 0500);
    ASSERT_EQ(sh("cd " + quoted(d / "src") + " && zip -qr ../folders.zip ."), 0);
    Recorder events;
    const ExtractResult r = extractAll(d / "folders.zip", into(d), events);
    EXPECT_EQ(r.failed, 0) << ::testing::PrintToString(events.lines);
    EXPECT_TRUE(fs::is_directory(d / "out/empty/deeper"));
    EXPECT_EQ(readFile(d / "out/locked/inside.txt"), "y");
    EXPECT_EQ(modeOf(d / "out/locked"), 0500u);
    EXPECT_EQ(sh("diff -r " + quoted(d / "src") + " " + quoted(d / "out")), 0);
}

// Duplicate names: handled in archive order, every time, whatever the workers do.
TEST(ZipCore, DuplicateNamesComeOutInArchiveOrder)
{
    TempDir d;
    ASSERT_EQ(python(d, "import zipfile, warnings\n"
                        "warnings.simplefilter('ignore')\n"
                        "with zipfile.ZipFile('dup.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('same.txt', 'first ' * 100000)\n"
                        "    for i in range(40):\n"
                        "        z.writestr('other%d.txt' % i, 'x' * (i * 1000))\n"
                        "    z.writestr('same.txt', 'second')\n"
                        "    z.writestr('dir/same.txt', 'third')\n"
                        "    z.writestr('dir/same.txt', 'fourth')\n"),
              0);
    for (int round = 0; round < 10; ++round) {
        fs::remove_all(d / "out");
        Recorder events;
        ExtractOptions o = into(d);
        o.threads = round % 2 ? 8 : -1;  // workers, or all on this thread
        EXPECT_EQ(extractAll(d / "dup.zip", o, events).done, 44);
        EXPECT_EQ(readFile(d / "out/same.txt"), "second") << round;
        EXPECT_EQ(readFile(d / "out/dir/same.txt"), "fourth") << round;
        // Reported in archive order.
        EXPECT_EQ(events.lines.front(), "ok same.txt");
        EXPECT_EQ(events.lines.back(), "ok dir/same.txt");
    }
    // Asking: the first copy is written, the second asked about (and kept on No).
    fs::remove_all(d / "out");
    Recorder asking;
    ExtractOptions o = into(d);
    o.overwrite = Overwrite::Ask;
    asking.overwrite = ExtractEvents::Answer::No;
    extractAll(d / "dup.zip", o, asking);
    EXPECT_EQ(std::count(asking.lines.begin(), asking.lines.end(), "ask same.txt"), 1);
    EXPECT_EQ(std::count(asking.lines.begin(), asking.lines.end(), "kept same.txt"), 1);
    EXPECT_EQ(readFile(d / "out/same.txt").substr(0, 12), "first first ");
    EXPECT_EQ(readFile(d / "out/dir/same.txt"), "third");
}

// WinZip AES of 7z (AE-2, no CRC) and an AE-1 entry made from it: the right password extracts, a
// wrong one is a wrong password, damaged data fail their authentication code, not the password.
TEST(ZipCore, WinZipAesEntriesExtractWithTheirPassword)
{
    TempDir d;
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += std::to_string(i * 7919 % 100003) + "\n";
    writeFile(d / "src/numbers.txt", big);
    writeFile(d / "src/tiny.txt", "t");
    writeFile(d / "src/empty.txt", "");
    for (const char* strength : {"AES128", "AES192", "AES256"}) {
        SCOPED_TRACE(strength);
        const std::string archive = d / (std::string(strength) + ".zip");
        ASSERT_EQ(sh("cd " + quoted(d / "src") + " && 7z a -tzip -mem=" + strength + " -pPASS " + quoted(archive) + " . >/dev/null"), 0);
        fs::remove_all(d / "out");
        Recorder right;
        ExtractOptions o = into(d);
        o.password = "PASS";
        EXPECT_EQ(extractAll(archive, o, right).done, 3) << ::testing::PrintToString(right.lines);
        EXPECT_EQ(sh("diff -r " + quoted(d / "src") + " " + quoted(d / "out")), 0);

        Recorder wrong;
        o.password = "pass";
        o.test = true;
        extractAll(archive, o, wrong);
        // Asked once, for the first encrypted entry; each entry a wrong password, nothing else.
        EXPECT_EQ(std::count_if(wrong.lines.begin(), wrong.lines.end(), [](const std::string& l) { return l.rfind("password ", 0) == 0; }), 1);
        EXPECT_EQ(std::count_if(wrong.lines.begin(), wrong.lines.end(), [](const std::string& l) { return l.rfind("wrong-password ", 0) == 0; }), 3)
            << ::testing::PrintToString(wrong.lines);
        EXPECT_EQ(wrong.lines.size(), 4u);
    }
    // One byte of the encrypted data changed: its authentication code says so.
    std::string bytes = readFile(d / "AES256.zip");
    ArchiveFile original(d / "AES256.zip");
    const Entry* numbers = nullptr;
    for (const Entry& e : original.directory().entries)
        if (e.displayName() == "numbers.txt")
            numbers = &e;
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->aesVersion, 2);
    const size_t middle = numbers->localOffset + 30 + numbers->rawName.size() + 11 + 16 + 2 + 1000;
    bytes[middle] = static_cast<char>(bytes[middle] ^ 0x40);
    writeFile(d / "tampered.zip", bytes);
    Recorder tampered;
    ExtractOptions t;
    t.test = true;
    t.password = "PASS";
    extractAll(d / "tampered.zip", t, tampered);
    EXPECT_EQ(std::count(tampered.lines.begin(), tampered.lines.end(), "authentication numbers.txt"), 1)
        << ::testing::PrintToString(tampered.lines);

    // AE-1 records the CRC, which is checked too.
    ASSERT_EQ(python(d, "import zipfile, zlib, struct\n"
                        "data = open('AES256.zip', 'rb').read()\n"
                        "infos = zipfile.ZipFile('AES256.zip').infolist()\n"
                        "def ae1(wrong):\n"
                        "    blob = bytearray(data.replace(b'\\x01\\x99\\x07\\x00\\x02\\x00AE', b'\\x01\\x99\\x07\\x00\\x01\\x00AE'))\n"
                        "    central = blob.find(b'PK\\x01\\x02')\n"
                        "    for info in infos:\n"
                        "        crc = zlib.crc32(open('src/' + info.filename, 'rb').read())\n"
                        "        if info.filename == wrong:\n"
                        "            crc ^= 1\n"
                        "        struct.pack_into('<I', blob, info.header_offset + 14, crc)\n"
                        "        i = blob.find(b'PK\\x01\\x02', central)\n"
                        "        while i >= 0:\n"
                        "            n = struct.unpack_from('<H', blob, i + 28)[0]\n"
                        "            if bytes(blob[i + 46:i + 46 + n]) == info.filename.encode():\n"
                        "                struct.pack_into('<I', blob, i + 16, crc)\n"
                        "            i = blob.find(b'PK\\x01\\x02', i + 1)\n"
                        "    return blob\n"
                        "open('ae1.zip', 'wb').write(ae1(''))\n"
                        "open('ae1-badcrc.zip', 'wb').write(ae1('numbers.txt'))\n"),
              0);
    Recorder ae1;
    extractAll(d / "ae1.zip", t, ae1);
    EXPECT_EQ(sorted(ae1.lines), sorted({"ok numbers.txt", "ok tiny.txt", "ok empty.txt"}));
    Recorder badCrc;
    extractAll(d / "ae1-badcrc.zip", t, badCrc);
    EXPECT_EQ(std::count(badCrc.lines.begin(), badCrc.lines.end(), "crc numbers.txt"), 1) << ::testing::PrintToString(badCrc.lines);
}

// Traditional encryption of zip and 7z; a password typed for the first entry serves the others,
// and a cancelled question is not asked again.
TEST(ZipCore, TraditionalEncryptionAndThePasswordQuestions)
{
    TempDir d;
    for (int i = 0; i < 5; ++i)
        writeFile(d / ("src/f" + std::to_string(i) + ".txt"), std::string(1000 * (i + 1), char('a' + i)));
    ASSERT_EQ(sh("cd " + quoted(d / "src") + " && zip -qr -P s3cret ../zc.zip . && 7z a -tzip -ps3cret ../seven.zip . >/dev/null"), 0);
    for (const char* archive : {"zc.zip", "seven.zip"}) {
        SCOPED_TRACE(archive);
        fs::remove_all(d / "out");
        Recorder typed;
        typed.passwords = {"wrong", "s3cret"};
        const ExtractResult r = extractAll(d / archive, into(d), typed);
        EXPECT_EQ(r.done, 5) << ::testing::PrintToString(typed.lines);
        EXPECT_EQ(r.password, "s3cret");
        EXPECT_EQ(std::count_if(typed.lines.begin(), typed.lines.end(), [](const std::string& l) { return l.rfind("password ", 0) == 0; }), 2);
        EXPECT_EQ(sh("diff -r " + quoted(d / "src") + " " + quoted(d / "out")), 0);

        Recorder declined;
        ExtractOptions o = into(d, "declined");
        extractAll(d / archive, o, declined);
        EXPECT_EQ(std::count_if(declined.lines.begin(), declined.lines.end(), [](const std::string& l) { return l.rfind("password ", 0) == 0; }), 1)
            << ::testing::PrintToString(declined.lines);
        EXPECT_EQ(std::count_if(declined.lines.begin(), declined.lines.end(), [](const std::string& l) { return l.rfind("need-password ", 0) == 0; }), 5);
    }
}

// Thirty entries whose records point at one stored stream: the first is extracted, the others
// refused as overlapping, as unzip refuses them.
TEST(ZipCore, EntriesSharingTheirDataAreRefused)
{
    TempDir d;
    std::vector<RawEntry> entries{{"bomb00.txt", std::string(100000, 'A')}};
    for (int i = 1; i < 30; ++i) {
        RawEntry e{"bomb" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", std::string(100000, 'A')};
        e.sharesDataOf = 0;
        entries.push_back(e);
    }
    writeFile(d / "bomb.zip", rawZip(entries));
    EXPECT_NE(sh("unzip -qq -t " + quoted(d / "bomb.zip") + " >/dev/null 2>&1"), 0);
    Recorder events;
    const ExtractResult r = extractAll(d / "bomb.zip", into(d), events);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.failed, 29);
    EXPECT_EQ(events.lines.front(), "ok bomb00.txt");
    EXPECT_EQ(events.lines.back(), "overlapping bomb29.txt");
    EXPECT_EQ(fs::directory_entry(d / "out").exists() ? std::distance(fs::directory_iterator(d / "out"), fs::directory_iterator{}) : 0, 1);
}

// An entry whose data holds the next entry's header and data, in the order of the archive (the
// overlapping kind of zip bomb): the first is extracted, the one inside it refused.
TEST(ZipCore, AnEntryInsideTheDataOfTheOneBeforeIsRefused)
{
    TempDir d;
    RawEntry inner{"inner.txt", std::string(5000, 'B')};
    // The outer entry's data is the inner one's local header and data, as a zip of it alone
    // begins; the inner entry's central record points into it.
    using kvr::zipcore::format::kLocalSize;
    const RawEntry outer{"outer.txt", rawZip({inner}).substr(0, kLocalSize + inner.name.size() + inner.data.size())};
    inner.localAt = static_cast<int64_t>(kLocalSize + outer.name.size());
    writeFile(d / "inside.zip", rawZip({outer, inner}));
    Recorder events;
    const ExtractResult r = extractAll(d / "inside.zip", into(d), events);
    EXPECT_EQ(r.done, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(events.lines.front(), "ok outer.txt");
    EXPECT_EQ(events.lines.back(), "overlapping inner.txt");
}

// Names up to the file system's 255 bytes extract: only the temporary name is shortened.
TEST(ZipCore, LongNamesExtract)
{
    TempDir d;
    const std::string ascii(255, 'n');
    std::string accented;
    while (accented.size() + 2 <= 255)
        accented += "\xc3\xa9";
    writeFile(d / ("src/" + ascii), "ascii");
    writeFile(d / ("src/" + accented), "accented");
    ASSERT_EQ(sh("cd " + quoted(d / "src") + " && zip -qr ../long.zip ."), 0);
    Recorder events;
    EXPECT_EQ(extractAll(d / "long.zip", into(d), events).done, 2) << ::testing::PrintToString(events.lines);
    EXPECT_EQ(sh("diff -r " + quoted(d / "src") + " " + quoted(d / "out")), 0);

    for (const std::string& name : {ascii, accented, std::string("short")}) {
        const std::string part = kvr::plain::partFileName(name, 0xdeadbeef);
        EXPECT_LE(part.size(), 255u);
        EXPECT_EQ(part.substr(part.size() - 19 + 1), ".kvr-deadbeef.part");
        EXPECT_TRUE(kvr::plain::isValidUtf8(part)) << part;
    }
    EXPECT_EQ(kvr::plain::partFileName("short", 0x1a), ".short.kvr-0000001a.part");
}

// Opens the folder `relative` ("a/b/", names each followed by '/') below `base` a name at a time,
// never through a link, as no single call takes a path of more than 4,096 bytes; -1 on failure.
int openDeepFolder(const std::string& base, const std::string& relative)
{
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t from = 0, slash; dir >= 0 && (slash = relative.find('/', from)) != std::string::npos; from = slash + 1) {
        const int next = ::openat(dir, relative.substr(from, slash - from).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    return dir;
}

// The bytes of the file `name` in the folder `relative` below `base` (following a link there).
std::optional<std::string> readDeep(const std::string& base, const std::string& relative, const std::string& name)
{
    const int dir = openDeepFolder(base, relative);
    const int fd = dir < 0 ? -1 : ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0)
        ::close(dir);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

// Entries whose paths pass 4,096 bytes (the most one system call takes): their folders, files and
// links are made a folder at a time, with and without workers, and their bytes come back.
TEST(ZipCore, PathsLongerThanOneCallTakesExtract)
{
    TempDir d;
    std::string deep;
    for (int i = 0; i < 24; ++i)
        deep += std::string(200, 'd') + std::to_string(i) + '/';
    ASSERT_GT(deep.size(), 4096u);
    std::string big;
    for (int i = 0; i < 40000; ++i)
        big += std::to_string(i * 7919 % 100003) + '\n';
    ASSERT_EQ(python(d, "import zipfile\n"
                        "deep = '" + deep + "'\n"
                        "with zipfile.ZipFile('deep.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr(deep + 'small.txt', 'small')\n"
                        "    z.writestr(deep + 'big.txt', ''.join('%d\\n' % (i * 7919 % 100003) for i in range(40000)))\n"
                        "    z.writestr(deep + 'empty/', '')\n"
                        "    link = zipfile.ZipInfo(deep + 'alias')\n"
                        "    link.create_system = 3\n"
                        "    link.external_attr = 0o120777 << 16\n"
                        "    z.writestr(link, 'small.txt')\n"),
              0);
    for (const int threads : {0, -1}) {
        const std::string folder = "out" + std::to_string(threads);
        ExtractOptions o = into(d, folder);
        o.threads = threads;
        Recorder events;
        const ExtractResult r = extractAll(d / "deep.zip", o, events);
        EXPECT_EQ(r.failed, 0) << ::testing::PrintToString(events.lines);
        EXPECT_EQ(r.done, 3) << threads;
        EXPECT_EQ(readDeep(d / folder, deep, "small.txt"), std::optional<std::string>("small")) << threads;
        EXPECT_EQ(readDeep(d / folder, deep, "big.txt"), std::optional<std::string>(big)) << threads;
        EXPECT_EQ(readDeep(d / folder, deep, "alias"), std::optional<std::string>("small")) << threads;
        const int dir = openDeepFolder(d / folder, deep);
        struct stat st {};
        EXPECT_TRUE(dir >= 0 && ::fstatat(dir, "alias", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) << threads;
        EXPECT_TRUE(dir >= 0 && ::fstatat(dir, "empty", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) << threads;
        if (dir >= 0)
            ::close(dir);
    }
    // rm walks such a tree by descriptors, as the temporary folder's removal does not.
    sh("rm -rf " + quoted(d / "out0") + " " + quoted(d / "out-1"));
}

// An archive behind leading bytes (a stub) whose offsets were not moved, and one with a
// damaged end record, read from their local headers.
TEST(ZipCore, LeadingBytesAndADamagedDirectory)
{
    TempDir d;
    writeFile(d / "src/a.txt", std::string(5000, 'a'));
    writeFile(d / "src/b/b.txt", "bbb");
    ASSERT_EQ(sh("cd " + quoted(d / "src") + " && zip -qr ../plain.zip ."), 0);
    const std::string plain = readFile(d / "plain.zip");
    writeFile(d / "behind.zip", std::string(3000, '\x7f') + plain);
    Recorder events;
    EXPECT_EQ(extractAll(d / "behind.zip", into(d, "behind"), events).done, 2) << ::testing::PrintToString(events.lines);
    EXPECT_EQ(sh("diff -r " + quoted(d / "src") + " " + quoted(d / "behind")), 0);

    std::string damaged = plain;
    damaged[damaged.size() - 22 + 16] ^= 0x55;  // the central directory's offset
    writeFile(d / "damaged.zip", damaged);
    ArchiveFile file(d / "damaged.zip");
    EXPECT_FALSE(file.directory().readable());
    Recorder fromLocal;
    EXPECT_EQ(extractAll(d / "damaged.zip", into(d, "local"), fromLocal).done, 2) << ::testing::PrintToString(fromLocal.lines);
    EXPECT_EQ(readFile(d / "local/b/b.txt"), "bbb");
}

// More entries than 16 bits count, with Python's Zip64 records, and streamed entries of zip.
TEST(ZipCore, Zip64AndStreamedEntries)
{
    TempDir d;
    ASSERT_EQ(python(d, "import zipfile\n"
                        "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                        "    for i in range(70000):\n"
                        "        z.writestr('d%d/f%d' % (i % 10, i), str(i))\n"
                        "with zipfile.ZipFile('forced.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    with z.open('big.txt', 'w', force_zip64=True) as f:\n"
                        "        f.write(b'zip64 ' * 1000)\n"),
              0);
    ArchiveFile many(d / "many.zip");
    ASSERT_TRUE(many.directory().readable()) << many.directory().problem;
    EXPECT_EQ(many.directory().entries.size(), 70000u);
    Recorder tested;
    ExtractOptions t;
    t.test = true;
    EXPECT_EQ(extractAll(d / "many.zip", t, tested).done, 70000);
    Recorder forced;
    EXPECT_EQ(extractAll(d / "forced.zip", into(d), forced).done, 1) << ::testing::PrintToString(forced.lines);
    EXPECT_EQ(readFile(d / "out/big.txt").size(), 6000u);

    ASSERT_EQ(sh("cd " + quoted(d.path().string()) + " && seq 1 50000 | zip -q streamed.zip -"), 0);
    Recorder streamed;
    EXPECT_EQ(extractAll(d / "streamed.zip", into(d, "streamed"), streamed).done, 1) << ::testing::PrintToString(streamed.lines);
}

// What would leave the folder is refused; a link is made only as a link and never written through.
TEST(ZipCore, UnsafeNamesAndLinksAreRefused)
{
    TempDir d;
    fs::create_directories(d / "outside");
    writeFile(d / "evil.zip", rawZip({{"../up.txt", "x"},
                                      {"/abs.txt", "x"},
                                      {"a/../../up2.txt", "x"},
                                      {"..\\dos-up.txt", "x", 0x0014, 0, 0x20},
                                      {"link", d / "outside", 0x031e, 0, 0120777u << 16},
                                      {"link/through.txt", "x"},
                                      {"good.txt", "good"}}));
    Recorder events;
    const ExtractResult r = extractAll(d / "evil.zip", into(d), events);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"unsafe ../up.txt", "unsafe /abs.txt", "unsafe a/../../up2.txt",
                                                      "unsafe ../dos-up.txt", "ok link", "link link/through.txt",
                                                      "ok good.txt"}));
    EXPECT_EQ(r.done, 2);
    EXPECT_TRUE(fs::is_symlink(d / "out/link"));
    EXPECT_TRUE(fs::is_empty(d / "outside"));
    EXPECT_FALSE(fs::exists(d / "up.txt"));
    // A link already in the folder is not written through either.
    fs::create_directories(d / "pre");
    fs::create_symlink(d / "outside", d / "pre/sub");
    writeFile(d / "pre.zip", rawZip({{"sub/x.txt", "x"}}));
    Recorder pre;
    extractAll(d / "pre.zip", into(d, "pre"), pre);
    EXPECT_EQ(pre.lines, std::vector<std::string>{"link sub/x.txt"});
    EXPECT_TRUE(fs::is_empty(d / "outside"));
}

// The answer of a failure can stop the run.
TEST(ZipCore, AFailureCanStopTheRun)
{
    TempDir d;
    writeFile(d / "some.zip", rawZip({{"../1.txt", "x"}, {"2.txt", "x"}, {"3.txt", "x"}}));
    Recorder events;
    events.stopAtFailure = true;
    const ExtractResult r = extractAll(d / "some.zip", into(d), events);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.done, 0);
    EXPECT_FALSE(fs::exists(d / "out/2.txt"));
    EXPECT_FALSE(fs::exists(d / "out/3.txt"));
}

// A local header whose Zip64 field gives a size past any file, with no directory to correct it:
// the scan of the local headers steps over it once (it once went round to the start again, to a
// million entries).
TEST(ZipCore, ASizePastAnyFileEndsTheLocalScan)
{
    TempDir d;
    std::string local("PK\x03\x04\x2d\x00\x00\x00\x08\x00\x00\x00\x21\x00\x00\x00\x00\x00", 18);
    local += std::string(8, '\xff');                // sizes in the Zip64 field
    local += std::string("\x07\x00\x14\x00", 4);  // name and extra lengths
    local += "big.txt";
    local += std::string("\x01\x00\x10\x00", 4);
    local += std::string("\x2c\x01\x00\x00\x00\x00\x00\x00", 8);  // 300 bytes
    local += std::string("\x00\xff\xff\xff\xff\xff\xff\xff", 8);  // compressed: 2^64 - 256
    local += std::string(200, 'x');
    writeFile(d / "loop.zip", local + local);
    ArchiveFile file(d / "loop.zip");
    EXPECT_FALSE(file.directory().readable());
    EXPECT_LE(file.directory().entries.size(), 2u);
    Recorder events;
    ExtractOptions t;
    t.test = true;
    const ExtractResult r = extractAll(d / "loop.zip", t, events);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(static_cast<size_t>(r.failed), file.directory().entries.size());
}

} // namespace

// Stopped at the question about a file already there, answered as a user answers (not at
// once): the entries before it are extracted while the question waits, those after it are not.
TEST(ZipCore, StoppingAtTheOverwriteQuestionKeepsTheEntriesBefore)
{
    TempDir d;
    // The user answers once the ten files before the question are written (under the temporary
    // names they keep until the run ends), or after a minute (longer with KVR_TEST_TIMEOUT_SCALE)
    // without them, which the checks below then find.
    struct SlowToAnswer : Recorder {
        fs::path out;
        Answer askOverwrite(const Entry& e, const std::string& target) override
        {
            const char* scale = std::getenv("KVR_TEST_TIMEOUT_SCALE");
            const double factor = scale ? std::max(1.0, std::atof(scale)) : 1.0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(60000 * factor));
            const auto allWritten = [&] {
                int files = 0;
                std::uintmax_t bytes = 0;
                std::error_code ec;
                for (const fs::directory_entry& f : fs::directory_iterator(out, ec))
                    if (f.path().filename() != "there.txt" && f.is_regular_file(ec)) {
                        ++files;
                        bytes += f.file_size(ec);
                    }
                return files == 10 && bytes == 10 * 100 + 45;
            };
            while (!allWritten() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return Recorder::askOverwrite(e, target);
        }
    };
    std::vector<RawEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({"before" + std::to_string(i) + ".txt", std::string(100 + i, 'b')});
    entries.push_back({"there.txt", "new"});
    for (int i = 0; i < 5; ++i)
        entries.push_back({"after" + std::to_string(i) + ".txt", "a"});
    writeFile(d / "some.zip", rawZip(entries));
    writeFile(d / "out/there.txt", "mine");
    SlowToAnswer events;
    events.out = d / "out";
    events.overwrite = ExtractEvents::Answer::Stop;
    ExtractOptions o = into(d);
    o.overwrite = Overwrite::Ask;
    const ExtractResult r = extractAll(d / "some.zip", o, events);
    EXPECT_TRUE(r.stopped);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(readFile(d / ("out/before" + std::to_string(i) + ".txt")), std::string(100 + i, 'b')) << i;
    EXPECT_EQ(readFile(d / "out/there.txt"), "mine");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(fs::exists(d / ("out/after" + std::to_string(i) + ".txt"))) << i;
}
