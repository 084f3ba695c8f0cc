// The model of a window or control: everything a backend needs to draw it
// and everything the class library reads back. A backend only draws these
// models and reports input through platform/ui/input.h; no logic lives in
// the widgets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/windef.h"

namespace zendra::ui {

// What a window model raises on the object bound to it.
enum class WindowEvent { paint, scroll, click, drop_files, close, destroy, maximize };

// The data of a raised event: the scroll request, or the dropped files.
struct WindowEventData {
    int scroll_code = 0;     // SB_ request
    int scroll_position = 0; // thumb position for SB_THUMBTRACK and SB_THUMBPOSITION
    std::vector<std::string> files;
};

// The object bound to a window (a class-library window). The model calls
// back through this interface only and knows nothing else of the object.
class WindowBinding {
  public:
    // True when a handler took the event; `data` may be null.
    virtual bool OnWindowEvent(WindowEvent event, WindowEventData* data) = 0;
    // The window is being destroyed: the object must forget it.
    virtual void OnWindowDestroyed() = 0;

  protected:
    ~WindowBinding() = default;
};

enum class WindowKind {
    Frame,
    PushButton,
    RadioButton,
    Static,
    ScrollBar,
    ListBox,
    ProgressBar,
    StatusBar
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// 0x00RRGGBB.
using Color = std::uint32_t;
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kFace = 0xD4D0C8; // the default background of forms and controls
constexpr Color kText = 0x000000;

// Pixels of a window's client area, 0x00RRGGBB (bytes B, G, R, X), top row
// first. Picture boxes carry one; GetDC of the window draws into it through
// the GDI surface that points at the same pixels.
struct Surface {
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    GdiSurface gdi;
    void Resize(int w, int h, Color fill);
    void Fill(Color c);
};

// A decoded picture for a picture box (the class library's bitmap).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first
};

struct ScrollState {
    int min = 0, max = 0, pos = 0;
    int line = 1, page = 10;
};

struct ProgressState {
    int min = 0, max = 100, pos = 0;
    bool show_percent = true;
};

struct StatusState {
    bool simple = true;
    std::vector<int> edges;         // right edge of every part, -1 = to the window's edge
    std::vector<std::string> texts; // one per part
    std::string simple_text;
};

// Resize rule of a control: percentages and the remainders carried.
struct ResizeRule {
    int px = 0, py = 0, pw = 0, ph = 0;
    int rx = 0, ry = 0, rw = 0, rh = 0;
    bool active = false;
};

// Decorations around a top-level window's client area.
struct FrameInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace zendra::ui

struct HWND__ {
    zendra::ui::WindowKind kind = zendra::ui::WindowKind::Static;
    int id = 0;
    std::string text; // caption or window text
    DWORD style = 0;
    DWORD ex_style = 0;
    zendra::ui::Rect rect; // child: relative to the parent's client area; frame: outer, on screen
    bool visible = false;
    bool enabled = true;
    bool destroyed = false;
    bool needs_paint = false;
    std::string name; // the class library's name of the control (e.g. "cb_Load")
    std::string font = "8.MS Sans Serif";
    zendra::ui::Color background = zendra::ui::kFace;
    zendra::ui::Color foreground = zendra::ui::kText;
    HWND parent = nullptr;
    std::vector<HWND> children;                   // in stacking (tab) order
    zendra::ui::WindowBinding* binding = nullptr; // the object bound to it, or null

    // Kind-specific state.
    bool checked = false;
    bool pushed = false;
    zendra::ui::ScrollState scroll;
    zendra::ui::ProgressState progress;
    zendra::ui::StatusState status;
    std::vector<std::string> items; // list box
    zendra::ui::Surface surface;    // picture boxes
    std::shared_ptr<const zendra::ui::Picture> picture;
    zendra::ui::ResizeRule resize;

    // Frames only.
    zendra::ui::FrameInsets insets;
    int min_track_w = 0, min_track_h = 0;
    bool maximized = false;
    zendra::ui::Rect restore_rect; // outer rectangle before maximising
    std::shared_ptr<const zendra::ui::Picture> icon;
    HWND status_bar = nullptr;

    bool IsFrame() const { return kind == zendra::ui::WindowKind::Frame; }
    // Size of the client area (frames: outer size less the insets; controls
    // with a static edge: less one pixel each side).
    int ClientWidth() const;
    int ClientHeight() const;
    int Edge() const { return (ex_style & 0x00020000u) ? 1 : 0; }
};
