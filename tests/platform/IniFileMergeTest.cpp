// Every program keeps the same settings file: a save makes only its own changes to the file as it
// is at that moment, under a lock every program takes, so what another program saved meanwhile
// stays, whether it set, deleted or erased.
#include "platform/IniFile.h"

#include "tests/support/FileBytes.h"
#include "tests/support/Patience.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <functional>
#include <memory>

using namespace kvr::platform;
using kvr::test::readAll;
using kvr::test::writeAll;

namespace {

const QString S = QStringLiteral("s");
const QString T = QStringLiteral("t");
const QString K = QStringLiteral("k");

struct MergeCase {
    const char* name;
    const char* before;
    std::function<void(TIniFile&)> other;  // the program that saves while the first has the file open
    std::function<void(TIniFile&)> first;  // its changes, saved after the other's
    const char* after;
};

} // namespace

// The first program has read the file (and holds an update open, as a program does that saves
// several values at once, so that it does not read the file again); the other saves first.
TEST(IniFileMerge, ASaveKeepsWhatAnotherProgramSavedMeanwhile)
{
    const MergeCase cases[] = {
        {"different keys", "[s]\r\nk=1\r\n",
         [](TIniFile& o) { o.WriteString(T, K, QStringLiteral("other")); },
         [](TIniFile& f) { f.WriteString(S, QStringLiteral("x"), QStringLiteral("first")); },
         "[s]\r\nk=1\r\nx=first\r\n\r\n[t]\r\nk=other\r\n"},
        {"the same key: the later save wins", "[s]\r\nk=1\r\n",
         [](TIniFile& o) { o.WriteString(S, K, QStringLiteral("other")); },
         [](TIniFile& f) { f.WriteString(S, K, QStringLiteral("first")); },
         "[s]\r\nk=first\r\n"},
        {"an erased section stays erased", "[s]\r\nk=1\r\n\r\n[t]\r\nk=2\r\n",
         [](TIniFile& o) { o.EraseSection(S); },
         [](TIniFile& f) { f.WriteString(T, QStringLiteral("y"), QStringLiteral("3")); },
         "[t]\r\nk=2\r\ny=3\r\n"},
        {"a deleted key stays deleted", "[s]\r\nk=1\r\nj=2\r\n",
         [](TIniFile& o) { o.DeleteKey(S, K); },
         [](TIniFile& f) { f.WriteString(S, QStringLiteral("j"), QStringLiteral("3")); },
         "[s]\r\nj=3\r\n"},
        {"a key deleted by one, set again by the other", "[s]\r\nk=1\r\nj=2\r\n",
         [](TIniFile& o) { o.DeleteKey(S, K); },
         [](TIniFile& f) { f.WriteString(S, K, QStringLiteral("again")); },
         "[s]\r\nj=2\r\nk=again\r\n"},
        {"a key set by one, deleted by the other", "[s]\r\nk=1\r\n",
         [](TIniFile& o) { o.WriteString(S, QStringLiteral("new"), QStringLiteral("2")); },
         [](TIniFile& f) { f.DeleteKey(S, K); },
         "[s]\r\nnew=2\r\n"},
        {"a section erased by one after the other added to it", "[s]\r\nk=1\r\n\r\n[t]\r\nk=2\r\n",
         [](TIniFile& o) { o.WriteString(S, QStringLiteral("added"), QStringLiteral("2")); },
         [](TIniFile& f) { f.EraseSection(S); },
         "[t]\r\nk=2\r\n"},
        {"the other's lines stay byte for byte", "; notes\r\n[s]\r\n  k = 1 \r\n",
         [](TIniFile& o) { o.WriteString(T, K, QStringLiteral("é")); },
         [](TIniFile& f) { f.WriteString(QStringLiteral("u"), K, QStringLiteral("3")); },
         "; notes\r\n[s]\r\n  k = 1 \r\n\r\n[t]\r\nk=\xC3\xA9\r\n\r\n[u]\r\nk=3\r\n"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvr::test::TestMachine m;
        const QString path = m.root() + QStringLiteral("/kelvaris.ini");
        writeAll(path, c.before);
        TIniFile first(path);
        TIniFile other(path);
        TIniFile::Update update(first);
        c.other(other);
        c.first(first);
        update.commit();
        EXPECT_EQ(readAll(path), QByteArray(c.after));
        EXPECT_EQ(TIniFile(path).ReadSections(), first.ReadSections());  // the saver sees the merged file
    }
}

// Two programs save at the same moment, over and over, each its own values: none is lost.
TEST(IniFileMerge, TwoProgramsSavingAtOnceLoseNothing)
{
    kvr::test::TestMachine m;
    const QString path = m.root() + QStringLiteral("/kelvaris.ini");
    writeAll(path, "[general]\r\nkeep=1\r\n");
    constexpr int kCount = 150;
    std::unique_ptr<QProcess> writers[2];
    const QString names[2] = {QStringLiteral("configkvr"), QStringLiteral("kelvaris")};
    for (int i = 0; i < 2; ++i) {
        writers[i] = std::make_unique<QProcess>();
        writers[i]->start(QStringLiteral(KVR_INI_WRITER), {path, names[i], QString::number(kCount)});
    }
    for (auto& w : writers) {
        ASSERT_TRUE(w->waitForFinished(kvr::test::patient(120000)));
        ASSERT_EQ(w->exitCode(), 0) << w->readAllStandardError().constData();
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("general"), QStringLiteral("keep"), {}), QStringLiteral("1"));
    for (const QString& name : names) {
        int lost = 0;
        for (int i = 0; i < kCount; ++i)
            lost += ini.ReadString(name, QStringLiteral("k%1").arg(i), {}) != QString::number(i);
        EXPECT_EQ(lost, 0) << name.toStdString();
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("shared"), name)) << "a deleted key came back";
    }
}
