/*
 * Exercises TIniFile against real files in a TestMachine's root folder, comparing the exact bytes
 * on disk through readAll after each write. The tests fix its rules: lookups ignore case and the
 * first match wins, edits change only their own line, new keys go to the end of their section and
 * new sections to the end of the file. Each line is decoded on its own and the file is written
 * back in its own encoding, and binary files are refused. TIniFile::Update keeps changes in memory
 * until commit, which writes all or none; a dropped update and a failed write both leave the
 * file's bytes and later reads as they were.
 */
#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QThread>

#include <sys/stat.h>

using namespace kvr::platform;
using kvr::test::readAll;
using kvr::test::writeAll;

TEST(IniFile, KeysAndSectionsAreCaseInsensitiveAndTheFirstMatchWins)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/a.ini");
    // Two keys that differ only in case sit in [General], and a second [general] section follows,
    // so only the very first match may be read or rewritten.
    writeAll(path, "[General]\r\nArch=one\r\narch=two\r\n[general]\r\narch=three\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("GENERAL"), QStringLiteral("ARCH"), QString()), QStringLiteral("one"));
    // The write puts the key spelling passed ("ARCH") on the matched line and leaves both later
    // duplicates untouched, as the expected bytes show.
    ini.WriteString(QStringLiteral("general"), QStringLiteral("ARCH"), QStringLiteral("new"));
    EXPECT_EQ(readAll(path), QByteArray("[General]\r\nARCH=new\r\narch=two\r\n[general]\r\narch=three\r\n"));
}

TEST(IniFile, NewKeysAppendToTheirSectionAndNewSectionsToTheFile)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/b.ini");
    // A blank line separates the sections, so the new key must go after data=C:\x and before that
    // blank line, not at the end of the file.
    writeAll(path, "[1]\r\ndata=C:\\x\r\n\r\n[2]\r\ndata=C:\\y\r\n");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("1"), QStringLiteral("dest"), QStringLiteral("A:\\"));
    // Section div does not exist yet, so it is appended with a blank line before it; WriteBool
    // stores true as 1.
    ini.WriteInteger(QStringLiteral("div"), QStringLiteral("n"), 42);
    ini.WriteBool(QStringLiteral("div"), QStringLiteral("b"), true);
    EXPECT_EQ(readAll(path),
              QByteArray("[1]\r\ndata=C:\\x\r\ndest=A:\\\r\n\r\n[2]\r\ndata=C:\\y\r\n\r\n[div]\r\nn=42\r\nb=1\r\n"));
    // ReadSection lists key names in file order, while ReadSectionValues returns whole key=value
    // lines.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("1")), (QStringList{QStringLiteral("data"), QStringLiteral("dest")}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("div")), (QStringList{QStringLiteral("n=42"), QStringLiteral("b=1")}));
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("div")}));
}

// Each row stores value as text, then expects ReadInteger with default 7 and ReadBool with default
// true to give these results.
struct NumberCase {
    const char* value;
    int asInteger;   // default 7
    bool asBool;     // default true
};

TEST(IniFile, IntegerAndBoolParsing)
{
    // Traced: "0" gives 0 and false; "-3" is nonzero and so true; "abc" and "" fall back to 7; " 5
    // " parses despite its spaces; "0x10" reads as hexadecimal 16.
    const NumberCase cases[] = {
        {"0", 0, false}, {"1", 1, true}, {"-3", -3, true}, {"12", 12, true},
        {"abc", 7, true}, {"", 7, true}, {" 5 ", 5, true}, {"0x10", 16, true},
    };
    kvr::test::TestMachine m;
    TIniFile ini(m.root() + QStringLiteral("/n.ini"));
    for (const NumberCase& c : cases) {
        ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QString::fromUtf8(c.value));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("k"), 7), c.asInteger) << c.value;
        EXPECT_EQ(ini.ReadBool(QStringLiteral("s"), QStringLiteral("k"), true), c.asBool) << c.value;
    }
    // A missing key returns the default that was passed, here false.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("missing"), false));
}

