// Reading and writing pixels of any bitmap depth as 8-bit R, G, B, so that
// copies between bitmaps, surfaces and single pixels need one code path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi.h"

namespace zendra::gdi {

struct Rgb {
    BYTE r, g, b;
    bool operator==(const Rgb&) const = default;
};

// One colour channel of a 16- or 32-bit pixel: `width` bits from `shift` up.
struct Channel {
    int shift = 0;
    int width = 0;
};

// A rectangle of pixels in memory; row 0 is the top row of the image.
struct PixelView {
    BYTE* bits = nullptr;
    std::size_t stride = 0;
    int width = 0;
    int height = 0;
    bool bottom_up = false;
    int bit_count = 32;
    Channel channels[3];             // red, green, blue, for 16 and 32 bits
    const RGBQUAD* colors = nullptr; // up to 8 bits
    int color_count = 0;

    BYTE* Row(int y) const { return bits + std::size_t(bottom_up ? height - 1 - y : y) * stride; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

Channel ChannelOfMask(DWORD mask);

// Reads `count` pixels of row y from column x on (all inside the view).
void ReadSpan(const PixelView& view, int x, int y, int count, Rgb* out);

// Writes pixels into a view; up to 8 bits it stores the index of the
// nearest table colour, remembering the last match for runs of one colour.
class PixelWriter {
  public:
    explicit PixelWriter(const PixelView& view) : view_(view) {}
    void WriteSpan(int x, int y, int count, const Rgb* in);
    // The colour the view holds after storing `color`.
    Rgb Stored(Rgb color);

  private:
    BYTE IndexOf(Rgb color);

    const PixelView& view_;
    Rgb last_color_{0, 0, 0};
    int last_index_ = -1;
};

} // namespace zendra::gdi
