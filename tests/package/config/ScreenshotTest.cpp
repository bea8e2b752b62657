// Pictures of the settings window on each page and of each of its dialogs, filled by loading a
// stored query, for a person to look at (build/tests/screenshots/configkvr-*.png).
#include "package/PassAdminiUnit.h"
#include "package/config/CfgExcluFilterUnit.h"
#include "package/config/CfgSFXUnit.h"
#include "package/config/CfgUnit1.h"
#include "package/config/ChoixRep.h"
#include "package/query/QuerySection.h"
#include "platform/IniFile.h"
#include "tests/support/FormTest.h"
#include "tests/support/Patience.h"

#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace kvr::config {
namespace {

class ConfigScreenshots : public test::FormTest {};

// The two files give the chooser real statistics. The ini holds query section [4] with its
// archive, SFX and schedule keys, plus the histories its combos show.
TEST_F(ConfigScreenshots, EachPageAndEachDialog)
{
    machine.writeFile(QStringLiteral("C:\\Data\\Work\\report.doc"), QByteArray(5000, 'r'));
    machine.writeFile(QStringLiteral("C:\\Data\\Work\\sub\\notes.txt"), QByteArray(300, 'n'));
    writeIni("[general]\r\nbstartsav=0\r\n"
             "[4]\r\ndata=C:\\Data\\Work\\\r\nfilter=*.*\r\nexclu=|*.tmp|*.bak\r\narch=Work\r\ndest=A:\\\r\nsfx=1\r\n"
             "date=1\r\nsubdir=1\r\nstorepath=1\r\npass=1\r\nupdate=1\r\nlevel=6\r\nmaxfile=7\r\nnote=weekly copy\r\n"
             "qw95=0\r\nautoclose=1\r\neject=1\r\nspath=><\r\nrunfile=1\r\nscmd=C:\\Work\\readme.txt\r\nmsgsfx=1\r\n"
             "smsg=Insert the first disk\r\niboxmsg=2\r\nstitre=Work restore\r\niconame=\r\nicoIndex=1\r\nsow=1\r\n"
             "endmsg=1\r\nautorun=0\r\nchglst=0\r\n"
             "[RunService]\r\n4=A S J= L M V   R 08:00 18:00 02:00 RN 4\r\n"
             "[HWC]\r\nn0=*.*\r\nn1=*.doc\r\nlast=*.*\r\n[HistoryCfgDir]\r\nn0=A:\\\r\nn1=C:\\Saves\\\r\nlast=A:\\\r\n");

    // The dialogs are declared before the form and handed to it. Locals are destroyed in reverse
    // order, so the form goes first and never outlives them.
    TCfgSFX sfx;
    TCfgExcluFilter exclu;
    TChoixRepDlg chooser;
    TCfgForm1 form(&sfx, &exclu, &chooser, {QStringLiteral("4")});
    form.show();
    // Each picture is taken while its window is shown, then the window is hidden before the next
    // one.
    saveScreenshot(form, QStringLiteral("configkvr-modify.png"));

    sfx.show();
    saveScreenshot(sfx, QStringLiteral("configkvr-sfx-options.png"));
    sfx.hide();

    // What the exclusion command puts into its dialog.
    exclu.setExclusions(readQuerySection(platform::TIniFile(iniPath()), 4, QueryReader::SettingsWindow).exclu);
    // readQuerySection reads section 4 the same way the settings window does, so the dialog lists
    // *.tmp and *.bak.
    exclu.show();
    saveScreenshot(exclu, QStringLiteral("configkvr-exclusions.png"));
    exclu.hide();

    QSignalSpy shown(&chooser, &TChoixRepDlg::statisticsShown);
    chooser.show();
    ASSERT_TRUE(chooser.setFolder(QStringLiteral("C:\\Data\\Work")));
    // The picture waits until the background scan has put its figures in the labels.
    ASSERT_TRUE(shown.wait(kvr::test::patient(10000)));
    saveScreenshot(chooser, QStringLiteral("configkvr-directory-chooser.png"));
    chooser.hide();

    // The password dialog takes the form as its parent.
    TPassAdmini password(&form);
    password.show();
    saveScreenshot(password, QStringLiteral("configkvr-administrator-password.png"));
    password.hide();

    // The page for new queries (a free number, every default).
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(0);
    saveScreenshot(form, QStringLiteral("configkvr-specify.png"));
    form.hide();
}

} // namespace
} // namespace kvr::config
