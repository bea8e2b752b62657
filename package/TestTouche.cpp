/*
 * Each modifier test answers false when the process runs no GUI application, else asks the
 * platform application; TestCTRL_ALT is true when either Ctrl or Alt is held.
 */
#include "package/TestTouche.h"

#include "platform/gui/Application.h"
#include "package/Messages.h"

namespace kvr {

using platform::Application;

// No keyboard without a GUI application.
bool TestShiftL() { return HasGuiApplication() && Application::shiftLeftDown(); }
bool TestShiftR() { return HasGuiApplication() && Application::shiftRightDown(); }
bool TestCTRL_LR() { return HasGuiApplication() && Application::ctrlDown(); }
bool TestALT_ALTGr() { return HasGuiApplication() && Application::altDown(); }
bool TestCTRL_ALT() { return TestCTRL_LR() || TestALT_ALTGr(); }

} // namespace kvr
