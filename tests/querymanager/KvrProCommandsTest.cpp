// The query-file manager's commands as the user drives them: a new query file saved under its
// name, the overwrite and unsaved-changes questions, delete, the administrator lock, the
// permanent password, files made by hand and files that are not as they should be.
#include "package/config/CfgSFXUnit.h"
#include "package/settings/Admini.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "querymanager/Addunit.h"
#include "querymanager/KVRPROUnit1.h"
#include "tests/support/FileBytes.h"
#include "tests/querymanager/KvrProWindow.h"
#include "tests/support/FormTest.h"
#include "tests/support/StrayKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace kvr::querymanager {
namespace {

using platform::Dialogs;

// The texts of the message boxes shown while it lives.
class Messages : public QObject {
public:
    // Installs itself as an event filter of the whole application, so boxes opened from any window
    // are seen. Qt removes the filter when this object is destroyed.
    Messages() { qApp->installEventFilter(this); }
    // Box texts in the order the boxes were shown.
    QStringList texts;

protected:
    // Records the text of each message box as it is shown. It returns false, so the box still gets
    // the event and behaves as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                texts << box->text();
        return false;
    }
};

using test::Window;

// Adds reading of the product INI to the window fixture.
class KvrProCommands : public test::KvrProTest {
protected:
    QString iniValue(const QString& section, const QString& key) const
    {
        return platform::TIniFile(iniPath()).ReadString(section, key, QStringLiteral("<none>"));
    }
};

// A minimal query with one include entry and a target.
const QByteArray kDaily = "[divers]\r\narch=Daily\r\ndest=C:\\Out\\\r\n[add]\r\n1=C:\\Data\\*.*<>11\r\n";
// A second query without entries, used as the file switched to or overwritten.
const QByteArray kOther = "[divers]\r\narch=Other\r\ndest=C:\\Out\\\r\n";

// Drives a whole new query through the window: a name, a target, one include, a daily schedule,
// then a save under a chosen name.
TEST_F(KvrProCommands, ANewQueryIsSavedUnderTheNameChosenWithItsEntriesAndSchedule)
{
    // A window opened without a file starts on no query.
    Window w;
    w.run({QStringLiteral("set:PageControl1=TabAdd"), QStringLiteral("set:EdArchiveName=Work"),
           QStringLiteral("set:ComboPath=C:\\Out\\"), QStringLiteral("click:Bttn3dAddForm"),
           QStringLiteral("set:DirTree1=C:\\Data"), QStringLiteral("set:ComboWildCar=*.txt"), QStringLiteral("check:CbSubDir=0"),
           QStringLiteral("click:AddFileBut"), QStringLiteral("click:Button3"),
           QStringLiteral("check:GbSchedule=1"), QStringLiteral("check:RBttnAllDay=1"), QStringLiteral("set:EdHour1=8"),
           QStringLiteral("set:EdMinu1=30"), QStringLiteral("click:Bttn3dAdd"),
           QStringLiteral("text:") + kvr(QStringLiteral("Work")),  // the extension is added
           QStringLiteral("ok"),                                      // saved
           QStringLiteral("click:Quitter")});
    // The whole file is compared byte for byte. That fixes the order of sections and keys, the CR
    // LF endings and the value of every field the test left alone. The include ends in "<>10"
    // because the sub-folder box was unchecked, and the name typed without an extension was saved
    // as Work.kvr.
    EXPECT_EQ(QString::fromUtf8(readKvr(QStringLiteral("Work.kvr"))),
              QStringLiteral("[add]\r\n1=C:\\Data\\*.txt<>10\r\n\r\n[divers]\r\narch=Work\r\ndest=C:\\Out\\\r\nsfx=0\r\n"
                             "date=1\r\npass=0\r\nupdate=1\r\nlevel=1\r\nmaxfile=5\r\nnote=\r\nqw95=0\r\nautoclose=1\r\n"
                             "eject=1\r\nspath=C:\\\r\nscmd=\r\nmsgsfx=0\r\nsmsg=\r\niboxmsg=1\r\nstitre=\r\n"
                             "iconame=C:\\Kelvaris\\icones.dll\r\nicoIndex=0\r\nsow=0\r\nendmsg=0\r\nrunfile=0\r\nautorun=0\r\n"
                             "chglst=0\r\n\r\n[RunService]\r\n1=A T J= LMMJVSD P 08:30             NN C:\\Kelvaris\\Kvr\\Work.kvr\r\n"));
    // The same schedule line is also added to the product INI under n0, carrying the query file's
    // full path.
    EXPECT_EQ(iniValue(QStringLiteral("RunServiceKvr"), QStringLiteral("n0")),
              QStringLiteral("A T J= LMMJVSD P 08:30             NN C:\\Kelvaris\\Kvr\\Work.kvr"));
}

