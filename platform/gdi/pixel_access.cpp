/*
 * Converts spans of pixels between their stored depth and 8-bit R, G, B. Up to 8 bits, pixels are
 * indexes into the view's colour table; 16-bit and 32-bit pixels are taken apart and rebuilt by
 * channel shift and width. ReadSpan and WriteSpan do no clipping, so callers must pass spans that
 * lie inside the view.
 */
#include "platform/gdi/pixel_access.h"

#include <bit>

namespace zendra::gdi {

namespace {

// Widens a channel value of `width` bits to 8 bits by repeating its bits, so
// that the largest value becomes 255.
BYTE Expand(std::uint32_t value, int width) {
    if (width == 0)
        return 0;
    // Wider channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
    if (width >= 8)
        return BYTE(value >> (width - 8));
    // The value moves to the top of the byte and its own bits fill the rest. For 5 bits, 21
    // becomes 168, and 168 | (168 >> 5) gives 173.
    std::uint32_t r = value << (8 - width);
    for (int filled = width; filled < 8; filled += width)
        r |= r >> width;
    return BYTE(r);
}

// Narrows (or widens by repetition) an 8-bit value to `width` bits.
std::uint32_t Narrow(BYTE value, int width) {
    std::uint64_t r = 0;
    int filled = 0;
    // Copies of the byte are appended until there are enough bits, then the surplus low ones are
    // dropped. For 5 bits 173 >> 3 gives 21 again; for 10 bits 255 becomes 65535 >> 6 = 1023. A
    // width of 0 gives 0.
    while (filled < width) {
        r = (r << 8) | value;
        filled += 8;
    }
    return std::uint32_t(r >> (filled - width));
}

Rgb Decode(const Channel* ch, std::uint32_t pixel) {
    auto get = [pixel](const Channel& c) {
        // Shifting a 32-bit value by 32 is undefined, so a full-width channel gets its mask
        // separately.
        const std::uint32_t mask = c.width >= 32 ? ~0u : (1u << c.width) - 1;
        return Expand((pixel >> c.shift) & mask, c.width);
    };
    return Rgb{get(ch[0]), get(ch[1]), get(ch[2])};
}

std::uint32_t Encode(const Channel* ch, Rgb color) {
    return (Narrow(color.r, ch[0].width) << ch[0].shift) |
           (Narrow(color.g, ch[1].width) << ch[1].shift) |
           (Narrow(color.b, ch[2].width) << ch[2].shift);
}

// 32-bit pixels with 8 bits each of red, green and blue from bit 16 down.
bool IsPlain32(const Channel* ch) {
    return ch[0].shift == 16 && ch[1].shift == 8 && ch[2].shift == 0 && ch[0].width == 8 &&
           ch[1].width == 8 && ch[2].width == 8;
}

Rgb FromTable(const PixelView& view, unsigned index) {
    // An index beyond the table reads as black instead of reading past its end.
    if (int(index) >= view.color_count)
        return Rgb{0, 0, 0};
    const RGBQUAD& q = view.colors[index];
    return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
}

std::uint32_t Load32(const BYTE* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

} // namespace

Channel ChannelOfMask(DWORD mask) {
    // A missing channel gets width 0 and so decodes as 0; counting zeros would give a shift of 32,
    // which is not allowed. For other masks the set bits must be adjacent: 0x07E0 gives shift 5
    // and width 6.
    if (mask == 0)
        return Channel{};
    return Channel{std::countr_zero(mask), std::popcount(mask)};
}

void ReadSpan(const PixelView& view, int x, int y, int count, Rgb* out) {
    const BYTE* row = view.Row(y);
    switch (view.bit_count) {
    // The leftmost pixel sits in the highest bit, so column 10 is bit 5 of byte 1.
    case 1:
        for (int i = 0; i < count; ++i, ++x)
            out[i] = FromTable(view, (row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        for (int i = 0; i < count; ++i, ++x)
            out[i] = FromTable(view, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = FromTable(view, row[x + i]);
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            const BYTE* p = row + 2 * std::size_t(x + i);
            out[i] = Decode(view.channels, std::uint32_t(p[0] | (p[1] << 8)));
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            const BYTE* p = row + 3 * std::size_t(x + i);
            out[i] = Rgb{p[2], p[1], p[0]};
        }
        break;
    default:
        // Gives the same colours as the general path below without masking each channel.
        if (IsPlain32(view.channels)) {
            for (int i = 0; i < count; ++i) {
                const BYTE* p = row + 4 * std::size_t(x + i);
                out[i] = Rgb{p[2], p[1], p[0]};
            }
            break;
        }
        for (int i = 0; i < count; ++i)
            out[i] = Decode(view.channels, Load32(row + 4 * std::size_t(x + i)));
        break;
    }
}

BYTE PixelWriter::IndexOf(Rgb color) {
    // Reusing the last match is right only while the colour table stays unchanged during the
    // writer's life.
    if (last_index_ >= 0 && color == last_color_)
        return BYTE(last_index_);
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < view_.color_count; ++i) {
        const RGBQUAD& q = view_.colors[i];
        const long dr = long(q.rgbRed) - color.r, dg = long(q.rgbGreen) - color.g,
                   db = long(q.rgbBlue) - color.b;
        const long d = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win a tie. An empty table leaves the index
        // at 0.
        if (best_distance < 0 || d < best_distance)
            best = i, best_distance = d;
    }
    last_color_ = color;
    last_index_ = best;
    return BYTE(best);
}

Rgb PixelWriter::Stored(Rgb color) {
    switch (view_.bit_count) {
    case 1:
    case 4:
    case 8:
        return FromTable(view_, IndexOf(color));
    case 24:
        return color;
    default:
        // Packing and unpacking shows the loss of narrow channels: with 5 bits, 100 is stored as
        // 12 and reads back as 99.
        return Decode(view_.channels, Encode(view_.channels, color));
    }
}

void PixelWriter::WriteSpan(int x, int y, int count, const Rgb* in) {
    BYTE* row = view_.Row(y);
    switch (view_.bit_count) {
    case 1:
        for (int i = 0; i < count; ++i, ++x) {
            const BYTE bit = BYTE(0x80 >> (x & 7));
            // Eight pixels share the byte, so just this pixel's bit changes; any index other than
            // 0 sets it.
            row[x >> 3] = IndexOf(in[i]) ? row[x >> 3] | bit : row[x >> 3] & ~bit;
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i, ++x) {
            BYTE& b = row[x >> 1];
            // The other half of the byte belongs to the neighbouring pixel and is kept.
            b = (x & 1) ? BYTE((b & 0xF0) | IndexOf(in[i]))
                        : BYTE((b & 0x0F) | (IndexOf(in[i]) << 4));
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            row[x + i] = IndexOf(in[i]);
        break;
    case 16:
        for (int i = 0; i < count; ++i) {
            const std::uint32_t v = Encode(view_.channels, in[i]);
            BYTE* p = row + 2 * std::size_t(x + i);
            p[0] = BYTE(v), p[1] = BYTE(v >> 8);
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            BYTE* p = row + 3 * std::size_t(x + i);
            p[0] = in[i].b, p[1] = in[i].g, p[2] = in[i].r;
        }
        break;
    default:
        if (IsPlain32(view_.channels)) {
            for (int i = 0; i < count; ++i) {
                BYTE* p = row + 4 * std::size_t(x + i);
                // The fourth byte is 0, just as Encode leaves bits outside the channels at 0.
                p[0] = in[i].b, p[1] = in[i].g, p[2] = in[i].r, p[3] = 0;
            }
            break;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint32_t v = Encode(view_.channels, in[i]);
            BYTE* p = row + 4 * std::size_t(x + i);
            p[0] = BYTE(v), p[1] = BYTE(v >> 8), p[2] = BYTE(v >> 16), p[3] = BYTE(v >> 24);
        }
        break;
    }
}

} // namespace zendra::gdi
