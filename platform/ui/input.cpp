/*
 * Turns user input into model changes and window events. Most functions test that the target can
 * take input, update the model, deliver the event and then paint what is pending, so a handler
 * already sees the new state. Handlers may destroy windows, which is why IsLive is asked again
 * wherever work follows a delivery.
 */
#include "platform/ui/input.h"

#include "platform/ui/desktop.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

// One hidden or disabled ancestor is enough to block input to everything below it.
bool Usable(HWND w) {
    for (HWND p = w; p; p = p->parent)
        if (!IsLive(p) || !p->visible || !p->enabled)
            return false;
    return true;
}

void Finish() {
    PaintPending();
}

} // namespace

void Click(HWND control) {
    if (!Usable(control))
        return;
    if (control->kind == WindowKind::RadioButton)
        CheckRadio(control);
    Deliver(control, WindowEvent::click);
    Finish();
}

void Scroll(HWND bar, int code, int thumb) {
    if (!Usable(bar) || bar->kind != WindowKind::ScrollBar)
        return;
    MoveScrollPosition(bar, code, thumb);
    WindowEventData data;
    data.scroll_code = code;
    // Only thumb requests carry a position; for line and page requests the handler gets 0.
    data.scroll_position =
        (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? bar->scroll.pos : 0;
    Deliver(bar, WindowEvent::scroll, &data);
    // Thumb requests are left out because the caller ends a drag itself, and an end request must
    // not cause another.
    if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION && code != SB_ENDSCROLL && IsLive(bar)) {
        WindowEventData end;
        end.scroll_code = SB_ENDSCROLL;
        Deliver(bar, WindowEvent::scroll, &end);
    }
    Finish();
}

namespace {

// The frame's first visible, enabled scroll bar of that direction.
HWND FrameScrollBar(HWND frame, bool vertical) {
    if (!IsLive(frame))
        return nullptr;
    // Looks at the frame's direct children only; a bar nested deeper is not found.
    for (HWND c : frame->children)
        if (c->kind == WindowKind::ScrollBar && c->visible && c->enabled &&
            ((c->style & SBS_VERT) != 0) == vertical)
            return c;
    return nullptr;
}

void ScrollRepeated(HWND bar, int code, int times) {
    // Tested before each round, as a handler may destroy the bar; a frame without a matching bar
    // gives null and no round at all.
    for (int i = 0; i < times && IsLive(bar); ++i)
        Scroll(bar, code);
}

} // namespace

void Wheel(HWND frame, HWND over, int notches, bool shift, bool sideways) {
    if (notches == 0)
        return;
    const bool over_horizontal =
        IsLive(over) && over->kind == WindowKind::ScrollBar && !(over->style & SBS_VERT);
    HWND bar = FrameScrollBar(frame, !(shift || sideways || over_horizontal));
    // Three notches down are three separate SB_PAGEDOWN requests, each with its own events.
    ScrollRepeated(bar, notches > 0 ? SB_PAGEDOWN : SB_PAGEUP, notches > 0 ? notches : -notches);
}

bool PressScrollKey(HWND frame, ScrollKey key, bool shift) {
    bool vertical = !shift;
    int code = 0;
    switch (key) {
    case ScrollKey::Up:
    case ScrollKey::Left:
        // An arrow key picks the bar by its own direction, whatever Shift says.
        vertical = key == ScrollKey::Up;
        code = SB_LINEUP;
        break;
    case ScrollKey::Down:
    case ScrollKey::Right:
        vertical = key == ScrollKey::Down;
        code = SB_LINEDOWN;
        break;
    case ScrollKey::PageUp:
        code = SB_PAGEUP;
        break;
    case ScrollKey::PageDown:
        code = SB_PAGEDOWN;
        break;
    }
    ScrollRepeated(FrameScrollBar(frame, vertical), code, 1);
    return true;
}

void DropFiles(HWND frame, const std::vector<std::string>& files) {
    if (!Usable(frame) || !(frame->ex_style & WS_EX_ACCEPTFILES) || files.empty())
        return;
    WindowEventData data;
    data.files = files;
    Deliver(frame, WindowEvent::drop_files, &data);
    Finish();
}

void Close(HWND frame) {
    if (!IsLive(frame) || !frame->visible)
        return;
    Deliver(frame, WindowEvent::close);
    Finish();
}

void ResizeByUser(HWND frame, int width, int height) {
    if (!Usable(frame))
        return;
    SetFrameSizeByUser(frame, width, height);
    Finish();
}

void MoveByUser(HWND frame, int x, int y) {
    if (!IsLive(frame))
        return;
    // Only the place changes. The frame need not be enabled or visible, and no event is raised
    // here.
    Rect r = frame->rect;
    r.x = x;
    r.y = y;
    SetWindowRect(frame, r);
}

void Maximize(HWND frame) {
    MaximizedTo(frame, CurrentBackend().WorkArea());
}

void MaximizedTo(HWND frame, Rect outer) {
    if (!Usable(frame) || frame->maximized || !(frame->style & WS_MAXIMIZEBOX))
        return;
    // Delivered while the frame still has its old rectangle; the handler may destroy it.
    Deliver(frame, WindowEvent::maximize);
    if (!IsLive(frame))
        return;
    // Saved before SetWindowRect replaces the rectangle, or the size to return to would be lost.
    frame->restore_rect = frame->rect;
    frame->maximized = true;
    SetWindowRect(frame, outer);
    Finish();
}

} // namespace zendra::ui
