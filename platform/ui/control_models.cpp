/*
 * Plain arithmetic on a scroll range and a bar's pixel length, plus a scan of a caption. Hit
 * testing and dragging both begin with ScrollThumbOf, so a press and a drag work from the same
 * thumb. No state is kept between calls: the caller passes the range, length and thickness each
 * time.
 */
#include "platform/ui/control_models.h"

#include <algorithm>
#include <cctype>

#include "platform/win32/winuser.h"

namespace zendra::ui {

namespace {

constexpr int kMinThumb = 8;

} // namespace

int AcceleratorLetter(const std::string& text) {
    const size_t amp = text.find('&');
    if (amp == std::string::npos || amp + 1 >= text.size())
        return 0;
    // tolower is undefined for negative values, which a plain char outside ASCII can have, hence
    // the cast.
    return std::tolower(static_cast<unsigned char>(text[amp + 1]));
}

ScrollThumb ScrollThumbOf(const ScrollState& scroll, int length, int thick) {
    ScrollThumb thumb;
    const int span = scroll.max - scroll.min;
    thumb.size = std::max(kMinThumb, thick);
    thumb.trough = std::max(0, length - 2 * thick - thumb.size);
    // With range 0 to 100, pos 50, length 200 and thick 16, the trough is 152 and the thumb starts
    // at 16 + 76 = 92. The product is formed in long long so that large ranges do not overflow. An
    // empty range leaves the thumb against the first button.
    thumb.at = thick + (span > 0 ? static_cast<int>(static_cast<long long>(thumb.trough) *
                                                    (scroll.pos - scroll.min) / span)
                                 : 0);
    return thumb;
}

ScrollPart ScrollPartAt(const ScrollState& scroll, int length, int thick, int pos) {
    // The buttons are tested before the thumb, so they win where a short bar makes them overlap
    // it.
    if (pos < thick)
        return ScrollPart::line_up;
    if (pos >= length - thick)
        return ScrollPart::line_down;
    const ScrollThumb thumb = ScrollThumbOf(scroll, length, thick);
    if (pos < thumb.at)
        return ScrollPart::page_up;
    if (pos < thumb.at + thumb.size)
        return ScrollPart::thumb;
    return ScrollPart::page_down;
}

int ScrollRequestOf(ScrollPart part) {
    switch (part) {
    case ScrollPart::line_up:
        return SB_LINEUP;
    case ScrollPart::page_up:
        return SB_PAGEUP;
    case ScrollPart::page_down:
        return SB_PAGEDOWN;
    case ScrollPart::line_down:
        return SB_LINEDOWN;
    case ScrollPart::thumb:
        break;
    }
    return 0;
}

int DraggedScrollPosition(const ScrollState& scroll, int length, int thick, int thumb_start) {
    const ScrollThumb thumb = ScrollThumbOf(scroll, length, thick);
    // Without room to move there is nothing to divide by.
    if (thumb.trough <= 0)
        return scroll.min;
    const int offset = std::clamp(thumb_start - thick, 0, thumb.trough);
    // The inverse of ScrollThumbOf: in its example a thumb start of 92 gives 76 * 100 / 152 = 50.
    return scroll.min + static_cast<int>(static_cast<long long>(offset) *
                                         (scroll.max - scroll.min) / thumb.trough);
}

} // namespace zendra::ui
