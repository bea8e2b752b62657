#pragma once
// Whether the process runs a GUI application, and another instance of it. The package's long
// routines keep the windows alive through the platform's event pump (platform/EventPump.h).

#include "platform/gui/WindowCaptions.h"

#include <optional>

namespace kvr {

// True when the process runs a GUI application (windows, keyboard), not a bare core one.
bool HasGuiApplication();

// Another running instance: a window of another process bearing this application's title
// (the caption other programs find it by); nullopt when there is none.
std::optional<platform::WindowRef> IsPrevInstance();

} // namespace kvr