TEST(IniFile, EraseDeleteAndExistence)
{
    kvr::test::TestMachine m;
    TIniFile ini(m.root() + QStringLiteral("/e.ini"));
    ini.WriteString(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("a"), QStringLiteral("y"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("b"), QStringLiteral("z"), QStringLiteral("3"));
    // Lookups ignore case: section "a" is found as "A", and key "y" as "Y".
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("A")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("a"), QStringLiteral("Y")));
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("y"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("a"), QStringLiteral("y")));
    // Erasing "A" removes section a with all its keys, and section b stays.
    ini.EraseSection(QStringLiteral("A"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("a")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("b"), QStringLiteral("z"), QString()), QStringLiteral("3"));
}

TEST(IniFile, SeesWritesOfAnotherObjectAndRoundTripsNonAsciiText)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/u.ini");
    // Two objects share one path, so each read must see the other's latest write and not an older
    // copy held in memory.
    TIniFile a(path);
    TIniFile b(path);
    a.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("Données réseau €"));
    EXPECT_EQ(b.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("Données réseau €"));
    b.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("x"));
    EXPECT_EQ(a.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("x"));
    // A file of the original program, in the Windows code page, reads correctly.
    writeAll(path, "[s]\r\nk=Donn\xe9" "es\r\n");
    // These bytes are not valid UTF-8, so the line falls back to the code page and still reads as
    // Données.
    EXPECT_EQ(a.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("Données"));
}

TEST(IniFile, ResolvesWindowsPathsAndReportsUnwritableFiles)
{
    kvr::test::TestMachine m;
    // The drive path is mapped into the TestMachine's folder for drive C.
    TIniFile ini(QStringLiteral("C:\\Kelvaris.ini"));
    ini.WriteString(QStringLiteral("general"), QStringLiteral("dm"), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(m.driveFolder(u'C') + QStringLiteral("/Kelvaris.ini")));

    // The folder does not exist, so the write throws IniWriteError.
    TIniFile bad(QStringLiteral("C:\\missing\\folder\\x.ini"));
    try {
        bad.WriteString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        // The message repeats the path as it was passed, followed by the system's reason.
        EXPECT_STREQ(e.what(), "Unable to write to C:\\missing\\folder\\x.ini: No such file or directory");
    }
}

// A settings file may hold a password (kelvaris.ini, a query file): one the program creates is
// its user's alone, whatever the umask; an existing file keeps the mode its user gave it.
TEST(IniFile, ANewFileIsTheUsersAloneAndAnExistingOneKeepsItsMode)
{
    kvr::test::TestMachine m;
    // A umask of 022 on its own would leave a new file readable by everyone, yet a new file must
    // still come out as 0600. The old umask is put back at the end.
    const mode_t umaskBefore = ::umask(022);
    const struct {
        const char* name;
        int existingMode;  // -1: the file does not exist yet
        // The permission bits expected after both writes.
        unsigned mode;
    } cases[] = {
        {"kelvaris.ini", -1, 0600},
        {"job.kvr", -1, 0600},
        {"shared.ini", 0644, 0644},
        {"group.ini", 0640, 0640},
        {"private.kvr", 0600, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m.root() + u'/' + QLatin1String(c.name);
        const QByteArray encoded = QFile::encodeName(path);
        // The existing file gets its mode first, so the test can check that a save keeps that mode
        // and does not reset it.
        if (c.existingMode >= 0) {
            writeAll(path, "[divers]\r\narch=Job\r\n");
            ASSERT_EQ(::chmod(encoded.constData(), mode_t(c.existingMode)), 0);
        }
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("divers"), QStringLiteral("pass"), QStringLiteral("1"));
        // The second write rewrites a file that the first write may have created, so the mode must
        // also hold after a later save.
        ini.WriteString(QStringLiteral("divers"), QStringLiteral("note"), QStringLiteral("again"));
        struct stat st {};
        ASSERT_EQ(::stat(encoded.constData(), &st), 0);
        // The mask 07777 keeps only the permission bits and drops the file type bits.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    ::umask(umaskBefore);
}

TEST(IniFile, AKilledWriterLeavesAWholeFile)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/k.ini");
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("keep"), QStringLiteral("v"), QStringLiteral("old"));
    // A child rewrites the file as fast as it can and is killed in the middle of it.
    for (int round = 0; round < 5; ++round) {
        QProcess child;
        child.start(QStringLiteral(KVR_INI_WRITER), {path});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForReadyRead(kvr::test::patient(60000)));  // it has started writing
        // The kill lands at a different moment each round: 20, 27, 34, 41 and 48 milliseconds
        // after the first output.
        QThread::msleep(20 + round * 7);
        child.kill();
        child.waitForFinished();
        const QByteArray now = readAll(path);
        // Whenever the kill came, the file must be whole: it starts with the keep section and ends
        // with a complete line.
        ASSERT_TRUE(now.startsWith("[keep]\r\nv=") && now.endsWith("\r\n")) << now.left(40).constData();
        const QString v = ini.ReadString(QStringLiteral("keep"), QStringLiteral("v"), QString());
        // The value must be either the old one or a complete new one of 20000 characters, never
        // part of one.
        EXPECT_TRUE(v == QStringLiteral("old") || v.size() == 20000) << v.size();
    }
}

