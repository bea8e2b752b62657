#pragma once
// Handling the application's pending events from inside a long routine of the package.

namespace kvr {

// True when the process runs a GUI application (windows, keyboard), not a bare core one.
bool HasGuiApplication();
// Handles the pending events and returns (nothing without an application object).
void ProcessMessages();
// True once the application was asked to end while a routine of ours was running.
bool ApplicationTerminated();
// The exit status of a program ended that way (non-zero after an unanswered scripted question).
int TerminationStatus();

} // namespace kvr
