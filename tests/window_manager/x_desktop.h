// The X display as the window tests see it from outside the program: its
// windows by name, the window manager's frames and maximising, keys, the
// close box, screen pixels, and a drag source of our own that drops files
// with the XDND protocol as a file manager does.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <string>
#include <vector>

namespace zendra::test {

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class XDesktop {
  public:
    // Opens $DISPLAY; Usable() is false without one.
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool Usable() const { return display_ != nullptr; }
    // Whether an EWMH window manager runs on the display.
    bool HasWindowManager();

    // A viewable window of exactly that name (or starting with it), waiting
    // up to the timeout; 0 when none came.
    Window WaitForWindow(const std::string& name, bool prefix = false, int timeout_ms = 20000);
    std::string Name(Window w);
    // Waits until the window's name is `name`; false after the timeout.
    bool WaitForName(Window w, const std::string& name, int timeout_ms = 20000);

    // The window manager's frame around the client window, on the screen
    // (the client's own rectangle without a window manager).
    ScreenRect FrameRect(Window client);
    // The client window's rectangle on the screen.
    ScreenRect ClientRect(Window client);

    void SendClose(Window w);
    void SendKey(Window w, unsigned long keysym);
    // Asks for a new size of the client window, as a program would.
    void RequestSize(Window w, int width, int height);
    // Asks the window manager to maximise the window or to restore it.
    void SetMaximized(Window w, bool maximized);

    // The pixel at (x, y) of the window's client area, 0x00RRGGBB.
    uint32_t Pixel(Window w, int x, int y);

    // Drags the files from a window of our own onto the middle of the
    // target and drops them; true when the target accepted and finished
    // the drop.
    bool DropFiles(Window target, const std::vector<std::string>& paths);

  private:
    Display* display_ = nullptr;
};

} // namespace zendra::test
