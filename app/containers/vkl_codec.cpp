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
#include <atomic>
#include <climits>
#include <memory>
#include <new>
#include <thread>

#include <emmintrin.h>

#include "app/containers/lzma_payload.h"
#include "platform/memory/large_block.h"
#include "platform/threads/parallel_jobs.h"

namespace zendra {
namespace {

constexpr uint8_t kVklModeByte = kVklSplitShift | kVklTransform << 3 | 1 << 5;

// The value brought into [-2^(bits-1), 2^(bits-1)) modulo 2^bits. For every
// residual the encoder forms one step of +-2^bits would do; the mask also
// keeps hostile planes from growing values without bound.
inline int Reduce(int value, int bits) {
    const int half = 1 << (bits - 1);
    return ((value + half) & ((1 << bits) - 1)) - half;
}

// Minimum and maximum without branches, which noisy images would pay for in
// mispredictions; operands stay within a few times 2^9, so no difference
// overflows.
inline int Min(int a, int b) {
    const int d = a - b;
    return b + (d & (d >> 31));
}
inline int Max(int a, int b) {
    const int d = a - b;
    return a - (d & (d >> 31));
}

// Median edge detector over left a, above b and above-left c: min(a, b) when
// c >= max(a, b), max(a, b) when c <= min(a, b), else a + b - c; which is
// a + b - c clamped to [min, max].
inline int Predict(int a, int b, int c) {
    return Max(Min(a, b), Min(a + b - c, Max(a, b)));
}

// 2r for r >= 0, -2r - 1 for r < 0, and back.
inline unsigned ZigZag(int r) {
    return static_cast<unsigned>(r) << 1 ^ static_cast<unsigned>(r >> 31);
}
inline int UnZigZag(unsigned z) {
    return static_cast<int>(z >> 1) ^ -static_cast<int>(z & 1);
}

int ComponentBits(int component, int transform) {
    return component == 0 || transform == 0 ? 8 : 9;
}

// One row of pixels (B, G, R) to the three component rows of `Transform`.
template <int Transform>
void ForwardRow(const uint8_t* __restrict bgr, int* __restrict c0, int* __restrict c1,
                int* __restrict c2, int width) {
    for (int x = 0; x < width; ++x, bgr += 3) {
        const int b = bgr[0], g = bgr[1], r = bgr[2];
        if constexpr (Transform == 1) {
            c0[x] = ((r + 2 * g + b) >> 2) - 128;
            c1[x] = b - g;
            c2[x] = r - g;
        } else if constexpr (Transform == 2) {
            const int co = r - b;
            const int t = b + (co >> 1);
            const int cg = g - t;
            c0[x] = t + (cg >> 1);
            c1[x] = co;
            c2[x] = cg;
        } else { // 0 and 3
            c0[x] = r - 128;
            c1[x] = g - 128;
            c2[x] = b - 128;
        }
    }
}

// Each result is stored as its low 8 bits.
template <int Transform>
void InverseRow(const int* __restrict c0, const int* __restrict c1, const int* __restrict c2,
                uint8_t* __restrict bgr, int width) {
    for (int x = 0; x < width; ++x, bgr += 3) {
        int b, g, r;
        if constexpr (Transform == 1) {
            g = c0[x] - ((c1[x] + c2[x]) >> 2) + 128;
            b = c1[x] + g;
            r = c2[x] + g;
        } else if constexpr (Transform == 2) {
            const int t = c0[x] - (c2[x] >> 1);
            g = t + c2[x];
            b = t - (c1[x] >> 1);
            r = b + c1[x];
        } else { // 0 and 3
            b = c2[x] - 128;
            g = c1[x] - 128;
            r = c0[x] - 128;
        }
        bgr[0] = static_cast<uint8_t>(b);
        bgr[1] = static_cast<uint8_t>(g);
        bgr[2] = static_cast<uint8_t>(r);
    }
}

using ForwardRowFunction = void (*)(const uint8_t*, int*, int*, int*, int);
using InverseRowFunction = void (*)(const int*, const int*, const int*, uint8_t*, int);

ForwardRowFunction ForwardRowFor(int transform) {
    switch (transform) {
    case 1:
        return ForwardRow<1>;
    case 2:
        return ForwardRow<2>;
    default:
        return ForwardRow<0>;
    }
}

InverseRowFunction InverseRowFor(int transform) {
    switch (transform) {
    case 1:
        return InverseRow<1>;
    case 2:
        return InverseRow<2>;
    default:
        return InverseRow<0>;
    }
}

// Decodes one component row sample by sample, left to right.
struct RowDecoder {
    const uint8_t* low;
    const uint8_t* high;
    int* row;
    const int* previous;
    int bits;

