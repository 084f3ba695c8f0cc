/*
 * Owns every window model from creation to deletion and keeps the registry that tells a live
 * handle from a stale one. Changes to geometry, visibility or state are written into the model,
 * mark it for painting where its picture is affected, and set one shared flag saying the display
 * is behind. Painting later walks the tree, fills the pixels of static controls, raises paint
 * events on bound objects and lets the backend synchronise once. Handlers may create or destroy
 * windows while an event is delivered, so walks that raise paint events work on copied lists and
 * check each handle again.
 */
#include "platform/ui/windows.h"

#include <algorithm>

#include "platform/ui/desktop.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

// Registry behind IsLive. A handle is in it from the end of its setup in CreateWindowModel until
// just before its deletion.
std::vector<HWND>& LiveWindows() {
    static std::vector<HWND> live;
    return live;
}
std::vector<HWND>& FrameList() {
    static std::vector<HWND> frames;
    return frames;
}
// Set by Touch and cleared by TakeTouched, so many model changes between two synchronisations cost
// the backend one.
bool g_touched = false;
// True while an Update is running. A nested Update sees it and leaves the synchronisation to the
// outer one.
bool g_painting = false;

// Drawing through GDI changes pixels without passing through the functions here, so the flush
// callback has to mark the display as behind.
void SurfaceFlushed(GdiSurface*) {
    Touch();
}

// Registered as the surface provider by CreateWindowModel. The surface returned belongs to the
// window and goes away with it.
GdiSurface* ProvideSurface(HWND window) {
    if (!IsLive(window) || window->kind != WindowKind::Static)
        return nullptr;
    return &window->surface.gdi;
}

bool HasSurface(HWND w) {
    return w->kind == WindowKind::Static;
}

void ResizeSurface(HWND w) {
    if (HasSurface(w))
        w->surface.Resize(w->ClientWidth(), w->ClientHeight(), w->background);
}

// What the control itself draws before its paint event: the background and,
// for a picture box, its picture centred.
void DefaultPaint(HWND w) {
    if (!HasSurface(w))
        return;
    // Painting starts from a surface of the current client size filled with the background, so
    // nothing of the previous picture remains around a smaller one.
    ResizeSurface(w);
    w->surface.Fill(w->background);
    if (!w->picture)
        return;
    const Picture& p = *w->picture;
    // The offsets turn negative when the picture is larger than the surface, which trims it on
    // both sides. A picture 100 wide on a surface 40 wide gives ox = -30, so columns 30 to 69 are
    // shown and the checks below skip the rest.
    int ox = (w->surface.width - p.width) / 2;
    int oy = (w->surface.height - p.height) / 2;
    for (int y = 0; y < p.height; ++y) {
        int sy = oy + y;
        if (sy < 0 || sy >= w->surface.height)
            continue;
        for (int x = 0; x < p.width; ++x) {
            int sx = ox + x;
            if (sx < 0 || sx >= w->surface.width)
                continue;
            w->surface.pixels[static_cast<size_t>(sy) * w->surface.width + sx] =
                p.pixels[static_cast<size_t>(y) * p.width + x];
        }
    }
}

// Used for hidden subtrees during a paint. Dropping their flags loses nothing, since SetVisible
// invalidates a window when it is shown again.
void ClearPaintFlags(HWND w) {
    w->needs_paint = false;
    for (HWND c : w->children)
        ClearPaintFlags(c);
}

void PaintTree(HWND w) {
    if (!IsLive(w))
        return;
    // Cleared before the event is raised, so that an Invalidate made by the paint handler survives
    // and leads to another paint later.
    w->needs_paint = false;
    DefaultPaint(w);
    Deliver(w, WindowEvent::paint);
    // The handler may have destroyed the window, so nothing of it may be read before this check.
    if (!IsLive(w))
        return;
    // A copy, because handlers of the children may add or remove siblings and so change the
    // original vector during the loop.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        if (IsLive(c) && c->visible)
            PaintTree(c);
        else if (IsLive(c))
            ClearPaintFlags(c);
    Touch();
}

// Finds the topmost invalid windows. Once one is found its whole visible subtree is repainted, so
// there is no need to look further down that branch.
void PaintDirty(HWND w) {
    if (!IsLive(w))
        return;
    if (w->needs_paint) {
        PaintTree(w);
        return;
    }
    std::vector<HWND> kids = w->children;
    for (HWND c : kids)
        PaintDirty(c);
}

