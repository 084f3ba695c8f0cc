// Golden checksums of the compressor's output, taken before the speed work
// on the forward kernels, the downsampler, the colour converter, the
// quantiser and the Huffman encoders: any changed byte of a stream or any
// changed coefficient of a kernel fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "jpeg/dct/forward_dct_kernels.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

// FNV-1a, 64 bits.
struct Checksum {
    uint64_t value = 14695981039346656037u;
    // The running value carries over between calls, so hashing a buffer in pieces gives the same
    // result as hashing it whole, and an empty buffer leaves it unchanged.
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        // The xor comes before the multiply, as FNV-1a requires; swapping them would change every
        // stored checksum. The product wraps modulo 2^64, which is well defined for unsigned
        // types.
        for (size_t i = 0; i < size; ++i)
            value = (value ^ p[i]) * 1099511628211u;
    }
};

// A linear congruential step modulo 2^32, written out here so that a seed gives the same sequence
// with every standard library. The shift drops the lowest eight bits, which repeat with short
// periods in such generators.
uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A photograph-like image: gradients, texture and some sharp edges, with
// noise so that every coefficient range is exercised.
std::vector<uint8_t> golden_image(uint32_t width, uint32_t height, int channels) {
    // The seed and the order of the draws are part of the golden data: one number is drawn per
    // sample, so a different call order would give another picture and other checksums.
    uint32_t state = 12345;
    return make_image(width, height, channels, [&](uint32_t x, uint32_t y, int c) {
        const uint32_t noise = next_random(state) % 17u;
        const uint32_t edge = ((x / 23 + y / 19) % 3 == 0) ? 90u : 0u;
        // The remainder folds the ramps back to 0..255 and so adds jumps. For x = 100, y = 50, c =
        // 0 the ramps give 200 + 150, the tile (4 + 2) % 3 == 0 adds 90, and 440 becomes 184 when
        // the noise is 0.
        return static_cast<int>((x * (2 + c) + y * (3 - c) + edge + noise * 3) % 256);
    });
}

// Gives the first component the factors h0 x v0 and all others 1x1, so the ratio between them sets
// the subsampling: 2, 1 halves the others across, 1, 2 halves them down, and 1, 1 keeps them at
// full size.
void set_sampling(CompressRecord& record, int h0, int v0) {
    record.components[0].h_sampling = h0;
    record.components[0].v_sampling = v0;
    for (int i = 1; i < record.component_count; ++i) {
        record.components[i].h_sampling = 1;
        record.components[i].v_sampling = 1;
    }
}

// One compressor setup and the checksum of its whole stream. The flag for grey stands last with a
// default, so colour cases can leave it out.
struct StreamCase {
    const char* name;
    std::function<void(CompressRecord&)> configure;
    uint64_t checksum;
    bool grey = false;
};

