/*
 * Keeps bitmaps, palettes and device contexts in one table and uses the table keys as their
 * handles. Objects enter through Add, are looked up through Find and are destroyed when
 * RemoveObject erases their entry. DeleteObject refuses a bitmap or palette that is still
 * selected, so a caller has to deselect it first. Drawing code asks TargetView for the pixels
 * behind a DC and reports the written area through MarkDrawn. Deselecting or removing an object
 * moves a shared counter on, which tells holders of a cached view to fetch it again.
 */
#include "platform/gdi/gdi_objects.h"

#include <cstdint>
#include <unordered_map>
#include <variant>

#include "platform/memory/large_block.h"

namespace zendra::gdi {

namespace {

using Object = std::variant<std::unique_ptr<Bitmap>, std::unique_ptr<Palette>, std::unique_ptr<Dc>>;

struct Table {
    std::unordered_map<std::uintptr_t, Object> objects;
    // Add raises this by 16 before using it, so the first handle is 0x10010 and the value of a
    // deleted object is not taken up by the next one.
    std::uintptr_t next = 0x10000;
    std::size_t stock = 0;
};

std::uint64_t selection_epoch = 0;

// Never destroyed, so handles deleted by other static objects at exit still
// find the table.
Table& Objects() {
    static Table* table = new Table;
    return *table;
}

template <class T> T* Find(const void* handle) {
    auto& objects = Objects().objects;
    auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects.end())
        return nullptr;
    // get_if gives null when the entry holds another kind of object, so a palette handle passed to
    // FindBitmap is reported as missing rather than misread.
    auto* p = std::get_if<std::unique_ptr<T>>(&it->second);
    return p ? p->get() : nullptr;
}

template <class T> void* Add(std::unique_ptr<T> object) {
    Table& table = Objects();
    table.next += 16;
    table.objects.emplace(table.next, std::move(object));
    return reinterpret_cast<void*>(table.next);
}

} // namespace

Bitmap::~Bitmap() {
    // This also runs when NewBitmap gives up after a failed allocation, with bits null and
    // bits_size already set.
    FreeLargeBlock(bits, bits_size);
}

// The view borrows the pixel and colour table pointers, so it must not be used after the bitmap is
// deleted.
PixelView Bitmap::View() const {
    PixelView view;
    view.bits = bits;
    view.stride = stride;
    view.width = Width();
    view.height = Height();
    // A positive height means the bottom row is stored first. With height 2, Row(0) then lies one
    // stride into the block.
    view.bottom_up = format.height > 0;
    view.bit_count = format.bits;
    for (int i = 0; i < 3; ++i)
        view.channels[i] = ChannelOfMask(format.masks[i]);
    view.colors = table.data();
    view.color_count = int(table.size());
    return view;
}

Bitmap* FindBitmap(const void* handle) {
    return Find<Bitmap>(handle);
}
Palette* FindPalette(const void* handle) {
    return Find<Palette>(handle);
}
Dc* FindDc(const void* handle) {
    return Find<Dc>(handle);
}

HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap) {
    return static_cast<HBITMAP>(Add(std::move(bitmap)));
}
HPALETTE AddPalette(std::unique_ptr<Palette> palette) {
    return static_cast<HPALETTE>(Add(std::move(palette)));
}
HDC AddDc(std::unique_ptr<Dc> dc) {
    return static_cast<HDC>(Add(std::move(dc)));
}

// Erasing the entry runs the object's destructor, so pointers found earlier for this handle dangle
// from here on. Selection is not checked; DeleteObject does that before it calls this.
void RemoveObject(const void* handle) {
    Objects().objects.erase(reinterpret_cast<std::uintptr_t>(handle));
    BumpSelectionEpoch();
}

void Deselect(HBITMAP bitmap) {
    Bitmap* b = FindBitmap(bitmap);
    if (!b || !b->selected_in)
        return;
    // The DC is looked up by handle because it may already have been removed. The link back to it
    // is cleared either way, after which DeleteObject accepts the bitmap.
    if (Dc* dc = FindDc(b->selected_in))
        dc->bitmap = StockBitmap();
    b->selected_in = nullptr;
    BumpSelectionEpoch();
}

