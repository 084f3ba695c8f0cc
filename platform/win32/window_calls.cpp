// The Win32 window calls over the window models.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/resource/resource.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

using namespace zendra::ui;

namespace {
// Turns position and size into edges, the right and bottom ones exclusive: x 10, y 20, w 300, h
// 200 becomes 10, 20, 310, 220.
RECT ToRect(const Rect& r) {
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}
} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    MessageBoxRequest request;
    // An owner that is no longer live is dropped, and the box is still shown without one.
    request.owner = IsLive(owner) ? owner : nullptr;
    request.text = text ? text : "";
    request.caption = caption ? caption : "Error";
    request.flags = type;
    return ShowMessageBox(request);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!IsLive(window) || !rect)
        return FALSE;
    *rect = ToRect(ScreenRect(window));
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    // Client coordinates start at the window's own client corner, so left and top are 0 and the
    // other edges equal the client size.
    if (!IsLive(window) || !rect)
        return FALSE;
    *rect = RECT{0, 0, window->ClientWidth(), window->ClientHeight()};
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    if (!IsLive(window))
        return FALSE;
    SetWindowRect(window, Rect{x, y, width, height});
    if (repaint)
        Update(window);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!IsLive(window))
        return FALSE;
    // Read before the change, because the result tells whether the window was visible earlier, not
    // whether the call worked.
    bool was = window->visible;
    // Any command but SW_HIDE simply shows the window; SW_MAXIMIZE does not maximize it here.
    SetVisible(window, command != SW_HIDE);
    return was ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    if (!IsLive(window))
        return FALSE;
    // The result is the earlier state: TRUE means the window had been disabled, whatever is asked
    // for now.
    bool was_disabled = !window->enabled;
    SetEnabled(window, enable != FALSE);
    return was_disabled ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
    return IsLive(window) ? TRUE : FALSE;
}
BOOL IsWindowVisible(HWND window) {
    return IsLive(window) && window->visible ? TRUE : FALSE;
}
BOOL IsWindowEnabled(HWND window) {
    return IsLive(window) && window->enabled ? TRUE : FALSE;
}

// The rectangle and erase flag are ignored; the window is invalidated as a whole.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (!IsLive(window))
        return FALSE;
    Invalidate(window);
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    if (!IsLive(window))
        return FALSE;
    Update(window);
    return TRUE;
}

BOOL DestroyWindow(HWND window) {
    if (!IsLive(window))
        return FALSE;
    DestroyWindowModel(window);
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (!IsLive(window))
        return FALSE;
    window->text = text ? text : "";
    Touch();
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    if (!IsLive(window) || !buffer || size <= 0)
        return 0;
    // One byte is reserved for the zero: with size 5, "Window" is cut to "Wind" and 4 is returned.
    size_t n = std::min(window->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, window->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HWND GetDlgItem(HWND dialog, int id) {
    return FindChildById(dialog, id);
}
HWND GetParent(HWND window) {
    return IsLive(window) ? window->parent : nullptr;
}

HWND SetParent(HWND window, HWND parent) {
    if (!IsLive(window))
        return nullptr;
    // Taken before SetParentWindow, since the caller is owed the previous parent.
    HWND old = window->parent;
    SetParentWindow(window, parent);
    return old;
}

void DragAcceptFiles(HWND window, BOOL accept) {
    if (!IsLive(window))
        return;
    if (accept)
        window->ex_style |= WS_EX_ACCEPTFILES;
    else
        window->ex_style &= ~WS_EX_ACCEPTFILES;
}

BOOL SystemParametersInfoA(UINT action, UINT, void* data, UINT) {
    if (action != SPI_GETWORKAREA || !data || !zendra::ui::HasBackend())
        return FALSE;
    const zendra::ui::Rect area = zendra::ui::CurrentBackend().WorkArea();
    *static_cast<RECT*>(data) = RECT{area.x, area.y, area.x + area.w, area.y + area.h};
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must fill in dwOSVersionInfoSize beforehand; a smaller value fails and leaves the
    // structure unwritten.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA))
        return FALSE;
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

// A batch of restacking steps, each a window and the sibling it goes behind, or null for first
// place. It is owned by the caller until EndDeferWindowPos or a failed DeferWindowPos deletes it.
struct HDWP__ {
    std::vector<std::pair<HWND, HWND>> steps;
};

HDWP BeginDeferWindowPos(int count) {
    if (count < 0)
        return nullptr;
    auto* batch = new HDWP__;
    batch->steps.reserve(static_cast<size_t>(count));
    return batch;
}

HDWP DeferWindowPos(HDWP batch, HWND window, HWND after, int, int, int, int, UINT flags) {
    if (!batch)
        return nullptr;
    // Both windows must be live and share a parent, and both SWP_NOMOVE and SWP_NOSIZE must be
    // set. A failure deletes the batch with its earlier steps, so the caller must carry on with
    // the returned pointer, not the old one.
    bool bad = !IsLive(window) || (after && (!IsLive(after) || after->parent != window->parent)) ||
               (flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
    if (bad) {
        delete batch;
        return nullptr;
    }
    // With SWP_NOZORDER the step is still checked, but nothing is recorded.
    if (!(flags & SWP_NOZORDER))
        batch->steps.emplace_back(window, after);
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
    if (!batch)
        return FALSE;
    for (auto [window, after] : batch->steps) {
        // A window may have been destroyed or lost its parent since its step was recorded; that
        // step is skipped and the rest still run.
        if (!IsLive(window) || !window->parent)
            continue;
        auto& kids = window->parent->children;
        // The window is removed before the search because erasing shifts positions. For children
        // A, B, C and the step "A after C", the list becomes B, C and then B, C, A. If the sibling
        // has left this parent, the window goes last. Later steps work on the order left by
        // earlier ones.
        std::erase(kids, window);
        auto at = after ? std::find(kids.begin(), kids.end(), after) : kids.begin();
        kids.insert(after && at != kids.end() ? at + 1 : at, window);
    }
    delete batch;
    Touch();
    return TRUE;
}
