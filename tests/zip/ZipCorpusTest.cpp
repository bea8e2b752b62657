// Every archive of the shared corpus (damaged, unusual, encrypted) opens, lists, tests and
// extracts without crash or hang, writes nothing outside the base folder, and every entry that
// fails is reported by an error naming it.
#include "platform/Drives.h"
#include "platform/IniFile.h"
#include "tests/support/Corpus.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestMachine.h"
#include "zip/ZipMaster.h"
#include "zip/ZipMessages.h"
#include "tests/zip/ZipTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kvr;
using namespace kvr::zip;

namespace {

// The build macro supplies the corpus root, and string-literal concatenation appends "/zip".
QString corpusFolder() { return QStringLiteral(KVR_CORPUS_DIR "/zip"); }

std::vector<std::string> corpusFiles()
{
    std::vector<std::string> out;
    // Only *.zip files, sorted by name. A missing folder gives an empty list, and so no test
    // instances.
    const QStringList names = QDir(corpusFolder()).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (const QString& n : names)
        out.push_back(n.toStdString());
    return out;
}

// The passwords of the known encrypted archives. Any other name gets an empty password.
QString passwordFor(const QString& name)
{
    if (name == QStringLiteral("encrypt.zip"))
        return QStringLiteral("foo");
    if (name == QStringLiteral("encrypt-1234.zip"))
        return QStringLiteral("1234");
    if (name == QStringLiteral("empty-pkware.zip"))
        return QStringLiteral("1");
    if (name.startsWith(QStringLiteral("encrypt-aes")))
        return QStringLiteral("foofoofoo");
    return {};
}

// The corpus is reached in place through a drive of its own, K:.
void mountCorpus(const test::TestMachine& m)
{
    // Declares drive K: as a cdrom whose path is the corpus folder, then reloads the drives so the
    // new mapping takes effect.
    platform::TIniFile ini(m.drivesFile());
    ini.WriteString(QStringLiteral("K"), QStringLiteral("path"), corpusFolder());
    ini.WriteString(QStringLiteral("K"), QStringLiteral("type"), QStringLiteral("cdrom"));
    platform::reloadDrivesFromEnvironment();
}

QStringList treeOf(const QString& folder)
{
    QStringList out;
    // Hidden and system entries are included so that nothing written goes unseen. The list is
    // sorted so it can be compared before and after.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(it.next());
    out.sort();
    return out;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, OpensListsTestsAndExtractsSafely)
{
    test::TestMachine m;
    mountCorpus(m);
    const QString name = QString::fromStdString(GetParam());
    const QString base = platform::nativePath(QStringLiteral("C:\\Out"));
    QDir().mkpath(base);
    // Taken before C:\Out is touched by the component, so every path the run creates shows up as
    // new.
    const QStringList before = treeOf(m.root());

    TZipMaster z;
    test::Recorder rec;
    rec.attach(z);
    z.Unattended = true;
    // Opening reads the directory, so errors from it are already recorded here.
    z.SetFileName(QStringLiteral("K:\\") + name);
    // A directory libzip refuses is reported naming the archive; its entries may still be read
    // from their local headers.
    for (const auto& e : rec.errors()) {
        EXPECT_EQ(e.type, msg::CannotReadArchive) << e.text.toStdString();
        EXPECT_TRUE(e.text.contains(name)) << e.text.toStdString();
    }
    QStringList entryNames;
    for (const ZipDirEntry& e : z.ZipContents())
        entryNames.append(e.FileName);
    // Leaves out the archive-level error, keeping only the errors about single entries.
    auto entryErrors = [&] {
        QList<test::Event> out;
        for (const auto& e : rec.errors())
            if (e.type != msg::CannotReadArchive)
                out.append(e);
        return out;
    };
    // Every entry error must contain the name of some listed entry.
    auto expectNamed = [&](const QList<test::Event>& errors) {
        for (const auto& e : errors) {
            const bool named = std::any_of(entryNames.cbegin(), entryNames.cend(),
                                           [&](const QString& n) { return e.text.contains(n); });
            EXPECT_TRUE(named) << name.toStdString() << ": " << e.text.toStdString();
        }
    };

    z.Password = passwordFor(name);
    z.FSpecArgs.clear();
    // With the events cleared and the specs empty, only the errors from testing every entry
    // remain.
    rec.events.clear();
    z.Test();
    const auto testErrors = entryErrors();
    // Every entry either succeeds or yields exactly one error. For example, a Count of 5 with 3
    // successes needs exactly 2 errors.
    EXPECT_EQ(z.SuccessCnt() + testErrors.size(), z.Count()) << name.toStdString();
    expectNamed(testErrors);

    rec.events.clear();
    z.ExtrBaseDir = QStringLiteral("C:\\Out");
    z.ExtrOptions = ExtrOpts(ExtrDirNames) | ExtrOverWrite;
    z.Extract();
    expectNamed(entryErrors());
    // Whatever was written is below the base folder.
    const QStringList after = treeOf(m.root());
    for (const QString& p : after) {
        // Only paths absent before the run are checked. C:\Out was made earlier, so only paths
        // below it may be new.
        if (!before.contains(p)) {
            EXPECT_TRUE(p.startsWith(base + u'/')) << p.toStdString();
        }
    }
}

// Without the corpus there is nothing to instantiate: CorpusFolder then reports the skip.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);
// Archive file names are turned into valid test names by replacing every non-alphanumeric
// character with '_'.
INSTANTIATE_TEST_SUITE_P(All, Corpus, ::testing::ValuesIn(corpusFiles()), [](const auto& info) {
    std::string s = info.param;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return s;
});

TEST(CorpusFolder, HoldsTheArchives)
{
    KVR_SKIP_WITHOUT_CORPUS();
    // Checks that the corpus is complete, not merely present.
    EXPECT_GE(corpusFiles().size(), 160u);
}

TEST(CorpusKnown, EncryptedArchivesOpenWithTheirPasswords)
{
    KVR_SKIP_WITHOUT_CORPUS();
    test::TestMachine m;
    mountCorpus(m);
    TZipMaster z;
    z.Unattended = true;
    // The same component is reused for both archives, and each SetFileName switches it to the next
    // one.
    for (const char* n : {"encrypt.zip", "encrypt-1234.zip"}) {
        z.SetFileName(QStringLiteral("K:\\") + QLatin1String(n));
        ASSERT_GT(z.Count(), 0) << n;
        z.Password = passwordFor(QLatin1String(n));
        z.FSpecArgs.clear();
        EXPECT_EQ(z.Test(), 0) << n;
        EXPECT_EQ(z.SuccessCnt(), z.Count()) << n;
    }
}

} // namespace