// Saving under an existing name asks before overwriting. "no" writes neither file and keeps the
// window on Daily with the edit still shown, which is why the close asks again.
TEST_F(KvrProCommands, NoToTheOverwriteQuestionLeavesBothFilesAndTheWindow)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    writeKvr(QStringLiteral("Other.kvr"), kOther);
    Window w({kvr(QStringLiteral("Daily.kvr"))});
    w.run({QStringLiteral("set:EditComment=changed"), QStringLiteral("click:Bttn3dAdd"),
           QStringLiteral("text:") + kvr(QStringLiteral("Other.kvr")), QStringLiteral("no"), QStringLiteral("click:Quitter"),
           QStringLiteral("no")});  // the changed comment: closed without saving
    EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily);
    EXPECT_EQ(readKvr(QStringLiteral("Other.kvr")), kOther);
    EXPECT_EQ(w.form->queryFile(), kvr(QStringLiteral("Daily.kvr")));
    EXPECT_EQ(w.text("EditComment"), QStringLiteral("changed"));
}

// The window opens on a file that does not exist, and saving it raises the first message. The
// archive name "A:B" carries a character the save refuses, raising the second. The close question
// is the third.
TEST_F(KvrProCommands, SaveRefusesAMissingFileAndAForbiddenNameWritingNothing)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    Messages messages;
    Window w({kvr(QStringLiteral("Gone.kvr"))});
    w.run({QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("set:ComboKvrFile=") + kvr(QStringLiteral("Daily.kvr")), QStringLiteral("set:EdArchiveName=A:B"),
           QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"),
           QStringLiteral("click:Quitter"), QStringLiteral("no")});  // closed without saving
    // Exactly three boxes are expected; a fourth would mean a save went further than it should.
    ASSERT_EQ(messages.texts.size(), 3);
    EXPECT_EQ(messages.texts.at(0), QStringLiteral("You must choose an existing queries file KVR !"));
    EXPECT_TRUE(messages.texts.at(1).startsWith(QStringLiteral("Error in archive name : those characters forbidden.")));
    EXPECT_EQ(messages.texts.at(2), QStringLiteral("WARNING, save your recent modifications ?"));
    EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily);
    // Saving the missing file must not create it.
    EXPECT_FALSE(QFile::exists(native(QStringLiteral("Gone.kvr"))));
}

// The first "no" to the delete question must keep the file; only the second answer, "yes", deletes
// it.
TEST_F(KvrProCommands, DeleteRemovesTheFileAndItsScheduleAndShowsTheNextFile)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    writeKvr(QStringLiteral("Other.kvr"), kOther);
    // The product INI schedules Daily, so the delete is seen to drop that schedule line too.
    writeIni("[general]\r\nbstartsav=0\r\n[RunServiceKvr]\r\n"
             "n0=A T J= LMMJVSD P 08:30             NN C:\\Kelvaris\\Kvr\\Daily.kvr\r\n");
    Window w({kvr(QStringLiteral("Daily.kvr"))});
    w.run({QStringLiteral("click:Bttn3dDelCmd"), QStringLiteral("no"), QStringLiteral("click:Bttn3dDelCmd"),
           QStringLiteral("yes"), QStringLiteral("click:Quitter")});
    EXPECT_FALSE(QFile::exists(native(QStringLiteral("Daily.kvr"))));
    EXPECT_EQ(readKvr(QStringLiteral("Other.kvr")), kOther);
    EXPECT_EQ(iniValue(QStringLiteral("RunServiceKvr"), QStringLiteral("n0")), QStringLiteral("<none>"));
    // After the delete, the window moves to the remaining file and loads its fields.
    EXPECT_EQ(w.form->queryFile(), kvr(QStringLiteral("Other.kvr")));
    EXPECT_EQ(w.text("EdArchiveName"), QStringLiteral("Other"));
}