// Takes a percentage of a size change in whole pixels and carries the hundredths left over to the
// next call. With 50 percent, a change of 3 gives 150, so 1 pixel and a remainder of 50; the next
// change of 3 gives 200, so 2 pixels and 0. Without the carry, a control would drift as a frame is
// sized in small steps. The remainder keeps its sign, so shrinking back undoes growing.
int Apply(int change, int percent, int& remainder) {
    long long total = static_cast<long long>(change) * percent + remainder;
    long long move = total / 100;
    remainder = static_cast<int>(total - move * 100);
    return static_cast<int>(move);
}

} // namespace

void Surface::Resize(int w, int h, Color fill) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // An unchanged size keeps the pixels, so drawing already done is not wiped by a needless
    // resize.
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
    // The GDI view has to be renewed with every assign, because the vector may have moved its
    // storage. The stride is in bytes, four to a pixel.
    gdi.width = w;
    gdi.height = h;
    gdi.stride = 4 * w;
    gdi.pixels = reinterpret_cast<BYTE*>(pixels.data());
    gdi.dirty = RECT{0, 0, 0, 0};
}

void Surface::Fill(Color c) {
    std::fill(pixels.begin(), pixels.end(), c);
}

// Builds the model, links it into the tree and leaves it marked for its first paint. The
// allocation is released by DestroyWindowModel. A window without a parent is listed among the
// frames whatever its kind.
HWND CreateWindowModel(WindowKind kind, HWND parent, const std::string& text, DWORD style,
                       DWORD ex_style, Rect rect, int id) {
    static bool provider_set = false;
    if (!provider_set) {
        SetWindowSurfaceProvider(&ProvideSurface);
        provider_set = true;
    }
    HWND w = new HWND__;
    w->surface.gdi.flushed = &SurfaceFlushed;
    w->surface.gdi.owner = w;
    w->kind = kind;
    w->parent = parent;
    w->text = text;
    w->style = style;
    w->ex_style = ex_style;
    w->rect = rect;
    w->id = id;
    w->visible = (style & WS_VISIBLE) != 0;
    w->enabled = (style & WS_DISABLED) == 0;
    // Has to come before ResizeSurface below, which fills the new pixels with this colour.
    if (kind == WindowKind::Static && parent)
        w->background = kWhite;
    LiveWindows().push_back(w);
    if (parent)
        parent->children.push_back(w);
    else
        FrameList().push_back(w);
    // Without a backend the insets stay zero, and the client area is then as large as the outer
    // rectangle.
    if (kind == WindowKind::Frame && HasBackend())
        w->insets = CurrentBackend().Insets();
    ResizeSurface(w);
    w->needs_paint = true;
    Touch();
    return w;
}

// Compares the pointer with the registry and never reads through it, so it can be asked about null
// or a handle whose window is already deleted.
bool IsLive(HWND window) {
    if (!window)
        return false;
    auto& live = LiveWindows();
    return std::find(live.begin(), live.end(), window) != live.end();
}

const std::vector<HWND>& Frames() {
    return FrameList();
}

HWND FrameOf(HWND window) {
    while (window && window->parent)
        window = window->parent;
    return window;
}

void DestroyWindowModel(HWND window) {
    if (!IsLive(window) || window->destroyed)
        return;
    // Set before any handler runs, so that a handler destroying the same window again returns at
    // the check above instead of deleting it twice.
    window->destroyed = true;
    Deliver(window, WindowEvent::destroy);
    if (window->binding)
        window->binding->OnWindowDestroyed();
    // From here on Deliver finds no object, so no event can reach one that has been told to forget
    // the window.
    window->binding = nullptr;
    // Destroying a child erases it from this vector, which is what brings the loop to its end.
    // Working from the back avoids shifting the remaining children.
    while (!window->children.empty()) {
        HWND child = window->children.back();
        if (IsLive(child) && !child->destroyed)
            DestroyWindowModel(child);
        else
            window->children.pop_back();
    }
    if (window->parent)
        std::erase(window->parent->children, window);
    std::erase(FrameList(), window);
    // A frame refers to its status bar by a plain pointer besides the child list, so that pointer
    // must be cleared before the deletion.
    for (HWND f : FrameList())
        if (f->status_bar == window)
            f->status_bar = nullptr;
    std::erase(LiveWindows(), window);
    delete window;
    Touch();
}

// Looks at direct children only; with duplicate ids the first in stacking order wins.
HWND FindChildById(HWND parent, int id) {
    if (!IsLive(parent))
        return nullptr;
    for (HWND c : parent->children)
        if (c->id == id)
            return c;
    return nullptr;
}