TEST(IniFile, AReadOnlyFileRefusesWritesWhoeverRunsTheProgram)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/ro.ini");
    writeAll(path, "[s]\r\nk=old\r\n");
    // The file is read-only for everyone, and the refusal must not depend on which user runs the
    // test.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new")), IniWriteError);
    EXPECT_THROW(ini.DeleteKey(QStringLiteral("s"), QStringLiteral("k")), IniWriteError);
    // Both refused calls leave the bytes on disk, and the value read back, unchanged.
    EXPECT_EQ(readAll(path), QByteArray("[s]\r\nk=old\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("old"));
}

TEST(IniFile, AnUpdateWritesAllOfItsChangesOrNone)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/u.ini");
    writeAll(path, "[s]\r\nk=old\r\n");
    TIniFile ini(path);
    {
        // While the update is open, writes stay in memory: the disk still holds the old bytes, yet
        // reads through the same object already see the pending value.
        TIniFile::Update update(ini);
        ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("new"));
        ini.WriteString(QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("1"));
        EXPECT_EQ(readAll(path), QByteArray("[s]\r\nk=old\r\n"));  // nothing on disk before the commit
        EXPECT_EQ(ini.ReadString(QStringLiteral("t"), QStringLiteral("x"), {}), QStringLiteral("1"));
        update.commit();
    }
    // The commit writes both changes at once: k is replaced in place and [t] is appended.
    EXPECT_EQ(readAll(path), QByteArray("[s]\r\nk=new\r\n\r\n[t]\r\nx=1\r\n"));

    {
        // This scope ends without a commit, so the erase is dropped and section s is still read.
        TIniFile::Update dropped(ini);
        ini.EraseSection(QStringLiteral("s"));
    }
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("s")));  // an update without commit is forgotten

    // With the owner's write bit removed, the next commit fails.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    {
        TIniFile::Update failing(ini);
        ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("lost"));
        ini.DeleteKey(QStringLiteral("t"), QStringLiteral("x"));
        // commit throws, and neither the new k nor the deleted x reaches the disk or the object's
        // later reads.
        EXPECT_THROW(failing.commit(), IniWriteError);
    }
    EXPECT_EQ(readAll(path), QByteArray("[s]\r\nk=new\r\n\r\n[t]\r\nx=1\r\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("new"));
}

// A full disk: every write fails with the disk's own reason, and the file keeps every byte. The
// new content is small enough to sit in a write buffer, where a full disk only shows at the flush.
TEST(IniFile, AFullDiskKeepsTheFileAndSaysWhy)
{
    kvr::test::TestMachine m;
    // The disk holds 64 * 1024 bytes; where it cannot be mounted, the test is skipped and reports
    // the reason.
    kvr::test::SmallDisk disk(m.root() + QStringLiteral("/disk"), 64 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString path = disk.folder() + QStringLiteral("/kelvaris.ini");
    const QByteArray before("[general]\r\ndm=1\r\n\r\n[1]\r\ndata=C:\\Data\r\narch=Docs\r\n");
    writeAll(path, before);
    // fill takes the remaining space, so writing the file's new content fails.
    disk.fill();
    TIniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("1"), QStringLiteral("dest"), QStringLiteral("A:\\"));
        FAIL() << "no error";
    } catch (const IniWriteError& e) {
        // The message names the path and gives the disk's own reason.
        EXPECT_EQ(QString::fromLocal8Bit(e.what()), QStringLiteral("Unable to write to %1: No space left on device").arg(path));
    }
    {
        TIniFile::Update update(ini);
        ini.EraseSection(QStringLiteral("1"));
        ini.WriteString(QStringLiteral("general"), QStringLiteral("top"), QStringLiteral("12"));
        // An update with several changes fails the same way at its commit.
        EXPECT_THROW(update.commit(), IniWriteError);
    }
    EXPECT_EQ(readAll(path), before);
    // Only the filler and the settings file remain, so a failed save leaves no other file on the
    // disk.
    EXPECT_EQ(kvr::test::filesBelow(disk.folder()), (QStringList{QStringLiteral(".filler"), QStringLiteral("kelvaris.ini")}));
    // The failed commit is not kept, so reads still see section 1 with its keys.
    EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("arch"), {}), QStringLiteral("Docs"));

    // Once space is freed, the same write succeeds and appends dest to section 1.
    disk.free();
    ini.WriteString(QStringLiteral("1"), QStringLiteral("dest"), QStringLiteral("A:\\"));
    EXPECT_EQ(readAll(path), QByteArray("[general]\r\ndm=1\r\n\r\n[1]\r\ndata=C:\\Data\r\narch=Docs\r\ndest=A:\\\r\n"));
}

