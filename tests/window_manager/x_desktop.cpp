/*
 * Watches and drives other programs' windows over one Xlib connection. The constructor opens that
 * connection and every other method uses it without a check, so a caller asks Usable() first.
 * Lookups query the server again in short polling rounds, because the windows belong to other
 * clients and change at their own pace. Requests such as closing, resizing or maximising are sent
 * and flushed without waiting for their effect. DropFiles differs: it runs its own event loop,
 * since a drag source must answer the target while the drop is under way.
 */
#include "tests/window_manager/x_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace zendra::test {
namespace {

// Xlib's default handler ends the process on a protocol error. Another program's window can vanish
// between being listed and being queried, so errors are swallowed here and show up as failed
// return values instead. The handler applies to the whole process, not to one display.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The wait loops add 20 per round to match this sleep; change both together.
void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Searches depth first, testing a window before its children. The descent is needed because a
// reparenting window manager puts client windows inside its frames, below the root's direct
// children.
Window Find(Display* d, Window parent, const std::string& name, bool prefix) {
    Window root, up, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &kids, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, kids[i], &title) && title) {
            const std::string t = title;
            // rfind with position 0 can match only at the start: the prefix "Zen" accepts "Zen -
            // a" but not "My Zen".
            const bool match = prefix ? t.rfind(name, 0) == 0 : t == name;
            // IsViewable requires the ancestors to be mapped too, so a hidden window with the
            // right title is passed over.
            if (match && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
                found = kids[i];
            XFree(title);
        }
        if (!found)
            found = Find(d, kids[i], name, prefix);
    }
    if (kids)
        XFree(kids);
    return found;
}

Atom Intern(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// `to` decides who receives the event and `about` is the window named inside it. With an empty
// mask the server delivers to the client that created `to`. Format 32 data travels in longs, even
// where a long has 64 bits.
void SendClientMessage(Display* d, Window to, Window about, Atom type, long l0, long l1, long l2,
                       long l3, long l4, long mask) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = d;
    ev.xclient.window = about;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, mask, &ev);
    XFlush(d);
}

std::string UriList(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& p : paths)
        out += "file://" + p + "\r\n";
    return out;
}

} // namespace

XDesktop::XDesktop() {
    const char* name = std::getenv("DISPLAY");
    if (name && *name)
        display_ = XOpenDisplay(name);
    if (display_)
        XSetErrorHandler(IgnoreErrors);
}

XDesktop::~XDesktop() {
    if (display_)
        XCloseDisplay(display_);
}

bool XDesktop::HasWindowManager() {
    // True looks the atom up without creating it, so None means that no client has interned it on
    // this server.
    Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The call returns Success for an absent property too, with a count of 0, so the count is what
    // decides.
    const bool found =
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data)
        XFree(data);
    return found;
}

Window XDesktop::WaitForWindow(const std::string& name, bool prefix, int timeout_ms) {
    // Counts the sleeps alone, not the time spent in queries, so the real wait can exceed the
    // timeout. A timeout of 0 returns without looking.
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (Window w = Find(display_, DefaultRootWindow(display_), name, prefix))
            return w;
        Pause();
    }
    return 0;
}

std::string XDesktop::Name(Window w) {
    char* title = nullptr;
    std::string name;
    if (XFetchName(display_, w, &title) && title) {
        name = title;
        XFree(title);
    }
    return name;
}

bool XDesktop::WaitForName(Window w, const std::string& name, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        // Name() gives an empty string for an untitled or vanished window, so waiting for an empty
        // name succeeds on those.
        if (Name(w) == name)
            return true;
        Pause();
    }
    return false;
}

ScreenRect XDesktop::ClientRect(Window client) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, client, &a);
    int x = 0, y = 0;
    Window child;
    // The attributes' own x and y are relative to the parent, which may be a frame, so the
    // client's origin is translated to root coordinates.
    XTranslateCoordinates(display_, client, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return ScreenRect{x, y, a.width, a.height};
}

