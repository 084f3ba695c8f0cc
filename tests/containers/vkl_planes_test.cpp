// VKL planes and header against values derived by hand.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/containers/vkl_codec.h"
#include "tests/containers/test_bitmap.h"

namespace zendra {
namespace {

using test::Bitmap;

// Checks the VKL stages below the compressor: pixels to components, prediction, zigzag coding and
// the split into low and high planes. The planes stand in the order low 0, 1, 2, then high 0, 1,
// 2, with one byte per pixel in each. Small images and single rows are compared with values worked
// out by hand, and the header is checked byte by byte. Larger images are decoded whole and
// compared with a plain row-by-row decode, since the image decoder spreads its rows over threads.
std::vector<uint8_t> Planes(const Bitmap& bitmap, int transform) {
    std::vector<uint8_t> planes(VklPlanesSize(bitmap.width, bitmap.height), 0);
    EncodeVklImage(planes.data(), bitmap.pixels.data(), bitmap.height, bitmap.width, kVklSplitShift,
                   transform);
    return planes;
}

struct WhitePixelCase {
    int transform;
    std::vector<uint8_t> planes; // low 0, 1, 2, high 0, 1, 2
};

// Each z is split at bit 5: 254 gives 254 & 31 = 30 and 254 >> 5 = 7, while 510 gives 30 and 15.
TEST(VklPlanes, WhitePixelCodesItsComponentsAgainstZero) {
    // Transform 1: components 127, 0, 0 -> z 254, 0, 0. Transforms 0 and 3:
    // 127 each. Transform 2: Y = 255 -> z = 510 (unreduced first sample).
    const WhitePixelCase cases[] = {
        {1, {30, 0, 0, 7, 0, 0}},
        {0, {30, 30, 30, 7, 7, 7}},
        {3, {30, 30, 30, 7, 7, 7}},
        {2, {30, 0, 0, 15, 0, 0}},
    };
    Bitmap white(1, 1);
    white.Set(0, 0, 255, 255, 255);
    for (const WhitePixelCase& c : cases) {
        SCOPED_TRACE(c.transform);
        EXPECT_EQ(Planes(white, c.transform), c.planes);
        Bitmap decoded(1, 1);
        // Decodes the hand-made planes and not the encoder's output, so a mistake shared by both
        // sides would still show.
        DecodeVklImage(c.planes.data(), decoded.pixels.data(), 1, 1, kVklSplitShift, c.transform);
        EXPECT_TRUE(decoded.SamePixelsAs(white));
    }
}

TEST(VklPlanes, UniformImageCodesOnlyTheFirstSampleOfEachComponent) {
    Bitmap uniform(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            uniform.Set(x, y, 10, 200, 40);
    const std::vector<uint8_t> planes = Planes(uniform, 1);
    // c0 = ((10 + 400 + 40) >> 2) - 128 = -16, c1 = 40 - 200 = -160,
    // c2 = 10 - 200 = -190: z = 31, 319, 379.
    const size_t plane = 12;
    // Zigzag maps r >= 0 to 2r and r < 0 to -2r - 1, so -160 becomes 319. That splits into 319 &
    // 31 = 31 and 319 >> 5 = 9.
    const unsigned z[3] = {31, 319, 379};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(planes[k * plane], z[k] & 31) << k;
        EXPECT_EQ(planes[(3 + k) * plane], z[k] >> 5) << k;
        // The remaining samples equal their prediction, so their residual, and both halves of it,
        // are 0.
        for (size_t i = 1; i < plane; ++i) {
            EXPECT_EQ(planes[k * plane + i], 0) << k << "/" << i;
            EXPECT_EQ(planes[(3 + k) * plane + i], 0) << k << "/" << i;
        }
    }
}

// One component's row with the row above it. `bits` sets the range to which residuals after the
// first are reduced: with 9 bits they wrap by 512.
struct RowCase {
    const char* name;
    std::vector<int> row, previous;
    int bits;
    std::vector<unsigned> z;
};

TEST(VklPlanes, RowResidualsAreReducedAndZigZagged) {
    const RowCase cases[] = {
        // Left -255 then 255 in the top row: r = 510, reduced to -2.
        {"reduced jump", {-255, 255}, {0, 0}, 9, {509, 3}},
        // First sample from -128 above to 127: r = 255, not reduced.
        {"first sample 510", {127}, {-128}, 8, {510}},
        {"first sample 1020", {255}, {-255}, 9, {1020}},
        // Median edge cases: c >= max -> min, c <= min -> max, else a + b - c.
        {"median", {0, 5, 9, 9}, {0, 8, 6, 4}, 8, {0, 5, 8, 4}},
    };
    // The median row, traced: the first sample is coded against the one above, giving 0. Then a =
    // 0, b = 8, c = 0 predicts 8, and 5 - 8 = -3 gives 5. Next a = 5, b = 6, c = 8 predicts 5, and
    // 9 - 5 = 4 gives 8. Last, a = 9, b = 4, c = 6 predicts 7, and 9 - 7 = 2 gives 4.
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = static_cast<int>(c.row.size());
        std::vector<uint8_t> planes(2 * width, 0xEE);
        // The low parts fill the first half of the buffer and the high parts the second. Both
        // offsets are passed by reference and move on by one row, as the checks after the call
        // confirm.
        size_t low = 0, high = width;
        EncodeVklRow(planes.data(), c.row.data(), c.previous.data(), low, high, c.bits, 5, width);
        EXPECT_EQ(low, static_cast<size_t>(width));
        EXPECT_EQ(high, static_cast<size_t>(2 * width));
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(planes[x], c.z[x] & 31) << x;
            EXPECT_EQ(planes[width + x], c.z[x] >> 5) << x;
        }
        std::vector<int> decoded(width);
        // The encoder has moved the offsets on, so they must be set back before decoding.
        low = 0;
        high = width;
        DecodeVklRow(planes.data(), decoded.data(), c.previous.data(), low, high, c.bits, 5, width);
        EXPECT_EQ(decoded, c.row);
    }
}

