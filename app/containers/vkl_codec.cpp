// VKL file (multi-byte numbers big-endian):
//
//   offset  size  content
//   0       1     0x00
//   1       3     "RCT"
//   4       2     width
//   6       2     height
//   8       1     mode: bits 0-2 split shift s, bits 3-4 colour transform,
//                 bit 5 set; the writer writes 0x2D (s = 5, transform 1)
//   9       ...   Quorbis output for the six planes
//
// Planes, w * h bytes each, pixels from the top row down and left to right:
// low bytes of components 0, 1, 2, then high bytes of components 0, 1, 2.
// A residual r becomes z = 2r (r >= 0) or -2r - 1 (r < 0); its low byte is
// z AND (2^s - 1), its high byte z >> s.
//
//   transform  component 0                 component 1   component 2
//   1          ((R + 2G + B) >> 2) - 128   B - G         R - G
//   0          R - 128                     G - 128       B - 128   (8 bits)
//   2          Y = t + (Cg >> 1)           Co = R - B    Cg = G - t, t = B + (Co >> 1)
//   3          as 0, 9-bit components 1 and 2
//
// Component 0 has 8 bits, components 1 and 2 have 9 unless the transform
// is 0. The reader checks neither byte 0 nor the tag.
#include "app/containers/vkl_codec.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "app/containers/lzma_payload.h"

namespace zendra {
namespace {

constexpr uint8_t kVklModeByte = kVklSplitShift | kVklTransform << 3 | 1 << 5;

// The value brought into [-2^(bits-1), 2^(bits-1)) modulo 2^bits. For every
// residual the encoder forms one step of +-2^bits would do; the mask also
// keeps hostile planes from growing values without bound.
int Reduce(int value, int bits) {
    const int half = 1 << (bits - 1);
    return ((value + half) & ((1 << bits) - 1)) - half;
}

// Median edge detector over left a, above b and above-left c.
int Predict(int a, int b, int c) {
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    if (c >= high)
        return low;
    if (c <= low)
        return high;
    return a + b - c;
}

unsigned ZigZag(int r) {
    return r >= 0 ? 2u * static_cast<unsigned>(r) : 2u * static_cast<unsigned>(-r) - 1;
}

int UnZigZag(unsigned z) {
    return (z & 1) ? -static_cast<int>((z + 1) / 2) : static_cast<int>(z / 2);
}

void PutCoded(uint8_t* planes, size_t& low_pos, size_t& high_pos, unsigned z, int split_shift) {
    planes[low_pos++] = static_cast<uint8_t>(z & ((1u << split_shift) - 1));
    planes[high_pos++] = static_cast<uint8_t>(z >> split_shift);
}

unsigned GetCoded(const uint8_t* planes, size_t& low_pos, size_t& high_pos, int split_shift) {
    const unsigned low = planes[low_pos++];
    return static_cast<unsigned>(planes[high_pos++]) << split_shift | low;
}

int ComponentBits(int component, int transform) {
    return component == 0 || transform == 0 ? 8 : 9;
}

// Pixel (B, G, R) to the three components of `transform`.
void ForwardTransform(const uint8_t* bgr, int transform, int& c0, int& c1, int& c2) {
    const int b = bgr[0], g = bgr[1], r = bgr[2];
    switch (transform) {
    case 1:
        c0 = ((r + 2 * g + b) >> 2) - 128;
        c1 = b - g;
        c2 = r - g;
        break;
    case 2: {
        const int co = r - b;
        const int t = b + (co >> 1);
        const int cg = g - t;
        c0 = t + (cg >> 1);
        c1 = co;
        c2 = cg;
        break;
    }
    default: // 0 and 3
        c0 = r - 128;
        c1 = g - 128;
        c2 = b - 128;
        break;
    }
}

void InverseTransform(int c0, int c1, int c2, int transform, uint8_t* bgr) {
    int b, g, r;
    switch (transform) {
    case 1:
        g = c0 - ((c1 + c2) >> 2) + 128;
        b = c1 + g;
        r = c2 + g;
        break;
    case 2: {
        const int t = c0 - (c2 >> 1);
        g = t + c2;
        b = t - (c1 >> 1);
        r = b + c1;
        break;
    }
    default: // 0 and 3
        b = c2 - 128;
        g = c1 - 128;
        r = c0 - 128;
        break;
    }
    bgr[0] = static_cast<uint8_t>(b);
    bgr[1] = static_cast<uint8_t>(g);
    bgr[2] = static_cast<uint8_t>(r);
}

// The current and previous rows of the three components.
struct ComponentRows {
    explicit ComponentRows(int width)
        : storage(static_cast<size_t>(width) * 6, 0), width(static_cast<size_t>(width)) {}
    int* Current(int k) { return storage.data() + (swapped ? 3 + k : k) * width; }
    int* Previous(int k) { return storage.data() + (swapped ? k : 3 + k) * width; }
    void Advance() { swapped = !swapped; }

    std::vector<int> storage;
    size_t width;
    bool swapped = false;
};

// Where the next low and high byte of each component goes.
struct PlanePositions {
    PlanePositions(int width, int height) {
        const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t k = 0; k < 3; ++k) {
            low[k] = k * plane;
            high[k] = (3 + k) * plane;
        }
    }
    size_t low[3];
    size_t high[3];
};

} // namespace

