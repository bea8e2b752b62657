#pragma once
// Whether the process runs a GUI application. The package's long routines keep the windows alive
// through the platform's event pump (platform/EventPump.h).

namespace kvr {

// True when the process runs a GUI application (windows, keyboard), not a bare core one.
bool HasGuiApplication();

} // namespace kvr
