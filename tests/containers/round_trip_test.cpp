// Whole VKL and VKN files through the real Quorbis: every pixel restored for
// images of many shapes and contents.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"
#include "tests/containers/test_bitmap.h"

namespace zendra {
namespace {

using test::Bitmap;

// Encodes images with the real library, decodes the result and compares it pixel by pixel. Two
// wrappers give the VKL and VKN functions the same three signatures, so one nested loop can cover
// both formats, the listed shapes and the kinds of image made for each shape. The file size is
// checked against the format's own maximum between encoding and decoding. A second test covers
// sizes and a missing encoder that the writers must refuse.
struct Shape {
    int width, height;
};

// The widths cover each possible row padding: 300 needs none, 1 needs one byte, 2 needs two and 3
// needs three.
constexpr Shape kShapes[] = {{1, 1},   {2, 1},    {1, 2},    {3, 3},     {5, 7},    {1, 300},
                             {300, 1}, {2000, 3}, {3, 2000}, {257, 129}, {640, 480}};

std::vector<std::pair<std::string, Bitmap>> Images(Shape s) {
    std::vector<std::pair<std::string, Bitmap>> images;
    images.emplace_back("random",
                        test::RandomBitmap(s.width, s.height, s.width * 7919u + s.height));
    images.emplace_back("structured", test::StructuredBitmap(s.width, s.height));
    Bitmap extremes(s.width, s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Neighbouring pixels jump between 0 and 255 in each channel, with green opposite to
            // red and blue, so the differences between channels are as large as they can be.
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            extremes.Set(x, y, v, static_cast<uint8_t>(255 - v), v);
        }
    images.emplace_back("extremes", std::move(extremes));
    return images;
}

struct Container {
    const char* name;
    std::function<std::optional<std::vector<uint8_t>>(const Bitmap&)> encode;
    // Takes a finished file and works out the limit from that file's own header.
    std::function<uint64_t(const std::vector<uint8_t>&)> max_size;
    std::function<bool(const std::vector<uint8_t>&, const BitmapAllocator&)> decode;
};

const Container kContainers[] = {
    {"VKL",
     [](const Bitmap& b) { return EncodeVklFile(b.pixels.data(), b.width, b.height, &Encode); },
     [](const std::vector<uint8_t>& f) { return VklMaxFileSize(*ParseVklHeader(f)); },
     [](const std::vector<uint8_t>& f, const BitmapAllocator& a) {
         return DecodeVklFile(f, &Decode, a);
     }},
    {"VKN",
     [](const Bitmap& b) { return EncodeVknFile(b.pixels.data(), b.width, b.height, &Encode); },
     [](const std::vector<uint8_t>& f) { return VknMaxFileSize(*ParseVknHeader(f)); },
     [](const std::vector<uint8_t>& f, const BitmapAllocator& a) {
         // Folds the refused and failed results into false, to match the VKL reader.
         return DecodeVknFile(f, &Decode, a) == VknReadResult::kDecoded;
     }},
};

TEST(ContainerRoundTrip, EveryPixelIsRestored) {
    for (const Container& container : kContainers)
        for (const Shape& shape : kShapes)
            for (const auto& [kind, image] : Images(shape)) {
                SCOPED_TRACE(std::string(container.name) + " " + std::to_string(shape.width) + "x" +
                             std::to_string(shape.height) + " " + kind);
                const auto file = container.encode(image);
                ASSERT_TRUE(file);
                // The readers reject files above this maximum, so a writer that exceeded it would
                // produce files that cannot be read back.
                ASSERT_LE(file->size(), container.max_size(*file));
                test::BitmapSink sink;
                ASSERT_TRUE(container.decode(*file, sink.Allocator()));
                // Must stop the test on failure, since made[0] is used next.
                ASSERT_EQ(sink.made.size(), 1u);
                EXPECT_TRUE(sink.made[0].SamePixelsAs(image));
                EXPECT_TRUE(sink.made[0].PaddingUntouched());
            }
}

TEST(ContainerRoundTrip, WritersRefuseSizesTheirHeadersCannotHold) {
    // The VKL header has two bytes for the width, so 65535 is the largest it can hold; 65536 would
    // be stored as 0.
    const Bitmap wide(65536, 1);
    EXPECT_FALSE(EncodeVklFile(wide.pixels.data(), 65536, 1, &Encode));
    const Bitmap one(1, 1);
    EXPECT_FALSE(EncodeVklFile(one.pixels.data(), 0, 1, &Encode));
    EXPECT_FALSE(EncodeVknFile(one.pixels.data(), 1, 0, &Encode));
    EXPECT_FALSE(EncodeVklFile(one.pixels.data(), 1, 1, nullptr));
}

} // namespace
} // namespace zendra