std::array<uint8_t, kVklHeaderSize> BuildVklHeader(int width, int height) {
    return {0x00,
            'R',
            'C',
            'T',
            static_cast<uint8_t>(width / 256),
            static_cast<uint8_t>(width & 255),
            static_cast<uint8_t>(height / 256),
            static_cast<uint8_t>(height & 255),
            kVklModeByte};
}

std::optional<VklHeader> ParseVklHeader(std::span<const uint8_t> file) {
    if (file.size() < kVklHeaderSize)
        return std::nullopt;
    VklHeader header;
    header.width = file[4] * 256 + file[5];
    header.height = file[6] * 256 + file[7];
    header.split_shift = file[8] & 7;
    header.transform = (file[8] >> 3) & 3;
    if (header.width == 0 || header.height == 0)
        return std::nullopt;
    return header;
}

uint64_t VklPlanesSize(int width, int height) {
    return 6 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

uint64_t VklMaxFileSize(const VklHeader& header) {
    return kVklHeaderSize + PayloadCapacity(VklPlanesSize(header.width, header.height));
}

void EncodeVklRow(uint8_t* planes, const int* row, const int* previous, size_t& low_pos,
                  size_t& high_pos, int bits, int split_shift, int width) {
    // The first sample is coded against the one above with no reduction, so
    // its z reaches 2^(bits+1) - 2; with s = 5 its high byte still fits.
    PutCoded(planes, low_pos, high_pos, ZigZag(row[0] - previous[0]), split_shift);
    for (int x = 1; x < width; ++x) {
        const int r = Reduce(row[x] - Predict(row[x - 1], previous[x], previous[x - 1]), bits);
        PutCoded(planes, low_pos, high_pos, ZigZag(r), split_shift);
    }
}

void DecodeVklRow(const uint8_t* planes, int* row, const int* previous, size_t& low_pos,
                  size_t& high_pos, int bits, int split_shift, int width) {
    row[0] = Reduce(previous[0] + UnZigZag(GetCoded(planes, low_pos, high_pos, split_shift)), bits);
    for (int x = 1; x < width; ++x) {
        const int r = UnZigZag(GetCoded(planes, low_pos, high_pos, split_shift));
        row[x] = Reduce(Predict(row[x - 1], previous[x], previous[x - 1]) + r, bits);
    }
}

void EncodeVklImage(uint8_t* planes, const uint8_t* pixels, int height, int width, int split_shift,
                    int transform) {
    PlanePositions pos(width, height);
    ComponentRows rows(width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* bgr = BgrTopRow(pixels, width, height, y);
        int* c0 = rows.Current(0);
        int* c1 = rows.Current(1);
        int* c2 = rows.Current(2);
        for (int x = 0; x < width; ++x)
            ForwardTransform(bgr + 3 * x, transform, c0[x], c1[x], c2[x]);
        for (int k = 0; k < 3; ++k)
            EncodeVklRow(planes, rows.Current(k), rows.Previous(k), pos.low[k], pos.high[k],
                         ComponentBits(k, transform), split_shift, width);
        rows.Advance();
    }
}

void DecodeVklImage(const uint8_t* planes, uint8_t* pixels, int height, int width, int split_shift,
                    int transform) {
    PlanePositions pos(width, height);
    ComponentRows rows(width);
    for (int y = 0; y < height; ++y) {
        for (int k = 0; k < 3; ++k)
            DecodeVklRow(planes, rows.Current(k), rows.Previous(k), pos.low[k], pos.high[k],
                         ComponentBits(k, transform), split_shift, width);
        uint8_t* bgr = BgrTopRow(pixels, width, height, y);
        const int* c0 = rows.Current(0);
        const int* c1 = rows.Current(1);
        const int* c2 = rows.Current(2);
        for (int x = 0; x < width; ++x)
            InverseTransform(c0[x], c1[x], c2[x], transform, bgr + 3 * x);
        rows.Advance();
    }
}

std::optional<std::vector<uint8_t>> EncodeVklFile(const uint8_t* pixels, int width, int height,
                                                  QuorbisFunction encode) {
    if (width < 1 || height < 1 || width > kVklMaxSide || height > kVklMaxSide)
        return std::nullopt;
    const auto header = BuildVklHeader(width, height);
    return EncodeContainerFile(
        std::as_bytes(std::span(header)), VklPlanesSize(width, height),
        [&](uint8_t* planes) {
            EncodeVklImage(planes, pixels, height, width, kVklSplitShift, kVklTransform);
        },
        encode);
}

bool DecodeVklFile(std::span<const uint8_t> file, QuorbisFunction decode,
                   const BitmapAllocator& make_bitmap) {
    const std::optional<VklHeader> header = ParseVklHeader(file);
    if (!header || file.size() > VklMaxFileSize(*header))
        return false;
    const uint64_t size = VklPlanesSize(header->width, header->height);
    if (size > INT_MAX)
        return false;
    // Left uninitialised: Decode either writes every byte or fails, and a
    // hostile header costs no more than the address space until then.
    std::unique_ptr<uint8_t[]> planes(new (std::nothrow) uint8_t[size]);
    if (!planes || !DecodePayload(decode, file.subspan(kVklHeaderSize), planes.get(), size))
        return false;
    uint8_t* pixels = make_bitmap(header->width, header->height);
    if (!pixels)
        return false;
    DecodeVklImage(planes.get(), pixels, header->height, header->width, header->split_shift,
                   header->transform);
    return true;
}

} // namespace zendra