std::uint64_t SelectionEpoch() {
    return selection_epoch;
}
void BumpSelectionEpoch() {
    ++selection_epoch;
}

HBITMAP NewBitmap(DibFormat format, bool is_section) {
    const DWORD error = CheckFormat(format);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->stride = std::size_t(DibStride(format.width, format.bits));
    // A negative height marks rows stored top down, so a height of -8 still needs 8 rows.
    const std::size_t rows = std::size_t(format.height < 0 ? -format.height : format.height);
    // CheckFormat keeps stride * rows within kMaxPixelBytes.
    bitmap->bits_size = bitmap->stride * rows;
    bitmap->bits = static_cast<BYTE*>(AllocateLargeBlock(bitmap->bits_size));
    if (!bitmap->bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The table is padded with black to its full size so that every index a pixel can hold has an
    // entry. With 4 bits and 3 colours given, clr_used becomes 3 and 13 black entries follow; with
    // 300 colours at 8 bits, the table is cut to 256.
    if (format.bits <= 8) {
        const std::size_t full = std::size_t(1) << format.bits;
        const std::size_t given = format.colors.size();
        if (given < full)
            format.clr_used = DWORD(given);
        else if (format.clr_used > full)
            format.clr_used = DWORD(full);
        bitmap->table = std::move(format.colors);
        bitmap->table.resize(full, RGBQUAD{0, 0, 0, 0});
    } else {
        format.clr_used = 0;
    }
    // From here the colours live in the table alone. Clearing is needed because a moved-from
    // vector has no specified content, and it drops colours given with deeper formats.
    format.colors.clear();
    format.size_image = DWORD(bitmap->stride * rows);
    bitmap->format = std::move(format);
    bitmap->is_section = is_section;
    return AddBitmap(std::move(bitmap));
}

HBITMAP StockBitmap() {
    // Built on the first call and shared by later ones. The stock flag, set right after creation,
    // keeps DeleteObject from removing it.
    static HBITMAP stock = [] {
        DibFormat format;
        format.width = 1;
        format.height = 1;
        format.bits = 1;
        format.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        HBITMAP handle = NewBitmap(format, false);
        FindBitmap(handle)->stock = true;
        ++Objects().stock;
        return handle;
    }();
    return stock;
}

HPALETTE StockPalette() {
    static HPALETTE stock = [] {
        // The twenty static colours of the system palette.
        static const BYTE kColors[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        auto palette = std::make_unique<Palette>();
        for (const auto& c : kColors)
            palette->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
        palette->stock = true;
        ++Objects().stock;
        return AddPalette(std::move(palette));
    }();
    return stock;
}

// Returns false for a screen DC, and on failure leaves the view as it was. The bitmap is looked up
// on each call, so one deleted in the meantime is noticed.
bool TargetView(const Dc& dc, PixelView& view) {
    if (dc.kind == DcKind::kMemory) {
        const Bitmap* bitmap = FindBitmap(dc.bitmap);
        if (!bitmap)
            return false;
        view = bitmap->View();
        return true;
    }
    if (dc.kind != DcKind::kSurface)
        return false;
    const GdiSurface& s = *dc.surface;
    // Surface pixels take 4 bytes, so a surface 100 pixels wide needs a stride of at least 400. A
    // negative stride fails the same test.
    if (!s.pixels || s.width <= 0 || s.height <= 0 || s.stride < 4 * s.width)
        return false;
    // The caller may pass in a view that was used before; resetting it clears an old bottom-up
    // flag and colour table.
    view = PixelView{};
    view.bits = s.pixels;
    view.stride = std::size_t(s.stride);
    view.width = s.width;
    view.height = s.height;
    view.bit_count = 32;
    view.channels[0] = Channel{16, 8};
    view.channels[1] = Channel{8, 8};
    view.channels[2] = Channel{0, 8};
    return true;
}

void MarkDrawn(Dc& dc, const RECT& area) {
    if (dc.kind != DcKind::kSurface || area.right <= area.left || area.bottom <= area.top)
        return;
    dc.drew = true;
    RECT& d = dc.surface->dirty;
    // An empty rectangle means nothing is recorded yet. It has to be replaced, since joining with
    // {0, 0, 0, 0} would stretch the area to the origin. Otherwise the box grows to hold both:
    // {10, 10, 20, 20} and {30, 5, 40, 15} give {10, 5, 40, 20}.
    if (d.right <= d.left || d.bottom <= d.top) {
        d = area;
        return;
    }
    if (area.left < d.left)
        d.left = area.left;
    if (area.top < d.top)
        d.top = area.top;
    if (area.right > d.right)
        d.right = area.right;
    if (area.bottom > d.bottom)
        d.bottom = area.bottom;
}

std::size_t LiveObjectCount() {
    // Stock objects join the table and the stock count together when first asked for, so the
    // difference does not depend on when that happens. DCs are counted too.
    return Objects().objects.size() - Objects().stock;
}

} // namespace zendra::gdi

namespace {

void FillBitmapRecord(const zendra::gdi::Bitmap& b, BITMAP& out) {
    out.bmType = 0;
    out.bmWidth = b.Width();
    out.bmHeight = b.Height();
    out.bmWidthBytes = LONG(b.stride);
    out.bmPlanes = 1;
    out.bmBitsPixel = WORD(b.format.bits);
    // Only a section exposes its pixel address; for other bitmaps the caller sees null.
    out.bmBits = b.is_section ? b.bits : nullptr;
}

} // namespace

int GetObject(HGDIOBJ object, int size, void* buffer) {
    using namespace zendra::gdi;
    if (const Bitmap* b = FindBitmap(object)) {
        const int wanted = b->is_section ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
        if (!buffer)
            return wanted;
        // A section queried with a buffer too small for DIBSECTION falls through and still gets
        // the plain BITMAP part if that fits.
        if (b->is_section && size >= int(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            FillBitmapRecord(*b, ds.dsBm);
            const DibFormat& f = b->format;
            // The height keeps its sign here, so the caller can tell the row order, while bmHeight
            // above is always positive.
            ds.dsBmih = BITMAPINFOHEADER{40,
                                         LONG(f.width),
                                         LONG(f.height),
                                         1,
                                         WORD(f.bits),
                                         f.compression,
                                         f.size_image,
                                         f.x_pels_per_meter,
                                         f.y_pels_per_meter,
                                         f.clr_used,
                                         f.clr_important};
            for (int i = 0; i < 3; ++i)
                ds.dsBitfields[i] = f.masks[i];
            *static_cast<DIBSECTION*>(buffer) = ds;
            return int(sizeof(DIBSECTION));
        }
        if (size < int(sizeof(BITMAP)))
            return 0;
        BITMAP bm{};
        FillBitmapRecord(*b, bm);
        *static_cast<BITMAP*>(buffer) = bm;
        return int(sizeof(BITMAP));
    }
    if (const Palette* p = FindPalette(object)) {
        if (!buffer)
            return int(sizeof(WORD));
        if (size < int(sizeof(WORD)))
            return 0;
        *static_cast<WORD*>(buffer) = WORD(p->entries.size());
        return int(sizeof(WORD));
    }
    return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
    using namespace zendra::gdi;
    if (Bitmap* b = FindBitmap(object)) {
        // Deleting a stock object reports success but leaves it in place, because other DCs may
        // share it.
        if (b->stock)
            return TRUE;
        if (b->selected_in)
            return FALSE;
    } else if (Palette* p = FindPalette(object)) {
        if (p->stock)
            return TRUE;
        if (p->selections > 0)
            return FALSE;
    } else {
        // DC handles end up here as well, so they cannot be deleted through this call.
        return FALSE;
    }
    RemoveObject(object);
    return TRUE;
}
