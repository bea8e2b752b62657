// A file the caller appends to while the add runs (the run's own log, when the folder backed up
// holds the program folder): stored as the search found it, its first bytes up to the size it had
// then, and not reported as changed, as long as it only grew. Any other file that grows, and this
// one when it shrinks, is reported as changed as before.

#include "tests/zip/AddBench.h"
#include "zip/ZipMessages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kvr;
using namespace kvr::zip;
using kvr::test::runTool;

namespace {

struct AppendCase {
    const char* what;
    bool update;   // written by libzip into an archive that exists, else by the new archive's writer
    qint64 size;   // small: compressed ahead; large: read in chunks as it is written
    bool appended; // the caller says it appends to the file
    bool shrinks;  // it is cut short instead of growing
    bool changed;  // reported as changed
};

void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.what; }

class ZipAppendedFile : public ::testing::TestWithParam<AppendCase>, protected test::AddBench {};

TEST_P(ZipAppendedFile, IsStoredAsFoundAndOnlyShrinkingIsAChange)
{
    const AppendCase& c = GetParam();
    const QString arch = archive();
    QByteArray content;
    for (int i = 0; content.size() < c.size; ++i)
        content += QStringLiteral("Run query n %1 : line of the log\r\n").arg(i).toLatin1();
    content.truncate(c.size);
    const QString log = m.writeFile(QStringLiteral("C:\\Prog\\KVRLogrun.txt"), content);
    m.writeFile(QStringLiteral("C:\\Prog\\kelvaris.ini"), "[general]\r\n");
    if (c.update) {
        ASSERT_EQ(makeArchiveToUpdate(), 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
    z.IsAppendedTo = [&](quint64 device, quint64 inode) { return c.appended && device == st.st_dev && inode == st.st_ino; };
    // Once the search has found it, before it is read, the run logs more (or the file is cut).
    z.IsHeldOpen = [&](quint64, quint64 inode) {
        if (inode == st.st_ino) {
            QFile f(log);
            EXPECT_TRUE(c.shrinks ? f.resize(c.size / 2) : (f.open(QIODevice::Append) && f.write(QByteArray("zipping\r\n").repeated(500)) > 0));
        }
        return false;
    };
    z.AddOptions = AddOpts(AddDirNames) | AddRecurseDirs | (c.update ? AddUpdate : AddOpts());
    z.FSpecArgs = {QStringLiteral("C:\\Prog\\*.*")};
    EXPECT_EQ(z.Add(), 0);

    const auto changed = rec.messages(msg::ChangedWhileZipping);
    EXPECT_EQ(changed.size(), c.changed ? 1 : 0);
    EXPECT_EQ(rec.errors().size(), c.changed ? 1 : 0);
    EXPECT_EQ(z.SuccessCnt(), c.changed ? 1 : 2);
    const auto stored = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), arch, QStringLiteral("Prog/KVRLogrun.txt")});
    EXPECT_EQ(stored.exitCode, 0);
    if (!c.shrinks) {
        EXPECT_TRUE(stored.output.toLatin1() == content) << "the log is not stored as the search found it";
    }
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-t"), arch}).exitCode, 0);
}

constexpr qint64 kSmall = 40000;
constexpr qint64 kLarge = 3 * 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, ZipAppendedFile,
    ::testing::Values(AppendCase{"new archive, small log grown", false, kSmall, true, false, false},
                      AppendCase{"new archive, large log grown", false, kLarge, true, false, false},
                      AppendCase{"update, small log grown", true, kSmall, true, false, false},
                      AppendCase{"update, large log grown", true, kLarge, true, false, false},
                      AppendCase{"new archive, log cut short", false, kSmall, true, true, true},
                      AppendCase{"update, log cut short", true, kSmall, true, true, true},
                      AppendCase{"new archive, another file grown", false, kSmall, false, false, true},
                      AppendCase{"update, another file grown", true, kLarge, false, false, true}));

} // namespace