    int Residual(int x, int split_shift) const {
        return UnZigZag(static_cast<unsigned>(high[x]) << split_shift | low[x]);
    }
    void First(int split_shift) { row[0] = Reduce(previous[0] + Residual(0, split_shift), bits); }
    void Next(int x, int split_shift) {
        const int p = Predict(row[x - 1], previous[x], previous[x - 1]);
        row[x] = Reduce(p + Residual(x, split_shift), bits);
    }
};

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

// Where the next low and high byte of each component goes, from image row
// `row` on.
struct PlanePositions {
    PlanePositions(int width, int height, int row = 0) {
        const size_t plane = static_cast<size_t>(width) * static_cast<size_t>(height);
        const size_t start = static_cast<size_t>(row) * static_cast<size_t>(width);
        for (size_t k = 0; k < 3; ++k) {
            low[k] = k * plane + start;
            high[k] = (3 + k) * plane + start;
        }
    }
    size_t low[3];
    size_t high[3];
};

// Rows between two reports of the decoder.
constexpr int kDecodeReportRows = 256;

// Image rows a band of the encoder codes on one thread.
constexpr int kEncodeBandRows = 64;

// Codes image rows [first, last). The encoder predicts every row from the
// image's own row above, so bands of rows are independent of each other.
void EncodeVklBand(uint8_t* planes, const uint8_t* pixels, int height, int width, int split_shift,
                   int transform, int first, int last) {
    PlanePositions pos(width, height, first);
    ComponentRows rows(width);
    const ForwardRowFunction forward = ForwardRowFor(transform);
    if (first > 0) {
        forward(BgrTopRow(pixels, width, height, first - 1), rows.Current(0), rows.Current(1),
                rows.Current(2), width);
        rows.Advance();
    }
    for (int y = first; y < last; ++y) {
        const uint8_t* bgr = BgrTopRow(pixels, width, height, y);
        forward(bgr, rows.Current(0), rows.Current(1), rows.Current(2), width);
        for (int k = 0; k < 3; ++k)
            EncodeVklRow(planes, rows.Current(k), rows.Previous(k), pos.low[k], pos.high[k],
                         ComponentBits(k, transform), split_shift, width);
        rows.Advance();
    }
}

// Rows of the three components the decoder keeps; a row's slot is taken
// again kRingRows rows later.
constexpr int kRingRows = 16;
// Samples a decoder thread codes between two reports of its progress.
constexpr int kChunk = 256;
// Pauses a waiting thread spins before it starts to yield its core.
constexpr int kSpins = 4000;

// Decodes rows on several threads at once. Every sample needs its left
// neighbour and the two above it, so row y may code columns [x0, x1) once
// row y - 1 has coded its first x1: the rows run as a wavefront, each a
// chunk behind the one above. The rows' component values live in a ring;
// each slot tells how far the row in it has come, as
// row * (width + 2) + columns done, which only grows; width + 1 columns
// done means its pixels are written too.
class DecodeWavefront {
  public:
    DecodeWavefront(const uint8_t* planes, uint8_t* pixels, int height, int width, int split_shift,
                    int transform)
        : planes_(planes), pixels_(pixels), height_(height), width_(width),
          split_shift_(split_shift), transform_(transform), inverse_(InverseRowFor(transform)),
          values_(static_cast<size_t>(width) * 3 * (kRingRows + 1), 0), progress_(kRingRows) {}

    int TakeRow() { return next_row_.fetch_add(1, std::memory_order_relaxed); }

    void DecodeRow(int y) {
        const int slot = y % kRingRows;
        // The slot's last row, y - kRingRows, is read by itself for its
        // pixels and by the row below it.
        if (y >= kRingRows) {
            WaitFor(y - kRingRows, width_ + 1);
            WaitFor(y - kRingRows + 1, width_);
        }
        RowDecoder decoders[3];
        const PlanePositions pos(width_, height_, y);
        for (int k = 0; k < 3; ++k)
            decoders[k] = {planes_ + pos.low[k], planes_ + pos.high[k], Values(slot, k),
                           y > 0 ? Values((y - 1) % kRingRows, k) : Values(kRingRows, k),
                           ComponentBits(k, transform_)};
        for (int x0 = 0; x0 < width_; x0 += kChunk) {
            const int x1 = width_ - x0 < kChunk ? width_ : x0 + kChunk;
            if (y > 0)
                WaitFor(y - 1, x1);
            int x = x0;
            if (x == 0) {
                for (RowDecoder& decoder : decoders)
                    decoder.First(split_shift_);
                x = 1;
            }
            // The three components in one loop: their chains of left
            // neighbours are independent, so the processor overlaps them.
            for (; x < x1; ++x)
                for (RowDecoder& decoder : decoders)
                    decoder.Next(x, split_shift_);
            Report(slot, y, x1);
        }
        inverse_(Values(slot, 0), Values(slot, 1), Values(slot, 2),
                 BgrTopRow(pixels_, width_, height_, y), width_);
        Report(slot, y, width_ + 1);
    }