// Searches depth first and tests each child before its descendants. The first match wins, and the
// starting window itself is not compared.
HWND FindByName(HWND frame, const std::string& name) {
    if (!IsLive(frame))
        return nullptr;
    for (HWND c : frame->children) {
        if (c->name == name)
            return c;
        if (HWND found = FindByName(c, name))
            return found;
    }
    return nullptr;
}

bool Deliver(HWND window, WindowEvent event, WindowEventData* data) {
    if (!IsLive(window) || !window->binding)
        return false;
    return window->binding->OnWindowEvent(event, data);
}

// Clamps the request, stores it, then lets everything that depends on the client size follow. A
// rectangle equal to the present one after clamping changes nothing and causes no paint.
void SetWindowRect(HWND window, Rect rect) {
    if (!IsLive(window))
        return;
    rect.x = std::clamp(rect.x, -kMaxCoordinate, kMaxCoordinate);
    rect.y = std::clamp(rect.y, -kMaxCoordinate, kMaxCoordinate);
    rect.w = std::clamp(rect.w, 0, kMaxCoordinate);
    rect.h = std::clamp(rect.h, 0, kMaxCoordinate);
    if (window->IsFrame() && (window->style & WS_THICKFRAME)) {
        // As on the desktop, a sizing frame never gets below its minimum
        // tracking size, whoever sizes it.
        rect.w = std::max(rect.w, window->min_track_w);
        rect.h = std::max(rect.h, window->min_track_h);
    }
    if (rect == window->rect)
        return;
    // Must be read before the new rectangle is stored, because the resize rules work on the
    // difference between the old and the new client size.
    int old_cw = window->ClientWidth(), old_ch = window->ClientHeight();
    window->rect = rect;
    ResizeSurface(window);
    if (window->IsFrame()) {
        int dw = window->ClientWidth() - old_cw, dh = window->ClientHeight() - old_ch;
        if (dw != 0 || dh != 0)
            ApplyResizeRules(window, dw, dh);
        // Runs after the rules, so the bar's place always follows from the final client size.
        LayoutStatusBar(window);
    }
    Invalidate(window);
    if (window->parent)
        Invalidate(window->parent);
}

// Applies the minimum to any frame, also one without WS_THICKFRAME, which SetWindowRect would not
// hold to it. The position is kept and the frame no longer counts as maximised.
void SetFrameSizeByUser(HWND frame, int width, int height) {
    if (!IsLive(frame))
        return;
    Rect r = frame->rect;
    r.w = std::max(width, frame->min_track_w);
    r.h = std::max(height, frame->min_track_h);
    frame->maximized = false;
    SetWindowRect(frame, r);
}

// Adds up the client origins of all ancestors; the size is left alone. A control at (10, 20) in a
// frame at (100, 50) with insets of 4 left and 23 top lands at (114, 93). The window must be live,
// as it is read without a check.
Rect ScreenRect(HWND window) {
    Rect r = window->rect;
    for (HWND p = window->parent; p; p = p->parent) {
        if (p->IsFrame()) {
            r.x += p->rect.x + p->insets.left;
            r.y += p->rect.y + p->insets.top;
        } else {
            r.x += p->rect.x + p->Edge();
            r.y += p->rect.y + p->Edge();
        }
    }
    return r;
}

// The same sum as ScreenRect, but it stops below the frame, so the frame's position and insets
// stay out of it.
Rect RectInFrame(HWND window) {
    Rect r = window->rect;
    for (HWND p = window->parent; p && !p->IsFrame(); p = p->parent) {
        r.x += p->rect.x + p->Edge();
        r.y += p->rect.y + p->Edge();
    }
    return r;
}

// Moves and sizes direct children only. It does not invalidate them; SetWindowRect does that for
// the whole frame afterwards.
void ApplyResizeRules(HWND frame, int dw, int dh) {
    for (HWND c : frame->children) {
        ResizeRule& rule = c->resize;
        if (!rule.active)
            continue;
        Rect r = c->rect;
        r.x += Apply(dw, rule.px, rule.rx);
        r.y += Apply(dh, rule.py, rule.ry);
        r.w = std::max(0, r.w + Apply(dw, rule.pw, rule.rw));
        r.h = std::max(0, r.h + Apply(dh, rule.ph, rule.rh));
        c->rect = r;
        ResizeSurface(c);
    }
    Touch();
}

void LayoutStatusBar(HWND frame) {
    HWND bar = frame->status_bar;
    if (!IsLive(bar))
        return;
    // With a client area of 400 by 300 the bar takes y = 277, width 400 and height 23.
    bar->rect =
        Rect{0, frame->ClientHeight() - kStatusBarHeight, frame->ClientWidth(), kStatusBarHeight};
    Touch();
}

