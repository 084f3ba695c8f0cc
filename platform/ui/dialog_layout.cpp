/*
 * Turns message box flags into an icon, a row of buttons, a default and an Escape answer, and
 * places a dialog rectangle on the screen. ButtonsOf is the base for both the default index and
 * the Escape answer, so neither can name a button the box lacks.
 */
#include "platform/ui/dialog_layout.h"

#include <algorithm>

#include "platform/win32/winuser.h"

namespace zendra::ui {

BoxIcon IconOf(unsigned flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
        return BoxIcon::Stop;
    case MB_ICONQUESTION:
        return BoxIcon::Question;
    case MB_ICONEXCLAMATION:
        return BoxIcon::Exclamation;
    case MB_ICONASTERISK:
        return BoxIcon::Information;
    default:
        return BoxIcon::Absent;
    }
}

std::vector<int> ButtonsOf(unsigned flags) {
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    default:
        return {IDOK};
    }
}

int DefaultButtonOf(unsigned flags) {
    // The default button sits in bits 8 to 11: 0x100 gives index 1, which is No in a Yes/No box
    // but falls back to 0 in a box with OK alone.
    const int wanted = static_cast<int>((flags & 0xF00u) >> 8);
    return wanted < static_cast<int>(ButtonsOf(flags).size()) ? wanted : 0;
}

int EscapeAnswerOf(unsigned flags) {
    const std::vector<int> buttons = ButtonsOf(flags);
    // Cancel is looked for first, so a Yes/No/Cancel box answers Cancel, not No.
    for (int id : {IDCANCEL, IDNO})
        if (std::find(buttons.begin(), buttons.end(), id) != buttons.end())
            return id;
    return buttons.front();
}

const char* ButtonLabel(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDYES:
        return "&Yes";
    case IDNO:
        return "&No";
    default:
        return "?";
    }
}

Rect CentredOver(const Rect* owner, int w, int h, const Rect& work_area) {
    const Rect& around = owner ? *owner : work_area;
    Rect r{around.x + (around.w - w) / 2, around.y + (around.h - h) / 2, w, h};
    // The outer max wins, so a dialog wider than the work area keeps its left edge visible. On an
    // 800 wide area at 0, a 300 wide dialog centred at x 650 moves to 500.
    r.x = std::max(work_area.x, std::min(r.x, work_area.x + work_area.w - w));
    r.y = std::max(work_area.y, std::min(r.y, work_area.y + work_area.h - h));
    return r;
}

} // namespace zendra::ui
