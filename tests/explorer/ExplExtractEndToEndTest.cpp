// kvr_expl's archive window extracting, as a process on a throw-away machine driven by its
// scripted answers: what an archive of zip holds comes back whole (names as stored, bytes, links,
// permission bits, empty folders), 7z's AES archive extracts with its password, duplicate names
// end as the last copy, and a zip named on the command line is created under that name.
#include "tests/e2e/ProgramMachine.h"
#include "tests/support/AwkwardTree.h"
#include "tests/support/DeepPath.h"
#include "tests/support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvr;

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// This process's descriptor limit lowered while it lives: the programs it starts inherit it, as
// from `ulimit -n` in a shell.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lower = m_saved;
        lower.rlim_cur = limit;
        m_set = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

class ExplExtract : public ::testing::Test {
protected:
    test::ProgramMachine machine;
    QString c = machine.driveFolder(u'C');

    void SetUp() override
    {
        machine.setProgram(QStringLiteral("kvr_expl"));
        QDir().mkpath(c + QStringLiteral("/data"));
    }
    // Names that are no UTF-8 are beyond QDir: the machine's folder goes by its bytes.
    void TearDown() override { ::nftw(QFile::encodeName(c).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

    static int shell(const QString& command, const QString& folder)
    {
        return test::ProgramMachine::tool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && %2").arg(folder, command)});
    }
    // The window opened on the archive, its destination set, Extract clicked, the end message
    // shown, Quit: `between` answers the questions of the extraction.
    test::RunResult extract(const QString& archive, const QStringList& between, bool overwrite = false)
    {
        QStringList answers{QStringLiteral("set:ComboExtractPath=C:\\Out\\"), QStringLiteral("check:CbMsgExtract=1"),
                            QStringLiteral("check:CBOverWrite=") + (overwrite ? u'1' : u'0'), QStringLiteral("click:Bttn3dExtr")};
        if (!QFileInfo::exists(c + QStringLiteral("/Out")))
            answers.append(QStringLiteral("yes"));  // create the folder
        answers << between << QStringLiteral("ok") << QStringLiteral("click:Lb3Quit");
        return machine.run({QStringLiteral("-!") + archive}, answers.join(u','));
    }
    int diff(const QString& a, const QString& b) const
    {
        QString out;
        const int status = test::ProgramMachine::tool(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), a, b}, &out);
        EXPECT_EQ(status, 0) << out.toStdString();
        return status;
    }
};

