// The FLTK backend: each frame is an ordinary desktop window, each control
// a thin widget that draws its model and hands mouse input to
// platform/ui/input.h. A frame's rectangle is the whole window with the
// window manager's decorations, as it reports them (insets 0 without a
// window manager); the FLTK window is its client area.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/desktop.h"

namespace zendra::ui {

// Opens the display; null when it cannot be opened. `step` (may be empty)
// runs one script line whenever the program is idle.
std::unique_ptr<Backend> MakeFltkBackend(std::function<bool()> step);

} // namespace zendra::ui