// "no" on switching drops the first edit and leaves Daily as written. The second edit is made on
// Other, where "yes" at close saves it and "ok" takes the message that follows.
TEST_F(KvrProCommands, UnsavedChangesAreAskedAboutBeforeAnotherFileIsShownAndAtClose)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    writeKvr(QStringLiteral("Other.kvr"), kOther);
    Window w({kvr(QStringLiteral("Daily.kvr"))});
    w.run({QStringLiteral("set:EdArchiveName=Dropped"), QStringLiteral("set:ComboKvrFile=") + kvr(QStringLiteral("Other.kvr")),
           QStringLiteral("no"), QStringLiteral("set:EdArchiveName=Kept"), QStringLiteral("click:Quitter"),
           QStringLiteral("yes"), QStringLiteral("ok")});
    EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily);
    EXPECT_EQ(platform::TIniFile(kvr(QStringLiteral("Other.kvr"))).ReadString(QStringLiteral("divers"), QStringLiteral("arch"), {}),
              QStringLiteral("Kept"));
}

// Closing with unsaved changes: Esc and the close button on the question do nothing (it has no
// Cancel), so a stray key drops nothing; the Yes pressed after them saves.
TEST_F(KvrProCommands, AStrayEscapeOnTheSaveQuestionAtCloseDropsNothing)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    // Watches the box with this text and records whether it was still shown after an Escape and
    // after a close request.
    kvr::test::StrayKeys keys(QStringLiteral("WARNING, save your recent modifications ?"));
    Window w({kvr(QStringLiteral("Daily.kvr"))});
    w.run({QStringLiteral("set:EdArchiveName=Kept"), QStringLiteral("click:Quitter"), QStringLiteral("yes"),
           QStringLiteral("ok")});  // saved
    // Only one such box was shown, so the stray keys neither closed it nor made it open again.
    ASSERT_EQ(keys.boxes.size(), 1);
    EXPECT_TRUE(keys.boxes[0].shownAfterEscape);
    EXPECT_TRUE(keys.boxes[0].shownAfterClose);
    // The window is closed once Yes was pressed.
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(platform::TIniFile(kvr(QStringLiteral("Daily.kvr"))).ReadString(QStringLiteral("divers"), QStringLiteral("arch"), {}),
              QStringLiteral("Kept"));
}

