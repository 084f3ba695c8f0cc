/*
 * Puts top-level window behaviour on the window model and builds a whole dialog from a resource
 * template. The form methods return false when no window exists. Dialog creation keeps a fixed
 * order: hidden frame, controls, binding to this object, centring, CreateEvent, and only then
 * showing.
 */
#include "platform/wclass/form.h"

#include <algorithm>

#include "platform/resource/icon.h"
#include "platform/resource/resource.h"
#include "platform/ui/desktop.h"
#include "platform/ui/windows.h"
#include "platform/wclass/controls.h"
#include "platform/win32/winuser.h"

using namespace zendra::ui;

WForm::~WForm() {
    delete status_bar_;
}

// On false the form has not taken the bar, which still belongs to the caller.
bool WForm::SetStatusBar(WStatusBar* bar) {
    if (!Exists())
        return false;
    // Passing the current bar again must not delete it; passing null deletes the old bar and
    // leaves the form without one.
    if (bar != status_bar_)
        delete status_bar_;
    status_bar_ = bar;
    hwnd_->status_bar = bar ? bar->GetHandle() : nullptr;
    LayoutStatusBar(hwnd_);
    return true;
}

bool WForm::Center() {
    if (!Exists())
        return false;
    Rect area = HasBackend() ? CurrentBackend().WorkArea() : Rect{0, 0, 1920, 1080};
    Rect r = hwnd_->rect;
    // An 800 by 600 window on the 1920 by 1080 fallback area lands at 560, 240. A window larger
    // than the area starts left of it or above it.
    r.x = area.x + (area.w - r.w) / 2;
    r.y = area.y + (area.h - r.h) / 2;
    SetWindowRect(hwnd_, r);
    return true;
}

bool WForm::SetMinimumTrackingSize(int width, int height) {
    if (!Exists())
        return false;
    hwnd_->min_track_w = std::max(width, 0);
    hwnd_->min_track_h = std::max(height, 0);
    return true;
}

bool WForm::SetIcon(HINSTANCE module, LPCSTR name) {
    if (!Exists())
        return false;
    const zendra::res::BinaryResource* icon = zendra::res::FindIcon(module, name);
    if (!icon)
        return false;
    auto picture = zendra::res::DecodeIcon(icon->data, icon->size);
    if (!picture)
        return false;
    // The old icon is replaced only after a successful decode, so a failed call keeps it.
    hwnd_->icon = std::move(picture);
    Touch();
    return true;
}

namespace {

WindowKind KindOf(const zendra::res::DialogItem& item) {
    std::string cls = item.window_class;
    // The button type is a number in the masked bits, not a flag, so it is compared as a whole.
    if (cls == "button")
        return (item.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON ? WindowKind::RadioButton
                                                                : WindowKind::PushButton;
    if (cls == "scrollbar")
        return WindowKind::ScrollBar;
    if (cls == "listbox")
        return WindowKind::ListBox;
    if (cls == "msctls_progress32")
        return WindowKind::ProgressBar;
    return WindowKind::Static;
}

Rect ToPixels(int x, int y, int w, int h) {
    using namespace zendra::res;
    return Rect{DialogXToPixels(x), DialogYToPixels(y), DialogXToPixels(w), DialogYToPixels(h)};
}

} // namespace

bool WModelessDialog::Create(HINSTANCE module, LPCSTR template_name, WWindow*) {
    const zendra::res::DialogTemplate* dialog = zendra::res::FindDialog(module, template_name);
    if (!dialog || Exists())
        return false;
    Rect client = ToPixels(dialog->x, dialog->y, dialog->width, dialog->height);
    // WS_VISIBLE is held back so that the window stays hidden until its controls exist and the
    // CreateEvent handlers have run. The rectangle starts empty because the insets are known only
    // from the created frame.
    HWND frame =
        CreateWindowModel(WindowKind::Frame, nullptr, dialog->caption ? dialog->caption : "",
                          dialog->style & ~WS_VISIBLE, dialog->ex_style, Rect{}, 0);
    // The template gives the client size; the frame adds the backend's insets.
    Rect outer{client.x, client.y, client.w + frame->insets.left + frame->insets.right,
               client.h + frame->insets.top + frame->insets.bottom};
    frame->rect = outer;
    if (dialog->font)
        frame->font = std::to_string(dialog->point_size) + "." + dialog->font;
    for (const zendra::res::DialogItem& item : dialog->items) {
        HWND child = CreateWindowModel(KindOf(item), frame, item.caption ? item.caption : "",
                                       item.style, item.ex_style,
                                       ToPixels(item.x, item.y, item.width, item.height), item.id);
        if (child->kind == WindowKind::ScrollBar)
            child->scroll = ScrollState{0, 0, 0, 1, 10};
        child->font = frame->font;
    }
    AttachWindow(frame);
    // Centring replaces the template's position. It needs the outer size and the attached handle,
    // so it cannot come earlier.
    if (dialog->style & DS_CENTER)
        Center();
    FireEvent(CreateEvent);
    // A CreateEvent handler may have destroyed the window.
    if (!Exists())
        return false;
    if (dialog->style & WS_VISIBLE)
        Show();
    return true;
}
