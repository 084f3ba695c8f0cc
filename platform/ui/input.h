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
// The mouse wheel over a control of the frame (`over` may be null): each
// notch is one page request on the frame's vertical scroll bar, or on the
// horizontal one with Shift, for a sideways wheel or over that bar. `notches`
// counts downwards (right) positive.
void Wheel(HWND frame, HWND over, int notches, bool shift, bool sideways);
// A key that scrolls the view, as a focused scroll bar takes it: the arrows
// are line requests, Page Up and Page Down page requests on the vertical
// bar, or on the horizontal one with Shift. False when the key is not one of
// them.
enum class ScrollKey { Up, Down, Left, Right, PageUp, PageDown };
bool PressScrollKey(HWND frame, ScrollKey key, bool shift);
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
// The window manager has maximised the frame to that outer rectangle.
void MaximizedTo(HWND frame, Rect outer);

} // namespace zendra::ui
