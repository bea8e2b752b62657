// The about box: the version embedded in the program at build time, and its two links, opened
// through the shell layer (journaled on the throw-away machine).
#include "main/About.h"

#include "package/controls/FormControls.h"
#include "package/controls/LoadIcon.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/FormTest.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kvr::test {
namespace {

using mainprog::TAboutBox;

// The fixture comes from FormTest, whose throw-away machine journals every shell open, as the link
// test checks.
class AboutBox : public FormTest {};

TEST_F(AboutBox, TitleCarriesTheEmbeddedFileVersion)
{
    TAboutBox box;
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    // The size is fixed at 307 by 266.
    EXPECT_EQ(box.size(), QSize(307, 266));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("ProductName"))->text(), QStringLiteral("KELVARIS 4.1.0.0"));
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"btTips1", "Compression - Backup Tool"},
        {"Label2", "Reduce handlings of your daily DATA saving."},
        {"LbWeb", "KELVARIS WebSite"},
        {"LbMail", "support@kelvaris.example.org"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(box.findChild<QLabel*>(QLatin1String(t.name))->text(), QLatin1String(t.text)) << t.name;
    EXPECT_EQ(box.findChild<QGroupBox*>(QStringLiteral("GroupBox2"))->title(), QStringLiteral("Update "));
    // The web link label must sit inside the "Update " group box.
    EXPECT_EQ(box.findChild<TDRLabel*>(QStringLiteral("LbWeb"))->parentWidget()->objectName(), QStringLiteral("GroupBox2"));
    // Both image controls must load a non-null icon.
    for (const char* icon : {"ProgramIcon", "Image1"})
        EXPECT_FALSE(imageIcon(box.findChild<TImage*>(QLatin1String(icon))).isNull()) << icon;
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(AboutBox, LinksOpenTheWebPageAndANewMail)
{
    TAboutBox box;
    box.show();
    // One journal line per click, in click order. The mail link also carries a subject.
    QTest::mouseClick(box.findChild<TDRLabel*>(QStringLiteral("LbWeb")), Qt::LeftButton);
    QTest::mouseClick(box.findChild<TDRLabel*>(QStringLiteral("LbMail")), Qt::LeftButton);
    EXPECT_EQ(machine.journal(), QStringLiteral("open-url https://kelvaris.example.org/\n"
                                                "open-url mailto:support@kelvaris.example.org?subject=[KELVARIS_41]\n"));
}

TEST_F(AboutBox, OkCloses)
{
    TAboutBox box;
    // The queued click is used by the modal run, which must then report Accepted.
    answer({QStringLiteral("click:OKButton")});
    EXPECT_EQ(platform::Dialogs::execModal(&box), QDialog::Accepted);
}

TEST_F(AboutBox, Screenshot)
{
    TAboutBox box;
    // The box is shown before the grab so the screenshot has content.
    box.show();
    saveScreenshot(box, QStringLiteral("about_box.png"));
}

} // namespace
} // namespace kvr::test
