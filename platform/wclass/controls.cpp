/*
 * Gives each control its methods as thin operations on the window model behind hwnd_. Setters fail
 * and getters return a neutral value while no window exists. A change is stored in the model and
 * marked with Touch, to be shown at the next synchronisation; progress and status text also call
 * Update so that they do not wait for the message loop.
 */
#include "platform/wclass/controls.h"

#include <algorithm>

#include "platform/resource/picture.h"
#include "platform/resource/resource.h"
#include "platform/ui/windows.h"

using namespace zendra::ui;

bool WCommandButton::SetPushed(bool pushed) {
    if (!Exists())
        return false;
    hwnd_->pushed = pushed;
    Touch();
    return true;
}

bool WCommandButton::IsPushed() const {
    return Exists() && hwnd_->pushed;
}

bool WOptionButton::SetChecked(bool checked) {
    if (!Exists())
        return false;
    // Checking goes through the group, but unchecking affects this button alone, so a group can
    // end up with none checked.
    if (checked)
        CheckRadio(hwnd_);
    else
        hwnd_->checked = false;
    Touch();
    return true;
}

bool WOptionButton::IsChecked() const {
    return Exists() && hwnd_->checked;
}

// The picture is replaced only after the resource has been found and decoded, so a failure leaves
// the old one showing. The drawing itself happens in the window's next paint.
bool WPictureBox::SetBitmap(HINSTANCE module, LPCSTR name) {
    if (!Exists())
        return false;
    const zendra::res::BinaryResource* bitmap = zendra::res::FindBitmap(module, name);
    if (!bitmap)
        return false;
    auto picture = zendra::res::DecodeBitmap(bitmap->data, bitmap->size);
    if (!picture)
        return false;
    hwnd_->picture = std::move(picture);
    return Invalidate();
}

bool WScrollBar::SetRange(int min, int max, bool redraw) {
    if (!Exists())
        return false;
    ScrollState& s = hwnd_->scroll;
    s.min = min;
    // A maximum below the minimum is raised to it, because clamp needs ordered bounds.
    // SetRange(10, 5) gives the range 10 to 10 and moves the position to 10.
    s.max = std::max(min, max);
    s.pos = std::clamp(s.pos, s.min, s.max);
    Touch();
    return redraw ? Invalidate() : true;
}

int WScrollBar::GetMinimum() const {
    return Exists() ? hwnd_->scroll.min : 0;
}
int WScrollBar::GetMaximum() const {
    return Exists() ? hwnd_->scroll.max : 0;
}

// Without redraw only the paint event is saved; Touch still marks the display, so the new position
// is shown at the next synchronisation.
bool WScrollBar::SetPosition(int position, bool redraw) {
    if (!Exists())
        return false;
    ScrollState& s = hwnd_->scroll;
    s.pos = std::clamp(position, s.min, s.max);
    Touch();
    return redraw ? Invalidate() : true;
}

int WScrollBar::GetPosition() const {
    return Exists() ? hwnd_->scroll.pos : 0;
}

// Takes effect when MoveScrollPosition handles the next line request; the present position stays
// as it is. The page step works the same way for page requests.
bool WScrollBar::SetLineStep(int step) {
    if (!Exists())
        return false;
    hwnd_->scroll.line = step;
    return true;
}

bool WScrollBar::SetPageStep(int step) {
    if (!Exists())
        return false;
    hwnd_->scroll.page = step;
    return true;
}

bool WListBox::Clear() {
    if (!Exists())
        return false;
    hwnd_->items.clear();
    Touch();
    return true;
}

// The index counts from 0, so it is the size after the insertion less one.
int WListBox::AddString(const WString& text) {
    if (!Exists())
        return -1;
    hwnd_->items.push_back(text.Str());
    Touch();
    return static_cast<int>(hwnd_->items.size()) - 1;
}

int WListBox::GetCount() const {
    return Exists() ? static_cast<int>(hwnd_->items.size()) : 0;
}