TEST_F(KvrProCommands, ANewQueryIsNeverWrittenIntoTheFileShownBefore)
{
    writeKvr(QStringLiteral("Daily.kvr"), kDaily);
    // The product INI names Daily as the last file shown; the new query must still go to a file of
    // its own.
    writeIni("[general]\r\nbstartsav=0\r\n[KvrFile]\r\nlast=C:\\Kelvaris\\Kvr\\Daily.kvr\r\n");
    Window w({kvr(QStringLiteral("Daily.kvr"))});
    // The new page names the query "NoName": a change; going back asks, and Yes saves it under a
    // name of its own.
    w.run({QStringLiteral("set:PageControl1=TabAdd"), QStringLiteral("set:PageControl1=TabDel"), QStringLiteral("yes"),
           QStringLiteral("text:") + kvr(QStringLiteral("Fresh.kvr")), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    EXPECT_EQ(readKvr(QStringLiteral("Daily.kvr")), kDaily);
    EXPECT_EQ(platform::TIniFile(kvr(QStringLiteral("Fresh.kvr"))).ReadString(QStringLiteral("divers"), QStringLiteral("arch"), {}),
              QStringLiteral("NoName"));
    // The window goes back to Daily after the new query is saved elsewhere.
    EXPECT_EQ(w.form->queryFile(), kvr(QStringLiteral("Daily.kvr")));
}

// Each case writes the lock and queues the password answers before the form is built, since
// building it asks. With "c=0", a wrong password forbids and the right one lets the user in.
// Without that key, even a wrong password is not forbidden.
TEST_F(KvrProCommands, TheAdministratorLockEndsTheProgramOnlyWhenTheSettingsAreForbidden)
{
    // The stored value is the settings code's digest of "secret", so typing "secret" is expected
    // to match it.
    const QByteArray lock = "[admini]\r\npassw=" + settings::admini::administratorDigest(QStringLiteral("secret")).toUtf8();
    struct Case {
        QByteArray c;
        QString typed;
        bool forbidden;
    };
    // Each case's text is appended to the [admini] section right after the stored digest.
    const Case cases[] = {{"\r\nc=0\r\n", "guess", true}, {"\r\nc=0\r\n", "secret", false}, {"\r\n", "guess", false}};
    for (const Case& c : cases) {
        writeIni(lock + c.c);
        answer({QStringLiteral("set:MaskEdit1=") + c.typed, QStringLiteral("click:Ok")});
        // A forbidden run shows one more box, which this answer takes.
        if (c.forbidden)
            answer({QStringLiteral("ok")});  // "Forbidden use by your administrator"
        TAddForm picker;
        config::TCfgSFX sfx;
        // Built directly with its picker and configuration objects rather than through the window
        // helper, so only the constructor's questions run.
        TKvrProForm1 form(&sfx, &picker);
        EXPECT_EQ(form.forbidden(), c.forbidden) << c.typed.toStdString();
        // Every queued answer was taken, so exactly the expected questions were asked.
        EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    }
    // No password stored: nothing is asked.
    writeIni("[admini]\r\nc=0\r\n");
    // With no password stored, the window opens with no answer queued.
    Window open;
    EXPECT_FALSE(open.form->forbidden());
}

TEST_F(KvrProCommands, ThePermanentPasswordIsStoredFromTheWindow)
{
    Window w;
    // The two password fields hold the same text. The answers are queued before the click that
    // opens the dialog.
    answer({QStringLiteral("set:MaskEdit1=pw"), QStringLiteral("set:MaskEdit2=pw"), QStringLiteral("click:BttnOk")});
    w.form->StorePasswordClick();
    // The store is seen through the product INI's "dateinstall" key, which must be present and not
    // empty.
    EXPECT_NE(iniValue(QStringLiteral("div"), QStringLiteral("dateinstall")), QStringLiteral("<none>"));
    EXPECT_NE(iniValue(QStringLiteral("div"), QStringLiteral("dateinstall")), QString());
}

// Each file is opened, given one small edit and saved, then read back to see that what the window
// has no control for survives the rewrite.
TEST_F(KvrProCommands, FilesMadeByHandKeepWhatTheWindowDoesNotShow)
{
    // One in the Windows code page with CR LF, one in UTF-8 with LF only.
    writeKvr(QStringLiteral("Ansi.kvr"), "[divers]\r\narch=Caf\xe9\r\nnote=d\xe9j\xe0\r\nmine=\xe9\r\n[add]\r\n1=C:\\Data\\*.*<>11\r\n"
                                         "[RunBeforeAdd]\r\nToRun=C:\\Tools\\dump.exe\r\n[application]\r\nNameExeKvr=app.exe\r\n");
    // LF-only UTF-8 with a comment line, plus a key and a section the window has no control for.
    writeKvr(QStringLiteral("Unix.kvr"), "; made by hand\n[divers]\narch=Unix\nmine=1\n[add]\n1=C:\\Data\\a.txt\n[Other]\nk=v\n");
    for (const QString& name : {QStringLiteral("Ansi.kvr"), QStringLiteral("Unix.kvr")}) {
        Window w({kvr(name)});
        // One small edit and a save, so each file is rewritten.
        w.run({QStringLiteral("check:CbEject=0"), QStringLiteral("click:Bttn3DModifCmd"),
               QStringLiteral("ok"), QStringLiteral("click:Quitter")});
    }
    // Read back as UTF-8: the Windows code page file is expected rewritten in UTF-8 with its
    // accented letters kept.
    const QString ansi = QString::fromUtf8(readKvr(QStringLiteral("Ansi.kvr")));
    EXPECT_TRUE(ansi.startsWith(QStringLiteral("[divers]\r\narch=Café\r\nnote=déjà\r\nmine=é\r\n"))) << ansi.toStdString();
    // The edit itself was saved.
    EXPECT_TRUE(ansi.contains(QStringLiteral("\r\neject=0\r\n")));
    // Sections the window does not show come through with their keys in order.
    EXPECT_TRUE(ansi.contains(QStringLiteral("[RunBeforeAdd]\r\nToRun=C:\\Tools\\dump.exe\r\n[application]\r\nNameExeKvr=app.exe\r\n")));
    EXPECT_TRUE(ansi.contains(QStringLiteral("[add]\r\n1=C:\\Data\\*.*<>11\r\n")));
    const QString lf = QString::fromUtf8(readKvr(QStringLiteral("Unix.kvr")));
    // The rewritten file has CR LF endings, and its leading comment line and unknown key are kept.
    EXPECT_TRUE(lf.startsWith(QStringLiteral("; made by hand\r\n[divers]\r\narch=Unix\r\nmine=1\r\n"))) << lf.toStdString();
    EXPECT_TRUE(lf.contains(QStringLiteral("[Other]\r\nk=v\r\n")));
    EXPECT_TRUE(lf.contains(QStringLiteral("[add]\r\n1=C:\\Data\\a.txt\r\n")));
}

// The faulty files are an empty one, a binary one, one whose entry is cut short, one with an entry
// on drive Q:, where the test writes nothing, and one whose flag suffix has one digit instead of
// two.
TEST_F(KvrProCommands, AFaultyFileIsNamedInAWarningAndLeftAsItIs)
{
    const std::pair<QString, QByteArray> files[] = {
        {QStringLiteral("Empty.kvr"), ""},
        {QStringLiteral("Binary.kvr"), QByteArray("\x7f" "ELF\x02\x01\x01\x00\x00", 9)},
        {QStringLiteral("Cut.kvr"), "[divers]\r\narch=Cut\r\n[add]\r\n1=C:\\Da"},
        {QStringLiteral("Drive.kvr"), "[divers]\r\narch=Drive\r\n[add]\r\n1=Q:\\Data\\*.*<>11\r\n"},
        {QStringLiteral("Suffix.kvr"), "[divers]\r\narch=Suffix\r\n[add]\r\n1=C:\\Data\\*.*<>1\r\n"},
    };
    for (const auto& [name, bytes] : files) {
        writeKvr(name, bytes);
        // A fresh recorder for each file, so each count covers only that file's opening.
        Messages messages;
        // The single "ok" answers the warning shown while the window opens.
        answer({QStringLiteral("ok")});
        Window w({kvr(name)});
        // Exactly one warning for each faulty file.
        ASSERT_EQ(messages.texts.size(), 1) << name.toStdString();
        EXPECT_TRUE(messages.texts.first().startsWith(QStringLiteral("The query file ") + kvr(name)))
            << messages.texts.first().toStdString();
        // The window stays usable: another file is shown and saved; the faulty one is untouched.
        writeKvr(QStringLiteral("Good.kvr"), kOther);
        w.run({QStringLiteral("set:ComboKvrFile=") + kvr(QStringLiteral("Good.kvr")), QStringLiteral("set:EditComment=ok"),
               QStringLiteral("click:Bttn3DModifCmd"), QStringLiteral("ok"), QStringLiteral("click:Quitter")});
        // The faulty file stays byte for byte as written, so the warning did not lead to a
        // rewrite.
        EXPECT_EQ(readKvr(name), bytes) << name.toStdString();
        EXPECT_TRUE(readKvr(QStringLiteral("Good.kvr")).contains("note=ok"));
    }
}

} // namespace
} // namespace kvr::querymanager
