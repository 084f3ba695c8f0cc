// The real program on the FLTK backend under X: the main window appears
// with its caption, and closing it through the quit prompt ends the program
// with exit code 0; a script drives it as it drives the headless desktop.
// Skipped (exit code 77) without a display.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/app_shell/program_run.h"

namespace zendra::test {
namespace {

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// A viewable window with exactly that name, below the root.
Window FindWindow(Display* d, Window parent, const std::string& name) {
    Window root, up, *kids = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &up, &kids, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, kids[i], &title) && title) {
            if (name == title && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
                found = kids[i];
            XFree(title);
        }
        if (!found)
            found = FindWindow(d, kids[i], name);
    }
    if (kids)
        XFree(kids);
    return found;
}

Window WaitForWindow(Display* d, const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
        if (Window w = FindWindow(d, DefaultRootWindow(d), name))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

void SendClose(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

void SendKey(Display* d, Window w, KeySym key) {
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    for (int type : {KeyPress, KeyRelease}) {
        XEvent ev{};
        ev.xkey.type = type;
        ev.xkey.display = d;
        ev.xkey.window = w;
        ev.xkey.root = DefaultRootWindow(d);
        ev.xkey.subwindow = None;
        ev.xkey.time = CurrentTime;
        ev.xkey.same_screen = True;
        ev.xkey.keycode = XKeysymToKeycode(d, key);
        XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XFlush(d);
}

TEST(FltkWindow, TheMainWindowAppearsQuitsThroughThePromptAndFollowsScripts) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        std::exit(77);
    Display* d = XOpenDisplay(display);
    if (!d)
        std::exit(77);
    XSetErrorHandler(IgnoreErrors);

    ProgramSandbox box;
    box.env["DISPLAY"] = display;
    box.env["LSAN_OPTIONS"] =
        std::string("suppressions=") + ZENDRA_TEST_SOURCE_DIR + "/system_leaks.supp";
    int pid = box.Start({});
    ASSERT_GT(pid, 0);

    Window main = WaitForWindow(d, " Zendra Image Compressor");
    int exit_code = -1;
    if (!main) {
        box.Wait(pid, 1, exit_code);
        FAIL() << "no window appeared; " << ReadFile(box.File("stderr.txt"));
    }
    SendClose(d, main);
    Window prompt = WaitForWindow(d, " Warning");
    if (!prompt) {
        box.Wait(pid, 1, exit_code);
        FAIL() << "no quit prompt appeared";
    }
    // Return presses the prompt's default button, Yes.
    SendKey(d, prompt, XK_Return);
    ASSERT_TRUE(box.Wait(pid, 30, exit_code)) << "the program did not end";
    EXPECT_EQ(exit_code, 0) << ReadFile(box.File("stderr.txt"));
    EXPECT_NE(ReadFile(box.RegistryFile()).find("\"Main_Sx\""), std::string::npos);
    XCloseDisplay(d);

    // A script drives the real window the same way (one window at a time:
    // the search above goes by the caption).
    ProgramSandbox scripted;
    scripted.env["DISPLAY"] = display;
    scripted.env["LSAN_OPTIONS"] =
        std::string("suppressions=") + ZENDRA_TEST_SOURCE_DIR + "/system_leaks.supp";
    ProgramRun run = scripted.RunScript("check optb_VKL\nprint control optb_VKL\nscreenshot " +
                                        scripted.File("shot.png") + "\nanswer box yes\nclose\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("control optb_VKL option x=132 y=0 w=48 h=26 visible enabled checked"),
              std::string::npos)
        << run.out;
    std::string png = ReadFile(scripted.File("shot.png"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // The client area is the frame on this backend: 432 x 387.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\xB0\0\0\x01\x83", 8));
}

} // namespace
} // namespace zendra::test
