// The permanent zip password and auto-close delay dialog.
#include "package/Encryp.h"
#include "package/FormPswIni.h"
#include "tests/support/TestMachine.h"

#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>

using kvr::TFormPswIni;
using kvr::platform::Dialogs;
using kvr::platform::TIniFile;

namespace {

// Each test runs on a fresh TestMachine, with a program folder named Kelvaris on drive C.
class PswIni : public ::testing::Test {
protected:
    kvr::test::TestMachine machine;
    QString prog;

    void SetUp() override
    {
        // The program folder lives inside the host folder that stands for C:, which is why the
        // dialog reports it as C:\Kelvaris.
        prog = machine.driveFolder(u'C') + QStringLiteral("/Kelvaris");
        QDir().mkpath(prog);
        // The keys file shipped with the build is copied in, so code that reads the program folder
        // finds it there.
        QFile::copy(QStringLiteral(KVR_PROGRAM_DIR "/kvrkeys.ini"), prog + QStringLiteral("/kvrkeys.ini"));
        // KVR_PROGRAM_DIR points the code under test at this folder. TearDown removes it so it
        // does not carry over into later tests.
        qputenv("KVR_PROGRAM_DIR", QFile::encodeName(prog));
    }
    void TearDown() override { qunsetenv("KVR_PROGRAM_DIR"); }

    // Replaces kelvaris.ini in the program folder with the given text, encoded as UTF-8.
    void ini(const QString& text)
    {
        QFile f(prog + QStringLiteral("/kelvaris.ini"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    QString read(const QString& section, const QString& key, const QString& file = QStringLiteral("C:\\Kelvaris\\kelvaris.ini"))
    {
        return TIniFile(file).ReadString(section, key, QStringLiteral("<none>"));
    }
};

} // namespace

TEST_F(PswIni, NoDivSectionOpensEmptyAndOkWritesAnEmptyPasswordAndTheDefaultDelay)
{
    // The file has no [div] section and no timeoutsec key, so both fields open empty and the delay
    // shows 20.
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
    // The fields differ only in case and are still refused. The queued answer closes the message
    // box that reports the mismatch.
    Dialogs::pushAnswer(QStringLiteral("ok"));
    dialog.BttnOkClick();
    // A refused entry clears both fields and leaves the stored delay of 7 untouched.
    EXPECT_TRUE(dialog.MaskEdit1->text().isEmpty());
    EXPECT_TRUE(dialog.MaskEdit2->text().isEmpty());
    EXPECT_EQ(read(QStringLiteral("div"), QStringLiteral("dateinstall")), QStringLiteral("<none>"));
    EXPECT_EQ(read(QStringLiteral("general"), QStringLiteral("timeoutsec")), QStringLiteral("7"));
}

TEST_F(PswIni, AOneCharacterPasswordIsStoredEncipheredAndShowsAgain)
{
    ini(QStringLiteral("[general]\r\n"));
    {
        TFormPswIni dialog;
        dialog.MaskEdit1->setText(QStringLiteral("x"));
        dialog.MaskEdit2->setText(QStringLiteral("x"));
        dialog.edTimeOut->setValue(5);
        dialog.BttnOkClick();
    }
    const QString stored = read(QStringLiteral("div"), QStringLiteral("dateinstall"));
    // One clear character is stored as four characters, which differ from the clear text.
    EXPECT_EQ(stored.size(), 4);
    EXPECT_NE(stored, QStringLiteral("x"));
    QString clear;
    // Deciphering the stored value gives back the typed character.
    kvr::Encryption(stored, QString(), false, clear);
    EXPECT_EQ(clear, QStringLiteral("x"));
    // A new dialog reads the stored values back into both fields and the delay.
    TFormPswIni again;
    EXPECT_EQ(again.MaskEdit1->text(), QStringLiteral("x"));
    EXPECT_EQ(again.MaskEdit2->text(), QStringLiteral("x"));
    EXPECT_EQ(again.edTimeOut->value(), 5);
}

TEST_F(PswIni, AStoredValueOfOneToThreeCharactersOpensEmpty)
{
    // Stored values shorter than the four characters that one enciphered character takes open as
    // an empty password.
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
    // Cancel discards the edited delay of 40, so the file keeps 9.
    dialog.BttnCancelClick();
    EXPECT_EQ(read(QStringLiteral("general"), QStringLiteral("timeoutsec")), QStringLiteral("9"));
}

TEST_F(PswIni, WithoutKelvarisIniTheExplorerSettingsFileIsUsed)
{
    // No ini() call is made here, so kelvaris.ini is absent and the dialog targets KVR_EXPL.INI in
    // the program folder.
    TFormPswIni dialog;
    EXPECT_EQ(dialog.iniFileName, QStringLiteral("C:\\Kelvaris\\KVR_EXPL.INI"));
    // OK creates that file rather than kelvaris.ini.
    dialog.BttnOkClick();
    EXPECT_TRUE(QFile::exists(prog + QStringLiteral("/KVR_EXPL.INI")));
    EXPECT_FALSE(QFile::exists(prog + QStringLiteral("/kelvaris.ini")));
}
