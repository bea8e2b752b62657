/*
 * Tests the recursive file search in TFileSearch on a simulated drive that TestMachine builds. A
 * spec of a folder and a mask is given to setSearchFile. Execute then walks the folders, calling
 * OnChangeFolder on entering each one, OnFileFind for each match and OnFinish once at the end. A
 * Recorder turns those callbacks into lines of text so a whole walk can be compared in one
 * expectation. The fixture builds one tree, and each test varies recursion, the spec, the handlers
 * or the Stop flag, then checks the events, FilesFound and searching.
 */
#include "main/FileFind.h"

#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace kvr::mainprog;

namespace {

// Records every event as one line: "folder <path>", "found <path><name>", "finish".
struct Recorder {
    QStringList events;
    // Passing withFind as false leaves OnFileFind unset, which the FilesFound test below relies
    // on, since FilesFound stays empty without that handler.
    void attach(TFileSearch& s, bool withFind = true)
    {
        s.OnChangeFolder = [this](const QString& path, const TSearchRec&) { events << QStringLiteral("folder ") + path; };
        if (withFind)
            s.OnFileFind = [this](const QString& path, const TSearchRec& info) {
                // The path arrives with its trailing backslash, so appending the name gives the
                // full path of the entry.
                events << QStringLiteral("found ") + path + info.name;
            };
        s.OnFinish = [this] { events << QStringLiteral("finish"); };
    }
};

// Builds four folders (Data, Sub, Deep and Zed), with .doc files at three depths, a hidden .doc, a
// .xls beside them and a .txt alone in Zed, so a *.doc search still enters Zed but finds nothing
// there.
void makeTree(kvr::test::TestMachine& m)
{
    m.writeFile(QStringLiteral("C:\\Data\\a.doc"), "a");
    m.writeFile(QStringLiteral("C:\\Data\\b.xls"), "b");
    m.writeFile(QStringLiteral("C:\\Data\\.hidden.doc"), "h");
    m.writeFile(QStringLiteral("C:\\Data\\Sub\\c.doc"), "c");
    m.writeFile(QStringLiteral("C:\\Data\\Sub\\Deep\\d.doc"), "d");
    m.writeFile(QStringLiteral("C:\\Data\\Zed\\e.txt"), "e");
}

class FileSearch : public ::testing::Test {
protected:
    // Searches the tree for the spec with every event recorded.
    void searchTree(const QString& spec, bool recurse = true)
    {
        makeTree(m);
        r.attach(s);
        s.RecurseSubFolders = recurse;
        s.setSearchFile(spec);
        s.Execute();
    }

    kvr::test::TestMachine m;
    TFileSearch s;
    Recorder r;
};

} // namespace

TEST_F(FileSearch, DepthFirstWithFolderBeforeItsEntriesAndEntriesBeforeSubFolders)
{
    searchTree(QStringLiteral("C:\\Data\\*.doc"));
    // Entries within one folder come in name order, so .hidden.doc precedes a.doc. Sub and its
    // child Deep are finished before Zed is entered, which is depth-first order.
    EXPECT_EQ(r.events, QStringList({
                            QStringLiteral("folder C:\\Data\\"),
                            QStringLiteral("found C:\\Data\\.hidden.doc"),  // hidden entries too
                            QStringLiteral("found C:\\Data\\a.doc"),
                            QStringLiteral("folder C:\\Data\\Sub\\"),
                            QStringLiteral("found C:\\Data\\Sub\\c.doc"),
                            QStringLiteral("folder C:\\Data\\Sub\\Deep\\"),
                            QStringLiteral("found C:\\Data\\Sub\\Deep\\d.doc"),
                            QStringLiteral("folder C:\\Data\\Zed\\"),
                            QStringLiteral("finish"),
                        }));
    // FilesFound lists the full paths of the matches in the same order as the found events,
    // without the folders.
    EXPECT_EQ(s.FilesFound(), QStringList({QStringLiteral("C:\\Data\\.hidden.doc"), QStringLiteral("C:\\Data\\a.doc"),
                                           QStringLiteral("C:\\Data\\Sub\\c.doc"),
                                           QStringLiteral("C:\\Data\\Sub\\Deep\\d.doc")}));
    // searching() is false again once Execute has returned.
    EXPECT_FALSE(s.searching());
}

TEST_F(FileSearch, WithoutRecursionOnlyTheSpecsFolder)
{
    // With RecurseSubFolders false the subfolders are neither entered nor reported, since none of
    // their names matches *.doc.
    searchTree(QStringLiteral("C:\\Data\\*.doc"), false);
    EXPECT_EQ(r.events, QStringList({QStringLiteral("folder C:\\Data\\"), QStringLiteral("found C:\\Data\\.hidden.doc"),
                                     QStringLiteral("found C:\\Data\\a.doc"), QStringLiteral("finish")}));
}

TEST_F(FileSearch, MissingFolderIsEnteredAndNothingFound)
{
    r.attach(s);
    // The folder is reported even though it does not exist, and the walk then ends with no found
    // events.
    s.setSearchFile(QStringLiteral("C:\\Nowhere\\*.*"));
    s.Execute();
    EXPECT_EQ(r.events, QStringList({QStringLiteral("folder C:\\Nowhere\\"), QStringLiteral("finish")}));
}

TEST_F(FileSearch, FilesFoundStaysEmptyWithoutAFindHandler)
{
    makeTree(m);
    // Only folder and finish events are recorded, because OnFileFind stays unset.
    r.attach(s, false);
    s.setSearchFile(QStringLiteral("C:\\Data\\*.doc"));
    s.Execute();
    EXPECT_TRUE(s.FilesFound().isEmpty());
    EXPECT_EQ(r.events.size(), 5);  // four folders and the finish
}

