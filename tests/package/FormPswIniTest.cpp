// The permanent zip password and auto-close delay dialog, on a program folder of a throw-away
// machine; questions are answered through the dialog service.
#include "package/Encryp.h"
#include "package/FormPswIni.h"
#include "tests/support/AskedQuestions.h"
#include "tests/support/FormTest.h"

#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using kvr::TFormPswIni;
using kvr::platform::Dialogs;
using kvr::platform::TIniFile;

namespace {

// Adds two shortcuts to the FormTest machine: ini replaces the settings file with UTF-8 text, and
// read reads one key back.
class PswIni : public kvr::test::FormTest {
protected:
    void ini(const QString& text) { writeIni(text.toUtf8()); }
    QString read(const QString& section, const QString& key, const QString& file = QStringLiteral("C:\\Kelvaris\\kelvaris.ini"))
    {
        return TIniFile(file).ReadString(section, key, QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(PswIni, OpensWithItsComponentsAndTheStoredValues)
{
    QString cipher;
    // The stored password is made with the same Encryption call, true meaning encipher; the dialog
    // must decipher it and show "secret" in both fields.
    kvr::Encryption(QStringLiteral("secret"), QString(), true, cipher);
    // Lines end in CRLF; timeoutsec=35 must come back in the spin box.
    ini(QStringLiteral("[general]\r\ntimeoutsec=35\r\n[div]\r\ndateinstall=") + cipher + QStringLiteral("\r\n"));
    TFormPswIni dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("FormPswIni"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Type in Zip Password / AutoClose delay"));
    EXPECT_EQ(dialog.GroupBox1->title(), QStringLiteral(" Permament Zip PassWord  "));
    EXPECT_EQ(dialog.GroupBox2->title(), QStringLiteral(" Time before Autoclose of KELVARIS  "));
    EXPECT_EQ(dialog.LbPass1->text(), QStringLiteral("Password : "));
    EXPECT_EQ(dialog.LbPass2->text(), QStringLiteral("Checking : "));
    EXPECT_TRUE(dialog.lbInfoPssword->text().startsWith(QStringLiteral("You can store in a crypted format")));
    EXPECT_TRUE(dialog.LbInfoTimeOut->text().startsWith(QStringLiteral("KELVARIS will close itself")));
    EXPECT_EQ(dialog.Label1->text(), QStringLiteral("Secondes"));
    EXPECT_EQ(dialog.BttnOk->text(), QStringLiteral("Ok"));
    EXPECT_EQ(dialog.BttnCancel->text(), QStringLiteral("Esc"));
    EXPECT_EQ(dialog.MaskEdit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.MaskEdit2->echoMode(), QLineEdit::Password);
    // The delay is limited to 1 to 60 seconds and does not wrap around at either end.
    EXPECT_EQ(dialog.edTimeOut->minimum(), 1);
    EXPECT_EQ(dialog.edTimeOut->maximum(), 60);
    EXPECT_FALSE(dialog.edTimeOut->wrapping());
    EXPECT_EQ(dialog.MaskEdit1->text(), QStringLiteral("secret"));
    EXPECT_EQ(dialog.MaskEdit2->text(), QStringLiteral("secret"));
    EXPECT_EQ(dialog.edTimeOut->value(), 35);
    dialog.show();
    saveScreenshot(dialog, QStringLiteral("password_dialog.png"));
}

TEST_F(PswIni, ScriptedAnswersFillItByComponentName)
{
    ini(QStringLiteral("[general]\r\n"));
    TFormPswIni dialog;
    // execModal uses the scripted answers in order: fields are filled by object name, then the
    // click on Ok closes the dialog as Accepted.
    answer({QStringLiteral("set:MaskEdit1=pw"), QStringLiteral("set:MaskEdit2=pw"), QStringLiteral("set:edTimeOut=12"),
            QStringLiteral("click:BttnOk")});
    EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Accepted);
    EXPECT_EQ(read(QStringLiteral("general"), QStringLiteral("timeoutsec")), QStringLiteral("12"));
    // The enciphered text is not compared; the test only checks that a value was written.
    EXPECT_NE(read(QStringLiteral("div"), QStringLiteral("dateinstall")), QStringLiteral("<none>"));
}

TEST_F(PswIni, NoDivSectionOpensEmptyAndOkWritesAnEmptyPasswordAndTheDefaultDelay)
{
    // With no [div] section and no timeoutsec, both fields start empty and the delay starts at 20.
    ini(QStringLiteral("[general]\r\nwav=1\r\n"));
    TFormPswIni dialog;
    EXPECT_TRUE(dialog.MaskEdit1->text().isEmpty());
    EXPECT_TRUE(dialog.MaskEdit2->text().isEmpty());
    EXPECT_EQ(dialog.edTimeOut->value(), 20);
    EXPECT_EQ(dialog.MaskEdit1->maxLength(), 80);
    dialog.BttnOkClick();
    EXPECT_EQ(read(QStringLiteral("div"), QStringLiteral("dateinstall")), QString());
    EXPECT_EQ(read(QStringLiteral("general"), QStringLiteral("timeoutsec")), QStringLiteral("20"));
}

TEST_F(PswIni, DifferentInputsAreRefusedAndNothingIsWritten)
{
    ini(QStringLiteral("[general]\r\ntimeoutsec=7\r\n"));
    TFormPswIni dialog;
    dialog.MaskEdit1->setText(QStringLiteral("one"));
    dialog.MaskEdit2->setText(QStringLiteral("One"));
    dialog.edTimeOut->setValue(30);
    // The mismatch brings up a message, which the pushed "ok" answers.
    Dialogs::pushAnswer(QStringLiteral("ok"));
    dialog.BttnOkClick();
    // After the refusal both fields are cleared, and the delay stays 7 in the file even though 30
    // was typed.
    EXPECT_TRUE(dialog.MaskEdit1->text().isEmpty());
    EXPECT_TRUE(dialog.MaskEdit2->text().isEmpty());
    EXPECT_EQ(read(QStringLiteral("div"), QStringLiteral("dateinstall")), QStringLiteral("<none>"));
    EXPECT_EQ(read(QStringLiteral("general"), QStringLiteral("timeoutsec")), QStringLiteral("7"));
}

TEST_F(PswIni, AOneCharacterPasswordIsStoredEncipheredAndShowsAgain)
{
    // The first dialog lives in a block, so it is gone before the file is read and a second dialog
    // opens on it.
    ini(QStringLiteral("[general]\r\n"));
    {
        TFormPswIni dialog;
        dialog.MaskEdit1->setText(QStringLiteral("x"));
        dialog.MaskEdit2->setText(QStringLiteral("x"));
        dialog.edTimeOut->setValue(5);
        dialog.BttnOkClick();
    }
    const QString stored = read(QStringLiteral("div"), QStringLiteral("dateinstall"));
    // A one-character password is stored as four characters that differ from it; deciphering with
    // false gives it back.
    EXPECT_EQ(stored.size(), 4);
    EXPECT_NE(stored, QStringLiteral("x"));
    QString clear;
    kvr::Encryption(stored, QString(), false, clear);
    EXPECT_EQ(clear, QStringLiteral("x"));
    // A fresh dialog shows the stored password in both fields and the saved delay of 5.
    TFormPswIni again;
    EXPECT_EQ(again.MaskEdit1->text(), QStringLiteral("x"));
    EXPECT_EQ(again.MaskEdit2->text(), QStringLiteral("x"));
    EXPECT_EQ(again.edTimeOut->value(), 5);
}

// The stored form keeps the password in the Windows code page: a password with a character
// outside it is refused with the reason, and the settings file stays as it was, byte for byte.
// One the code page holds, accents and the euro sign included, is stored and shows again.
TEST_F(PswIni, APasswordTheCodePageCannotHoldIsRefusedAndNothingIsWritten)
{
    // The file is compared with these exact bytes after each refused attempt.
    const QByteArray before = "[general]\r\ntimeoutsec=7\r\n[div]\r\ndateinstall=\r\n";
    // Cyrillic letters, a Chinese ideograph, and Latin letters followed by an emoji: the first two
    // cases fail on their non-Latin characters, the last only on the emoji, since é and œ belong
    // to Windows-1252.
    for (const QString& password : {QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C"), QStringLiteral("pass\u4E2D"),
                                    QStringLiteral("caf\u00E9\u0153\U0001F600")}) {
        SCOPED_TRACE(password.toStdString());
        writeIni(before);
        TFormPswIni dialog;
        // "ok" dismisses the refusal message, and the Cancel click then closes the dialog as
        // Rejected.
        answer({QStringLiteral("set:MaskEdit1=") + password, QStringLiteral("set:MaskEdit2=") + password,
                QStringLiteral("set:edTimeOut=30"), QStringLiteral("click:BttnOk"), QStringLiteral("ok"),
                QStringLiteral("click:BttnCancel")});
        // Counting first limits the check to messages shown during this attempt.
        const qsizetype askedBefore = kvr::test::askedMessageTexts().size();
        EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Rejected);
        EXPECT_EQ(kvr::test::askedMessageTexts().mid(askedBefore), QStringList{QStringLiteral("This password cannot be stored: it holds characters outside the "
                                                     "Windows-1252 character set. Use only letters, digits and signs "
                                                     "of that set.")});
        // Byte for byte, so the delay of 30 was not written either.
        EXPECT_EQ(readIni(), before);
    }

    // é and € are both in Windows-1252, although € lies outside Latin-1.
    const QString accented = QStringLiteral("caf\u00E9\u20AC");
    TFormPswIni dialog;
    answer({QStringLiteral("set:MaskEdit1=") + accented, QStringLiteral("set:MaskEdit2=") + accented,
            QStringLiteral("click:BttnOk")});
    EXPECT_EQ(Dialogs::execModal(&dialog), QDialog::Accepted);
    QString clear;
    kvr::Encryption(read(QStringLiteral("div"), QStringLiteral("dateinstall")), QString(), false, clear);
    EXPECT_EQ(clear, accented);
}

TEST_F(PswIni, AStoredValueOfOneToThreeCharactersOpensEmpty)
{
    // Each value is shorter than the four characters that even a one-character password is stored
    // as, and each opens with empty fields.
    for (const char* value : {"A", "AB", "ABC"}) {
        ini(QStringLiteral("[div]\r\ndateinstall=") + QLatin1String(value) + QStringLiteral("\r\n"));
        TFormPswIni dialog;
        EXPECT_TRUE(dialog.MaskEdit1->text().isEmpty()) << value;
    }
}

TEST_F(PswIni, EscWritesNothing)
{
    ini(QStringLiteral("[general]\r\ntimeoutsec=9\r\n"));
    TFormPswIni dialog;
    dialog.edTimeOut->setValue(40);
    // Esc leaves the file as it was: the typed 40 is dropped and 9 remains.
    dialog.BttnCancelClick();
    EXPECT_EQ(read(QStringLiteral("general"), QStringLiteral("timeoutsec")), QStringLiteral("9"));
}

TEST_F(PswIni, WithoutKelvarisIniTheExplorerSettingsFileIsUsed)
{
    // No settings file is written in this test, so the dialog falls back to KVR_EXPL.INI; Ok
    // creates that file and no kelvaris.ini.
    TFormPswIni dialog;
    EXPECT_EQ(dialog.iniFileName, QStringLiteral("C:\\Kelvaris\\KVR_EXPL.INI"));
    dialog.BttnOkClick();
    EXPECT_TRUE(QFile::exists(programFolder() + QStringLiteral("/KVR_EXPL.INI")));
    EXPECT_FALSE(QFile::exists(programFolder() + QStringLiteral("/kelvaris.ini")));
}
