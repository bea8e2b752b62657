// Where the query-file manager's saves go: always into the file the query on screen was read
// from (or the one named by "Save as"), whatever the file box shows meanwhile; a file overwritten
// by "Save as" is replaced whole; a file another program changed since it was read is not
// written over without the user choosing so.
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/querymanager/KvrProWindow.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/ChildReport.h"
#include "tests/support/TextEditorDesktop.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

using platform::Dialogs;
using test::Window;

class KvrProSaveTarget : public test::KvrProTest {
protected:
    QString note(const QString& name) const
    {
        return platform::TIniFile(kvr(name)).ReadString(QStringLiteral("divers"), QStringLiteral("note"), QStringLiteral("<none>"));
    }
};

const QByteArray kFirst = "[divers]\r\narch=First\r\ndest=C:\\Out\\\r\nnote=first\r\n[add]\r\n1=C:\\Data\\*.*<>11\r\n";
const QByteArray kSecond = "[divers]\r\narch=Second\r\ndest=C:\\Out\\\r\nnote=second\r\n"
                           "[add]\r\n1=C:\\Data\\a.txt\r\n2=C:\\Data\\*.doc<>10\r\n";

// Yes to the save question asked when another file is chosen saves into the file shown, then
// shows the one chosen.
TEST_F(KvrProSaveTarget, ChoosingAnotherFileSavesTheChangesIntoTheFileTheyWereMadeIn)
{
    writeKvr(QStringLiteral("First.kvr"), kFirst);
    writeKvr(QStringLiteral("Second.kvr"), kSecond);
    Window w({kvr(QStringLiteral("First.kvr"))});
    w.run({QStringLiteral("set:EditComment=edited"), QStringLiteral("set:ComboKvrFile=") + kvr(QStringLiteral("Second.kvr")),
           QStringLiteral("yes"), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    EXPECT_EQ(readKvr(QStringLiteral("Second.kvr")), kSecond);
    EXPECT_EQ(note(QStringLiteral("First.kvr")), QStringLiteral("edited"));
    EXPECT_EQ(w.form->queryFile(), kvr(QStringLiteral("Second.kvr")));
    EXPECT_EQ(w.text("EditComment"), QStringLiteral("second"));
    EXPECT_EQ(w.get<QComboBox>("ComboKvrFile")->currentText(), kvr(QStringLiteral("Second.kvr")));
}

// A save refused while another file is chosen keeps the window on its file, and the box names it.
TEST_F(KvrProSaveTarget, ARefusedSaveKeepsTheBoxOnTheFileShown)
{
    writeKvr(QStringLiteral("First.kvr"), kFirst);
    writeKvr(QStringLiteral("Second.kvr"), kSecond);
    Window w({kvr(QStringLiteral("First.kvr"))});
    w.run({QStringLiteral("set:EdArchiveName=A:B"), QStringLiteral("set:ComboKvrFile=") + kvr(QStringLiteral("Second.kvr")),
           QStringLiteral("yes"), QStringLiteral("ok"),  // forbidden characters: not saved
           QStringLiteral("set:EdArchiveName=Fixed"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    EXPECT_EQ(readKvr(QStringLiteral("Second.kvr")), kSecond);
    EXPECT_EQ(platform::TIniFile(kvr(QStringLiteral("First.kvr"))).ReadString(QStringLiteral("divers"), QStringLiteral("arch"), {}),
              QStringLiteral("Fixed"));
    EXPECT_EQ(w.get<QComboBox>("ComboKvrFile")->currentText(), kvr(QStringLiteral("First.kvr")));
}

// F12 lists the files again; the box goes on naming the file shown, and Save writes there.
TEST_F(KvrProSaveTarget, ListingTheFilesAgainKeepsTheSaveOnTheFileShown)
{
    writeKvr(QStringLiteral("First.kvr"), kFirst);
    writeKvr(QStringLiteral("Second.kvr"), kSecond);
    writeIni("[general]\r\nbstartsav=0\r\n[KvrFile]\r\nlast=" + kvr(QStringLiteral("Second.kvr")).toUtf8() + "\r\n");
    Window w({kvr(QStringLiteral("First.kvr"))});
    w.form->show();
    QTest::keyClick(w.get<QWidget>("EditComment"), Qt::Key_F12);
    w.form->hide();  // the script shows it again
    EXPECT_EQ(w.get<QComboBox>("ComboKvrFile")->currentText(), kvr(QStringLiteral("First.kvr")));
    w.run({QStringLiteral("set:EditComment=edited"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter")});
    EXPECT_EQ(readKvr(QStringLiteral("Second.kvr")), kSecond);
    EXPECT_EQ(note(QStringLiteral("First.kvr")), QStringLiteral("edited"));
}

// "Save as" onto an existing file writes what a new file would get: nothing of the old file
// stays, least of all the program it ran before every backup.
TEST_F(KvrProSaveTarget, SaveAsOverAnExistingFileReplacesItWhole)
{
    writeKvr(QStringLiteral("First.kvr"), kFirst);
    writeKvr(QStringLiteral("Old.kvr"), "; the old query\r\n[divers]\r\narch=Old\r\nstorepath=0\r\nsubdir=0\r\nnote=old\r\n"
                                        "[add]\r\n1=C:\\Old\\*.*<>11\r\n[RunBeforeAdd]\r\nToRun=C:\\Tools\\wipe.exe\r\n"
                                        "[application]\r\nNameExeKvr=old.exe\r\nPatchExeKvr=C:\\Old\r\n");
    Window w({kvr(QStringLiteral("First.kvr"))});
    w.run({QStringLiteral("click:Bttn3dAdd"), QStringLiteral("text:") + kvr(QStringLiteral("Fresh.kvr")), QStringLiteral("ok"),
           QStringLiteral("click:Bttn3dAdd"), QStringLiteral("text:") + kvr(QStringLiteral("Old.kvr")),
           QStringLiteral("yes"),  // overwrite
           QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    EXPECT_EQ(readKvr(QStringLiteral("First.kvr")), kFirst);
    ASSERT_FALSE(readKvr(QStringLiteral("Fresh.kvr")).isEmpty());
    EXPECT_EQ(readKvr(QStringLiteral("Old.kvr")), readKvr(QStringLiteral("Fresh.kvr")));
    for (const char* gone : {"RunBeforeAdd", "ToRun", "application", "storepath", "subdir", "C:\\Old", "old query"})
        EXPECT_FALSE(readKvr(QStringLiteral("Old.kvr")).contains(gone)) << gone;
    EXPECT_EQ(w.form->queryFile(), kvr(QStringLiteral("Old.kvr")));
}

// The text editor Alt+F12 opens adds an include to the file shown: the next Save names the file
// and the user chooses.
struct ChangedOnDiskCase {
    const char* answer;
    bool overwritten;  // the window's query written
    bool reloaded;     // the window shows the file as the editor left it
};

TEST_F(KvrProSaveTarget, AFileChangedByAnotherProgramIsNotOverwrittenWithoutAsking)
{
    const QString report = machine.root() + QStringLiteral("/editor.txt");
    const QString editor = machine.root() + QStringLiteral("/editor.sh");
    {
        QFile script(editor);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '2=C:\\\\Data\\\\b.txt\\r\\n' >> \"$1\"\n"
                     "printf 'program=editor\\narg=%s\\nend\\n' \"$1\" >> \"$KVR_TEST_REPORT\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const kvr::test::TextEditorDesktop desktop(machine, editor, "%f", report);
    machine.writeFile(QStringLiteral("C:\\Data\\b.txt"), "b");
    const ChangedOnDiskCase cases[] = {{"cancel", false, false}, {"no", false, true}, {"yes", true, false}};
    for (const ChangedOnDiskCase& c : cases) {
        QFile::remove(report);
        writeKvr(QStringLiteral("First.kvr"), kFirst);
        Window w({kvr(QStringLiteral("First.kvr"))});
        w.form->show();
        QTest::keyClick(w.get<QWidget>("EditComment"), Qt::Key_F12, Qt::AltModifier);
        ASSERT_EQ(kvr::test::waitForChildren(report, 1).size(), 1) << c.answer;
        w.form->hide();  // the script shows it again
        const QByteArray edited = readKvr(QStringLiteral("First.kvr"));
        ASSERT_EQ(edited, kFirst + "2=C:\\Data\\b.txt\r\n") << c.answer;
        Dialogs::resetScript();

        QStringList answers{QStringLiteral("set:EditComment=mine"), QStringLiteral("click:Bttn3DModifCmd"),
                            QString::fromLatin1(c.answer)};
        if (c.overwritten)
            answers << QStringLiteral("ok");  // saved
        answers << QStringLiteral("click:Quitter");
        if (!c.overwritten && !c.reloaded)
            answers << QStringLiteral("no");  // the changes kept in the window: not saved at close
        w.run(answers);

        const QStringList asked = kvr::test::askedMessageTexts();
        ASSERT_FALSE(asked.isEmpty()) << c.answer;
        EXPECT_TRUE(asked.first().startsWith(QStringLiteral("The query file ") + kvr(QStringLiteral("First.kvr"))
                                             + QStringLiteral(" was changed by another program")))
            << asked.first().toStdString();
        const QByteArray after = readKvr(QStringLiteral("First.kvr"));
        if (c.overwritten) {
            EXPECT_TRUE(after.contains("note=mine")) << c.answer;
            EXPECT_FALSE(after.contains("b.txt")) << c.answer;
        } else {
            EXPECT_EQ(after, edited) << c.answer;
        }
        EXPECT_EQ(Window::list(w.picker.SelectedList()).contains(QStringLiteral("C:\\Data\\b.txt")), c.reloaded) << c.answer;
        EXPECT_EQ(w.text("EditComment"), c.reloaded ? QStringLiteral("first") : QStringLiteral("mine")) << c.answer;
    }
}

// The check sees a change that keeps the file's size and time: only the content differs.
TEST_F(KvrProSaveTarget, AChangeKeepingSizeAndTimeIsSeenToo)
{
    writeKvr(QStringLiteral("First.kvr"), kFirst);
    Window w({kvr(QStringLiteral("First.kvr"))});
    QFile file(native(QStringLiteral("First.kvr")));
    const QDateTime written = QFileInfo(file).lastModified();
    QByteArray swapped = kFirst;
    swapped.replace("note=first", "note=other");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(swapped);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    w.run({QStringLiteral("set:EdArchiveName=Mine"), QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("cancel"),
           QStringLiteral("click:Quitter"), QStringLiteral("no")});
    EXPECT_EQ(readKvr(QStringLiteral("First.kvr")), swapped);
}

} // namespace
} // namespace kvr::querymanager
