/*
 * Paints a frame's client area into a picture in software. ComposeFrame fills the background and
 * calls DrawWindow for the children; that draws a window's own body and then recurses, so children
 * cover their parent and later siblings cover earlier ones. Drawing goes through a Canvas whose
 * clip_ is narrowed on the way down and restored on the way back. Captions and other text are not
 * drawn.
 */
#include "platform/ui/compose.h"

#include <algorithm>

#include "platform/ui/control_models.h"
#include "platform/ui/windows.h"

namespace zendra::ui {
namespace {

constexpr Color kShadow = 0x808080;
constexpr Color kLight = 0xFFFFFF;
constexpr Color kTrack = 0xE8E8E8;
constexpr Color kBar = 0x3070C0;
constexpr Color kDisabled = 0xA0A0A0;

// clip_ is the one bounds check on pixel writes, so it must stay inside the picture and be set
// before the first drawing call.
class Canvas {
  public:
    explicit Canvas(Picture& p) : p_(p) {}
    void Fill(int x, int y, int w, int h, Color c) {
        int x0 = std::max(x, clip_.x), y0 = std::max(y, clip_.y);
        int x1 = std::min(x + w, clip_.x + clip_.w), y1 = std::min(y + h, clip_.y + clip_.h);
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx)
                p_.pixels[static_cast<size_t>(yy) * p_.width + xx] = c;
    }
    // The bottom and right edges are drawn last and so own the top-right and bottom-left corners.
    // Swapping the two colours turns a raised look into a sunken one.
    void Frame(int x, int y, int w, int h, Color top_left, Color bottom_right) {
        Fill(x, y, w, 1, top_left);
        Fill(x, y, 1, h, top_left);
        Fill(x, y + h - 1, w, 1, bottom_right);
        Fill(x + w - 1, y, 1, h, bottom_right);
    }
    void Blit(int x, int y, const Surface& s) {
        for (int yy = 0; yy < s.height; ++yy) {
            int ty = y + yy;
            if (ty < clip_.y || ty >= clip_.y + clip_.h)
                continue;
            for (int xx = 0; xx < s.width; ++xx) {
                int tx = x + xx;
                if (tx < clip_.x || tx >= clip_.x + clip_.w)
                    continue;
                p_.pixels[static_cast<size_t>(ty) * p_.width + tx] =
                    s.pixels[static_cast<size_t>(yy) * s.width + xx] & 0xFFFFFF;
            }
        }
    }
    Rect clip_;

