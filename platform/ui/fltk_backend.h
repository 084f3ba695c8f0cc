// The FLTK backend: each frame is an ordinary desktop window, each control
// a thin widget that draws its model and hands mouse input to
// platform/ui/input.h. The window manager's decorations lie outside the
// frame, so the frame's insets are 0: a frame's rectangle is its client
// area on the screen.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/desktop.h"

namespace zendra::ui {

// Opens the display; null when it cannot be opened. `step` (may be empty)
// runs one script line whenever the program is idle.
std::unique_ptr<Backend> MakeFltkBackend(std::function<bool()> step);

} // namespace zendra::ui
