#pragma once

namespace kvr::platform {

// Whether the program runs on a platform without a screen (offscreen or minimal): nobody sees a
// window there, so nobody can answer one.
bool noScreen();

} // namespace kvr::platform
