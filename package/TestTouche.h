#pragma once
// Modifier-key tests: true while the named keys are held at the moment of the call.
// The keyboard state comes from the GUI's own record of key events; it tells Shift, Ctrl and
// Alt apart but not the left key from the right one, so both Shift tests answer for either
// Shift key.

namespace kvr {

bool TestShiftL();
bool TestShiftR();
bool TestCTRL_LR();
bool TestALT_ALTGr();  // AltGr included
bool TestCTRL_ALT();

} // namespace kvr
