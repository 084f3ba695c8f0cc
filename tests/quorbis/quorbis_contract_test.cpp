// Quorbis loaded from the program directory: round trips of every kind of
// input within the caller's capacity, and every damaged, truncated or
// oversized case refused.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorbis/quorbis.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Loads the library once for the whole suite and shares the two looked-up functions among the
// tests. The members are static because the suite-wide set-up runs without a fixture object and
// each test gets a fresh one.
class QuorbisTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const char* dir = std::getenv("ZENDRA_PROGRAM_DIR");
        ASSERT_NE(dir, nullptr);
        // RTLD_NOW resolves the library's functions while loading, so an unresolved one fails here
        // and not in the middle of a test. RTLD_LOCAL keeps its names out of the lookups of
        // libraries loaded later.
        handle_ = dlopen((std::string(dir) + "/libQuorbis.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        encode_ = reinterpret_cast<QuorbisFunction>(dlsym(handle_, "Encode"));
        decode_ = reinterpret_cast<QuorbisFunction>(dlsym(handle_, "Decode"));
    }
    static void TearDownTestSuite() {
        if (handle_)
            dlclose(handle_);
    }
    // A fatal failure here makes the framework skip the test body, so a test never calls through a
    // null function pointer.
    void SetUp() override {
        ASSERT_NE(encode_, nullptr);
        ASSERT_NE(decode_, nullptr);
    }

    // The capacity the program gives Encode.
    static int Capacity(size_t size) { return static_cast<int>(size * 1.05 + 16); }

    // Encodes into a buffer of the program's capacity and cuts it to the reported length. The
    // length starts at -1, so an Encode that does not set it is noticed; the result is then empty.
    // Empty data may come with a null pointer and size 0, which Encode has to accept.
    static Bytes Compress(const Bytes& data) {
        Bytes out(Capacity(data.size()));
        int length = -1;
        EXPECT_EQ(encode_(data.data(), static_cast<int>(data.size()), out.data(),
                          static_cast<int>(out.size()), &length),
                  0);
        EXPECT_GE(length, 0);
        EXPECT_LE(length, static_cast<int>(out.size()));
        out.resize(length < 0 ? 0 : length);
        return out;
    }

    // Decodes into exactly `capacity` bytes; returns Decode's result.
    static int Restore(const Bytes& frame, size_t capacity, Bytes& out, int& length) {
        // Clears the buffer and the length on each call, so that nothing left from an earlier call
        // can pass for a result.
        out.assign(capacity, 0);
        length = -1;
        // A one-byte buffer stands in for an empty one, so no pointer is null.
        unsigned char spare = 0;
        return decode_(frame.empty() ? &spare : frame.data(), static_cast<int>(frame.size()),
                       out.empty() ? &spare : out.data(), static_cast<int>(capacity), &length);
    }

    static void* handle_;
    static QuorbisFunction encode_;
    static QuorbisFunction decode_;
};

void* QuorbisTest::handle_ = nullptr;
QuorbisFunction QuorbisTest::encode_ = nullptr;
QuorbisFunction QuorbisTest::decode_ = nullptr;

// The seed fixes the sequence, so a failing case can be repeated exactly. Each byte is the low
// eight bits of one generator output.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& byte : data)
        byte = static_cast<unsigned char>(rng());
    return data;
}

// Text-like data with long repeats and some noise: compresses well.
Bytes StructuredBytes(size_t size) {
    Bytes data(size);
    // The pattern repeats each 251 bytes and is altered by another value in each stretch of 4096.
    // The last term flips the lowest bit wherever i is a multiple of 13, as 7919 shares no factor
    // with 13.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>((i % 251) ^ (i / 4096) ^ ((i * 7919) % 13 == 0));
    return data;
}

