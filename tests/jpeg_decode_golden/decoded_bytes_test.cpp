// The decoder's output pinned byte for byte: varied streams (baseline,
// optimised, progressive, restart intervals, several samplings, every DCT
// method, scales, damaged data, data arriving in small pieces) decode to
// pixels and warnings whose checksum was taken from the straightforward
// implementation. The fast paths of the entropy decoders, kernels and
// colour conversion must change none of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/jpeg_decompress_input/round_trip_support.h"

namespace zendra::jpeg::test {
namespace {

// Runs one table-driven test: each row of the case table compresses a synthetic picture,
// optionally damages the stream, decodes it under the row's options and folds the result into one
// 64-bit hash. Picture, noise and damage are computed from constants, so a row gives the same
// stream on each run. The hash takes in width, height, channel count, pixels and then the warnings
// in order, so a change in any of them shows up as one mismatch. The small functions that build
// settings take and return them by value, which lets the rows nest them freely.
enum class Damage { none, truncated, corrupted };

struct DecodeCase {
    const char* name;
    CompressSettings settings;
    DctMethod dct;
    int scale;     // of 8
    bool triangle; // triangle upsampling when enlarging chroma
    uint16_t gain; // decompression gain on every table, 0 = none
    Damage damage;
    size_t piece; // bytes arriving at a time, 0 = all at once
    uint64_t checksum;
};

// Texture over smooth shading, so blocks carry many AC coefficients.
std::vector<uint8_t> textured_picture(uint32_t width, uint32_t height, int channels) {
    // The noise generator restarts from the same constant on each call, so equal arguments give
    // equal pictures. Changing the seed, the shifts or their order changes the input of every case
    // and with it the checksums.
    std::vector<uint8_t> pixels = test_picture(width, height, channels);
    uint32_t noise = 2463534242u;
    for (uint8_t& p : pixels) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // The noise lies in -20..20, and the sum is clamped before it is narrowed: 250 + 20 = 270
        // becomes 255, where a bare cast would wrap it to 14.
        const int v = p + static_cast<int>(noise % 41) - 20;
        p = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return pixels;
}

void damage(std::vector<uint8_t>& stream, Damage kind) {
    if (kind == Damage::truncated) {
        // Keeps the first two thirds: a stream of 3000 bytes ends after 2000, so the end marker is
        // lost along with the data before it.
        stream.resize(stream.size() * 2 / 3);
    } else if (kind == Damage::corrupted) {
        // Flip bits in the middle of the entropy-coded data.
        for (size_t i = stream.size() / 2; i < stream.size() / 2 + 40; i += 7)
            stream[i] ^= 0x5A;
    }
}

// The running hash goes in and comes out, so calls chain over several buffers, and a size of zero
// returns it unchanged. The product wraps modulo 2^64, as the hash requires.
uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Hashes the value as four bytes, lowest first, whatever the byte order of the host: 203 enters as
// CB 00 00 00 and -1 as four FF bytes.
uint64_t fnv1a_int(uint64_t hash, int value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return fnv1a(hash, bytes, 4);
}

// The luma factors pick the sampling: (2, 2) is 4:2:0, (2, 1) is 4:2:2, (1, 2) is 4:4:0 and (1, 1)
// is 4:4:4. Fields not set here keep their defaults.
CompressSettings settings(uint32_t w, uint32_t h, int quality, int luma_h, int luma_v) {
    CompressSettings s;
    s.width = w;
    s.height = h;
    s.quality = quality;
    s.luma_h = luma_h;
    s.luma_v = luma_v;
    return s;
}

// Sets the encoder's DCT only; the one used for decoding is the separate `dct` field of the case.
CompressSettings coded_with(CompressSettings s, DctMethod dct) {
    s.dct = dct;
    return s;
}
CompressSettings grey(CompressSettings s) {
    s.input = ColourSpace::greyscale;
    return s;
}
CompressSettings cmyk(CompressSettings s) {
    s.input = ColourSpace::cmyk;
    return s;
}

constexpr DctMethod accurate = DctMethod::accurate_integer;
constexpr DctMethod fast = DctMethod::fast_integer;
constexpr DctMethod floating = DctMethod::floating_point;

// The four rows ending in 0xe2ee49d21424233c hold the same quantised coefficients and differ only
// in entropy coding or arrival, so their checksums must stay equal to each other. The size 203x141
// leaves partial 16x16 MCUs at both edges: 203 = 12 * 16 + 11 and 141 = 8 * 16 + 13.
const DecodeCase cases[] = {
    {"baseline420", settings(203, 141, 90, 2, 2), accurate, 8, false, 0, Damage::none, 0,
     0xe2ee49d21424233c},
    {"baseline420_fast", settings(203, 141, 90, 2, 2), fast, 8, false, 0, Damage::none, 0,
     0xcbe17d461a4f38ff},
    {"baseline420_float", settings(203, 141, 90, 2, 2), floating, 8, false, 0, Damage::none, 0,
     0x1e6c2a28694e3e54},
    {"baseline444_q75", settings(120, 97, 75, 1, 1), accurate, 8, false, 0, Damage::none, 0,
     0x73c0ea610f2256a0},
    {"baseline422_q98", settings(131, 64, 98, 2, 1), accurate, 8, false, 0, Damage::none, 0,
     0x2596cbed502d7d91},
    {"baseline440_q50", settings(77, 130, 50, 1, 2), fast, 8, false, 0, Damage::none, 0,
     0xe437b88058c8f5db},
    {"optimised420", optimised(settings(203, 141, 90, 2, 2)), accurate, 8, false, 0, Damage::none,
     0, 0xe2ee49d21424233c},
    {"optimised420_pieces", optimised(settings(203, 141, 90, 2, 2)), accurate, 8, false, 0,
     Damage::none, 37, 0xe2ee49d21424233c},
    {"restarts420", restarts(settings(203, 141, 85, 2, 2), 3), accurate, 8, false, 0, Damage::none,
     0, 0x12153e87767a7b67},
    {"restarts_corrupted", restarts(settings(203, 141, 85, 2, 2), 2), accurate, 8, false, 0,
     Damage::corrupted, 0, 0xc1f33306cc9f3555},
    {"baseline_truncated", settings(203, 141, 90, 2, 2), accurate, 8, false, 0, Damage::truncated,
     0, 0xed1d5f22f000ec17},
    {"baseline_corrupted", settings(203, 141, 90, 2, 2), accurate, 8, false, 0, Damage::corrupted,
     0, 0xafff009c22b08960},
    {"grey_q95", grey(settings(99, 77, 95, 1, 1)), accurate, 8, false, 0, Damage::none, 0,
     0xfe15346727d4591f},
    {"cmyk", cmyk(settings(64, 40, 90, 1, 1)), accurate, 8, false, 0, Damage::none, 0,
     0x44f5b228d313acfb},
    {"progressive420", progressive(settings(203, 141, 90, 2, 2)), accurate, 8, false, 0,
     Damage::none, 0, 0xe2ee49d21424233c},
    {"progressive_q100_float_gain",
     progressive(coded_with(settings(203, 141, 100, 2, 2), floating)), floating, 8, false, 8001,
     Damage::none, 0, 0xf33729ea85cdcc0e},
    {"progressive_pieces", progressive(settings(160, 96, 92, 2, 2)), floating, 8, false, 0,
     Damage::none, 53, 0x89fd975bea444b71},
    {"progressive_restarts", restarts(progressive(settings(160, 96, 80, 2, 1)), 5), fast, 8, false,
     0, Damage::none, 0, 0x2ea4a096faccb9e5},
    {"progressive_truncated", progressive(settings(203, 141, 90, 2, 2)), accurate, 8, false, 0,
     Damage::truncated, 0, 0x21edffab810d021c},
    {"progressive_corrupted", progressive(settings(203, 141, 90, 2, 2)), accurate, 8, false, 0,
     Damage::corrupted, 0, 0x6c5d7a5da4f9b61d},
    {"scale1", settings(203, 141, 90, 2, 2), accurate, 1, false, 0, Damage::none, 0,
     0x5ea49cc75e45791d},
    {"scale3", settings(203, 141, 90, 2, 2), accurate, 3, false, 0, Damage::none, 0,
     0x62643e16535da272},
    {"scale5_progressive", progressive(settings(203, 141, 90, 2, 2)), accurate, 5, false, 0,
     Damage::none, 0, 0x26f1e59d857f547},
    {"scale12", settings(203, 141, 90, 2, 2), accurate, 12, false, 0, Damage::none, 0,
     0xb92cdf51bca241cf},
    {"scale16_merged", settings(203, 141, 90, 2, 2), accurate, 16, false, 0, Damage::none, 0,
     0x12390bd525a0a5ad},
    {"scale16_triangle", settings(203, 141, 90, 2, 2), accurate, 16, true, 0, Damage::none, 0,
     0x1254eac37fcfd85e},
    {"scale16_422_merged", settings(131, 64, 90, 2, 1), accurate, 16, false, 0, Damage::none, 0,
     0x15a39bae157adacf},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class DecodedBytesTest : public DecoderTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodedBytesTest, MatchTheirChecksum) {
    const DecodeCase& c = GetParam();
    const CompressSettings& s = c.settings;
    std::vector<uint8_t> stream =
        compress_picture(textured_picture(s.width, s.height, components_of(s.input)), s);
    // Damage has to come before the stream is handed to the decoder. A piece of 0 then becomes the
    // whole stream size, with the flag for piecewise arrival off.
    damage(stream, c.damage);
    use_stream(stream, c.piece == 0 ? stream.size() : c.piece, c.piece != 0);
    const DecodedImage image = decompress_all(
        &record,
        [&](DecompressRecord* r) {
            r->dct_kind = c.dct;
            // The scale is in eighths, so 3 asks for 3/8 of the size and 16 for twice the size.
            r->scale_numerator = static_cast<uint32_t>(c.scale);
            r->scale_denominator = 8;
            r->triangle_upsampling = c.triangle;
            for (uint16_t& gain : r->extension.quant_gain)
                gain = c.gain;
        },
        7);
    // This is the standard FNV-1a starting value. Hashing the dimensions first separates images
    // with equal bytes but different shapes, such as 2x6 and 3x4.
    uint64_t hash = 14695981039346656037ull;
    hash = fnv1a_int(hash, static_cast<int>(image.width));
    hash = fnv1a_int(hash, static_cast<int>(image.height));
    hash = fnv1a_int(hash, image.channels);
    hash = fnv1a(hash, image.pixels.data(), image.pixels.size());
    // Code and parameters both count, in the order they were issued; a decode without warnings
    // leaves the hash as the pixels made it.
    for (const Message& m : messages.warnings) {
        hash = fnv1a_int(hash, m.code);
        for (int p : m.params)
            hash = fnv1a_int(hash, p);
    }
    EXPECT_EQ(hash, c.checksum) << std::hex << "0x" << hash;
}

// The case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, DecodedBytesTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<DecodeCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace zendra::jpeg::test
