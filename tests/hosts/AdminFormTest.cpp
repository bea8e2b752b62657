// The administrator program's window over a product INI of a throw-away machine, answered by
// script as a person would fill it in.
#include "hosts/AdminForm.h"

#include "package/settings/Admini.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/TestMachine.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace kvr::test {
namespace {

namespace admini = settings::admini;
using platform::Dialogs;

// The INI is named by a drive-letter path that the throw-away machine maps onto its C: folder.
// iniBytes reads the same file through driveFolder and returns empty bytes if the file cannot be
// opened.
class AdminForm : public ::testing::Test {
protected:
    TestMachine machine;
    QString iniPath = QStringLiteral("C:\\Kelvaris\\kelvaris.ini");

    void writeIni(const QByteArray& text) { machine.writeFile(iniPath, text); }
    QByteArray iniBytes() const
    {
        QFile f(machine.driveFolder(u'C') + QStringLiteral("/Kelvaris/kelvaris.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Both helpers open a new TIniFile on every call, so they see what the last run wrote.
    admini::Permissions permissions() const { return admini::readPermissions(platform::TIniFile(iniPath)); }
    QString passw() const { return settings::read(platform::TIniFile(iniPath), admini::passw); }
    // Answers are queued first and then used in order by the administrator's windows and message
    // boxes. The result is the program's exit status.
    int run(const QStringList& answers)
    {
        Dialogs::pushAnswers(answers);
        return admin::runAdministrator(iniPath);
    }
};

// The stored form of the password "boss", used to write INIs that already have an administrator
// password.
const QByteArray kBoss = admini::administratorDigest(QStringLiteral("boss")).toLatin1();

// Each entry pairs a checkbox object name with the Permissions member it controls. The pointer to
// member lets one loop check and compare every flag.
struct BoxFlag {
    const char* box;
    bool admini::Permissions::*flag;
};
const BoxFlag kBoxes[] = {
    {"CbFreeSpace", &admini::Permissions::e},  {"CbFormat", &admini::Permissions::f},
    {"CbQueries", &admini::Permissions::c},    {"CbAutomation", &admini::Permissions::a},
    {"CbDelHistory", &admini::Permissions::d}, {"CbNewFolder", &admini::Permissions::n},
    {"CbZipPassword", &admini::Permissions::z}, {"CbCutRestore", &admini::Permissions::r},
    {"CbLog", &admini::Permissions::l},        {"CbScreenSaver", &admini::Permissions::s},
};

TEST_F(AdminForm, EachBoxShowsAndWritesItsOwnFlag)
{
    // Each round starts from an empty [admini] section, where every box opens checked, so missing
    // keys show as allowed.
    for (const BoxFlag& tested : kBoxes) {
        SCOPED_TRACE(tested.box);
        writeIni("[admini]\r\n");
        {
            platform::TIniFile ini(iniPath);
            admin::TAdminForm form(ini);
            for (const BoxFlag& b : kBoxes)
                EXPECT_TRUE(form.findChild<QCheckBox*>(QLatin1String(b.box))->isChecked()) << b.box;
        }
        // Only the tested box is unchecked before saving; a run that saves ends with status 0.
        ASSERT_EQ(run({QStringLiteral("check:%1=0").arg(QLatin1String(tested.box)), QStringLiteral("click:BtnSave")}), 0);
        const admini::Permissions written = permissions();
        for (const BoxFlag& b : kBoxes)
            EXPECT_EQ(written.*b.flag, b.flag != tested.flag) << b.box;
        // The password fields stay empty, so saving writes no password.
        EXPECT_EQ(passw(), QString());

        // Read back: only that box is cleared when the window opens again.
        platform::TIniFile ini(iniPath);
        admin::TAdminForm form(ini);
        for (const BoxFlag& b : kBoxes)
            EXPECT_EQ(form.findChild<QCheckBox*>(QLatin1String(b.box))->isChecked(), b.flag != tested.flag) << b.box;
    }
}

TEST_F(AdminForm, WithoutPasswordSetsOneAndClearsCutAndRestore)
{
    // An INI without an [admini] section, so no password dialog comes first and the answers go
    // straight to the form.
    writeIni("[general]\r\nautomate=0\r\n");
    EXPECT_EQ(run({QStringLiteral("set:EdPassword=s3cret"), QStringLiteral("set:EdConfirm=s3cret"),
                   QStringLiteral("check:CbCutRestore=0"), QStringLiteral("click:BtnSave")}),
              0);
    // SHA-1 of "s3cret" in the five-group form.
    EXPECT_EQ(passw(), QStringLiteral("FEF341F8 5D87439E 7D91A2D4 65B9871E F66B5E98"));
    // Only the unchecked cut-and-restore flag turns false; e, never written, still reads as
    // allowed.
    EXPECT_FALSE(permissions().r);
    EXPECT_TRUE(permissions().e);
    // The rest of the file stays.
    EXPECT_TRUE(iniBytes().startsWith("[general]\r\nautomate=0\r\n"));
}

TEST_F(AdminForm, WrongPasswordChangesNothingAndEndsWithStatusOne)
{
    // The bytes before the run, compared whole afterwards to prove nothing was written.
    const QByteArray before = "[admini]\r\nr=0\r\npassw=" + kBoss + "\r\n";
    writeIni(before);
    // Both a wrong password and an empty one are tried. Each run answers the password dialog,
    // clicks Ok, dismisses the message that follows with "ok", and ends with status 1.
    for (const QString& typed : {QStringLiteral("set:MaskEdit1=guess"), QStringLiteral("set:MaskEdit1=")}) {
        EXPECT_EQ(run({typed, QStringLiteral("click:Ok"), QStringLiteral("ok")}), 1);
        EXPECT_EQ(iniBytes(), before);
    }
}

TEST_F(AdminForm, ReferenceDigestCountsAsNoPassword)
{
    // With ReferenceDigest stored, the form opens without a password dialog; the first answer
    // already reaches CbLog.
    writeIni(QByteArray("[admini]\r\npassw=") + admini::ReferenceDigest + "\r\n");
    EXPECT_EQ(run({QStringLiteral("check:CbLog=0"), QStringLiteral("click:BtnSave")}), 0);
    EXPECT_FALSE(permissions().l);
}

TEST_F(AdminForm, RightPasswordThenClearIt)
{
    // The password state label is read on a form built directly on the INI, without running the
    // program.
    writeIni("[admini]\r\nr=0\r\npassw=" + kBoss + "\r\n");
    {
        platform::TIniFile ini(iniPath);
        admin::TAdminForm form(ini);
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("LbPasswordState"))->text(),
                  QStringLiteral("An administrator password is set."));
    }
    // After the right password, CbNoPassword removes the stored digest, and checking CbCutRestore
    // turns the r=0 written before into true.
    EXPECT_EQ(run({QStringLiteral("set:MaskEdit1=boss"), QStringLiteral("click:Ok"), QStringLiteral("check:CbNoPassword=1"),
                   QStringLiteral("check:CbCutRestore=1"), QStringLiteral("click:BtnSave")}),
              0);
    EXPECT_EQ(passw(), QString());
    EXPECT_TRUE(permissions().r);
}

TEST_F(AdminForm, RightPasswordAndEmptyFieldsKeepThePassword)
{
    writeIni("[admini]\r\npassw=" + kBoss + "\r\n");
    EXPECT_EQ(run({QStringLiteral("set:MaskEdit1=boss"), QStringLiteral("click:Ok"), QStringLiteral("check:CbFormat=0"),
                   QStringLiteral("click:BtnSave")}),
              0);
    // Empty new-password fields after a correct login leave the stored digest exactly as it was.
    EXPECT_EQ(passw(), QString::fromLatin1(kBoss));
    EXPECT_FALSE(permissions().f);
}

TEST_F(AdminForm, RefusedNewPasswordsKeepTheWindowOpenAndWriteNothing)
{
    // Two new passwords that must be refused: fields that differ, and text outside Latin-1. Each
    // must raise a warning that is answered with "ok".
    const struct {
        const char* name;
        QString password, confirm;
    } cases[] = {
        {"typed differently", QStringLiteral("one"), QStringLiteral("two")},
        {"outside Latin-1", QStringLiteral("пароль"), QStringLiteral("пароль")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni("[admini]\r\n");
        // The warning is answered, the window stays; Cancel then leaves the file as it was.
        EXPECT_EQ(run({QStringLiteral("set:EdPassword=") + c.password, QStringLiteral("set:EdConfirm=") + c.confirm,
                       QStringLiteral("check:CbCutRestore=0"), QStringLiteral("click:BtnSave"), QStringLiteral("ok"),
                       QStringLiteral("click:BtnCancel")}),
                  0);
        EXPECT_EQ(iniBytes(), QByteArray("[admini]\r\n"));
    }
}

TEST_F(AdminForm, AnUnwritableFileIsSaidAndKeepsTheWindowOpen)
{
    writeIni("[admini]\r\n");
    // The INI is made read-only so saving fails; the message that follows is answered with "ok".
    ASSERT_TRUE(platform::setReadOnly(iniPath, true));
    // The error is answered, the window stays; Cancel then ends the program.
    EXPECT_EQ(run({QStringLiteral("set:EdPassword=s3cret"), QStringLiteral("set:EdConfirm=s3cret"),
                   QStringLiteral("check:CbCutRestore=0"), QStringLiteral("click:BtnSave"), QStringLiteral("ok"),
                   QStringLiteral("click:BtnCancel")}),
              0);
    // All queued answers were used, including the "ok" for the error, so the window was still open
    // when Cancel was clicked.
    EXPECT_TRUE(Dialogs::pendingAnswers().isEmpty());
    EXPECT_EQ(iniBytes(), QByteArray("[admini]\r\n"));
}

// The form is built on the INI directly so its widgets can be used one at a time.
TEST_F(AdminForm, NoPasswordBoxEmptiesAndLocksTheFields)
{
    writeIni("[admini]\r\n");
    platform::TIniFile ini(iniPath);
    admin::TAdminForm form(ini);
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("EdPassword"));
    edit->setText(QStringLiteral("typed"));
    form.findChild<QCheckBox*>(QStringLiteral("CbNoPassword"))->click();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(edit->isEnabled());
    // Clearing and locking the field leaves its echo mode as Password.
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

TEST_F(AdminForm, Screenshot)
{
    // Two cleared flags and a set password give the screenshot its unchecked boxes and the
    // password label. The form is built directly, so no password dialog is shown.
    writeIni("[admini]\r\nr=0\r\nf=0\r\npassw=" + kBoss + "\r\n");
    platform::TIniFile ini(iniPath);
    admin::TAdminForm form(ini);
    form.show();
    QDir().mkpath(QStringLiteral(KVR_SCREENSHOT_DIR));
    EXPECT_TRUE(form.grab().save(QStringLiteral(KVR_SCREENSHOT_DIR "/kvr_admin.png")));
}

} // namespace
} // namespace kvr::test
