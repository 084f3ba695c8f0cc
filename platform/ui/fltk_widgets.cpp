/*
 * Draws the control models with FLTK and turns FLTK's events back into the shared input calls such
 * as Click, Scroll and Wheel. The models hold the state: a view keeps a bare handle and a little
 * mouse state, so handlers test IsLive before they touch a model. FrameWindow::SyncChildren hands
 * the visible models below the frame to a pool of views, which then draw and react through
 * whichever model they were last given. Size and place travel both ways, and the syncing flag
 * stops a move made by the backend from returning as user input.
 */
#include "platform/ui/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/ui/control_models.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

// The colour is packed as 0xRRGGBB: 0x3070C0 gives red 48, green 112 and blue 192.
Fl_Color ToFl(Color c) {
    return fl_rgb_color((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Button texts mark their shortcut with '&', which FLTK underlines too;
// other texts are drawn as they are.
void DrawText(const std::string& text, int x, int y, int w, int h, Fl_Align align, Fl_Color color,
              bool shortcut = false) {
    fl_font(FL_HELVETICA, 12);
    fl_color(color);
    // This is a global FLTK switch, so it is set back to 0 after the call; otherwise later texts
    // would lose their '&' too.
    fl_draw_shortcut = shortcut ? 1 : 0;
    // The final 0 turns off FLTK's symbols, so an '@' in a text is drawn as a character.
    fl_draw(text.c_str(), x, y, w, h, align, nullptr, 0);
    fl_draw_shortcut = 0;
}

bool Vertical(HWND m) {
    return (m->style & SBS_VERT) != 0;
}

std::vector<std::string> UriList(const char* text) {
    std::vector<std::string> files;
    std::string all = text ? text : "";
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of("\r\n", at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Stepping over one character is enough for "\r\n": the '\n' left behind yields an empty
        // line, which is skipped below.
        at = end == std::string::npos ? all.size() : end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("file://", 0) == 0) {
            line = line.substr(7);
            // What stands before the first slash is a host name. With no slash there is no path,
            // so the line becomes empty and is dropped at the end.
            if (!line.empty() && line[0] != '/')
                line =
                    line.substr(line.find('/') == std::string::npos ? line.size() : line.find('/'));
            std::string decoded;
            for (size_t i = 0; i < line.size(); ++i) {
                // A '%' without two hex digits after it stays as it is, so "100%" survives and
                // stoi is never given a text it would throw on.
                if (line[i] == '%' && i + 2 < line.size() &&
                    std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
                    decoded += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    decoded += line[i];
                }
            }
            line = decoded;
        }
        if (!line.empty())
            files.push_back(line);
    }
    return files;
}

// With ZENDRA_PAINT_LOG naming a file, each new status-bar text and
// progress position is appended to it as it is drawn: how the window tests
// watch what reaches the screen during long work.
void LogPainted(HWND m) {
    // Read once, at the first call; a later change of the environment has no effect.
    static const char* const path = std::getenv("ZENDRA_PAINT_LOG");
    if (!path || !*path)
        return;
    std::string line;
    if (m->kind == WindowKind::StatusBar) {
        line = "status";
        for (const std::string& text : m->status.texts)
            line += " |" + text;
    } else {
        line =
            "progress " + std::to_string(m->progress.pos) + " / " + std::to_string(m->progress.max);
    }
    // Remembers the last line per control, because a control is also redrawn when its text or
    // position has not changed.
    static std::map<HWND, std::string> last;
    if (last[m] == line)
        return;
    last[m] = line;
    // Opening and closing the file for each line flushes it, so a reader sees the line at once.
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

} // namespace

void ControlView::draw() {
    HWND m = model_;
    // A model can die before the next SyncChildren takes it from this view; until then the view
    // draws nothing.
    if (!IsLive(m))
        return;
    // From here on every case must leave the switch with break, not return, so that the clip is
    // popped at the end.
    fl_push_clip(x(), y(), w(), h());
    switch (m->kind) {
    case WindowKind::PushButton:
        // The button looks sunken while the mouse holds it or while the model itself is marked as
        // pushed.
        fl_draw_box(pressed_ || m->pushed ? FL_DOWN_BOX : FL_UP_BOX, x(), y(), w(), h(),
                    ToFl(kFace));
        DrawText(m->text, x(), y(), w(), h(), FL_ALIGN_CENTER,
                 m->enabled ? FL_BLACK : FL_INACTIVE_COLOR, true);
        break;
    case WindowKind::RadioButton: {
        fl_color(ToFl(kFace));
        fl_rectf(x(), y(), w(), h());
        // The circle is 13 pixels wide and centred in height: in a control 21 high it starts 4
        // pixels down. The dot is inset by 3 on each side, which leaves 7.
        int d = 13, cx = x() + 3, cy = y() + (h() - d) / 2;
        fl_color(FL_WHITE);
        fl_pie(cx, cy, d, d, 0, 360);
        fl_color(FL_DARK3);
        fl_arc(cx, cy, d, d, 0, 360);
        if (m->checked) {
            fl_color(FL_BLACK);
            fl_pie(cx + 3, cy + 3, d - 6, d - 6, 0, 360);
        }
        DrawText(m->text, x() + d + 5, y(), w() - d - 5, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE,
                 m->enabled ? FL_BLACK : FL_INACTIVE_COLOR, true);
        break;
    }
    case WindowKind::Static: {
        int e = m->Edge();
        if (e)
            fl_draw_box(FL_THIN_DOWN_FRAME, x(), y(), w(), h(), FL_BLACK);
        const Surface& s = m->surface;
        if (s.width > 0 && s.height > 0) {
            // fl_draw_image wants separate red, green and blue bytes, so the packed pixels are
            // unpacked first. The picture is then shifted by the edge width to lie inside the
            // frame.
            std::vector<unsigned char> rgb(static_cast<size_t>(s.width) * s.height * 3);
            for (size_t i = 0; i < s.pixels.size(); ++i) {
                rgb[3 * i] = static_cast<unsigned char>(s.pixels[i] >> 16);
                rgb[3 * i + 1] = static_cast<unsigned char>(s.pixels[i] >> 8);
                rgb[3 * i + 2] = static_cast<unsigned char>(s.pixels[i]);
            }
            fl_draw_image(rgb.data(), x() + e, y() + e, s.width, s.height, 3);
        }
        break;
    }
    case WindowKind::ScrollBar:
        DrawScrollBar(m);
        break;
    case WindowKind::ListBox: {
        fl_draw_box(FL_DOWN_BOX, x(), y(), w(), h(), FL_WHITE);
        int line = 0;
        for (const std::string& item : m->items) {
            DrawText(item, x() + 3, y() + 2 + 14 * line, w() - 6, 14,
                     FL_ALIGN_LEFT | FL_ALIGN_INSIDE, FL_BLACK);
            ++line;
        }
        break;
    }
    case WindowKind::ProgressBar: {
        LogPainted(m);
        fl_draw_box(FL_THIN_DOWN_BOX, x(), y(), w(), h(), ToFl(kFace));
        const ProgressState& p = m->progress;
        // An empty or reversed range has no filled part and no percentage, which also avoids a
        // division by zero.
        int span = p.max - p.min;
        if (span > 0) {
            // The fill runs inside a 2-pixel margin: with a width of 104, a range of 0 to 200 and
            // position 50 it is 100 * 50 / 200 = 25 pixels. The product is taken in 64 bits
            // because width times position can exceed an int.
            int filled = static_cast<int>(static_cast<long long>(std::max(0, w() - 4)) *
                                          (p.pos - p.min) / span);
            fl_color(fl_rgb_color(48, 112, 192));
            fl_rectf(x() + 2, y() + 2, filled, h() - 4);
        }
        if (p.show_percent && span > 0)
            DrawText(std::to_string(100LL * (p.pos - p.min) / span) + "%", x(), y(), w(), h(),
                     FL_ALIGN_CENTER, FL_BLACK);
        break;
    }
    case WindowKind::StatusBar: {
        LogPainted(m);
        fl_color(ToFl(kFace));
        fl_rectf(x(), y(), w(), h());
        fl_color(FL_DARK3);
        fl_xyline(x(), y(), x() + w());
        const StatusState& s = m->status;
        // Simple mode shows one text across the whole bar and ignores the panes.
        if (s.simple) {
            DrawText(s.simple_text, x() + 4, y(), w() - 8, h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE,
                     FL_BLACK);
            break;
        }
        int left = 0;
        for (size_t i = 0; i < s.edges.size(); ++i) {
            // Edges are the right ends of the panes, and a negative one means the bar's own end.
            // In a bar 300 wide, edges 100, 200 and -1 give panes 0-100, 100-200 and 200-300.
            int right = s.edges[i] < 0 ? w() : std::min(s.edges[i], w());
            if (right > left) {
                fl_draw_box(FL_THIN_DOWN_FRAME, x() + left, y() + 2, right - left - 2, h() - 3,
                            FL_BLACK);
                if (i < s.texts.size())
                    DrawText(s.texts[i], x() + left + 3, y() + 2, right - left - 8, h() - 3,
                             FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP, FL_BLACK);
            }
            left = right;
        }
        break;
    }
    case WindowKind::Frame:
        break;
    }
    fl_pop_clip();
}

int ControlView::Length(HWND m) const {
    return Vertical(m) ? h() : w();
}

int ControlView::Thick(HWND m) const {
    return Vertical(m) ? w() : h();
}

// Event and widget coordinates both count from the window's corner, so the difference is the
// distance from the start of the bar.
int ControlView::PointerAlong(HWND m) const {
    return Vertical(m) ? Fl::event_y() - y() : Fl::event_x() - x();
}

void ControlView::DrawScrollBar(HWND m) {
    bool v = Vertical(m);
    int thick = v ? w() : h();
    fl_color(fl_rgb_color(232, 232, 232));
    fl_rectf(x(), y(), w(), h());
    Fl_Color arrow = m->enabled ? FL_BLACK : FL_INACTIVE_COLOR;
    fl_draw_box(FL_UP_BOX, x(), y(), thick, thick, ToFl(kFace));
    // Each arrow is a square as wide as the bar is thick. A vertical bar 17 wide and 200 high has
    // its second arrow 183 pixels down.
    int ex = v ? x() : x() + w() - thick, ey = v ? y() + h() - thick : y();
    fl_draw_box(FL_UP_BOX, ex, ey, thick, thick, ToFl(kFace));
    fl_color(arrow);
    if (v) {
        // The digit turns the arrow as on a numeric keypad: 8 up, 2 down, 4 left, 6 right.
        fl_draw_symbol("@8>", x() + 3, y() + 3, thick - 6, thick - 6, arrow);
        fl_draw_symbol("@2>", ex + 3, ey + 3, thick - 6, thick - 6, arrow);
    } else {
        fl_draw_symbol("@4>", x() + 3, y() + 3, thick - 6, thick - 6, arrow);
        fl_draw_symbol("@6>", ex + 3, ey + 3, thick - 6, thick - 6, arrow);
    }
    // A disabled bar, or one with nothing to scroll, shows its arrows but no thumb.
    if (!m->enabled || m->scroll.max <= m->scroll.min)
        return;
    // Handling the mouse uses the same geometry functions, so the thumb is grabbed where it is
    // drawn.
    const ScrollThumb thumb = ScrollThumbOf(m->scroll, Length(m), Thick(m));
    if (v)
        fl_draw_box(FL_UP_BOX, x(), y() + thumb.at, w(), thumb.size, ToFl(kFace));
    else
        fl_draw_box(FL_UP_BOX, x() + thumb.at, y(), thumb.size, h(), ToFl(kFace));
}

// Returns 1 for an event that was used. For FL_PUSH that matters most: FLTK then sends the
// following drag and release to this view, even when the pointer has left it.
int ControlView::handle(int event) {
    // Files dropped on a control are dropped on its frame.
    if (event == FL_DND_ENTER || event == FL_DND_DRAG || event == FL_DND_RELEASE ||
        event == FL_PASTE)
        return window() ? window()->handle(event) : 0;
    HWND m = model_;
    if (!IsLive(m))
        return 0;
    switch (m->kind) {
    case WindowKind::PushButton:
    case WindowKind::RadioButton:
        if (event == FL_SHORTCUT) {
            // Alt and the letter after '&' in the text, as on the desktop.
            const int letter = AcceleratorLetter(m->text);
            if (letter == 0 || !Fl::event_state(FL_ALT))
                return 0;
            if (Fl::event_key() != letter || !m->enabled)
                return 0;
            Click(m);
            return 1;
        }
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
            pressed_ = true;
            redraw();
            return 1;
        }
        if (event == FL_DRAG)
            return 1;
        // The pressed look is cleared before Click, because the click handler may run for long or
        // destroy the model. Letting go outside the button cancels the click.
        if (event == FL_RELEASE && pressed_) {
            pressed_ = false;
            redraw();
            if (Fl::event_inside(this))
                Click(m);
            return 1;
        }
        return 0;
    case WindowKind::ScrollBar: {
        if (!m->enabled)
            return 0;
        if (event == FL_PUSH) {
            const ScrollPart part = ScrollPartAt(m->scroll, Length(m), Thick(m), PointerAlong(m));
            if (part == ScrollPart::thumb) {
                // Keeps the point where the thumb was grabbed. With the thumb at 40 and the
                // pointer at 47 the offset is 7, so dragging to 67 asks for a thumb at 60 and it
                // does not jump.
                drag_offset_ = PointerAlong(m) - ScrollThumbOf(m->scroll, Length(m), Thick(m)).at;
                dragging_ = true;
                return 1;
            }
            // An arrow or the track gives one request per press; Scroll adds the end request for
            // these itself.
            Scroll(m, ScrollRequestOf(part));
            return 1;
        }
        if (event == FL_DRAG && dragging_) {
            const int pos = DraggedScrollPosition(m->scroll, Length(m), Thick(m),
                                                  PointerAlong(m) - drag_offset_);
            // Pointer moves too small to change the position raise no event.
            if (pos != m->scroll.pos)
                Scroll(m, SB_THUMBTRACK, pos);
            return 1;
        }
        if (event == FL_RELEASE && dragging_) {
            dragging_ = false;
            // Scroll sends no end request after a thumb request, so it is sent here. The first
            // event's handler may have destroyed the bar, hence the test between them.
            Scroll(m, SB_THUMBPOSITION, m->scroll.pos);
            if (IsLive(m))
                Scroll(m, SB_ENDSCROLL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// FLTK is given at least 1 x 1 pixel, even for a model with an empty rectangle.
FrameWindow::FrameWindow(HWND model)
    : Fl_Double_Window(model->rect.x, model->rect.y, std::max(1, model->rect.w),
                       std::max(1, model->rect.h)),
      model_(model) {
    // Constructing a window makes it FLTK's current group; without end(), widgets created later
    // would be added to it.
    end();
    resizable(this);
}

void FrameWindow::resize(int nx, int ny, int nw, int nh) {
    // Compared before the base call, which overwrites the old place and size.
    bool sized = nw != w() || nh != h(), moved = nx != x() || ny != y();
    Fl_Double_Window::resize(nx, ny, nw, nh);
    // While the backend applies the model's place, nothing is reported back to the model.
    if (syncing || !IsLive(model_))
        return;
    // FLTK gives the client area; the model holds the whole window.
    const FrameInsets& in = model_->insets;
    // With insets left 4, top 27, right 4 and bottom 4, a client area of 792 x 569 at (104, 127)
    // becomes an outer rectangle of 800 x 600 at (100, 100).
    const Rect outer{nx - in.left, ny - in.top, nw + in.left + in.right, nh + in.top + in.bottom};
    // A maximise by the window manager arrives here as a plain resize, so its state has to be
    // asked for. Once the model is marked maximised, later changes take the ordinary path.
    if (sized && shown() && WindowManagerMaximized(this) && !model_->maximized) {
        MaximizedTo(model_, outer);
        return;
    }
    // The place first: the resize brings the display up to date with the
    // model, which must not move the window back.
    if (moved)
        MoveByUser(model_, outer.x, outer.y);
    if (sized)
        ResizeByUser(model_, outer.w, outer.h);
}

namespace {

// The control model under the pointer, or null.
HWND ModelAt(FrameWindow* frame, int x, int y) {
    // Searched from the last child back, since FLTK draws later children on top.
    for (int i = frame->children() - 1; i >= 0; --i) {
        Fl_Widget* child = frame->child(i);
        if (x >= child->x() && y >= child->y() && x < child->x() + child->w() &&
            y < child->y() + child->h())
            if (auto* view = dynamic_cast<ControlView*>(child))
                return view->Model();
    }
    return nullptr;
}

bool KeyScrolls(HWND model, int key) {
    static const struct {
        int fl_key;
        ScrollKey key;
    } keys[] = {{FL_Up, ScrollKey::Up},          {FL_Down, ScrollKey::Down},
                {FL_Left, ScrollKey::Left},      {FL_Right, ScrollKey::Right},
                {FL_Page_Up, ScrollKey::PageUp}, {FL_Page_Down, ScrollKey::PageDown}};
    for (const auto& k : keys)
        if (k.fl_key == key)
            return PressScrollKey(model, k.key, Fl::event_state(FL_SHIFT) != 0);
    return false;
}

} // namespace

int FrameWindow::handle(int event) {
    switch (event) {
    case FL_MOUSEWHEEL:
        if (IsLive(model_)) {
            // A vertical turn wins when both are present; the sideways one counts when dy is 0.
            const int dy = Fl::event_dy(), dx = Fl::event_dx();
            Wheel(model_, ModelAt(this, Fl::event_x(), Fl::event_y()), dy != 0 ? dy : dx,
                  Fl::event_state(FL_SHIFT) != 0, dy == 0);
        }
        return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        // Keys with Alt or Ctrl are left to FLTK, which offers them to the buttons as shortcuts.
        if (IsLive(model_) && !Fl::event_state(FL_ALT | FL_CTRL) &&
            KeyScrolls(model_, Fl::event_key()))
            return 1;
        return Fl_Double_Window::handle(event);
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
        // Accepting the release is what makes FLTK follow it with FL_PASTE, which carries the file
        // list.
        return IsLive(model_) && (model_->ex_style & WS_EX_ACCEPTFILES) ? 1 : 0;
    case FL_PASTE:
        if (IsLive(model_))
            DropFiles(model_, UriList(Fl::event_text()));
        return 1;
    default:
        return Fl_Double_Window::handle(event);
    }
}

namespace {
// Lists a parent before its children, so nested controls are drawn over it. A hidden control takes
// its whole subtree out.
void Collect(HWND w, std::vector<HWND>& out) {
    for (HWND c : w->children) {
        if (!c->visible)
            continue;
        out.push_back(c);
        Collect(c, out);
    }
}
} // namespace

// Views are matched to models by index and reused, so a view may show a different model after each
// call.
void FrameWindow::SyncChildren() {
    std::vector<HWND> models;
    if (IsLive(model_))
        Collect(model_, models);
    while (views_.size() < models.size()) {
        auto* view = new ControlView;
        add(view);
        views_.push_back(view);
    }
    while (views_.size() > models.size()) {
        ControlView* view = views_.back();
        views_.pop_back();
        remove(view);
        // Deletion is put off until FLTK is back in its event loop, because this can run inside an
        // event handler of that very view.
        Fl::delete_widget(view);
    }
    for (size_t i = 0; i < models.size(); ++i) {
        Rect r = RectInFrame(models[i]);
        views_[i]->Show(models[i]);
        views_[i]->resize(r.x, r.y, r.w, r.h);
    }
    redraw();
}

bool WindowManagerMaximized(Fl_Window* window) {
    Window xid = fl_xid(window);
    if (!xid || !fl_display)
        return false;
    // True means the atom is looked up but not created; None then tells that nobody on this
    // display has used the name.
    Atom state = XInternAtom(fl_display, "_NET_WM_STATE", True);
    Atom vert = XInternAtom(fl_display, "_NET_WM_STATE_MAXIMIZED_VERT", True);
    Atom horz = XInternAtom(fl_display, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
    if (state == None || vert == None || horz == None)
        return false;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, xid, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return false;
    bool v = false, h = false;
    // Xlib hands back 32-bit properties as an array of longs, which is the size of an Atom.
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        v = v || atoms[i] == vert;
        h = h || atoms[i] == horz;
    }
    XFree(data);
    // Both directions are needed: a window stretched only in height or width is not maximised.
    return v && h;
}

} // namespace zendra::ui