WString WListBox::GetString(int index) const {
    // An index out of range yields an empty string, which a caller cannot tell from an empty item.
    if (!Exists() || index < 0 || index >= GetCount())
        return WString();
    return WString(hwnd_->items[static_cast<size_t>(index)]);
}

// The progress bar and the status bar repaint at once when they change, so
// that progress shows while the program works inside one event.
bool WProgressBar::SetRange(int min, int max) {
    if (!Exists())
        return false;
    ProgressState& p = hwnd_->progress;
    p.min = min;
    p.max = std::max(min, max);
    // The position follows the new range: at 80, a change to 0 to 50 brings it to 50.
    p.pos = std::clamp(p.pos, p.min, p.max);
    Touch();
    return Update();
}

int WProgressBar::GetMinimum() const {
    return Exists() ? hwnd_->progress.min : 0;
}
int WProgressBar::GetMaximum() const {
    return Exists() ? hwnd_->progress.max : 0;
}

bool WProgressBar::SetPosition(int position) {
    if (!Exists())
        return false;
    ProgressState& p = hwnd_->progress;
    p.pos = std::clamp(position, p.min, p.max);
    Touch();
    return Update();
}

int WProgressBar::GetPosition() const {
    return Exists() ? hwnd_->progress.pos : 0;
}

bool WProgressBar::Advance(int step) {
    if (!Exists())
        return false;
    ProgressState& p = hwnd_->progress;
    // Added in a wider type so that a large step cannot wrap around. In a range of 0 to 100,
    // advancing 95 by 10 gives 105 and stops at 100; a negative step stops at the minimum.
    long long pos = static_cast<long long>(p.pos) + step;
    p.pos = static_cast<int>(std::clamp<long long>(pos, p.min, p.max));
    Touch();
    return Update();
}

// Unlike the range and the position this does not call Update, so the change waits for the next
// synchronisation.
bool WProgressBar::ShowPercentage(bool show) {
    if (!Exists())
        return false;
    hwnd_->progress.show_percent = show;
    Touch();
    return true;
}

bool WStatusBar::Create(WWindow* parent, const WRect& rect, DWORD style) {
    // Refused when this object already has a window, so a second call cannot take the first bar's
    // place and leave it without its object.
    if (!parent || !parent->Exists() || Exists())
        return false;
    HWND bar = CreateWindowModel(WindowKind::StatusBar, parent->GetHandle(), "", style, 0,
                                 Rect{rect.x, rect.y, rect.w, rect.h}, 0);
    AttachWindow(bar);
    return true;
}

bool WStatusBar::SetSimple(bool simple) {
    if (!Exists())
        return false;
    hwnd_->status.simple = simple;
    Touch();
    return true;
}

bool WStatusBar::SetParts(const std::vector<int>& right_edges) {
    if (!Exists())
        return false;
    StatusState& s = hwnd_->status;
    s.edges = right_edges;
    // Keeps one text for each edge. Going from three parts to two drops the third text; added
    // parts start empty, and the others keep what they show.
    s.texts.resize(right_edges.size());
    Touch();
    return true;
}

// In simple mode the part number only has to be non-negative, and the text goes to its own field,
// so the texts of the parts are still there when simple mode is turned off. Otherwise a part
// beyond those set by SetParts is refused.
bool WStatusBar::SetText(int part, const WString& text) {
    if (!Exists() || part < 0)
        return false;
    StatusState& s = hwnd_->status;
    if (s.simple) {
        s.simple_text = text.Str();
    } else {
        if (part >= static_cast<int>(s.texts.size()))
            return false;
        s.texts[static_cast<size_t>(part)] = text.Str();
    }
    Touch();
    return Update();
}

WString WStatusBar::GetText(int part) const {
    if (!Exists() || part < 0)
        return WString();
    const StatusState& s = hwnd_->status;
    // Reads from the same place SetText writes to in the current mode, so switching the mode
    // changes the answer.
    if (s.simple)
        return WString(s.simple_text);
    if (part >= static_cast<int>(s.texts.size()))
        return WString();
    return WString(s.texts[static_cast<size_t>(part)]);
}
