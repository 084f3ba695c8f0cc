// Bitmaps in the shown-image layout for the container tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "app/containers/bgr_bitmap.h"

namespace zendra::test {

// Keeps a 24-bit image in the same padded row layout as the shown image, and makes the random and
// patterned images that the container tests encode. The buffer starts out filled with one marker
// byte, so a decoder that writes into row padding can be detected. BitmapSink lends such bitmaps
// to a decoder and keeps them for comparison.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // padding bytes hold kPadding

    static constexpr uint8_t kPadding = 0xAB;

    // The pixel bytes start as kPadding too. A 5x3 image has rows of 15 bytes padded to 16, so 48
    // bytes in all.
    Bitmap(int w, int h) : width(w), height(h), pixels(BgrStride(w) * h, kPadding) {}
    uint8_t* Pixel(int x, int y_top) {
        // Rows are counted from the top here; BgrTopRow finds where such a row lies in memory.
        return BgrTopRow(pixels.data(), width, height, y_top) + 3 * x;
    }
    const uint8_t* Pixel(int x, int y_top) const {
        return BgrTopRow(pixels.data(), width, height, y_top) + 3 * x;
    }
    void Set(int x, int y_top, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = Pixel(x, y_top);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    // Compares colours only, so two images with different padding bytes can still be equal.
    bool SamePixelsAs(const Bitmap& other) const {
        if (width != other.width || height != other.height)
            return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    if (Pixel(x, y)[c] != other.Pixel(x, y)[c])
                        return false;
        return true;
    }
    bool PaddingUntouched() const {
        const size_t stride = BgrStride(width);
        for (size_t row = 0; row < static_cast<size_t>(height); ++row)
            for (size_t i = 3 * static_cast<size_t>(width); i < stride; ++i)
                if (pixels[row * stride + i] != kPadding)
                    return false;
        return true;
    }
};

// The same seed repeats the same image in a given build. The order in which the three arguments
// are evaluated is unspecified, so another compiler may assign the draws to different channels.
inline Bitmap RandomBitmap(int w, int h, uint32_t seed) {
    Bitmap bitmap(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap.Set(x, y, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                       static_cast<uint8_t>(rng()));
    return bitmap;
}

// Gradients, hard edges and saturated colours: every prediction case.
inline Bitmap StructuredBitmap(int w, int h) {
    Bitmap bitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blocks of 7 by 5 pixels alternate between flat colour and gradient. The casts wrap
            // on large images: at x = 86, 258 becomes 2.
            const bool edge = ((x / 7) + (y / 5)) % 2 == 0;
            bitmap.Set(x, y, static_cast<uint8_t>(edge ? 255 : x * 3),
                       static_cast<uint8_t>(y * 5 + x), static_cast<uint8_t>(edge ? 0 : 255 - y));
        }
    return bitmap;
}

// Allocates decoded bitmaps into `target`, counting the calls.
struct BitmapSink {
    std::vector<Bitmap> made;
    BitmapAllocator Allocator() {
        // Captures this sink, which must outlive the allocator. Growing `made` moves the bitmaps
        // but not their pixel buffers, so pointers handed out earlier stay valid.
        return [this](int w, int h) {
            made.emplace_back(w, h);
            return made.back().pixels.data();
        };
    }
};

} // namespace zendra::test
