/*
 * Creates and ends device contexts and handles what hangs on them: the selected bitmap, the
 * stretch mode and single pixels. The creating calls all go through NewDc, and both ending calls
 * go through EndDc, which undoes the links to bitmap and palette. A window gets a DC only if a
 * provider is registered by then and returns a surface for it.
 */
#include "platform/gdi/gdi_objects.h"

using namespace zendra::gdi;

namespace {

WindowSurfaceProvider surface_provider = nullptr;

// A new DC counts as one selection of the stock palette, which EndDc takes back from whichever
// palette is selected at the end. Only a memory DC starts with a bitmap.
HDC NewDc(DcKind kind, HWND window, GdiSurface* surface) {
    auto dc = std::make_unique<Dc>();
    dc->kind = kind;
    dc->window = window;
    dc->surface = surface;
    dc->palette = StockPalette();
    ++FindPalette(dc->palette)->selections;
    if (kind == DcKind::kMemory)
        dc->bitmap = StockBitmap();
    return AddDc(std::move(dc));
}

// RemoveObject comes last because the steps before it still read dc. The surface's flushed hook
// runs only if something was drawn through this DC.
void EndDc(HDC hdc, Dc& dc) {
    if (Bitmap* b = FindBitmap(dc.bitmap); b && !b->stock)
        b->selected_in = nullptr;
    if (Palette* p = FindPalette(dc.palette))
        --p->selections;
    if (dc.kind == DcKind::kSurface && dc.drew && dc.surface->flushed)
        dc.surface->flushed(dc.surface);
    RemoveObject(hdc);
}

// The stretch mode a DC uses: a surface keeps its own, as a window that owns
// its device context does.
int* StretchModeOf(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc)
        return nullptr;
    return dc->kind == DcKind::kSurface ? &dc->surface->stretch_mode : &dc->stretch_mode;
}

} // namespace

void SetWindowSurfaceProvider(WindowSurfaceProvider provider) {
    surface_provider = provider;
}

HDC CreateSurfaceDC(GdiSurface* surface) {
    return surface ? NewDc(DcKind::kSurface, nullptr, surface) : nullptr;
}

HDC GetDC(HWND window) {
    if (!window)
        return NewDc(DcKind::kScreen, nullptr, nullptr);
    GdiSurface* surface = surface_provider ? surface_provider(window) : nullptr;
    return surface ? NewDc(DcKind::kSurface, window, surface) : nullptr;
}

int ReleaseDC(HWND window, HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc || dc->kind == DcKind::kMemory || dc->window != window)
        return 0;
    EndDc(hdc, *dc);
    return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
    // Null is accepted. A handle only has to be live, since the new DC takes nothing over from it.
    if (hdc && !FindDc(hdc))
        return nullptr;
    return NewDc(DcKind::kMemory, nullptr, nullptr);
}

BOOL DeleteDC(HDC hdc) {
    Dc* dc = FindDc(hdc);
    if (!dc)
        return FALSE;
    EndDc(hdc, *dc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    Dc* dc = FindDc(hdc);
    Bitmap* bitmap = FindBitmap(object);
    if (!dc || dc->kind != DcKind::kMemory || !bitmap)
        return nullptr;
    HGDIOBJ previous = dc->bitmap;
    // Must come before the selected_in test, which would refuse the current bitmap as already in
    // use.
    if (object == previous)
        return previous;
    if (!bitmap->stock && bitmap->selected_in)
        return nullptr;
    if (Bitmap* old = FindBitmap(previous); old && !old->stock)
        old->selected_in = nullptr;
    // Stock bitmaps record no holder, so several DCs can have the same one selected at once.
    if (!bitmap->stock)
        bitmap->selected_in = hdc;
    dc->bitmap = static_cast<HBITMAP>(object);
    BumpSelectionEpoch();
    return previous;
}

int SetStretchBltMode(HDC hdc, int mode) {
    int* current = StretchModeOf(hdc);
    // Valid modes run from 1 to 4, which leaves 0 free to report failure.
    if (!current || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = *current;
    *current = mode;
    return previous;
}

int GetStretchBltMode(HDC hdc) {
    const int* current = StretchModeOf(hdc);
    return current ? *current : 0;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    const Dc* dc = FindDc(hdc);
    PixelView view;
    if (!dc || !TargetView(*dc, view) || !view.Contains(x, y))
        return CLR_INVALID;
    Rgb c;
    ReadSpan(view, x, y, 1, &c);
    return RGB(c.r, c.g, c.b);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    Dc* dc = FindDc(hdc);
    PixelView view;
    if (!dc || !TargetView(*dc, view) || !view.Contains(x, y))
        return CLR_INVALID;
    const Rgb c{GetRValue(color), GetGValue(color), GetBValue(color)};
    PixelWriter writer(view);
    writer.WriteSpan(x, y, 1, &c);
    // Right and bottom are exclusive, so a single pixel spans x to x + 1 and y to y + 1.
    MarkDrawn(*dc, RECT{x, y, x + 1, y + 1});
    const Rgb stored = writer.Stored(c);
    return RGB(stored.r, stored.g, stored.b);
}
