/*
 * Reads and sets single pixels of a bitmap selected into a memory device context. Select fills the
 * context, and both pixel calls reach the bitmap through View, which caches its layout until
 * SelectionEpoch changes.
 */
#include "platform/gdi/wdisplay_canvas.h"

#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

WDisplayCanvas::WDisplayCanvas() {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
}

WDisplayCanvas::~WDisplayCanvas() {
    if (original_)
        SelectObject(dc_, original_);
    DeleteDC(dc_);
}

bool WDisplayCanvas::Select(const WBitmap& bitmap) {
    if (!bitmap.Handle())
        return false;
    HGDIOBJ previous = SelectObject(dc_, bitmap.Handle());
    if (!previous)
        return false;
    // Only the first selection displaces the context's own bitmap; later ones return a caller's
    // bitmap, which the destructor must not put back.
    if (!original_)
        original_ = previous;
    return true;
}

const PixelView* WDisplayCanvas::View() const {
    // The lookup runs once per epoch rather than once per pixel. The stock bitmap counts as
    // nothing selected.
    if (epoch_ != SelectionEpoch()) {
        const Dc* dc = FindDc(dc_);
        valid_ = dc && dc->bitmap != StockBitmap() && TargetView(*dc, view_);
        epoch_ = SelectionEpoch();
    }
    return valid_ ? &view_ : nullptr;
}

COLORREF WDisplayCanvas::GetPixel(int x, int y) const {
    const PixelView* view = View();
    if (!view || !view->Contains(x, y))
        return CLR_INVALID;
    Rgb c;
    ReadSpan(*view, x, y, 1, &c);
    return RGB(c.r, c.g, c.b);
}

bool WDisplayCanvas::SetPixel(int x, int y, COLORREF color) {
    const PixelView* view = View();
    if (!view || !view->Contains(x, y))
        return false;
    const Rgb c{GetRValue(color), GetGValue(color), GetBValue(color)};
    PixelWriter(*view).WriteSpan(x, y, 1, &c);
    return true;
}