  private:
    // Component k of a ring slot; slot kRingRows is the zero row above the
    // top row.
    int* Values(int slot, int k) {
        return values_.data() + (static_cast<size_t>(slot) * 3 + k) * width_;
    }
    int64_t Mark(int y, int columns) const {
        return static_cast<int64_t>(y) * (width_ + 2) + columns;
    }
    void Report(int slot, int y, int columns) {
        progress_[slot].value.store(Mark(y, columns), std::memory_order_release);
    }
    // Until row y has coded its first `columns` samples. A row is a chunk
    // behind the one above, a few microseconds, so the wait spins; it yields
    // the core when the row above has lost its own.
    void WaitFor(int y, int columns) {
        const std::atomic<int64_t>& slot = progress_[y % kRingRows].value;
        const int64_t wanted = Mark(y, columns);
        for (int spins = 0; slot.load(std::memory_order_acquire) < wanted; ++spins) {
            if (spins < kSpins)
                _mm_pause();
            else
                std::this_thread::yield();
        }
    }

    const uint8_t* planes_;
    uint8_t* pixels_;
    int height_;
    int width_;
    int split_shift_;
    int transform_;
    InverseRowFunction inverse_;
    std::vector<int> values_;
    // One cache line each, so that a row's reports do not slow the others.
    struct alignas(64) Progress {
        std::atomic<int64_t> value{-1};
    };
    std::vector<Progress> progress_;
    std::atomic<int> next_row_{0};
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
    uint8_t* __restrict low = planes + low_pos;
    uint8_t* __restrict high = planes + high_pos;
    const unsigned low_mask = (1u << split_shift) - 1;
    // The first sample is coded against the one above with no reduction, so
    // its z reaches 2^(bits+1) - 2; with s = 5 its high byte still fits.
    unsigned z = ZigZag(row[0] - previous[0]);
    low[0] = static_cast<uint8_t>(z & low_mask);
    high[0] = static_cast<uint8_t>(z >> split_shift);
    for (int x = 1; x < width; ++x) {
        z = ZigZag(Reduce(row[x] - Predict(row[x - 1], previous[x], previous[x - 1]), bits));
        low[x] = static_cast<uint8_t>(z & low_mask);
        high[x] = static_cast<uint8_t>(z >> split_shift);
    }
    low_pos += static_cast<size_t>(width);
    high_pos += static_cast<size_t>(width);
}

void DecodeVklRow(const uint8_t* planes, int* row, const int* previous, size_t& low_pos,
                  size_t& high_pos, int bits, int split_shift, int width) {
    RowDecoder decoder{planes + low_pos, planes + high_pos, row, previous, bits};
    decoder.First(split_shift);
    for (int x = 1; x < width; ++x)
        decoder.Next(x, split_shift);
    low_pos += static_cast<size_t>(width);
    high_pos += static_cast<size_t>(width);
}

void EncodeVklImage(uint8_t* planes, const uint8_t* pixels, int height, int width, int split_shift,
                    int transform) {
    const bool coded = RunRowBands(height, kEncodeBandRows, [&](int first, int last) {
        EncodeVklBand(planes, pixels, height, width, split_shift, transform, first, last);
    });
    // A band that could not run (out of memory for its rows) is coded again
    // here, with the whole image.
    if (!coded)
        EncodeVklBand(planes, pixels, height, width, split_shift, transform, 0, height);
}

void DecodeVklImage(const uint8_t* planes, uint8_t* pixels, int height, int width, int split_shift,
                    int transform, const std::function<void(int rows_done)>& rows_done) {
    if (height <= 0 || width <= 0)
        return;
    DecodeWavefront wave(planes, pixels, height, width, split_shift, transform);
    const auto decode_next = [&] {
        const int y = wave.TakeRow();
        if (y >= height)
            return false;
        wave.DecodeRow(y);
        if (rows_done && ((y + 1) % kDecodeReportRows == 0 || y + 1 == height))
            rows_done(y + 1);
        return true;
    };
    // Every row taken is decoded by the thread that took it, so rows left
    // when threads could not be had are decoded here.
    (void)RunJobs(static_cast<size_t>(height), [&]() -> Job {
        return [&](size_t) {
            (void)decode_next();
            return true;
        };
    });
    while (decode_next()) {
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
    // Decode either writes every byte or fails, and a hostile header costs
    // no more than the address space until then.
    LargeBlock planes(size);
    if (!planes || !DecodePayload(decode, file.subspan(kVklHeaderSize), planes.data(), size))
        return false;
    uint8_t* pixels = make_bitmap(header->width, header->height);
    if (!pixels)
        return false;
    // The planes' pages of decoded rows go back as the bitmap fills, so the
    // two are never both whole in memory.
    const size_t plane = static_cast<size_t>(header->width) * static_cast<size_t>(header->height);
    DecodeVklImage(planes.data(), pixels, header->height, header->width, header->split_shift,
                   header->transform, [&](int rows_done) {
                       const size_t done = static_cast<size_t>(rows_done) * header->width;
                       for (size_t k = 0; k < 6; ++k)
                           planes.ReleasePages(k * plane, done);
                   });
    return true;
}

} // namespace zendra