TEST_F(ExplExtract, WhatAZipOfATreeHoldsComesBackWhole)
{
    const QByteArray tree = QFile::encodeName(c) + "/data/tree";
    ASSERT_EQ(::mkdir(tree.constData(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(test::writeAwkwardTree(tree));
    ASSERT_EQ(::mkdir((tree + "/empty").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((tree + "/empty/deeper").constData(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(test::writeBytes(tree + "/big.bin", test::noise(3 * 1024 * 1024, 3)));
    const QString treePath = QFile::decodeName(tree);
    ASSERT_EQ(shell(QStringLiteral("zip -qry ../tree.zip ."), treePath), 0);
    ASSERT_EQ(test::ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/data/tree.zip")}), 0);

    const test::RunResult r = extract(QStringLiteral("C:\\data\\tree.zip"), {});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    diff(treePath, c + QStringLiteral("/Out"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(c + QStringLiteral("/Out/private.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(c + QStringLiteral("/Out/group.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::stat(QFile::encodeName(c + QStringLiteral("/Out/empty/deeper")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(QFileInfo(c + QStringLiteral("/Out/alias")).isSymLink());
}

TEST_F(ExplExtract, SevenZipAesArchiveExtractsWithItsPassword)
{
    machine.writeFile(QStringLiteral("C:\\data\\aes\\report.txt"), QByteArray("quarterly figures\n").repeated(5000));
    machine.writeFile(QStringLiteral("C:\\data\\aes\\notes\\n.txt"), "notes");
    ASSERT_EQ(shell(QStringLiteral("7z a -tzip -mem=AES256 -pPASS ../aes.zip . >/dev/null"), c + QStringLiteral("/data/aes")), 0);
    const test::RunResult r = extract(QStringLiteral("C:\\data\\aes.zip"), {QStringLiteral("text:PASS")});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    diff(c + QStringLiteral("/data/aes"), c + QStringLiteral("/Out"));
}

TEST_F(ExplExtract, DuplicateNamesEndAsTheLastCopy)
{
    machine.writeFile(QStringLiteral("C:\\data\\make.py"), "import zipfile, warnings\n"
                                                          "warnings.simplefilter('ignore')\n"
                                                          "with zipfile.ZipFile('dup.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                          "    z.writestr('same.txt', 'first ' * 300000)\n"
                                                          "    for i in range(20):\n"
                                                          "        z.writestr('f%d.txt' % i, 'x' * 9000)\n"
                                                          "    z.writestr('same.txt', 'last')\n");
    ASSERT_EQ(shell(QStringLiteral("python3 make.py"), c + QStringLiteral("/data")), 0);
    const test::RunResult r = extract(QStringLiteral("C:\\data\\dup.zip"), {}, true);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(test::readAll(c + QStringLiteral("/Out/same.txt")), QByteArray("last"));
}

// Entries the extraction refuses ("../" names) after a large one that other threads still write:
// their failures wait for it, yet "Stop here" (Cancel) at the first question asks nothing more
// and the run ends cancelled. Archives whose last file alone is refused (the last entry, or
// followed by a folder's entry only) end with that file's message, neither asking to go on nor
// as cancelled. The answers are exactly the questions asked, or the run fails.
TEST_F(ExplExtract, AfterStopHereNothingMoreIsAskedAndOnlyAStopIsCalledCancelled)
{
    machine.writeFile(QStringLiteral("C:\\data\\make.py"), "import os, zipfile\n"
                                                          "for name, refused, folder in (('refused.zip', 4, False), ('last.zip', 1, False),\n"
                                                          "                              ('folder.zip', 1, True)):\n"
                                                          "    with zipfile.ZipFile(name, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                          "        z.writestr('big.bin', os.urandom(16 << 20))\n"
                                                          "        for i in range(refused):\n"
                                                          "            z.writestr('../evil%d.txt' % i, 'x')\n"
                                                          "        if folder:\n"
                                                          "            z.writestr('empty/', '')\n");
    ASSERT_EQ(shell(QStringLiteral("python3 make.py"), c + QStringLiteral("/data")), 0);

    // Cancel at "Go on with the other files ?", OK to "Operation cancelled by the user.".
    const test::RunResult stopped = extract(QStringLiteral("C:\\data\\refused.zip"), {QStringLiteral("cancel"), QStringLiteral("ok")});
    ASSERT_TRUE(stopped.ended) << stopped.stderrText.toStdString();
    EXPECT_EQ(stopped.exitCode, 0) << stopped.stderrText.toStdString();
    EXPECT_EQ(QFileInfo(c + QStringLiteral("/Out/big.bin")).size(), 16 << 20);
    EXPECT_FALSE(QFileInfo::exists(c + QStringLiteral("/evil0.txt")));

    // OK to the refused file's message, and nothing about a cancel.
    for (const QString& archive : {QStringLiteral("last.zip"), QStringLiteral("folder.zip")}) {
        SCOPED_TRACE(archive.toStdString());
        QDir(c + QStringLiteral("/Out")).removeRecursively();
        const test::RunResult last = extract(QStringLiteral("C:\\data\\") + archive, {QStringLiteral("ok")});
        ASSERT_TRUE(last.ended) << last.stderrText.toStdString();
        EXPECT_EQ(last.exitCode, 0) << last.stderrText.toStdString();
        EXPECT_EQ(QFileInfo(c + QStringLiteral("/Out/big.bin")).size(), 16 << 20);
    }
    EXPECT_TRUE(QFileInfo(c + QStringLiteral("/Out/empty")).isDir());
}

// Named on the command line and not there yet, a zip is created as named when files are added.
TEST_F(ExplExtract, ANewZipIsCreatedUnderTheNameGiven)
{
    machine.writeFile(QStringLiteral("C:\\data\\in\\a.txt"), "to be added");
    const test::RunResult r = machine.run(
        {c + QStringLiteral("/data/New.zip")},
        QStringLiteral("click:Bttn3dAdd,text:C:\\data\\in\\a.txt,click:Lb3Quit"));
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_TRUE(QFileInfo::exists(c + QStringLiteral("/data/New.zip")));
    EXPECT_FALSE(QFileInfo::exists(c + QStringLiteral("/data/New.ZIP")));
    EXPECT_EQ(test::ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/data/New.zip")}), 0);
}

// Under the usual desktop limit of 1,024 descriptors, an archive of 3,000 files comes back whole:
// no file fails with "Too many open files".
TEST_F(ExplExtract, EveryFileComesBackUnderTheDescriptorLimit)
{
    machine.writeFile(QStringLiteral("C:\\data\\make.py"), "import zipfile\n"
                                                          "with zipfile.ZipFile('many.zip', 'w') as z:\n"
                                                          "    for i in range(3000):\n"
                                                          "        z.writestr('f%d/%d.txt' % (i % 7, i), 'file %d\\n' % i)\n");
    ASSERT_EQ(shell(QStringLiteral("python3 make.py"), c + QStringLiteral("/data")), 0);
    test::RunResult r;
    {
        const DescriptorLimit limit(1024);
        ASSERT_TRUE(limit.set());
        r = extract(QStringLiteral("C:\\data\\many.zip"), {});
    }
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/Out")).size(), 3000);
    EXPECT_EQ(test::readAll(c + QStringLiteral("/Out/f3/2999.txt")), QByteArray("file 2999\n"));
}

// Files whose path passes 4,096 bytes (the most one system call takes) come back: their folders
// made one below the other, their bytes whole.
TEST_F(ExplExtract, APathLongerThanOneCallTakesComesBackWhole)
{
    QByteArray deep;
    for (int i = 0; i < 24; ++i)
        deep += test::deepFolderName(i, 200) + '/';
    ASSERT_GT(deep.size(), 4096);
    machine.writeFile(QStringLiteral("C:\\data\\make.py"), "import sys, zipfile\n"
                                                          "deep = sys.argv[1]\n"
                                                          "with zipfile.ZipFile('deep.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                                          "    z.writestr(deep + 'numbers.txt', ''.join('%d\\n' % (i * 7919 % 100003) for i in range(40000)))\n"
                                                          "    z.writestr(deep + 'small.txt', 'small')\n");
    ASSERT_EQ(test::ProgramMachine::tool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && python3 make.py \"$2\""),
                                                                QStringLiteral("sh"), c + QStringLiteral("/data"), QString::fromLatin1(deep)}),
              0);
    QByteArray numbers;
    for (int i = 0; i < 40000; ++i)
        numbers += QByteArray::number(i * 7919 % 100003) + '\n';

    const test::RunResult r = extract(QStringLiteral("C:\\data\\deep.zip"), {});
    ASSERT_TRUE(r.ended) << r.stderrText.toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    const QByteArray out = QFile::encodeName(c + QStringLiteral("/Out"));
    const int folder = test::openDeepFolder(out, deep);
    EXPECT_GE(folder, 0);
    const auto readAt = [folder](const char* name) {
        QByteArray bytes;
        const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC);
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, n);
        if (fd >= 0)
            ::close(fd);
        return bytes;
    };
    EXPECT_EQ(readAt("numbers.txt"), numbers);
    EXPECT_EQ(readAt("small.txt"), QByteArray("small"));
    if (folder >= 0)
        ::close(folder);
    // Removed here: the machine's own clean-up goes by whole paths.
    test::removeTree(QFile::encodeName(c), "Out");
}

// A kvr_expl killed while it wrote left its hidden temporary files beside the archive it added to
// and beside a file it extracted. The next Add and Extract of those files remove them before they
// write; a user's file of a like name and a temporary file another program is writing stay.
TEST_F(ExplExtract, TheLeftoversOfAKilledRunOfTheFilesItWritesGo)
{
    machine.writeFile(QStringLiteral("C:\\data\\in\\a.txt"), QByteArray("to be added\n").repeated(1000));
    const QString killedArchive = machine.writeFile(QStringLiteral("C:\\data\\.New.zip.kvr-0a1b2c3d.part"), QByteArray(900 * 1024, 'k'));
    const QString killedFile = machine.writeFile(QStringLiteral("C:\\Out\\data\\in\\.a.txt.kvr-00c0ffee.part"), QByteArray(900 * 1024, 'k'));
    const QString usersOwn = machine.writeFile(QStringLiteral("C:\\Out\\data\\in\\.a.txt.kvr-draft.part"), "mine");
    const QString written = machine.writeFile(QStringLiteral("C:\\Out\\data\\in\\.b.txt.kvr-4e5f6a7b.part"), "being written");
    QFile writer(written);  // held open and locked, as its writer holds it
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(writer.handle(), LOCK_EX), 0);

    const test::RunResult added = machine.run(
        {c + QStringLiteral("/data/New.zip")},
        QStringLiteral("click:Bttn3dAdd,text:C:\\data\\in\\a.txt,click:Lb3Quit"));
    EXPECT_EQ(added.exitCode, 0) << added.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killedArchive));
    EXPECT_EQ(test::ProgramMachine::tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), c + QStringLiteral("/data/New.zip")}), 0);

    const test::RunResult extracted = extract(QStringLiteral("C:\\data\\New.zip"), {});
    ASSERT_TRUE(extracted.ended) << extracted.stderrText.toStdString();
    EXPECT_EQ(extracted.exitCode, 0) << extracted.stderrText.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killedFile));
    EXPECT_TRUE(QFileInfo::exists(usersOwn));
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(test::filesBelow(c + QStringLiteral("/Out")),
              (QStringList{QStringLiteral("data/in/.a.txt.kvr-draft.part"), QStringLiteral("data/in/.b.txt.kvr-4e5f6a7b.part"),
                           QStringLiteral("data/in/a.txt")}));
    EXPECT_EQ(test::readAll(c + QStringLiteral("/Out/data/in/a.txt")), test::readAll(c + QStringLiteral("/data/in/a.txt")));
}

} // namespace
