// The change event of an editable combo box: the user's typing and choosing call the handler,
// text set by code does not.
#include "package/controls/FormControls.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

TEST(ComboChange, TypingAndChoosingAreChangesTextSetByCodeIsNot)
{
    QComboBox box;
    box.setEditable(true);
    box.addItems({QStringLiteral("C:\\"), QStringLiteral("D:\\")});
    QObject receiver;
    int changes = 0;
    kvr::connectComboChange(&box, &receiver, [&changes] { ++changes; });

    box.setEditText(QStringLiteral("E:\\"));
    box.setCurrentIndex(1);
    EXPECT_EQ(changes, 0);

    QTest::keyClicks(box.lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(changes, 2);

    // Choosing the item above from the keyboard.
    QTest::keyClick(&box, Qt::Key_Up);
    EXPECT_EQ(box.currentText(), QStringLiteral("C:\\"));
    EXPECT_EQ(changes, 3);
}

} // namespace