// Blocks of small symbols (as residual planes hold) and of any bytes in one
// frame: the encoder picks its settings block by block.
Bytes MixedBlocks() {
    Bytes data = RandomBytes(3 << 20, 6);
    // Masks the first 1.5 of the 3 MiB to values 0 to 31. With blocks of 1 MiB the change falls
    // inside the second block, which then holds both kinds.
    for (size_t i = 0; i < (size_t{3} << 19); ++i)
        data[i] &= 31;
    return data;
}

struct RoundTripCase {
    const char* name;
    Bytes data;
};

TEST_F(QuorbisTest, RoundTripsRestoreEveryByteWithinCapacity) {
    // The sizes sit on the edges: nothing, a single byte, exactly one block, one byte more than a
    // block, and several blocks.
    const RoundTripCase cases[] = {
        {"empty", {}},
        {"one byte", {0xA5}},
        {"six bytes", {30, 0, 0, 7, 0, 0}},
        {"random 100", RandomBytes(100, 1)},
        {"random one block", RandomBytes(1 << 20, 2)},
        {"random block and a byte", RandomBytes((1 << 20) + 1, 3)},
        {"random 3 MB", RandomBytes(3'000'000, 4)},
        {"zeros 6 MB", Bytes(6'000'000, 0)},
        {"structured 5 MB", StructuredBytes(5'000'000)},
        {"small symbols, then any bytes", MixedBlocks()},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = Compress(c.data);
        ASSERT_LE(frame.size(), static_cast<size_t>(Capacity(c.data.size())));
        Bytes out;
        int length = 0;
        // The capacity is exactly the original size, so Decode must manage without any spare room.
        ASSERT_EQ(Restore(frame, c.data.size(), out, length), 0);
        EXPECT_EQ(length, static_cast<int>(c.data.size()));
        EXPECT_TRUE(out == c.data);
    }
}

