// User input, as every backend and the script runner deliver it. Each
// function is the one path for its kind of input: a mouse click in the
// window and a script's click both end in Click.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace zendra::ui {

// A push button is clicked, or an option button is chosen (it becomes
// checked first). Nothing happens for a hidden or disabled control.
void Click(HWND control);
// A scroll request on a scroll bar: the position moves as the request says,
// then the scroll event is raised; line, page, top and bottom requests end with
// SB_ENDSCROLL as a released mouse button does.
void Scroll(HWND bar, int code, int thumb = 0);
// Files dropped on a window that accepts them.
void DropFiles(HWND frame, const std::vector<std::string>& files);
// The window's close box.
void Close(HWND frame);
// The user drags the frame to a new outer size.
void ResizeByUser(HWND frame, int width, int height);
// The user moves the frame (outer position on the screen).
void MoveByUser(HWND frame, int x, int y);
// The maximise box.
void Maximize(HWND frame);

} // namespace zendra::ui