const StreamCase stream_cases[] = {
    {"baseline_q90_420", [](CompressRecord& r) { set_quality_both(&r, 90, true); },
     0xa276f1c4d3469066u},
    {"optimised_q90_420",
     [](CompressRecord& r) {
         set_quality_both(&r, 90, true);
         r.optimise_huffman = true;
     },
     0x528c051b4a329a09u},
    {"progressive_q75_420", [](CompressRecord& r) { set_progressive_script(&r); },
     0x675508d286268ce3u},
    {"vkm_settings",
     [](CompressRecord& r) {
         // These settings are written out by hand rather than taken from the container's own code,
         // so this checksum stays tied to the values listed here.
         r.dct_kind = DctMethod::floating_point;
         r.optimise_huffman = true;
         r.smoothing = 10;
         set_quality_both(&r, 100, false);
         set_progressive_script(&r);
         for (int t = 0; t < 3; ++t)
             r.extension.quant_gain[t] = 8001;
     },
     0x94b41c5871d1b1bcu},
    {"baseline_444",
     [](CompressRecord& r) {
         set_quality_both(&r, 85, true);
         set_sampling(r, 1, 1);
     },
     0xc20fa36f42098f28u},
    {"baseline_422",
     [](CompressRecord& r) {
         set_quality_both(&r, 85, true);
         set_sampling(r, 2, 1);
     },
     0xc7a9d5cc1faf8160u},
    {"baseline_440", [](CompressRecord& r) { set_sampling(r, 1, 2); }, 0xdaf38bdf17f00217u},
    {"fast_integer_420", [](CompressRecord& r) { r.dct_kind = DctMethod::fast_integer; },
     0x7f6908e13b3c70a4u},
    {"float_420", [](CompressRecord& r) { r.dct_kind = DctMethod::floating_point; },
     0xac64de73ab81c928u},
    {"fast_integer_444_progressive",
     [](CompressRecord& r) {
         r.dct_kind = DctMethod::fast_integer;
         set_sampling(r, 1, 1);
         set_progressive_script(&r);
     },
     0xcf6a2733400cfd19u},
    {"restart_rows_420", [](CompressRecord& r) { r.restart_rows = 1; }, 0x6571823baa0432cdu},
    {"restart_mcus_optimised",
     [](CompressRecord& r) {
         r.restart_spacing = 5;
         r.optimise_huffman = true;
     },
     0x7e544042e3702e10u},
    {"smoothing_420", [](CompressRecord& r) { r.smoothing = 30; }, 0x3547f47c65c638c7u},
    {"quality_100", [](CompressRecord& r) { set_quality_both(&r, 100, false); },
     0x5ed7a08b8ffbfa9au},
    {"gains",
     [](CompressRecord& r) {
         // 65535 is the largest value 16 bits can hold. Slot 2 is left as the compressor set it
         // up.
         r.extension.quant_gain[0] = 65535;
         r.extension.quant_gain[1] = 30000;
     },
     0xa3de8c4cb23ca7cbu},
    {"scaled_5_8",
     [](CompressRecord& r) {
         r.scale_numerator = 5;
         r.scale_denominator = 8;
     },
     0x4db0af5cae9752a7u},
    {"scaled_13_8",
     [](CompressRecord& r) {
         r.scale_numerator = 13;
         r.scale_denominator = 8;
     },
     0x2063deeed44f9798u},
    {"grey_baseline", [](CompressRecord& r) { set_quality_both(&r, 90, true); },
     0x7fb1d5ed7ad46408u, true},
    {"grey_progressive", [](CompressRecord& r) { set_progressive_script(&r); }, 0xba590cf8523704fau,
     true},
};

TEST(GoldenOutput, StreamsKeepEveryByte) {
    for (const StreamCase& c : stream_cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.grey ? 1 : 3;
        TestCompressor compressor(c.grey ? ColourSpace::greyscale : ColourSpace::rgb, channels);
        // Neither side is a multiple of 8 or 16 (203 = 12 * 16 + 11, 157 = 9 * 16 + 13), so the
        // padding of partial blocks at the right and bottom edges enters the checksum too.
        compressor.set_size(203, 157);
        // The case is applied after the constructor and the size, so its settings override what
        // those two put in the record, and before compression reads them.
        c.configure(compressor.record);
        const std::vector<uint8_t>& stream = compressor.compress(golden_image(203, 157, channels));
        Checksum sum;
        sum.add(stream.data(), stream.size());
        EXPECT_EQ(sum.value, c.checksum);
    }
}