TEST(VklHeader, WriterHeaderAndItsParse) {
    // Sizes are big-endian: 300 is 0x012C. The low three bits of 0x2D hold the split shift, 5.
    const std::array<uint8_t, kVklHeaderSize> expected = {0,    'R',  'C',  'T', 0x01,
                                                          0x2C, 0x00, 0x07, 0x2D};
    EXPECT_EQ(BuildVklHeader(300, 7), expected);
    const std::optional<VklHeader> header = ParseVklHeader(expected);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 300);
    EXPECT_EQ(header->height, 7);
    EXPECT_EQ(header->split_shift, 5);
    EXPECT_EQ(header->transform, 1);
}

TEST(VklHeader, ReaderIgnoresTagAndReservedBitsButRefusesEmptySizes) {
    // The tag differs from the writer's, and the low three bits of 0xD3 give a split shift of 3.
    const std::array<uint8_t, kVklHeaderSize> other = {9, 'X', 'Y', 'Z', 0xFF, 0xFF, 0, 1, 0xD3};
    const std::optional<VklHeader> header = ParseVklHeader(other);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 65535);
    EXPECT_EQ(header->split_shift, 3);
    EXPECT_EQ(header->transform, 2);
    // Zero width, zero height, a header one byte short, and no bytes at all.
    const std::vector<std::vector<uint8_t>> refused = {
        {0, 'R', 'C', 'T', 0, 0, 0, 1, 0x2D},
        {0, 'R', 'C', 'T', 0, 1, 0, 0, 0x2D},
        {0, 'R', 'C', 'T', 0, 1, 0, 1},
        {},
    };
    for (const auto& bytes : refused)
        EXPECT_FALSE(ParseVklHeader(bytes));
}

TEST(VklPlanes, PaddingBytesAreNeitherReadNorWritten) {
    Bitmap image = test::StructuredBitmap(5, 3);
    ASSERT_EQ(BgrStride(5), 16u);
    const std::vector<uint8_t> planes = Planes(image, 1);
    // With 15 pixel bytes in a 16-byte row, indexes 15, 31 and 47 are the padding. Changing them
    // must leave the planes as they were.
    for (size_t i = 15; i < image.pixels.size(); i += 16)
        image.pixels[i] = 0x11;
    EXPECT_EQ(Planes(image, 1), planes);
    Bitmap decoded(5, 3);
    DecodeVklImage(planes.data(), decoded.pixels.data(), 3, 5, kVklSplitShift, 1);
    EXPECT_TRUE(decoded.PaddingUntouched());
    // Holds although the padding now differs, 0xAB against 0x11, because the comparison skips it.
    EXPECT_TRUE(decoded.SamePixelsAs(image));
}

