// Damaged and crafted VKL and VKN files: each is refused before any bitmap is
// made, and no buffer is read or written out of bounds (run under the
// sanitizers).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"
#include "tests/containers/test_bitmap.h"

namespace zendra {
namespace {

using Bytes = std::vector<uint8_t>;

// A Decode that fills the planes and claims success, but reports a length
// off by `length_error`; counts its calls.
struct LyingDecoder {
    // Static because Decode is passed as a plain function pointer and has no object to keep state
    // in. The values therefore carry over from test to test, and a test that checks the count sets
    // it to 0 first.
    static inline int calls = 0;
    static inline int length_error = 0;
    static int Decode(const unsigned char*, int, unsigned char* destination, int capacity,
                      int* output_length) {
        ++calls;
        // Touching the whole capacity lets the sanitizers catch a caller that states more room
        // than its buffer has.
        std::memset(destination, 0, static_cast<size_t>(capacity));
        *output_length = capacity + length_error;
        // Zero reports success, so a wrong length is the one thing left for the caller to notice.
        return 0;
    }
};

// The writer's optional is dereferenced unchecked, so the size must be one that the writer
// accepts.
Bytes ValidVkl(int w, int h) {
    const test::Bitmap image = test::StructuredBitmap(w, h);
    return *EncodeVklFile(image.pixels.data(), w, h, &::Encode);
}

Bytes ValidVkn(int w, int h) {
    const test::Bitmap image = test::StructuredBitmap(w, h);
    return *EncodeVknFile(image.pixels.data(), w, h, &::Encode);
}

// The caller passes the sink in so that it can check afterwards whether a bitmap was asked for.
bool VklDecodes(const Bytes& file, QuorbisFunction decode, test::BitmapSink& sink) {
    return DecodeVklFile(file, decode, sink.Allocator());
}

TEST(HostileVkl, EveryTruncationIsRefusedWithoutABitmap) {
    const Bytes file = ValidVkl(23, 9);
    // Runs from the empty file up to one byte short of the whole, so cuts inside the header and
    // inside the payload are both covered.
    for (size_t size = 0; size < file.size(); ++size) {
        test::BitmapSink sink;
        EXPECT_FALSE(VklDecodes(Bytes(file.begin(), file.begin() + size), &::Decode, sink)) << size;
        EXPECT_TRUE(sink.made.empty());
    }
}

TEST(HostileVkl, DamagedPayloadIsRefusedWithoutABitmap) {
    const Bytes file = ValidVkl(64, 32);
    // Starts after the header because the damage is meant for the compressed payload, where the
    // decoder has to notice a single flipped bit.
    for (size_t pos = kVklHeaderSize; pos < file.size(); ++pos) {
        Bytes damaged = file;
        damaged[pos] ^= 0x01;
        test::BitmapSink sink;
        EXPECT_FALSE(VklDecodes(damaged, &::Decode, sink)) << pos;
        EXPECT_TRUE(sink.made.empty());
    }
}

TEST(HostileVkl, HeaderSizeThatDisagreesWithThePayloadIsRefused) {
    for (int delta : {-1, 1}) {
        Bytes file = ValidVkl(20, 20);
        // Byte 5 is the low byte of the big-endian width. The payload still unpacks to 6 * 20 * 20
        // = 2400 bytes, but a width of 19 calls for 2280 and one of 21 for 2520.
        file[5] = static_cast<uint8_t>(20 + delta);
        test::BitmapSink sink;
        EXPECT_FALSE(VklDecodes(file, &::Decode, sink)) << delta;
        EXPECT_TRUE(sink.made.empty());
    }
}

TEST(HostileVkl, PayloadLongerThanAnyEncoderOutputIsRefusedUnread) {
    // 1x1: planes of 6 bytes, so no payload exceeds trunc(6 * 1.05 + 16) = 22.
    Bytes file = ValidVkl(1, 1);
    // One byte over the limit. The decoder would claim success, so a refusal with no calls shows
    // that the length is checked before decoding.
    file.resize(kVklHeaderSize + 23, 0);
    LyingDecoder::calls = 0;
    LyingDecoder::length_error = 0;
    test::BitmapSink sink;
    EXPECT_FALSE(VklDecodes(file, &LyingDecoder::Decode, sink));
    EXPECT_EQ(LyingDecoder::calls, 0);
    // At exactly 22 bytes the same file reaches the decoder, which pins the limit from both sides.
    file.resize(kVklHeaderSize + 22);
    EXPECT_TRUE(VklDecodes(file, &LyingDecoder::Decode, sink));
    EXPECT_EQ(LyingDecoder::calls, 1);
}

TEST(HostileVkl, DecodedLengthMustEqualThePlanes) {
    const Bytes file = ValidVkl(4, 4);
    // The planes of a 4x4 image take 6 * 16 = 96 bytes, so the decoder reports 95, 97 and 0.
    for (int error : {-1, 1, -96}) {
        LyingDecoder::length_error = error;
        test::BitmapSink sink;
        EXPECT_FALSE(VklDecodes(file, &LyingDecoder::Decode, sink)) << error;
        EXPECT_TRUE(sink.made.empty());
    }
}

TEST(HostileVkl, EmptySizesAndPlanesBeyondAnIntAreRefusedUnread) {
    LyingDecoder::calls = 0;
    LyingDecoder::length_error = 0;
    // Zero width, zero height, the largest size the header can hold, and 0x4A00 = 18944 squared.
    // The last needs 6 * 18944 * 18944 = 2153250816 bytes, just above the largest 32-bit int,
    // 2147483647.
    for (const Bytes& file : {Bytes{0, 'R', 'C', 'T', 0, 0, 0, 5, 0x2D, 1, 2, 3},
                              Bytes{0, 'R', 'C', 'T', 0, 5, 0, 0, 0x2D, 1, 2, 3},
                              Bytes{0, 'R', 'C', 'T', 0xFF, 0xFF, 0xFF, 0xFF, 0x2D, 1, 2, 3},
                              Bytes{0, 'R', 'C', 'T', 0x4A, 0x00, 0x4A, 0x00, 0x2D, 1, 2, 3}}) {
        test::BitmapSink sink;
        EXPECT_FALSE(VklDecodes(file, &LyingDecoder::Decode, sink));
    }
    EXPECT_EQ(LyingDecoder::calls, 0);
}

TEST(HostileVkl, NoLibraryAndNoBitmapFail) {
    const Bytes file = ValidVkl(3, 3);
    test::BitmapSink sink;
    EXPECT_FALSE(VklDecodes(file, nullptr, sink));
    // The payload is valid here, so the null pointer from the allocator is what makes the read
    // fail.
    EXPECT_FALSE(DecodeVklFile(file, &::Decode, [](int, int) -> uint8_t* { return nullptr; }));
}

TEST(HostileVkl, CraftedPlanesOfAnyShiftAndTransformStayInBounds) {
    // Planes full of 0xFF under every mode byte: values far outside the
    // components' ranges must still wrap, not grow.
    for (int mode = 0; mode < 256; mode += 7) {
        LyingDecoder::length_error = 0;
        Bytes file = {0, 'R', 'C', 'T', 0, 17, 0, 13, static_cast<uint8_t>(mode)};
        // The payload's content does not matter because `fill` ignores it; it just has to stay
        // within the length limit for 17x13.
        file.resize(file.size() + 30, 0);
        // Captures nothing, so it converts to the plain function pointer that DecodeVklFile takes.
        const auto fill = [](const unsigned char*, int, unsigned char* destination, int capacity,
                             int* output_length) {
            std::memset(destination, 0xFF, static_cast<size_t>(capacity));
            *output_length = capacity;
            return 0;
        };
        test::BitmapSink sink;
        EXPECT_TRUE(VklDecodes(file, fill, sink)) << mode;
        ASSERT_EQ(sink.made.size(), 1u);
        // A row of 17 pixels has 51 bytes and is padded to 52, so writing one byte past a row's
        // pixels would show.
        EXPECT_TRUE(sink.made[0].PaddingUntouched());
    }
}

// The VKN reader tells a refused file from a failed decode, so these tests compare the exact
// result and not just success.
VknReadResult VknDecodes(const Bytes& file, QuorbisFunction decode, test::BitmapSink& sink) {
    return DecodeVknFile(file, decode, sink.Allocator());
}

TEST(HostileVkn, TruncationsAreRefusedOrFailDecoding) {
    const Bytes file = ValidVkn(23, 9);
    for (size_t size = 0; size < file.size(); ++size) {
        test::BitmapSink sink;
        // From kVknHeaderSize on, the header is complete and the cut payload, even an empty one,
        // goes to the decoder, which has to fail on it.
        const VknReadResult expected =
            size < kVknHeaderSize ? VknReadResult::kRefused : VknReadResult::kDecodeFailed;
        EXPECT_EQ(VknDecodes(Bytes(file.begin(), file.begin() + size), &::Decode, sink), expected)
            << size;
        EXPECT_TRUE(sink.made.empty());
    }
}

TEST(HostileVkn, DamagedPayloadFailsDecoding) {
    const Bytes file = ValidVkn(40, 10);
    // Tries every third payload byte, flipping its top bit.
    for (size_t pos = kVknHeaderSize; pos < file.size(); pos += 3) {
        Bytes damaged = file;
        damaged[pos] ^= 0x80;
        test::BitmapSink sink;
        EXPECT_EQ(VknDecodes(damaged, &::Decode, sink), VknReadResult::kDecodeFailed) << pos;
        EXPECT_TRUE(sink.made.empty());
    }
}

TEST(HostileVkn, BadHeaderOrOverlongPayloadIsRefusedUnread) {
    LyingDecoder::calls = 0;
    LyingDecoder::length_error = 0;
    const std::string header = "VKN0000000100000001";
    Bytes longest(header.begin(), header.end());
    longest.resize(kVknHeaderSize + 20); // trunc(4 * 1.05 + 16) = 20
    Bytes longer = longest;
    longer.push_back(0);
    // The x stands in the second size field, where a digit is required.
    const std::string bad = "VKN00000001000000x1";
    test::BitmapSink sink;
    EXPECT_EQ(VknDecodes(longer, &LyingDecoder::Decode, sink), VknReadResult::kRefused);
    EXPECT_EQ(VknDecodes(Bytes(bad.begin(), bad.end()), &LyingDecoder::Decode, sink),
              VknReadResult::kRefused);
    // Has to come before the accepted file below, which raises the count to 1.
    EXPECT_EQ(LyingDecoder::calls, 0);
    EXPECT_EQ(VknDecodes(longest, &LyingDecoder::Decode, sink), VknReadResult::kDecoded);
    EXPECT_EQ(LyingDecoder::calls, 1);
}

TEST(HostileVkn, WrongDecodedLengthOrNoBitmapIsNotShown) {
    const Bytes file = ValidVkn(4, 4);
    LyingDecoder::length_error = -1;
    test::BitmapSink sink;
    EXPECT_EQ(VknDecodes(file, &LyingDecoder::Decode, sink), VknReadResult::kDecodeFailed);
    // A null decoder counts as a failed decode, not as a refused file.
    EXPECT_EQ(VknDecodes(file, nullptr, sink), VknReadResult::kDecodeFailed);
    EXPECT_TRUE(sink.made.empty());
    // Decoding succeeds here, and a null bitmap is then reported as a refusal, unlike the two
    // failures above.
    EXPECT_EQ(DecodeVknFile(file, &::Decode, [](int, int) -> uint8_t* { return nullptr; }),
              VknReadResult::kRefused);
}

} // namespace
} // namespace zendra
