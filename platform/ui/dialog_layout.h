// What a message box shows and where a dialog goes, worked out from the
// request alone so that every backend draws the same box.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace zendra::ui {

// The icon an MB_ICON... flag names.
enum class BoxIcon { Absent, Stop, Question, Exclamation, Information };
BoxIcon IconOf(unsigned flags);

// The buttons of the box's MB_ type, left to right, as IDOK, IDYES ...
std::vector<int> ButtonsOf(unsigned flags);
// Index of the default button (MB_DEFBUTTON...; the first when the box has
// fewer buttons).
int DefaultButtonOf(unsigned flags);
// The answer Escape and the close box give: Cancel or No when the box has
// one, otherwise its only button.
int EscapeAnswerOf(unsigned flags);
const char* ButtonLabel(int id);

// A w x h dialog centred over the owner's rectangle (on the work area when
// there is no owner), then moved wholly onto the work area where it fits.
Rect CentredOver(const Rect* owner, int w, int h, const Rect& work_area);

} // namespace zendra::ui
