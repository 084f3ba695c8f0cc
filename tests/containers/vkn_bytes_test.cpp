// VKN pixel bytes and header against values derived by hand.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/containers/vkn_codec.h"
#include "tests/containers/test_bitmap.h"

namespace zendra {
namespace {

using test::Bitmap;

// The braces choose the iterator-range constructor, as iterators do not convert to uint8_t, so the
// result has one byte per character and no closing zero.
std::vector<uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(VknBytes, MinimumAndDifferencesPerPixel) {
    Bitmap image(2, 1);
    image.Set(0, 0, 200, 100, 50);
    image.Set(1, 0, 7, 7, 7);
    std::vector<uint8_t> bytes(8);
    // A pixel becomes red, green and blue less the smallest of the three, then that smallest
    // value: 200, 100, 50 gives 150, 50, 0, 50, and the grey 7, 7, 7 gives 0, 0, 0, 7.
    EncodeVknPixels(image.pixels.data(), 2, 1, bytes.data());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{150, 50, 0, 50, 0, 0, 0, 7}));
    Bitmap decoded(2, 1);
    DecodeVknPixels(bytes.data(), 2, 1, decoded.pixels.data());
    EXPECT_TRUE(decoded.SamePixelsAs(image));
    EXPECT_TRUE(decoded.PaddingUntouched());
}

TEST(VknBytes, SumsWrapModulo256) {
    // The last byte, 100, is added to the other three. No real pixel encodes to this, since a
    // difference plus the minimum is the channel again and stays below 256, so the wrap needs
    // hand-written bytes.
    const std::vector<uint8_t> bytes = {200, 0, 100, 100};
    Bitmap decoded(1, 1);
    DecodeVknPixels(bytes.data(), 1, 1, decoded.pixels.data());
    EXPECT_EQ(decoded.Pixel(0, 0)[2], 44); // R = 300 mod 256
    EXPECT_EQ(decoded.Pixel(0, 0)[1], 100);
    EXPECT_EQ(decoded.Pixel(0, 0)[0], 200);
}

TEST(VknBytes, PixelsRunFromTheTopRow) {
    Bitmap image(1, 2);
    image.Set(0, 0, 1, 2, 3);
    image.Set(0, 1, 9, 9, 9);
    std::vector<uint8_t> bytes(8);
    EncodeVknPixels(image.pixels.data(), 1, 2, bytes.data());
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 2, 1, 0, 0, 0, 9}));
}

// Records what the writer hands to Encode and stores it as it is.
struct RecordingEncoder {
    // Static because Encode is passed as a plain function pointer; -1 is no real length, so a
    // writer that skips the call fails the test.
    static inline int last_length = -1;
    static int Encode(const unsigned char* source, int length, unsigned char* destination,
                      int capacity, int* output_length) {
        last_length = length;
        // Tested before the copy, so a short destination is not overrun.
        if (length > capacity)
            return 1;
        std::memcpy(destination, source, static_cast<size_t>(length));
        *output_length = length;
        return 0;
    }
};

TEST(VknHeader, SizeAsEightDigitsEachAndFourBytesAPixel) {
    const Bitmap image(640, 480);
    const auto file = EncodeVknFile(image.pixels.data(), 640, 480, &RecordingEncoder::Encode);
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->begin(), file->begin() + kVknHeaderSize), "VKN0000064000000480");
    // 640 * 480 * 4 = 1,228,800. The encoder copies its input, so the stored part of the file has
    // this length too.
    EXPECT_EQ(RecordingEncoder::last_length, 1'228'800);
    EXPECT_EQ(file->size(), kVknHeaderSize + 1'228'800);
}

TEST(VknHeader, WriterRefusesSidesEightDigitsCannotHold) {
    EXPECT_FALSE(BuildVknHeader(100'000'000, 1));
    EXPECT_FALSE(BuildVknHeader(1, 0));
    // The largest side of eight digits; one more needs a ninth.
    const auto header = BuildVknHeader(99'999'999, 1);
    ASSERT_TRUE(header);
    EXPECT_EQ(std::string(header->begin(), header->end()), "VKN9999999900000001");
}

TEST(VknHeader, ReaderTakesTheSizeOnlyFromTheDigits) {
    for (const char* text : {"VKN0000030000000002", "ABC0000030000000002"}) {
        const auto size = ParseVknHeader(Text(text));
        ASSERT_TRUE(size) << text;
        EXPECT_EQ(size->width, 300);
        EXPECT_EQ(size->height, 2);
    }
}

TEST(VknHeader, ReaderRefusesBadSizeText) {
    for (const char* text : {
             "VKN000003000000000",  // 18 bytes
             "VKN0000000000000002", // width 0
             "VKN0000030000000000", // height 0
             "VKN 000030000000002", // space
             "VKN+000030000000002", // sign
             "VKN0000030a00000002", // letter
             "VKN0000030000000-02", // minus
             "VKN9999999999999999", // 4 * w * h beyond an int
             "VKN0004634200046342", // just beyond
         })
        EXPECT_FALSE(ParseVknHeader(Text(text))) << text;
    // 4 * 23170 * 23170 = 2,147,395,600 still fits an int, whose maximum is 2,147,483,647; with
    // 23171 the product would be 2,147,580,964.
    EXPECT_TRUE(ParseVknHeader(Text("VKN0002317000023170")));
}

} // namespace
} // namespace zendra
