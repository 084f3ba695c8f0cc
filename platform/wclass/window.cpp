/*
 * Connects class library objects to the window model in both directions: methods act on the model
 * through the handle, and the model reports back through its binding. Incoming events are turned
 * into numbered events and passed to the registered handlers. Methods check that the window is
 * still live, so calls on an absent window return false or an empty value.
 */
#include "platform/wclass/window.h"

#include "platform/ui/windows.h"

using namespace zendra::ui;

WWindow::~WWindow() {
    if (IsLive(hwnd_)) {
        // Unbinding first keeps the model from calling back into an object that is already being
        // destroyed, so handlers registered here see no DestroyEvent. A binding that another
        // object has since taken is left alone.
        if (hwnd_->binding == this)
            hwnd_->binding = nullptr;
        DestroyWindowModel(hwnd_);
    }
}

bool WWindow::Exists() const {
    return IsLive(hwnd_);
}

// The latest object to attach replaces the earlier binding. A handle that is not live is stored
// but not bound, and Exists then stays false.
void WWindow::AttachWindow(HWND window) {
    hwnd_ = window;
    if (IsLive(window))
        window->binding = this;
}

// The result tells the model whether a handler returned true. The scroll and drop records live on
// this stack frame, so a handler must copy what it wants to keep.
bool WWindow::OnWindowEvent(WindowEvent event, WindowEventData* data) {
    switch (event) {
    case WindowEvent::paint:
        return FireEvent(PaintEvent, nullptr);
    case WindowEvent::click:
        return FireEvent(ClickEvent, nullptr);
    case WindowEvent::close:
        return FireEvent(CloseEvent, nullptr);
    case WindowEvent::destroy:
        return FireEvent(DestroyEvent, nullptr);
    case WindowEvent::maximize:
        return FireEvent(MaximizeEvent, nullptr);
    case WindowEvent::scroll: {
        WScrollEventData scroll;
        if (data) {
            scroll.code = data->scroll_code;
            scroll.position = data->scroll_position;
        }
        return FireEvent(ScrollEvent, &scroll);
    }
    case WindowEvent::drop_files: {
        WDropFileEventData drop;
        if (data)
            drop.files = data->files;
        return FireEvent(DropFileEvent, &drop);
    }
    }
    return false;
}

bool WWindow::Destroy() {
    if (!IsLive(hwnd_))
        return false;
    // The binding stays in place here, unlike in the destructor, so handlers can still receive
    // DestroyEvent.
    DestroyWindowModel(hwnd_);
    hwnd_ = nullptr;
    return true;
}

bool WWindow::SetName(const WString& name) {
    if (!Exists())
        return false;
    hwnd_->name = name.Str();
    return true;
}

WString WWindow::GetName() const {
    return Exists() ? WString(hwnd_->name) : WString();
}

bool WWindow::SetText(const WString& text) {
    if (!Exists())
        return false;
    hwnd_->text = text.Str();
    Touch();
    return true;
}

WString WWindow::GetText() const {
    return Exists() ? WString(hwnd_->text) : WString();
}

bool WWindow::SetFont(const WString& font, bool redraw) {
    if (!Exists())
        return false;
    hwnd_->font = font.Str();
    // Without redraw the new font is stored but no repaint is requested, which suits a series of
    // changes.
    if (redraw)
        Invalidate();
    return true;
}

bool WWindow::SetBackColor(const WColor& color) {
    if (!Exists())
        return false;
    // Only the RGB value reaches the model; the default-colour mark is dropped.
    hwnd_->background = color.Rgb();
    return Invalidate();
}

bool WWindow::SetForeColor(const WColor& color) {
    if (!Exists())
        return false;
    hwnd_->foreground = color.Rgb();
    return Invalidate();
}

// Leaves rect untouched on false, so the overload returning a value gives all zeros when there is
// no window.
bool WWindow::GetRectangle(WRect& rect) const {
    if (!Exists())
        return false;
    const Rect& r = hwnd_->rect;
    rect = WRect{r.x, r.y, r.w, r.h};
    return true;
}

WRect WWindow::GetRectangle() const {
    WRect r;
    GetRectangle(r);
    return r;
}

bool WWindow::SetRectangle(const WRect& rect) {
    if (!Exists())
        return false;
    SetWindowRect(hwnd_, Rect{rect.x, rect.y, rect.w, rect.h});
    return true;
}

bool WWindow::GetClientRectangle(WRect& rect) const {
    if (!Exists())
        return false;
    rect = WRect{0, 0, hwnd_->ClientWidth(), hwnd_->ClientHeight()};
    return true;
}

WRect WWindow::GetClientRectangle() const {
    WRect r;
    GetClientRectangle(r);
    return r;
}

bool WWindow::Show(bool visible) {
    if (!Exists())
        return false;
    SetVisible(hwnd_, visible);
    return true;
}

bool WWindow::IsVisible() const {
    return Exists() && hwnd_->visible;
}

bool WWindow::Enable(bool enabled) {
    if (!Exists())
        return false;
    SetEnabled(hwnd_, enabled);
    return true;
}

bool WWindow::IsEnabled() const {
    return Exists() && hwnd_->enabled;
}

bool WWindow::Repaint() {
    // Update is skipped when there is no window to invalidate.
    return Invalidate() && Update();
}

bool WWindow::Invalidate() {
    if (!Exists())
        return false;
    // The full name is needed because the method of the same name hides the model's function.
    zendra::ui::Invalidate(hwnd_);
    return true;
}

bool WWindow::Update() {
    if (!Exists())
        return false;
    zendra::ui::Update(hwnd_);
    return true;
}

bool WWindow::SetParent(WWindow* parent) {
    if (!Exists())
        return false;
    // A null parent, or one whose handle is null, passes a null handle on.
    SetParentWindow(hwnd_, parent ? parent->GetHandle() : nullptr);
    return true;
}

bool WWindow::SetResizePercentages(int x, int y, int width, int height) {
    if (!Exists())
        return false;
    // For a form widened by 40 pixels, x 50 and width 50 mean a move of 20 and a growth of 20.
    hwnd_->resize = ResizeRule{x, y, width, height, 0, 0, 0, 0, true};
    return true;
}

bool WControl::Bind(WWindow* dialog, int id) {
    if (!dialog || !dialog->Exists())
        return false;
    HWND item = FindChildById(dialog->GetHandle(), id);
    if (!item)
        return false;
    // From here the control object's destructor also destroys the dialog item if it is still live.
    // A failed lookup keeps the earlier binding.
    AttachWindow(item);
    return true;
}