  private:
    Picture& p_;
};

void DrawScrollBar(Canvas& c, HWND w, int x, int y) {
    c.Fill(x, y, w->rect.w, w->rect.h, kTrack);
    bool vertical = (w->style & 1) != 0;
    int length = vertical ? w->rect.h : w->rect.w;
    // The arrow boxes are squares as long as the bar is thick: a vertical bar 16 wide and 200 high
    // has them at 0 and 184.
    int thick = vertical ? w->rect.w : w->rect.h;
    Color arrow = w->enabled ? kShadow : kDisabled;
    if (vertical) {
        c.Frame(x, y, thick, thick, kLight, arrow);
        c.Frame(x, y + length - thick, thick, thick, kLight, arrow);
    } else {
        c.Frame(x, y, thick, thick, kLight, arrow);
        c.Frame(x + length - thick, y, thick, thick, kLight, arrow);
    }
    // A disabled bar or an empty range gets no thumb.
    if (!w->enabled || w->scroll.max <= w->scroll.min)
        return;
    const ScrollThumb thumb = ScrollThumbOf(w->scroll, length, thick);
    if (vertical)
        c.Frame(x, y + thumb.at, thick, thumb.size, kLight, kShadow);
    else
        c.Frame(x + thumb.at, y, thumb.size, thick, kLight, kShadow);
}

void DrawWindow(Canvas& c, HWND w, int x, int y) {
    // Returning here leaves out the children as well, whatever their own flag says.
    if (!w->visible)
        return;
    Rect saved = c.clip_;
    switch (w->kind) {
    case WindowKind::PushButton:
        c.Fill(x, y, w->rect.w, w->rect.h, kFace);
        c.Frame(x, y, w->rect.w, w->rect.h, w->pushed ? kShadow : kLight,
                w->pushed ? kLight : kShadow);
        break;
    case WindowKind::RadioButton: {
        c.Fill(x, y, w->rect.w, w->rect.h, kFace);
        // The box is at most 12 pixels and centred: in a height of 20 it starts 4 down, with a
        // 6-pixel mark inside when checked.
        int d = std::min(12, w->rect.h);
        int ry = y + (w->rect.h - d) / 2;
        c.Frame(x + 2, ry, d, d, kShadow, kLight);
        if (w->checked)
            c.Fill(x + 5, ry + 3, d - 6, d - 6, kText);
        break;
    }
    case WindowKind::Static:
        if (w->Edge())
            c.Frame(x, y, w->rect.w, w->rect.h, kShadow, kLight);
        c.Blit(x + w->Edge(), y + w->Edge(), w->surface);
        break;
    case WindowKind::ScrollBar:
        DrawScrollBar(c, w, x, y);
        break;
    case WindowKind::ListBox:
        c.Fill(x, y, w->rect.w, w->rect.h, kWhite);
        c.Frame(x, y, w->rect.w, w->rect.h, kShadow, kLight);
        break;
    case WindowKind::ProgressBar: {
        c.Fill(x, y, w->rect.w, w->rect.h, kFace);
        c.Frame(x, y, w->rect.w, w->rect.h, kShadow, kLight);
        const ProgressState& p = w->progress;
        int span = p.max - p.min;
        if (span > 0) {
            // The inside is 2 pixels narrower than the bar: a width of 102 and position 25 in
            // 0..100 fill 25 pixels. The product is formed in long long so that large ranges do
            // not overflow.
            int filled = static_cast<int>(static_cast<long long>(std::max(0, w->rect.w - 2)) *
                                          (p.pos - p.min) / span);
            c.Fill(x + 1, y + 1, filled, w->rect.h - 2, kBar);
        }
        break;
    }
    case WindowKind::StatusBar: {
        c.Fill(x, y, w->rect.w, w->rect.h, kFace);
        c.Fill(x, y, w->rect.w, 1, kShadow);
        if (!w->status.simple)
            for (int edge : w->status.edges)
                if (edge >= 0)
                    c.Fill(x + edge, y + 2, 1, w->rect.h - 4, kShadow);
        break;
    }
    case WindowKind::Frame:
        break;
    }
    // Children are limited to the overlap of this window and the inherited clip: with 0..100
    // inherited, a window at 80 of width 40 leaves 80..100. Without overlap the size becomes 0 and
    // nothing is drawn.
    c.clip_ = Rect{std::max(saved.x, x), std::max(saved.y, y), 0, 0};
    c.clip_.w = std::max(0, std::min(saved.x + saved.w, x + w->rect.w) - c.clip_.x);
    c.clip_.h = std::max(0, std::min(saved.y + saved.h, y + w->rect.h) - c.clip_.y);
    for (HWND child : w->children)
        DrawWindow(c, child, x + w->Edge() + child->rect.x, y + w->Edge() + child->rect.y);
    c.clip_ = saved;
}

} // namespace

Picture ComposeFrame(HWND frame) {
    Picture p;
    if (!IsLive(frame))
        return p;
    p.width = frame->ClientWidth();
    p.height = frame->ClientHeight();
    p.pixels.assign(static_cast<size_t>(p.width) * p.height, kFace);
    Canvas c(p);
    c.clip_ = Rect{0, 0, p.width, p.height};
    for (HWND child : frame->children)
        DrawWindow(c, child, child->rect.x, child->rect.y);
    return p;
}

} // namespace zendra::ui