namespace {

// Builds the exact bytes of a file in that encoding: mark first, which may be empty, then the
// encoded text.
QByteArray encoded(const QString& text, QStringConverter::Encoding encoding, const QByteArray& mark)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
    return mark + QByteArray(encoder.encode(text));
}

} // namespace

// Unicode settings files (Windows programs write UTF-16 behind a byte order mark) are read, and
// written back in their own encoding with every section and key.
TEST(IniFile, UnicodeFilesAreWrittenBackInTheirOwnEncoding)
{
    const QString before = QStringLiteral("[general]\r\ndm=1\r\n\r\n[1]\r\ndata=C:\\Données\r\narch=Été €\r\n\r\n[RunService]\r\n1=A\r\n");
    // after differs from before only by the dest line at the end of section 1, placed before that
    // section's blank line.
    const QString after = QStringLiteral("[general]\r\ndm=1\r\n\r\n[1]\r\ndata=C:\\Données\r\narch=Été €\r\ndest=A:\\Œuvres\r\n\r\n[RunService]\r\n1=A\r\n");
    struct Case {
        const char* name;
        QStringConverter::Encoding encoding;
        QByteArray mark;
    };
    // Each case gives an encoding and the byte order mark written before the text; the last case
    // has no mark.
    const Case cases[] = {
        {"UTF-16 LE", QStringConverter::Utf16LE, QByteArray("\xFF\xFE")},
        {"UTF-16 BE", QStringConverter::Utf16BE, QByteArray("\xFE\xFF")},
        {"UTF-8 with its mark", QStringConverter::Utf8, QByteArray("\xEF\xBB\xBF")},
        {"UTF-8", QStringConverter::Utf8, QByteArray()},
    };
    kvr::test::TestMachine m;
    for (const Case& c : cases) {
        const QString path = m.root() + QStringLiteral("/unicode.ini");
        writeAll(path, encoded(before, c.encoding, c.mark));
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("general"), QStringLiteral("1"), QStringLiteral("RunService")})) << c.name;
        EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("data"), {}), QStringLiteral("C:\\Données")) << c.name;
        ini.WriteString(QStringLiteral("1"), QStringLiteral("dest"), QStringLiteral("A:\\Œuvres"));
        // The whole file must come back in the same encoding and with the same mark, not just the
        // new line.
        EXPECT_EQ(readAll(path), encoded(after, c.encoding, c.mark)) << c.name;
        // A fresh object reads the written file, so the encoding also round-trips when read again.
        EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("1"), QStringLiteral("dest"), {}), QStringLiteral("A:\\Œuvres")) << c.name;
    }
}

