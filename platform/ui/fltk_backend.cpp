/*
 * Mirrors the window models into FLTK windows and lets the program wait for input through them.
 * Sync drops the windows of dead models, creates those of new ones and copies each model's title,
 * size, icon, children and visibility across. Pump then runs either one script step or one wait of
 * the FLTK event loop. Dialogs and screen capture share the same window map, and the display must
 * be opened and the decorations measured before the backend object is made.
 */
#include "platform/ui/fltk_backend.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <map>
#include <unistd.h>

#include "platform/ui/fltk_dialogs.h"
#include "platform/ui/fltk_widgets.h"
#include "platform/ui/input.h"
#include "platform/ui/windows.h"
#include "platform/win32/winuser.h"

namespace zendra::ui {
namespace {

void OnCloseBox(Fl_Widget* widget, void*) {
    // Escape also lands here; only the close box closes a frame.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    auto* frame = static_cast<FrameWindow*>(widget);
    // The model can die before the next Sync removes its window, so it is checked before use.
    if (IsLive(frame->Model()))
        Close(frame->Model());
}

// The frame a decorating window manager puts around a window, asked of it
// with an unmapped probe window (none without a window manager).
FrameInsets MeasureFrameInsets(Display* display) {
    Window root = DefaultRootWindow(display);
    // The True argument asks only for an atom that already exists; None means no client has ever
    // named it, so no window manager has announced itself.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (check == None ||
        XGetWindowProperty(display, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success ||
        !data || count == 0) {
        // A property of zero items can still come back with a buffer to free.
        if (data)
            XFree(data);
        return FrameInsets{};
    }
    XFree(data);
    Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Window probe = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    // Must come before the request is sent, or the notification of the answer could be missed.
    XSelectInput(display, probe, PropertyChangeMask);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = probe;
    ev.xclient.message_type = request;
    ev.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(display);
    FrameInsets insets;
    // Polls the property for about half a second, 50 rounds of 10 ms. A window manager that never
    // answers leaves the insets at 0.
    for (int i = 0; i < 50; ++i) {
        data = nullptr;
        if (XGetWindowProperty(display, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 4) {
            // Xlib hands out 32-bit property items as an array of long, even where long has 64
            // bits. The property lists left, right, top, bottom, so the middle two values swap
            // places: 1, 1, 24, 1 becomes {1, 24, 1, 1}.
            const auto* v = reinterpret_cast<const long*>(data);
            insets = FrameInsets{static_cast<int>(v[0]), static_cast<int>(v[2]),
                                 static_cast<int>(v[1]), static_cast<int>(v[3])};
            XFree(data);
            break;
        }
        if (data)
            XFree(data);
        XEvent event;
        // Takes a notification off the queue without blocking. The next round reads the property
        // whether or not one came.
        XCheckTypedWindowEvent(display, probe, PropertyNotify, &event);
        usleep(10000);
    }
    XDestroyWindow(display, probe);
    XFlush(display);
    return insets;
}

// Owns one FrameWindow per frame model, keyed by the model's address. The models themselves belong
// elsewhere and may die between two calls of Sync.
class Fltk : public Backend {
  public:
    Fltk(std::function<bool()> step, FrameInsets insets)
        : step_(std::move(step)), insets_(insets) {}
    ~Fltk() override {
        for (auto& [model, window] : windows_)
            delete window;
    }

    Rect WorkArea() override {
        int x, y, w, h;
        Fl::screen_work_area(x, y, w, h);
        return Rect{x, y, w, h};
    }
    FrameInsets Insets() override { return insets_; }

    void Sync() override {
        // Dead models go first, so that a new model reusing an old address does not inherit the
        // old window.
        for (auto it = windows_.begin(); it != windows_.end();) {
            if (IsLive(it->first)) {
                ++it;
                continue;
            }
            it->second->hide();
            // Deletion is put off until the event loop runs again, because Sync may be called from
            // within a callback of this very window.
            Fl::delete_widget(it->second);
            it = windows_.erase(it);
        }
        for (HWND model : Frames()) {
            if (!IsLive(model))
                continue;
            // A reference into the map: a new key starts as null, and the assignment below fills
            // the entry itself.
            FrameWindow*& window = windows_[model];
            if (!window) {
                window = new FrameWindow(model);
                window->callback(OnCloseBox);
            }
            SyncFrame(model, window);
        }
        // Draws what is damaged now, without waiting for the event loop.
        Fl::flush();
    }

    bool Pump() override {
        if (step_) {
            // Let the window system catch up, then run the next line.
            for (int i = 0; i < 3; ++i)
                Fl::wait(0.0);
            // In script mode the step alone decides whether the program goes on.
            return step_();
        }
        if (windows_.empty())
            return false;
        // In effect waits without a time limit, but returns once events have been handled so that
        // the caller can act on them.
        Fl::wait(1e20);
        return true;
    }

    int AskMessageBox(const MessageBoxRequest& request) override {
        Rect owner;
        // Without a usable owner the dialog gets a null rectangle and is centred on the work area.
        const bool owned = OwnerRect(request.owner, owner);
        const int answer = RunFltkMessageBox(request, owned ? &owner : nullptr, WorkArea());
        RepaintAfterDialog();
        return answer;
    }

    bool AskFile(FileDialogRequest& request) override {
        Rect owner;
        const bool owned = OwnerRect(request.owner, owner);
        const bool chosen = RunFltkFileChooser(request, owned ? &owner : nullptr, WorkArea());
        RepaintAfterDialog();
        return chosen;
    }

    bool AskFolder(FolderDialogRequest& request) override {
        Rect owner;
        const bool owned = OwnerRect(request.owner, owner);
        const bool chosen = RunFltkFolderChooser(request, owned ? &owner : nullptr, WorkArea());
        RepaintAfterDialog();
        return chosen;
    }

    bool Capture(HWND frame, Picture& out) override {
        auto it = windows_.find(frame);
        if (it == windows_.end() || !it->second->shown())
            return false;
        FrameWindow* window = it->second;
        // Wait (up to two seconds) until the window is on the screen.
        for (int i = 0; i < 100; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(fl_display, fl_xid(window), &attributes) &&
                attributes.map_state == IsViewable)
                break;
            Fl::wait(0.02);
        }
        Fl::flush();
        // Waits until the server has carried out the drawing, so that the pixels read back include
        // it.
        XSync(fl_display, False);
        window->make_current();
        int w = window->w(), h = window->h();
        unsigned char* rgb = fl_read_image(nullptr, 0, 0, w, h);
        if (!rgb)
            return false;
        out.width = w;
        out.height = h;
        out.pixels.resize(static_cast<size_t>(w) * h);
        // The image has three bytes per pixel, red first: 12, 34, 56 in hex become 0x00123456.
        for (size_t i = 0; i < out.pixels.size(); ++i)
            out.pixels[i] = (std::uint32_t(rgb[3 * i]) << 16) |
                            (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
        // fl_read_image allocated the array, and the caller has to delete it.
        delete[] rgb;
        return true;
    }

  private:
    // FLTK draws a new window only once it is exposed. Waiting for that
    // here lets what the program paints next reach the screen, also inside
    // long work; only the window's Expose events are taken, so no input is
    // handled in the middle of the program's step (at most two seconds).
    static void WaitUntilExposed(FrameWindow* window) {
        XFlush(fl_display);
        const Window xid = fl_xid(window);
        for (int i = 0; i < 200; ++i) {
            XEvent event;
            if (XCheckTypedWindowEvent(fl_display, xid, Expose, &event)) {
                // The event was taken from the queue behind FLTK's back, so it is passed on for
                // FLTK to mark the window as exposed and draw it.
                fl_handle(event);
                return;
            }
            usleep(10000);
        }
    }

    // The owner may be a control, so its frame is looked up. A hidden frame counts as no owner.
    static bool OwnerRect(HWND owner, Rect& out) {
        HWND frame = FrameOf(owner);
        if (!IsLive(frame) || !frame->visible)
            return false;
        out = ScreenRect(frame);
        return true;
    }

    // The closed dialog's place is painted again at once, before the work
    // that follows it: the windows are drawn afresh once the server has
    // taken the dialog away.
    void RepaintAfterDialog() {
        Fl::flush();
        // The dialog's removal must have reached the server before the redraw, or the fresh
        // drawing could still be covered.
        XSync(fl_display, False);
        for (auto& [model, window] : windows_)
            if (window->shown())
                window->redraw();
        Fl::flush();
        XFlush(fl_display);
    }

    void SyncFrame(HWND model, FrameWindow* window) {
        // Stays set through every change made from the model, showing and hiding included, and is
        // cleared at the end.
        window->syncing = true;
        // The null test must come first, as a std::string cannot be compared with a null pointer.
        if (window->label() == nullptr || model->text != window->label())
            window->copy_label(model->text.c_str());
        // The minimum tracking size and the model's rectangle include the
        // window manager's frame; FLTK places and limits the client area.
        const FrameInsets& in = model->insets;
        const int frame_w = in.left + in.right, frame_h = in.top + in.bottom;
        window->size_range(std::max(1, model->min_track_w - frame_w),
                           std::max(1, model->min_track_h - frame_h));
        // With insets left 1, top 24, right 1, bottom 1, a 400 x 300 frame at 100, 100 gets a 398
        // x 275 client area at 101, 124. Sizes are kept at 1 or more.
        Rect r{model->rect.x + in.left, model->rect.y + in.top,
               std::max(1, model->rect.w - frame_w), std::max(1, model->rect.h - frame_h)};
        if (r.x != window->x() || r.y != window->y() || r.w != window->w() || r.h != window->h())
            window->resize(r.x, r.y, r.w, r.h);
        // Compared by address, so the conversion runs only when the model points to another
        // picture.
        if (model->icon && window->icon_shown != model->icon.get()) {
            const Picture& p = *model->icon;
            window->icon_pixels.resize(static_cast<size_t>(p.width) * p.height * 4);
            for (size_t i = 0; i < p.pixels.size(); ++i) {
                // Unpacks each pixel to red, green, blue, alpha: 0x80FF0000 gives FF, 00, 00, 80.
                // Fl_RGB_Image refers to this buffer without copying it, so the buffer is kept in
                // the window next to the image.
                window->icon_pixels[4 * i] = static_cast<unsigned char>(p.pixels[i] >> 16);
                window->icon_pixels[4 * i + 1] = static_cast<unsigned char>(p.pixels[i] >> 8);
                window->icon_pixels[4 * i + 2] = static_cast<unsigned char>(p.pixels[i]);
                window->icon_pixels[4 * i + 3] = static_cast<unsigned char>(p.pixels[i] >> 24);
            }
            window->icon_image =
                std::make_unique<Fl_RGB_Image>(window->icon_pixels.data(), p.width, p.height, 4);
            window->icon(window->icon_image.get());
            window->icon_shown = model->icon.get();
        }
        // Children are brought up to date before the window is shown, so its first drawing already
        // has them.
        window->SyncChildren();
        if (model->visible && !window->shown()) {
            window->show();
            WaitUntilExposed(window);
        } else if (!model->visible && window->shown())
            window->hide();
        window->syncing = false;
    }

    // Empty when a user, not a script, drives the program.
    std::function<bool()> step_;
    FrameInsets insets_;
    std::map<HWND, FrameWindow*> windows_;
};

} // namespace

std::unique_ptr<Backend> MakeFltkBackend(std::function<bool()> step) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // Hands FLTK the connection opened above, so the probe and the windows share it. Opening it
    // here first allows a null return when there is no display.
    fl_open_display(display);
    Fl::visual(FL_RGB);
    Fl::scheme("gtk+");
    // The insets are measured once and stay the same for the backend's lifetime.
    return std::make_unique<Fltk>(std::move(step), MeasureFrameInsets(display));
}

} // namespace zendra::ui
