#include "platform/ui/input.h"

#include "platform/ui/desktop.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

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
    data.scroll_position =
        (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? bar->scroll.pos : 0;
    Deliver(bar, WindowEvent::scroll, &data);
    if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION && code != SB_ENDSCROLL && IsLive(bar)) {
        WindowEventData end;
        end.scroll_code = SB_ENDSCROLL;
        Deliver(bar, WindowEvent::scroll, &end);
    }
    Finish();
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
    Rect r = frame->rect;
    r.x = x;
    r.y = y;
    SetWindowRect(frame, r);
}

void Maximize(HWND frame) {
    if (!Usable(frame) || frame->maximized || !(frame->style & WS_MAXIMIZEBOX))
        return;
    Deliver(frame, WindowEvent::maximize);
    if (!IsLive(frame))
        return;
    frame->restore_rect = frame->rect;
    frame->maximized = true;
    SetWindowRect(frame, CurrentBackend().WorkArea());
    Finish();
}

} // namespace zendra::ui
