// Backend-free models of the controls' input and geometry: the accelerator
// letter of a caption, a scroll bar's thumb, which part of the bar a point
// hits, and the position a dragged thumb stands for. The real window and
// the headless desktop both use them, so they agree.
#pragma once

#include <string>

#include "platform/ui/window.h"

namespace zendra::ui {

// The letter after the first '&' of a caption, in lower case; 0 when there
// is none.
int AcceleratorLetter(const std::string& text);

// A scroll bar's thumb along the bar: where it starts and its size, and the
// room (the trough) it moves in. `length` runs along the bar, `thick`
// across it; the arrow buttons are thick x thick.
struct ScrollThumb {
    int at = 0;
    int size = 0;
    int trough = 0;
};
ScrollThumb ScrollThumbOf(const ScrollState& scroll, int length, int thick);

enum class ScrollPart { line_up, page_up, thumb, page_down, line_down };

// The part at `pos` along the bar.
ScrollPart ScrollPartAt(const ScrollState& scroll, int length, int thick, int pos);

// The SB_ request a press on the part makes; the thumb is dragged instead.
int ScrollRequestOf(ScrollPart part);

// The scroll position for a thumb dragged so that it starts at
// `thumb_start` along the bar.
int DraggedScrollPosition(const ScrollState& scroll, int length, int thick, int thumb_start);

} // namespace zendra::ui
