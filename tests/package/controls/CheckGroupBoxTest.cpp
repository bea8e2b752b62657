// The check group box: its caption check box enables and disables the controls inside.
#include "package/controls/CheckGroupBox.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

using kvr::TCheckGroupBox;

namespace {

// Members are built in declaration order, so the box exists before the edit and button become its
// children. The box deletes them. reported counts OnCheckBoxClick emissions.
class CheckGroupBox : public ::testing::Test {
protected:
    TCheckGroupBox box;
    QLineEdit* edit = new QLineEdit(&box);
    QPushButton* button = new QPushButton(&box);
    int reported = 0;

    void SetUp() override
    {
        box.resize(200, 80);
        QObject::connect(&box, &TCheckGroupBox::OnCheckBoxClick, [this] { ++reported; });
    }
};

TEST_F(CheckGroupBox, StartsTickedWithADashAsItsOwnCaption)
{
    EXPECT_TRUE(box.Checked());
    EXPECT_TRUE(box.checkBox()->isChecked());
    // The group box title is a placeholder dash. The caption shown is the check box text, which
    // starts empty, at x 6.
    EXPECT_EQ(box.title(), QStringLiteral("-"));
    EXPECT_EQ(box.Caption(), QString());
    EXPECT_EQ(box.checkBox()->x(), 6);
}

TEST_F(CheckGroupBox, UntickingDisablesTheControlsAndTickingEnablesThem)
{
    box.checkBox()->click();
    EXPECT_FALSE(box.Checked());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(box.checkBox()->isEnabled());
    EXPECT_EQ(reported, 1);
    box.checkBox()->click();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(reported, 2);
}

TEST_F(CheckGroupBox, CheckedSetterRunsTheClickHandling)
{
    // setChecked emits OnCheckBoxClick just like a click, and disables the children.
    box.setChecked(false);
    EXPECT_FALSE(box.checkBox()->isChecked());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(reported, 1);
}

TEST_F(CheckGroupBox, ReenablingTheBoxKeepsUntickedControlsDisabled)
{
    // Re-enabling the box turns its children back on only when it is ticked; the check box itself
    // always comes back enabled.
    box.setChecked(false);
    box.setEnabled(false);
    box.setEnabled(true);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(box.checkBox()->isEnabled());
    box.setChecked(true);
    box.setEnabled(false);
    box.setEnabled(true);
    EXPECT_TRUE(edit->isEnabled());
}

TEST_F(CheckGroupBox, CaptionTooWideForTheBoxIsNotTaken)
{
    box.setCaption(QStringLiteral("Schedule"));
    EXPECT_EQ(box.Caption(), QStringLiteral("Schedule"));
    // The check box width is the caption's text advance plus 21. A caption of 60 'W's is too wide
    // for the 200-pixel box, so the previous caption is kept.
    EXPECT_EQ(box.checkBox()->width(), box.checkBox()->fontMetrics().horizontalAdvance(QStringLiteral("Schedule")) + 21);
    box.setCaption(QString(60, u'W'));
    EXPECT_EQ(box.Caption(), QStringLiteral("Schedule"));
}

} // namespace