void SetVisible(HWND window, bool visible) {
    if (!IsLive(window) || window->visible == visible)
        return;
    window->visible = visible;
    if (visible)
        Invalidate(window);
    // The parent is repainted for both showing and hiding, since hiding uncovers an area that the
    // window itself no longer paints.
    if (window->parent)
        Invalidate(window->parent);
    Touch();
}

void SetEnabled(HWND window, bool enabled) {
    if (!IsLive(window) || window->enabled == enabled)
        return;
    window->enabled = enabled;
    Touch();
}

// The window goes to the end of the new parent's children, so it becomes last in stacking and tab
// order. Its rectangle is not converted and now counts from the new parent's client area.
void SetParentWindow(HWND window, HWND parent) {
    if (!IsLive(window) || window->parent == parent)
        return;
    if (window->parent)
        std::erase(window->parent->children, window);
    window->parent = parent;
    if (parent)
        parent->children.push_back(window);
    Invalidate(window);
}

void Invalidate(HWND window) {
    if (!IsLive(window))
        return;
    window->needs_paint = true;
    Touch();
}

void Update(HWND window) {
    // A call from within a paint handler still paints its window at once but does not synchronise;
    // the outer call does so when all is painted.
    if (!IsLive(window) || g_painting) {
        if (IsLive(window) && g_painting)
            PaintDirty(window);
        return;
    }
    g_painting = true;
    PaintDirty(window);
    // As UpdateWindow, the painted window is on the screen when this
    // returns, also in the middle of long work inside one event.
    if (HasBackend() && TakeTouched())
        CurrentBackend().Sync();
    g_painting = false;
}

void PaintPending() {
    // A copy, as paint handlers may open or close frames. Hidden frames are skipped and keep their
    // flag until they are shown.
    std::vector<HWND> frames = FrameList();
    for (HWND f : frames)
        if (IsLive(f) && f->visible)
            Update(f);
}

void Touch() {
    g_touched = true;
}

bool TakeTouched() {
    bool t = g_touched;
    g_touched = false;
    return t;
}

// Example: among children A (WS_GROUP), B, C and D (WS_GROUP), checking C walks back to A and
// stops before D, so A and B are cleared and D keeps its state. Controls of other kinds within the
// range are left alone.
void CheckRadio(HWND button) {
    if (!IsLive(button))
        return;
    HWND parent = button->parent;
    if (!parent) {
        button->checked = true;
        return;
    }
    // The group runs from the control with WS_GROUP at or before the button
    // to the next control with WS_GROUP.
    auto& kids = parent->children;
    auto at = std::find(kids.begin(), kids.end(), button);
    auto first = at;
    while (first != kids.begin() && !((*first)->style & WS_GROUP))
        --first;
    auto last = at + 1;
    while (last != kids.end() && !((*last)->style & WS_GROUP))
        ++last;
    for (auto it = first; it != last; ++it)
        if ((*it)->kind == WindowKind::RadioButton)
            (*it)->checked = (*it == button);
    Touch();
}

void MoveScrollPosition(HWND bar, int code, int thumb) {
    if (!IsLive(bar))
        return;
    ScrollState& s = bar->scroll;
    // Wider than int, so that adding a step near the limits cannot overflow before the clamp. With
    // range 0 to 100, position 95 and page 10, the sum 105 ends as 100.
    long long pos = s.pos;
    switch (code) {
    case SB_LINEUP:
        pos -= s.line;
        break;
    case SB_LINEDOWN:
        pos += s.line;
        break;
    case SB_PAGEUP:
        pos -= s.page;
        break;
    case SB_PAGEDOWN:
        pos += s.page;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        pos = thumb;
        break;
    case SB_TOP:
        pos = s.min;
        break;
    case SB_BOTTOM:
        pos = s.max;
        break;
    default:
        return;
    }
    // The inner max keeps the bounds in order, which clamp requires, even if the model holds a
    // maximum below its minimum.
    s.pos = static_cast<int>(std::clamp<long long>(pos, s.min, std::max(s.min, s.max)));
    Touch();
}

} // namespace zendra::ui

// Never negative: a frame smaller than its insets has a client width of 0. A frame 200 wide with
// insets of 4 on each side gives 192.
int HWND__::ClientWidth() const {
    if (IsFrame())
        return std::max(0, rect.w - insets.left - insets.right);
    return std::max(0, rect.w - 2 * Edge());
}

int HWND__::ClientHeight() const {
    if (IsFrame())
        return std::max(0, rect.h - insets.top - insets.bottom);
    return std::max(0, rect.h - 2 * Edge());
}
