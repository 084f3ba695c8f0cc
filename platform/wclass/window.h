// The class library's window classes: WWindow, the base of forms and
// controls, and WControl, a control bound to a dialog item. Every method
// works on the window model (platform/ui/window.h) and so on every backend.
#pragma once

#include <cstdint>

#include "platform/ui/window.h"
#include "platform/wclass/event.h"
#include "platform/wclass/string.h"
#include "platform/win32/windef.h"

struct WRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const WRect&) const = default;
};

class WColor {
  public:
    // The class library's default colour: the system's face colour.
    static WColor Default() { return WColor(zendra::ui::kFace, true); }
    static WColor White() { return WColor(0xFFFFFF); }
    constexpr explicit WColor(std::uint32_t rgb, bool is_default = false)
        : rgb_(rgb), default_(is_default) {}
    std::uint32_t Rgb() const { return rgb_; }
    bool IsDefault() const { return default_; }

  private:
    std::uint32_t rgb_;
    bool default_;
};

// A window object of the class library: the window model it is bound to
// reports its events here, and they reach the registered handlers.
class WWindow : public WEventGenerator, public zendra::ui::WindowBinding {
  public:
    WWindow() = default;
    ~WWindow() override;

    HWND GetHandle() const { return hwnd_; }
    bool Exists() const;
    // Binds this object to an existing window (the window reports its
    // events to this object from now on).
    void AttachWindow(HWND window);
    // The window model's calls back: an event for the handlers, and the
    // window going away.
    bool OnWindowEvent(zendra::ui::WindowEvent event, zendra::ui::WindowEventData* data) override;
    void OnWindowDestroyed() override { hwnd_ = nullptr; }
    bool Destroy();

    bool SetName(const WString& name);
    WString GetName() const;
    bool SetText(const WString& text);
    WString GetText() const;
    // Font given as "<points>.<face>", e.g. "8.MS Sans Serif".
    bool SetFont(const WString& font, bool redraw = true);
    bool SetBackColor(const WColor& color);
    bool SetForeColor(const WColor& color);

    // Rectangle relative to the parent's client area (for a form: on the
    // screen, outer frame included).
    bool GetRectangle(WRect& rect) const;
    bool SetRectangle(const WRect& rect);
    WRect GetRectangle() const;
    // Client area: origin 0, 0 and the size inside the frame.
    bool GetClientRectangle(WRect& rect) const;
    WRect GetClientRectangle() const;

    bool Show(bool visible = true);
    bool Hide() { return Show(false); }
    bool IsVisible() const;
    bool Enable(bool enabled = true);
    bool Disable() { return Enable(false); }
    bool IsEnabled() const;
    // Invalidates the window and paints it at once.
    bool Repaint();
    bool Invalidate();
    bool Update();

    bool SetParent(WWindow* parent);

    // Resize rule: percentages of the client-size change applied to x, y,
    // width and height whenever the form's client area changes.
    bool SetResizePercentages(int x, int y, int width, int height);

  protected:
    HWND hwnd_ = nullptr;
};

class WControl : public WWindow {
  public:
    // Binds to the dialog item with that id in the parent dialog.
    bool Bind(WWindow* dialog, int id);
};