TEST(VklPlanes, EveryTransformRoundTrips) {
    // Transform 2 keeps Y unreduced, so it restores images only while Y stays
    // below 128; the writer uses transform 1.
    Bitmap dark(37, 11);
    // Red reaches 108, green 110 and blue at most 127, which keeps Y below 128 for transform 2.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            dark.Set(x, y, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 11),
                     static_cast<uint8_t>((x * y) % 128));
    const Bitmap random = test::RandomBitmap(37, 11, 5);
    for (int transform = 0; transform < 4; ++transform) {
        SCOPED_TRACE(transform);
        const Bitmap& image = transform == 2 ? dark : random;
        const std::vector<uint8_t> planes = Planes(image, transform);
        Bitmap decoded(37, 11);
        DecodeVklImage(planes.data(), decoded.pixels.data(), 11, 37, kVklSplitShift, transform);
        EXPECT_TRUE(decoded.SamePixelsAs(image));
    }
}

// Rows decode on several threads, each a little behind the one above; on
// tall images the rows reuse the decoder's row store many times over.
TEST(VklPlanes, TallAndWideImagesDecodeOnManyThreadsAsRowByRow) {
    struct Shape {
        int width, height;
    };
    for (const Shape shape : {Shape{3, 2000}, Shape{700, 300}, Shape{1, 40}}) {
        SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height));
        const Bitmap image = test::RandomBitmap(shape.width, shape.height, 9);
        Bitmap decoded(shape.width, shape.height);
        DecodeVklImage(Planes(image, 1).data(), decoded.pixels.data(), shape.height, shape.width,
                       kVklSplitShift, 1);
        EXPECT_TRUE(decoded.SamePixelsAs(image));

        // Planes of any bytes: the components decoded one row after the
        // other with DecodeVklRow, then turned into pixels by the inverse
        // of transform 1.
        std::vector<uint8_t> planes(VklPlanesSize(shape.width, shape.height));
        uint32_t seed = 77;
        for (uint8_t& byte : planes) {
            // The unsigned arithmetic wraps, so the byte sequence is the same on every run.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 27); // 0..31
        }
        const size_t w = static_cast<size_t>(shape.width);
        const size_t plane = w * static_cast<size_t>(shape.height);
        // Room for two rows of three components. The zeros act as the row above the first one.
        std::vector<int> rows(6 * w, 0);
        Bitmap expected(shape.width, shape.height);
        for (int y = 0; y < shape.height; ++y) {
            // The two halves swap roles by the parity of y, so the row just decoded becomes the
            // previous row of the next.
            int* current = rows.data() + (y % 2) * 3 * w;
            const int* previous = rows.data() + ((y + 1) % 2) * 3 * w;
            for (size_t k = 0; k < 3; ++k) {
                // Low and high parts of component k lie three planes apart. Component 0 runs from
                // -128 to 127 and takes 8 bits; the other two are differences of two bytes, from
                // -255 to 255, and take 9.
                size_t low = k * plane + y * w, high = (3 + k) * plane + y * w;
                DecodeVklRow(planes.data(), current + k * w, previous + k * w, low, high,
                             k == 0 ? 8 : 9, kVklSplitShift, shape.width);
            }
            for (size_t x = 0; x < w; ++x) {
                const int c0 = current[x], c1 = current[w + x], c2 = current[2 * w + x];
                // For the components -16, -160, -190 the shift gives -350 >> 2 = -88, so g = -16 +
                // 88 + 128 = 200, red is 10 and blue is 40. With arbitrary planes the results can
                // leave the byte range, and the casts wrap them.
                const int g = c0 - ((c1 + c2) >> 2) + 128;
                expected.Set(static_cast<int>(x), y, static_cast<uint8_t>(c2 + g),
                             static_cast<uint8_t>(g), static_cast<uint8_t>(c1 + g));
            }
        }
        Bitmap hostile(shape.width, shape.height);
        DecodeVklImage(planes.data(), hostile.pixels.data(), shape.height, shape.width,
                       kVklSplitShift, 1);
        // The threaded decoder must agree with the sequential loop even on planes that no encoder
        // has produced.
        EXPECT_TRUE(hostile.SamePixelsAs(expected));
        EXPECT_TRUE(hostile.PaddingUntouched());
    }
}

} // namespace
} // namespace zendra