TEST_F(FileSearch, AFolderMatchingTheMaskIsFoundLikeAFile)
{
    // The mask S* matches the Sub folder itself. Sub is reported with no trailing backslash
    // because its name is appended to the parent path, and with recursion off it is not entered.
    searchTree(QStringLiteral("C:\\Data\\S*"), false);
    EXPECT_TRUE(r.events.contains(QStringLiteral("found C:\\Data\\Sub")));
}

TEST_F(FileSearch, SeveralSpecsShareTheFirstFolder)
{
    // Each later item is put behind the folder of the item before it as already joined. The third
    // item therefore takes C:\A\D:\B\, not the first folder.
    EXPECT_EQ(TFileSearch::splitSpecs(QStringLiteral("C:\\Data\\*.doc;*.xls")),
              QStringList({QStringLiteral("C:\\Data\\*.doc"), QStringLiteral("C:\\Data\\*.xls")}));
    // A later item with its own folder is still put behind the earlier folder.
    EXPECT_EQ(TFileSearch::splitSpecs(QStringLiteral("C:\\A\\*.x;D:\\B\\*.y;*.z")),
              QStringList({QStringLiteral("C:\\A\\*.x"), QStringLiteral("C:\\A\\D:\\B\\*.y"),
                           QStringLiteral("C:\\A\\D:\\B\\*.z")}));
    // A single item comes back as a list of one.
    EXPECT_EQ(TFileSearch::splitSpecs(QStringLiteral("C:\\A\\*.x")), QStringList{QStringLiteral("C:\\A\\*.x")});

    // The items are searched in turn, so the a.* match of the first item comes before the .xls
    // match of the second.
    searchTree(QStringLiteral("C:\\Data\\a.*;*.xls"), false);
    EXPECT_EQ(s.FilesFound(), QStringList({QStringLiteral("C:\\Data\\a.doc"), QStringLiteral("C:\\Data\\b.xls")}));
}

TEST_F(FileSearch, StopEndsTheWalkButOnFinishStillComes)
{
    makeTree(m);
    r.attach(s);
    // This handler replaces the recorder's one so it can set Stop right after the first match.
    s.OnFileFind = [&](const QString& path, const TSearchRec& info) {
        r.events << QStringLiteral("found ") + path + info.name;
        s.Stop = true;
    };
    s.setSearchFile(QStringLiteral("C:\\Data\\*.doc;*.xls"));
    s.Execute();
    // The second spec is still entered and finds nothing.
    EXPECT_EQ(r.events, QStringList({QStringLiteral("folder C:\\Data\\"), QStringLiteral("found C:\\Data\\.hidden.doc"),
                                     QStringLiteral("folder C:\\Data\\"), QStringLiteral("finish")}));
    // Stop stays set after Execute returns, until the next search starts.
    EXPECT_TRUE(s.Stop);
    // The next search starts with Stop cleared.
    s.OnFileFind = nullptr;
    // With the find handler cleared, the rerun records only folder and finish events.
    r.events.clear();
    s.Execute();
    EXPECT_FALSE(s.Stop);
    EXPECT_EQ(r.events.size(), 9);  // four folders per spec and the finish
}

TEST_F(FileSearch, OneProgramLookedForOnEveryDrive)
{
    m.addDrive(u'D', QStringLiteral("fixed"));
    m.writeFile(QStringLiteral("C:\\Prog\\Mail\\mail.exe"), "exe");
    m.writeFile(QStringLiteral("C:\\Other\\readme.txt"), "txt");
    m.writeFile(QStringLiteral("D:\\Old\\MAIL.EXE"), "exe");
    QStringList folders;
    // chopped(1) drops the trailing backslash of the folder path.
    s.OnFileFind = [&](const QString& path, const TSearchRec&) { folders << path.chopped(1); };
    // Letters with no drive on the test machine find nothing, so only C: and D: contribute. The D:
    // match shows that case is ignored, and the C: match shows that subfolders are searched
    // without setting RecurseSubFolders.
    for (char16_t c = u'C'; c <= u'Z'; ++c) {
        s.setSearchFile(QString(QChar(c)) + QStringLiteral(":\\mail.exe"));
        s.Execute();
    }
    EXPECT_EQ(folders, QStringList({QStringLiteral("C:\\Prog\\Mail"), QStringLiteral("D:\\Old")}));
}

TEST_F(FileSearch, SearchFileIsKeptTo255Characters)
{
    // The three characters of the drive plus 300 give 303, which are cut to 255.
    s.setSearchFile(QStringLiteral("C:\\") + QString(300, u'x'));
    EXPECT_EQ(s.SearchFile().size(), 255);
}

TEST_F(FileSearch, LinkedFoldersAreNotEntered)
{
    // writeFile returns the host path of the file, so its folder is the real directory that stands
    // for C:\Data.
    const QString data = QFileInfo(m.writeFile(QStringLiteral("C:\\Data\\a.doc"), "a")).path();
    // A link back to its own parent would make the walk endless.
    ASSERT_TRUE(QFile::link(data, data + QStringLiteral("/Loop")));
    r.attach(s);
    s.setSearchFile(QStringLiteral("C:\\Data\\*.doc"));
    s.Execute();
    // Loop is neither entered nor reported, as its name does not match *.doc.
    EXPECT_EQ(r.events, QStringList({QStringLiteral("folder C:\\Data\\"), QStringLiteral("found C:\\Data\\a.doc"),
                                     QStringLiteral("finish")}));
}
