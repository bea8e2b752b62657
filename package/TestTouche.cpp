#include "TestTouche.h"

#include <QGuiApplication>

namespace kvr {

namespace {
Qt::KeyboardModifiers heldModifiers()
{
    if (!qGuiApp)
        return Qt::NoModifier;
    return QGuiApplication::queryKeyboardModifiers();
}

bool altHeld(Qt::KeyboardModifiers held) { return held & (Qt::AltModifier | Qt::GroupSwitchModifier); }
} // namespace

bool TestShiftL() { return heldModifiers() & Qt::ShiftModifier; }
bool TestShiftR() { return heldModifiers() & Qt::ShiftModifier; }
bool TestCTRL_LR() { return heldModifiers() & Qt::ControlModifier; }
bool TestALT_ALTGr() { return altHeld(heldModifiers()); }

bool TestCTRL_ALT()
{
    const Qt::KeyboardModifiers held = heldModifiers();
    return (held & Qt::ControlModifier) || altHeld(held);
}

} // namespace kvr