// A byte order mark is a mark, never text, and each line of a file without UTF-16's is read in
// UTF-8 when its bytes are, else in the code page: a line typed in a Latin-1 editor garbles
// neither itself nor the others. Unicode files are written back in their encoding (a mixed one is
// UTF-8, its stray line then in UTF-8 too), code-page ones in UTF-8; UTF-16 holding half a
// character reads what decodes, the half as U+FFFD, and is never written over.
TEST(IniFile, EachLineIsReadInItsOwnEncodingAndTheFileWrittenBackInItsOwn)
{
    const QString head = QStringLiteral("[1]\r\ndata=C:\\Données\\\r\nnote=caf");
    const QString tail = QStringLiteral("\r\n\r\n[2]\r\ndata=C:\\Été €\r\n");
    // head ends in "caf", and each case places é there in its own bytes; after is what every
    // accepted write must produce.
    const QString after = head + QStringLiteral("é\r\ndest=A:\\Œuvres") + tail;
    const auto in = [](QStringConverter::Encoding encoding, const QString& text) { return encoded(text, encoding, {}); };
    // The result of toCodePage is dereferenced without a check, so these cases assume the
    // conversion succeeds.
    const auto codePage = [](const QString& text) { return *toCodePage(text); };
    const QByteArray utf8Mark("\xEF\xBB\xBF");
    const QByteArray le("\xFF\xFE");
    const QByteArray be("\xFE\xFF");
    using E = QStringConverter::Encoding;
    // The cases cover a clean file in each encoding, a code-page file written back as UTF-8, UTF-8
    // with one line holding a byte that is not UTF-8, and UTF-16 with half a surrogate pair or an
    // odd trailing byte. The last two must still read but must refuse writes.
    const struct {
        const char* name;
        QByteArray bytes;
        QString note;         // as read
        QByteArray written;   // empty: the write is refused
    } cases[] = {
        {"UTF-8", in(E::Utf8, head + u'é' + tail), QStringLiteral("café"), in(E::Utf8, after)},
        {"UTF-8 with its mark", utf8Mark + in(E::Utf8, head + u'é' + tail), QStringLiteral("café"), utf8Mark + in(E::Utf8, after)},
        {"UTF-16 LE", le + in(E::Utf16LE, head + u'é' + tail), QStringLiteral("café"), le + in(E::Utf16LE, after)},
        {"UTF-16 BE", be + in(E::Utf16BE, head + u'é' + tail), QStringLiteral("café"), be + in(E::Utf16BE, after)},
        {"the code page", codePage(head + u'é' + tail), QStringLiteral("café"), in(E::Utf8, after)},
        {"UTF-8 with a Latin-1 line", in(E::Utf8, head) + "\xE9" + in(E::Utf8, tail), QStringLiteral("café"), in(E::Utf8, after)},
        {"UTF-8 with its mark and a stray byte", utf8Mark + in(E::Utf8, head) + "\xE9" + in(E::Utf8, tail), QStringLiteral("café"),
         utf8Mark + in(E::Utf8, after)},
        {"UTF-16 LE with half a surrogate pair", le + in(E::Utf16LE, head) + QByteArray("\x3D\xD8", 2) + in(E::Utf16LE, tail),
         QStringLiteral("caf\uFFFD"), {}},
        {"UTF-16 BE with a last byte alone", be + in(E::Utf16BE, head + u'é' + tail) + "\n", QStringLiteral("café"), {}},
    };
    kvr::test::TestMachine m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m.root() + QStringLiteral("/mixed.ini");
        writeAll(path, c.bytes);
        TIniFile ini(path);
        // Every case must give the same sections and values, including on the lines around the odd
        // one.
        EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("data"), {}), QStringLiteral("C:\\Données\\"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("1"), QStringLiteral("note"), {}), c.note);
        EXPECT_EQ(ini.ReadString(QStringLiteral("2"), QStringLiteral("data"), {}), QStringLiteral("C:\\Été €"));
        // An empty written means the write is refused and the bytes on disk stay as they were.
        if (c.written.isEmpty()) {
            EXPECT_THROW(ini.WriteString(QStringLiteral("1"), QStringLiteral("dest"), QStringLiteral("A:\\Œuvres")), IniWriteError);
            EXPECT_EQ(readAll(path), c.bytes);
        } else {
            ini.WriteString(QStringLiteral("1"), QStringLiteral("dest"), QStringLiteral("A:\\Œuvres"));
            EXPECT_EQ(readAll(path), c.written);
        }
    }
}

