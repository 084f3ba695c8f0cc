// Draws a frame's client area from the window models into a picture: what
// the headless desktop shows. Controls are plain shapes; picture boxes show
// their pixels exactly.
#pragma once

#include <string>

#include "platform/ui/window.h"

namespace zendra::ui {

Picture ComposeFrame(HWND frame);

// Writes the picture as an 8-bit RGB PNG file; false when it cannot.
bool WritePng(const std::string& path, const Picture& picture);

} // namespace zendra::ui