TEST_F(QuorbisTest, CompressibleDataShrinks) {
    EXPECT_LT(Compress(Bytes(6'000'000, 0)).size(), 10'000u);
    EXPECT_LT(Compress(StructuredBytes(5'000'000)).size(), 1'000'000u);
}

TEST_F(QuorbisTest, IncompressibleDataFitsTheSmallestCapacities) {
    // Small inputs leave the least room for what the frame adds: for one byte, 1.05 + 16 is cut to
    // 17, which leaves 16 bytes. At 65537 the capacity is 68829.
    for (size_t size : {1, 2, 6, 7, 64, 1000, 65537}) {
        SCOPED_TRACE(size);
        const Bytes data = RandomBytes(size, static_cast<uint32_t>(size));
        EXPECT_LE(Compress(data).size(), static_cast<size_t>(Capacity(size)));
    }
}

TEST_F(QuorbisTest, EveryDamagedByteIsRefused) {
    // Two blocks of a repeating pattern with some noise: a short frame.
    Bytes data((1 << 20) + 5000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i % 251);
    for (size_t i = 0; i < data.size(); i += 40'000)
        data[i] ^= 0x5A;
    const Bytes frame = Compress(data);
    // The loop below decodes the whole data once for each byte of the frame, so a long frame would
    // make it very slow.
    ASSERT_LT(frame.size(), 2'000u);
    for (size_t pos = 0; pos < frame.size(); ++pos) {
        Bytes damaged = frame;
        damaged[pos] ^= 0x10;
        Bytes out;
        int length = 0;
        EXPECT_NE(Restore(damaged, data.size(), out, length), 0) << "byte " << pos;
    }
}

TEST_F(QuorbisTest, DamagedRawBlockIsRefused) {
    // Random bytes leave nothing to compress, so one changed bit in the middle gives data that
    // looks as plausible as the original. Decode has to refuse it all the same.
    const Bytes data = RandomBytes(5000, 9);
    Bytes frame = Compress(data);
    frame[frame.size() / 2] ^= 1;
    Bytes out;
    int length = 0;
    EXPECT_NE(Restore(frame, data.size(), out, length), 0);
}

TEST_F(QuorbisTest, TruncatedAndExtendedFramesAreRefused) {
    for (const Bytes& data : {StructuredBytes(200'000), RandomBytes(3000, 5), Bytes{1}}) {
        const Bytes frame = Compress(data);
        Bytes out;
        int length = 0;
        // Tries each shorter length, from no bytes at all to just the last byte missing.
        for (size_t size = 0; size < frame.size(); ++size) {
            const Bytes prefix(frame.begin(), frame.begin() + size);
            EXPECT_NE(Restore(prefix, data.size(), out, length), 0) << "prefix " << size;
        }
        Bytes longer = frame;
        // Even one zero byte after a complete frame has to be refused and not ignored.
        longer.push_back(0);
        EXPECT_NE(Restore(longer, data.size(), out, length), 0);
    }
}

TEST_F(QuorbisTest, DecodeIntoTooSmallCapacityFailsWithoutWritingPastIt) {
    for (const Bytes& data : {Bytes{7}, RandomBytes(100, 6), StructuredBytes(3'000'000)}) {
        const Bytes frame = Compress(data);
        // One byte short; for the single-byte input this is 0. The buffer is really 64 bytes
        // longer and filled with 0xEE, but Decode is told only the capacity, so a write past it
        // changes a marker.
        const size_t capacity = data.size() - 1;
        Bytes out(capacity + 64, 0xEE);
        int length = 0;
        EXPECT_NE(decode_(frame.data(), static_cast<int>(frame.size()), out.data(),
                          static_cast<int>(capacity), &length),
                  0);
        for (size_t i = capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << i;
    }
}

TEST_F(QuorbisTest, EncodeHonoursAnyCapacity) {
    const Bytes data = StructuredBytes(2'500'000);
    const Bytes frame = Compress(data);
    // Exactly the frame's size is enough, one byte less is not; nothing is
    // ever written past the capacity.
    for (size_t capacity : {frame.size(), frame.size() - 1, size_t{0}}) {
        Bytes out(capacity + 64, 0xEE);
        int length = -1;
        const int result = encode_(data.data(), static_cast<int>(data.size()), out.data(),
                                   static_cast<int>(capacity), &length);
        if (capacity == frame.size()) {
            EXPECT_EQ(result, 0);
            // The tighter capacity must not change the output: the same data gives the same frame
            // as in the roomier buffer.
            EXPECT_TRUE(Bytes(out.begin(), out.begin() + length) == frame);
        } else {
            EXPECT_NE(result, 0);
        }
        for (size_t i = capacity; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << i;
    }
}

TEST_F(QuorbisTest, RefusesBadArguments) {
    unsigned char buffer[32] = {};
    int length = 0;
    for (QuorbisFunction f : {encode_, decode_}) {
        EXPECT_NE(f(nullptr, 1, buffer, 32, &length), 0);
        // A null output is refused even with a capacity of 0, which is why Restore passes a spare
        // byte for an empty buffer.
        EXPECT_NE(f(buffer, 1, nullptr, 0, &length), 0);
        EXPECT_NE(f(buffer, 1, nullptr, 32, &length), 0);
        // From here on the output starts 8 bytes into the buffer with the remaining 24 as
        // capacity, apart from the input byte, so that only the one bad argument is at fault.
        EXPECT_NE(f(buffer, 1, buffer + 8, 24, nullptr), 0);
        EXPECT_NE(f(buffer, -1, buffer + 8, 24, &length), 0);
        EXPECT_NE(f(buffer, 1, buffer + 8, -1, &length), 0);
    }
}

TEST_F(QuorbisTest, RefusesForeignBytes) {
    Bytes out;
    int length = 0;
    for (const Bytes& junk :
         {Bytes{}, Bytes{0}, Bytes{0xFD, '7', 'z', 'X', 'Z', 0}, RandomBytes(500, 7)})
        EXPECT_NE(Restore(junk, 1 << 16, out, length), 0);
}

} // namespace
