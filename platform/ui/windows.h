// Creation, destruction, geometry and painting of window models. Every
// Win32 window call and every class-library window method ends here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace zendra::ui {

// Height of a status bar in pixels.
constexpr int kStatusBarHeight = 23;
// Window coordinates and sizes are kept within this many pixels.
constexpr int kMaxCoordinate = 32767;

HWND CreateWindowModel(WindowKind kind, HWND parent, const std::string& text, DWORD style,
                       DWORD ex_style, Rect rect, int id);
// Destroys the window and its children; the destroy event reaches the bound
// objects, parents before children.
void DestroyWindowModel(HWND window);
bool IsLive(HWND window);
// Top-level windows in creation order.
const std::vector<HWND>& Frames();
HWND FrameOf(HWND window);

HWND FindChildById(HWND parent, int id);
// Searches the whole tree below the frame for a control of that name.
HWND FindByName(HWND frame, const std::string& name);

// Raises an event on the window's bound object; true when a handler took it.
bool Deliver(HWND window, WindowEvent event, WindowEventData* data = nullptr);

// Geometry. Frames are placed on the screen by their outer rectangle; the
// client size changing applies the children's resize rules.
void SetWindowRect(HWND window, Rect rect);
// A change asked for by the user (dragging, the script's size): the frame's
// minimum tracking size applies.
void SetFrameSizeByUser(HWND frame, int width, int height);
// Window rectangle on the screen (outer rectangle for frames).
Rect ScreenRect(HWND window);
// Position of the window relative to the client area of its frame.
Rect RectInFrame(HWND window);
void ApplyResizeRules(HWND frame, int dw, int dh);
// Moves the status bar to the bottom of its frame's client area.
void LayoutStatusBar(HWND frame);

void SetVisible(HWND window, bool visible);
void SetEnabled(HWND window, bool enabled);
void SetParentWindow(HWND window, HWND parent);

// Painting: invalidation is collected and painted before the next input.
// Update paints the window's invalid parts now and brings the display up to
// date with every model.
void Invalidate(HWND window);
void Update(HWND window);
void PaintPending();
// Marks that the display must be brought up to date with the models.
void Touch();
bool TakeTouched();

// Checks one radio button and clears the others of its group.
void CheckRadio(HWND button);
// Moves a scroll bar's position as the request says and clamps it.
void MoveScrollPosition(HWND bar, int code, int thumb);

} // namespace zendra::ui
