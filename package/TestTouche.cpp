#include "TestTouche.h"

#include "Application.h"

#include <QApplication>

namespace kvr {

using platform::Application;

namespace {
// No keyboard without a GUI application.
bool hasKeyboard() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
} // namespace

bool TestShiftL() { return hasKeyboard() && Application::shiftLeftDown(); }
bool TestShiftR() { return hasKeyboard() && Application::shiftRightDown(); }
bool TestCTRL_LR() { return hasKeyboard() && Application::ctrlDown(); }
bool TestALT_ALTGr() { return hasKeyboard() && Application::altDown(); }
bool TestCTRL_ALT() { return TestCTRL_LR() || TestALT_ALTGr(); }

} // namespace kvr