// A file in the Windows code page reads each byte as Windows reads it, the five bytes the page
// leaves unassigned as the control characters of the same value.
TEST(IniFile, ACodePageFileReadsAsWindowsReadsIt)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/ansi.ini");
    writeAll(path, QByteArray("[1]\r\nv=\x80\x81\x8D\x8F\x90\x9D\x9F\xE9\x8C\r\n"));
    const char16_t expected[] = {0x20AC, 0x0081, 0x008D, 0x008F, 0x0090, 0x009D, 0x0178, 0x00E9, 0x0152};
    // fromUtf16 with the explicit length 9 builds the expected string from all nine code units.
    EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("1"), QStringLiteral("v"), {}), QString::fromUtf16(expected, 9));
}

// A file that is not text is refused for writing, with a message naming it, and keeps its bytes.
// Cleared inside an update, a file holds only what was written after: comments, sections and its
// UTF-16 encoding go; a file that is not text is still never written over.
TEST(IniFile, AClearedFileHoldsOnlyTheWritesAfterIt)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/c.ini");
    // The file starts as UTF-16 behind its mark, with a comment line and section s.
    writeAll(path, encoded(QStringLiteral("; old\r\n[s]\r\nk=o\r\n"), QStringConverter::Utf16LE, QByteArray("\xFF\xFE")));
    TIniFile ini(path);
    ASSERT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("o"));
    {
        TIniFile::Update update(ini);
        // Clear inside the update drops everything read so far, so the commit writes only [t], as
        // plain UTF-8 without a mark.
        ini.Clear();
        ini.WriteString(QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("1"));
        update.commit();
    }
    EXPECT_EQ(readAll(path), QByteArray("[t]\r\nx=1\r\n"));

    // The explicit length 11 keeps the zero bytes that a plain C string would cut off.
    const QByteArray binary("PK\x03\x04\0\0[s]\r\n", 11);
    writeAll(path, binary);
    TIniFile::Update update(ini);
    ini.Clear();
    ini.WriteString(QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("1"));
    // Even after Clear, commit refuses to write over a file that is not text, and its bytes stay.
    EXPECT_THROW(update.commit(), IniWriteError);
    EXPECT_EQ(readAll(path), binary);
}

TEST(IniFile, ABinaryFileIsNeverWrittenOver)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Each case is one way a file fails to be text, as its name says. The explicit lengths keep
    // the zero bytes.
    const Case cases[] = {
        {"zero bytes", QByteArray("PK\x03\x04\x14\0\0\0\x08\0[1]\r\ndata=C:\\x\r\n", 26)},
        {"UTF-16 that does not decode", QByteArray("\xFF\xFE[\0" "1\0]\0\x00\xDC", 10)},
        {"UTF-16 with a zero character", QByteArray("\xFE\xFF\0[\0" "1\0]\0\0", 10)},
        {"UTF-16 cut in the middle of a character", QByteArray("\xFF\xFE[\0" "1\0]\0a", 9)},
    };
    kvr::test::TestMachine m;
    for (const Case& c : cases) {
        const QString path = m.root() + QStringLiteral("/binary.ini");
        writeAll(path, c.bytes);
        TIniFile ini(path);
        try {
            ini.WriteString(QStringLiteral("general"), QStringLiteral("top"), QStringLiteral("12"));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IniWriteError& e) {
            // The message names the path and says the file is left as it is.
            EXPECT_EQ(QString::fromLocal8Bit(e.what()),
                      QStringLiteral("Unable to write to %1: it is not a text file (it holds binary data) and is left as it is").arg(path))
                << c.name;
        }
        // After the refusal, the bytes on disk are exactly what was written before.
        EXPECT_EQ(readAll(path), c.bytes) << c.name;
    }
}
