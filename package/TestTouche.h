#pragma once
// Modifier-key tests: true while the named keys are held at the moment of the call.
// Left and right Shift are told apart from the key events the program received; when the side
// is not known, both Shift tests answer for a held Shift key.

namespace kvr {

bool TestShiftL();
bool TestShiftR();
bool TestCTRL_LR();
bool TestALT_ALTGr();  // AltGr included
bool TestCTRL_ALT();

} // namespace kvr