ScreenRect XDesktop::FrameRect(Window client) {
    // The window manager's frame is the client's ancestor just below the root.
    Window w = client;
    for (;;) {
        Window root, parent, *kids = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, w, &root, &parent, &kids, &count))
            break;
        if (kids)
            XFree(kids);
        // Without a reparenting window manager this stops in the first round, with w still the
        // client. The parent is 0 when w is the root itself.
        if (parent == root || parent == 0)
            break;
        w = parent;
    }
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    // The parent is the root here, so x and y are screen coordinates already. The width leaves out
    // the border: 300 with a border of 2 gives 304.
    return ScreenRect{a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

void XDesktop::SendClose(Window w) {
    SendClientMessage(display_, w, w, Intern(display_, "WM_PROTOCOLS"),
                      static_cast<long>(Intern(display_, "WM_DELETE_WINDOW")), CurrentTime, 0, 0, 0,
                      NoEventMask);
}

void XDesktop::SendKey(Window w, unsigned long keysym) {
    // The server handles one client's requests in order, so the focus request comes before both
    // key events.
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = display_;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(display_);
        ev.xkey.subwindow = None;
        ev.xkey.time = CurrentTime;
        ev.xkey.same_screen = True;
        // The event carries a keycode, and its modifier state stays 0, so a keysym that needs
        // Shift arrives as its unshifted one.
        ev.xkey.keycode = XKeysymToKeycode(display_, keysym);
        XSendEvent(display_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XFlush(display_);
}

void XDesktop::RequestSize(Window w, int width, int height) {
    XResizeWindow(display_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(display_);
}

void XDesktop::SetMaximized(Window w, bool maximized) {
    // EWMH wants this message sent to the root, with the masks the window manager listens on. 1
    // adds the states and 0 removes them; naming both directions in one message changes them
    // together. The later 1 marks the sender as a normal application.
    SendClientMessage(display_, DefaultRootWindow(display_), w, Intern(display_, "_NET_WM_STATE"),
                      maximized ? 1 : 0,
                      static_cast<long>(Intern(display_, "_NET_WM_STATE_MAXIMIZED_VERT")),
                      static_cast<long>(Intern(display_, "_NET_WM_STATE_MAXIMIZED_HORZ")), 1, 0,
                      SubstructureRedirectMask | SubstructureNotifyMask);
}

uint32_t XDesktop::Pixel(Window w, int x, int y) {
    XImage* image = XGetImage(display_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    // Real results are cut to 24 bits, so this value cannot be mistaken for a pixel.
    if (!image)
        return 0xFFFFFFFFu;
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

bool XDesktop::DropFiles(Window target, const std::vector<std::string>& paths) {
    Display* d = display_;
    const Window root = DefaultRootWindow(d);
    // Never mapped: it serves to own the selection and to receive the target's replies.
    const Window source = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = Intern(d, "XdndSelection");
    const Atom uri_list = Intern(d, "text/uri-list");
    const Atom copy = Intern(d, "XdndActionCopy");
    // Ownership must come before the messages, because the target fetches the file list by
    // converting this selection.
    XSetSelectionOwner(d, selection, source, CurrentTime);

    // The protocol version is the lower of the target's and ours (5).
    long version = 5;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, target, Intern(d, "XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1)
        version = std::min<long>(version, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    if (data)
        XFree(data);
    const ScreenRect r = ClientRect(target);
    // XDND packs the root position as x in the high 16 bits and y in the low: a 300 x 100 target
    // at (100, 200) gives (250 << 16) | 250.
    const long at = (static_cast<long>(r.x + r.w / 2) << 16) | (r.y + r.h / 2);

    // The version sits in the top byte; the clear low bit says that the types offered fit into
    // this message.
    SendClientMessage(d, target, target, Intern(d, "XdndEnter"), static_cast<long>(source),
                      version << 24, static_cast<long>(uri_list), 0, 0, NoEventMask);
    SendClientMessage(d, target, target, Intern(d, "XdndPosition"), static_cast<long>(source), 0,
                      at, CurrentTime, static_cast<long>(copy), NoEventMask);

    const std::string list = UriList(paths);
    bool accepted = false, dropped = false, finished = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finished && std::chrono::steady_clock::now() < deadline) {
        if (!XPending(d)) {
            Pause();
            continue;
        }
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == Intern(d, "XdndStatus")) {
            accepted = (ev.xclient.data.l[1] & 1) != 0;
            if (!accepted)
                break;
            // A target may send several status messages, but the drop must go out once.
            if (!dropped) {
                SendClientMessage(d, target, target, Intern(d, "XdndDrop"),
                                  static_cast<long>(source), 0, CurrentTime, 0, 0, NoEventMask);
                dropped = true;
            }
        } else if (ev.type == ClientMessage &&
                   ev.xclient.message_type == Intern(d, "XdndFinished")) {
            finished = true;
        } else if (ev.type == SelectionRequest) {
            const XSelectionRequestEvent& req = ev.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = req.requestor;
            reply.xselection.selection = req.selection;
            reply.xselection.target = req.target;
            reply.xselection.time = req.time;
            reply.xselection.property = None;
            if (req.property != None) {
                // The data must be in the property before the notification goes out, since the
                // requestor reads it on that event. A reply whose property is None means refusal.
                XChangeProperty(d, req.requestor, req.property, req.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()),
                                static_cast<int>(list.size()));
                reply.xselection.property = req.property;
            }
            XSendEvent(d, req.requestor, False, NoEventMask, &reply);
            XFlush(d);
        }
    }
    XDestroyWindow(d, source);
    XFlush(d);
    return accepted && finished;
}

} // namespace zendra::test