// 500 blocks of 16 x 16 samples: random, extremes and checkerboards.
std::vector<std::vector<uint8_t>> golden_blocks() {
    std::vector<std::vector<uint8_t>> blocks;
    // The generator restarts at each call, so every kernel gets the same blocks and its checksum
    // does not depend on which kernels ran before it.
    uint32_t state = 777;
    for (int b = 0; b < 500; ++b) {
        std::vector<uint8_t> block(16 * 16);
        for (int i = 0; i < 256; ++i) {
            const int x = i % 16, y = i / 16;
            switch (b % 5) {
            case 0:
                block[i] = b & 1 ? 255 : 0;
                if (b % 10 == 5)
                    block[i] = ((x + y) & 1) ? 255 : 0;
                break;
            case 1:
                block[i] = static_cast<uint8_t>(next_random(state) % 2 ? 255 : 0);
                break;
            default:
                // Three blocks in five take this branch. Only the random branches advance the
                // generator, so moving a block to another branch would also change the random
                // blocks after it.
                block[i] = static_cast<uint8_t>(next_random(state));
                break;
            }
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

struct KernelSize {
    int width, height;
    uint64_t checksum;
};

// Squares from 1 to 16 come first, then sizes twice as wide as high, then twice as high as wide.
// Width is given first, so 16, 8 and 8, 16 are different kernels with different checksums.
const KernelSize kernel_sizes[] = {
    {1, 1, 0x5be0cc0e7365e5f7u},   {2, 2, 0x31d31fa2efe370d7u},   {3, 3, 0x4d981e1552b78747u},
    {4, 4, 0x97735fd725fc7bcfu},   {5, 5, 0x4f857a69d9671305u},   {6, 6, 0xfe82196205ab6137u},
    {7, 7, 0x67640c2189f7c2a4u},   {8, 8, 0xa1726a4c24515b97u},   {9, 9, 0xcfa72f66212b7b79u},
    {10, 10, 0xea259ed191405e5au}, {11, 11, 0xdd80124afce8d78bu}, {12, 12, 0x6894b6d3e45f4041u},
    {13, 13, 0xb97f69c1f1521916u}, {14, 14, 0x6e479fbb5fcf3cf4u}, {15, 15, 0x89681c4a10134e19u},
    {16, 16, 0x4c2f07475d274701u}, {16, 8, 0x862c026bfa840591u},  {14, 7, 0x2cd0ec12e053828bu},
    {12, 6, 0x37719750aaa1048bu},  {10, 5, 0x5ce33a6bf2dba6ccu},  {8, 4, 0x86b8f919a99ec0e1u},
    {6, 3, 0xb3bd1125116892dcu},   {4, 2, 0x7c3645819593801bu},   {2, 1, 0x31ccfb83b15d2e95u},
    {8, 16, 0x7d5dddd99a531244u},  {7, 14, 0x676cc1cdd887a9ecu},  {6, 12, 0x023f155da45844e8u},
    {5, 10, 0x0d196dff404d3628u},  {4, 8, 0x4d116502469a32ffu},   {3, 6, 0xe39b4eca0cbee95du},
    {2, 4, 0xbabcaee40c1b70e9u},   {1, 2, 0x727567270c0fcac7u},
};

// T is the element type of the kernel's workspace: 32-bit integers for the integer kernels, float
// for the floating-point one.
template <class T, class Kernel> uint64_t kernel_checksum(Kernel kernel) {
    Checksum sum;
    for (std::vector<uint8_t>& block : golden_blocks()) {
        // The block sits at column 3 of wider rows, so start_col is used.
        std::vector<uint8_t> rows(16 * 24, 0x5A);
        std::uint8_t* row_pointers[16];
        for (int y = 0; y < 16; ++y) {
            // Rows are 24 bytes apart, with 3 filler bytes before the samples and 5 after. Sample
            // 0 of row 2 lands at 2 * 24 + 3 = 51, and a kernel that ignored the column would read
            // filler and change the checksum.
            std::memcpy(&rows[y * 24 + 3], &block[y * 16], 16);
            row_pointers[y] = &rows[y * 24];
        }
        // The workspace is not cleared, yet all 64 elements are hashed, so a kernel must write
        // every one, including those a small size has no coefficient for.
        T workspace[64];
        kernel(workspace, row_pointers, 3);
        // The raw bytes are hashed, so the result also depends on byte order and, for float, on
        // the last bit of rounding: reordered or fused arithmetic can fail the test.
        sum.add(workspace, sizeof workspace);
    }
    return sum.value;
}

TEST(GoldenOutput, KernelsKeepEveryCoefficient) {
    for (const KernelSize& size : kernel_sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const ForwardDctKernel kernel = find_forward_dct_kernel(size.width, size.height);
        // A missing kernel ends the test here, before the null pointer is called; a wrong checksum
        // only records a failure and lets the other sizes run.
        ASSERT_NE(kernel, nullptr);
        const uint64_t v = kernel_checksum<std::int32_t>(kernel);
        EXPECT_EQ(v, size.checksum);
    }
    // The lookup takes only a size, and 8x8 already stands in the table with its own checksum, so
    // these two 8x8 variants are named directly.
    const uint64_t f = kernel_checksum<std::int32_t>(forward_dct_8x8_fast);
    const uint64_t fl = kernel_checksum<float>(forward_dct_8x8_float);
    EXPECT_EQ(f, 0x16d1ec0d5b8e3e5eu);
    EXPECT_EQ(fl, 0x298f1430e3a752c8u);
}

} // namespace
} // namespace zendra::jpeg::test
