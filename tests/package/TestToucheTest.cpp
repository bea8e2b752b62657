/*
 * Tests the modifier-key probes TestShiftL, TestShiftR, TestCTRL_LR, TestALT_ALTGr and
 * TestCTRL_ALT by sending key events through QTest. It checks what each probe answers while a
 * letter key is down and after a plain key. A parameterized suite runs one KeyCase per modifier
 * set, and a second test sends a native left Shift event to check that the two Shift keys are told
 * apart.
 */
#include "package/TestTouche.h"
#include "tests/support/Patience.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace kvr {
namespace {

struct KeyCase {
    Qt::KeyboardModifiers modifiers;  // held while a letter key goes down
    // The expected answers of the five probes while the letter is down.
    bool shiftL, shiftR, ctrl, alt, ctrlAlt;
};

class ModifierKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ModifierKeys, TrueOnlyWhileTheKeyIsHeld)
{
    const KeyCase& c = GetParam();
    QWindow window;
    window.show();
    // A plain click first clears any state left by earlier events.
    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_FALSE(TestShiftL() || TestShiftR() || TestCTRL_LR() || TestALT_ALTGr() || TestCTRL_ALT());
    QTest::keyPress(&window, Qt::Key_A, c.modifiers);
    EXPECT_EQ(TestShiftL(), c.shiftL);
    EXPECT_EQ(TestShiftR(), c.shiftR);
    EXPECT_EQ(TestCTRL_LR(), c.ctrl);
    EXPECT_EQ(TestALT_ALTGr(), c.alt);
    EXPECT_EQ(TestCTRL_ALT(), c.ctrlAlt);
    QTest::keyRelease(&window, Qt::Key_A, c.modifiers);
    // The offscreen platform keeps the state of the last key event: a plain key clears it.
    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_FALSE(TestShiftL() || TestShiftR() || TestCTRL_LR() || TestALT_ALTGr() || TestCTRL_ALT());
}

// By these cases TestCTRL_ALT is true with Ctrl or Alt alone. Shift with no side known makes both
// TestShiftL and TestShiftR true.
INSTANTIATE_TEST_SUITE_P(Cases, ModifierKeys,
    ::testing::Values(KeyCase{Qt::ControlModifier, false, false, true, false, true},
                      KeyCase{Qt::AltModifier, false, false, false, true, true},
                      KeyCase{Qt::ShiftModifier, true, true, false, false, false},
                      KeyCase{Qt::ControlModifier | Qt::AltModifier, false, false, true, true, true},
                      KeyCase{Qt::NoModifier, false, false, false, false, false}));

TEST(ModifierKeySides, LeftAndRightShiftAreToldApart)
{
    QWidget widget;
    widget.show();
    // The wait lets the window be exposed, so windowHandle below returns its window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, kvr::test::patient(30000)));
    QWindow* window = widget.windowHandle();
    // The QTest press sets the Shift modifier; the native event sent next then tells which side is
    // down.
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    // The left Shift key as X11 reports it: key code 50, key symbol Shift_L.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50, 0xffe1, 0);
    QCoreApplication::sendEvent(&widget, &left);
    EXPECT_TRUE(TestShiftL());
    EXPECT_FALSE(TestShiftR());
    EXPECT_FALSE(TestCTRL_ALT());
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
    // Releasing Shift clears both sides.
    EXPECT_FALSE(TestShiftL());
    EXPECT_FALSE(TestShiftR());
}

} // namespace
} // namespace kvr
