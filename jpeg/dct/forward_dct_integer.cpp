// The 32 accurate-integer forward DCT kernels and their lookup by block size.
//
// The smallest sizes need no multiplier and are computed exactly in one
// pass. Every other size runs the two-pass driver with its own scaling: the
// row pass keeps p1 fraction bits, the column pass drops s2 bits and scales
// its multipliers by F2, chosen so that F2 * 2^(13 + p1 - s2) = 64 / (W * H).
#include "jpeg/dct/forward_dct_kernels.h"

#include "jpeg/dct/forward_dct_transform.h"

namespace zendra::jpeg {

using fdct::Scale;
using fdct::two_pass;

namespace {

// Turns a block of W by H samples into DCT coefficients in a workspace of eight per row, so that
// entry 8 * v + u holds vertical frequency v and horizontal frequency u. Sizes of one or two
// samples a side zero the workspace here and then write their few coefficients; the others hand
// their size and scaling to two_pass as template arguments. The factor 64 / (W * H) keeps the DC
// of a flat block the same at each size: samples of 138 give 10 * 64 = 640 in 1x1 and 40 * 16 =
// 640 in 2x2. Callers pick a kernel through find_forward_dct_kernel.
void forward_dct_clear(std::int32_t* workspace) {
    for (int i = 0; i < 64; ++i)
        workspace[i] = 0;
}

} // namespace

// The single coefficient is the sample less its level shift of 128, times 64 / (1 * 1). Sample 0
// gives -8192 and 255 gives 8128.
void forward_dct_1x1(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                     std::uint32_t start_col) {
    forward_dct_clear(workspace);
    workspace[0] = (sample_rows[0][start_col] - 128) * 64;
}

// Reads two neighbouring samples of row 0 only. The sum carries the level shift twice, hence 256,
// while in the difference it cancels. The factor is 64 / 2 = 32.
void forward_dct_2x1(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                     std::uint32_t start_col) {
    const std::uint8_t* s = sample_rows[0] + start_col;
    forward_dct_clear(workspace);
    workspace[0] = (s[0] + s[1] - 256) * 32;
    workspace[1] = (s[0] - s[1]) * 32;
}

// The vertical twin of 2x1: the samples come from two rows, and the difference goes to entry 8,
// the first vertical frequency, instead of entry 1.
void forward_dct_1x2(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                     std::uint32_t start_col) {
    const std::int32_t a = sample_rows[0][start_col], b = sample_rows[1][start_col];
    forward_dct_clear(workspace);
    workspace[0] = (a + b - 256) * 32;
    workspace[8] = (a - b) * 32;
}

void forward_dct_2x2(std::int32_t* workspace, std::uint8_t* const* sample_rows,
                     std::uint32_t start_col) {
    const std::int32_t a = sample_rows[0][start_col], b = sample_rows[0][start_col + 1];
    const std::int32_t c = sample_rows[1][start_col], d = sample_rows[1][start_col + 1];
    forward_dct_clear(workspace);
    // Four level shifts make 512, and 64 / 4 gives the factor 16. For samples 130, 126 over 128,
    // 128 the four outputs are 0, 64, 0 and 64.
    workspace[0] = (a + b + c + d - 512) * 16;
    workspace[1] = ((a - b) + (c - d)) * 16;
    workspace[8] = ((a + b) - (c + d)) * 16;
    // The horizontal difference of the upper row less that of the lower one: frequency 1 in both
    // directions.
    workspace[9] = ((a - b) - (c - d)) * 16;
}

// Squares: Scale{p1, s2, F2}.
void forward_dct_3x3(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // Worked through the formula: 16/9 * 2^(13 + 4 - 15) = 64/9, which is 64 / (3 * 3). Changing
    // any one of the values needs a matching change in the others.
    two_pass<3, 3, Scale{4, 15, 16, 9}>(ws, rows, col);
}
void forward_dct_4x4(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // With F2 left out the factor is a pure power of two: 2^(13 + 4 - 15) = 4 = 64 / 16.
    two_pass<4, 4, Scale{4, 15}>(ws, rows, col);
}
void forward_dct_5x5(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<5, 5, Scale{3, 15, 32, 25}>(ws, rows, col);
}
void forward_dct_6x6(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<6, 6, Scale{2, 15, 16, 9}>(ws, rows, col);
}
void forward_dct_7x7(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<7, 7, Scale{2, 15, 64, 49}>(ws, rows, col);
}
#if !defined(__SSE2__)
// The kernel table names this function in both builds, so exactly one definition must be compiled
// in.
void forward_dct_8x8_integer(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<8, 8, Scale{2, 15}>(ws, rows, col);
}
#endif
void forward_dct_9x9(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<9, 9, Scale{1, 15, 128, 81}>(ws, rows, col);
}
void forward_dct_10x10(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<10, 10, Scale{1, 15, 32, 25}>(ws, rows, col);
}
void forward_dct_11x11(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<11, 11, Scale{1, 15, 128, 121}>(ws, rows, col);
}
void forward_dct_12x12(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // From this size up to 15x15 the row pass keeps no fraction bits. The column pass supplies the
    // whole factor: 8/9 * 2^(13 - 14) = 4/9 = 64 / 144.
    two_pass<12, 12, Scale{0, 14, 8, 9}>(ws, rows, col);
}
void forward_dct_13x13(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<13, 13, Scale{0, 14, 128, 169}>(ws, rows, col);
}
void forward_dct_14x14(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<14, 14, Scale{0, 14, 32, 49}>(ws, rows, col);
}
void forward_dct_15x15(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // One more bit is dropped than for 14x14, so F2 is above 1: 256/225 * 2^-2 = 64/225.
    two_pass<15, 15, Scale{0, 15, 256, 225}>(ws, rows, col);
}
// With SSE2, the 8x8, 16x16, 16x8 and 8x16 kernels are in forward_dct_sse2.cpp.
#if !defined(__SSE2__)
void forward_dct_16x16(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // The SSE2 kernel in forward_dct_16x16_sse2.cpp also keeps 2 bits after the rows and drops 17
    // after the columns; the two must change together to give equal results.
    two_pass<16, 16, Scale{2, 17}>(ws, rows, col);
}
#endif

// 2:1 shapes.
#if !defined(__SSE2__)
void forward_dct_16x8(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<16, 8, Scale{2, 16}>(ws, rows, col);
}
#endif
void forward_dct_14x7(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // Compare 7x14, which reaches the same 64/98 with one bit less dropped and half the F2: 64/49
    // * 2^-1 here, 32/49 * 2^0 there.
    two_pass<14, 7, Scale{2, 16, 64, 49}>(ws, rows, col);
}
void forward_dct_12x6(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<12, 6, Scale{2, 16, 16, 9}>(ws, rows, col);
}
void forward_dct_10x5(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // Twice the area of 5x5 halves the factor, which one fraction bit less in the row pass
    // provides; s2 and F2 stay as they are.
    two_pass<10, 5, Scale{2, 15, 32, 25}>(ws, rows, col);
}
void forward_dct_8x4(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<8, 4, Scale{3, 15}>(ws, rows, col);
}
void forward_dct_6x3(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<6, 3, Scale{3, 15, 16, 9}>(ws, rows, col);
}
// The 2-point column pass has no multiplier: its terms move by 15 - 13 = 2 bits.
void forward_dct_4x2(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // Five fraction bits from the rows less those 2 bits leave 2^3 = 8 = 64 / (4 * 2).
    two_pass<4, 2, Scale{5, 15}>(ws, rows, col);
}

// 1:2 shapes.
#if !defined(__SSE2__)
void forward_dct_8x16(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<8, 16, Scale{2, 16}>(ws, rows, col);
}
#endif
void forward_dct_7x14(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<7, 14, Scale{2, 15, 32, 49}>(ws, rows, col);
}
void forward_dct_6x12(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<6, 12, Scale{2, 15, 8, 9}>(ws, rows, col);
}
void forward_dct_5x10(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<5, 10, Scale{2, 15, 32, 25}>(ws, rows, col);
}
void forward_dct_4x8(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<4, 8, Scale{3, 15}>(ws, rows, col);
}
void forward_dct_3x6(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    two_pass<3, 6, Scale{3, 15, 16, 9}>(ws, rows, col);
}
// The 2-point row pass has no multiplier: (s0 + s1 - 256) * 8 and (s0 - s1) * 8.
void forward_dct_2x4(std::int32_t* ws, std::uint8_t* const* rows, std::uint32_t col) {
    // The column shift of 13 only cancels the multipliers' own scaling, so the whole factor 64 /
    // (2 * 4) = 8 comes from the row pass.
    two_pass<2, 4, Scale{3, 13}>(ws, rows, col);
}

// Width comes first, so (16, 8) and (8, 16) find different kernels. Each size appears once in the
// table, so the order of its entries does not affect the result.
ForwardDctKernel find_forward_dct_kernel(int width, int height) {
    struct Entry {
        int width, height;
        ForwardDctKernel kernel;
    };
    static constexpr Entry kernels[] = {
        {1, 1, forward_dct_1x1},     {2, 2, forward_dct_2x2},         {3, 3, forward_dct_3x3},
        {4, 4, forward_dct_4x4},     {5, 5, forward_dct_5x5},         {6, 6, forward_dct_6x6},
        {7, 7, forward_dct_7x7},     {8, 8, forward_dct_8x8_integer}, {9, 9, forward_dct_9x9},
        {10, 10, forward_dct_10x10}, {11, 11, forward_dct_11x11},     {12, 12, forward_dct_12x12},
        {13, 13, forward_dct_13x13}, {14, 14, forward_dct_14x14},     {15, 15, forward_dct_15x15},
        {16, 16, forward_dct_16x16}, {16, 8, forward_dct_16x8},       {14, 7, forward_dct_14x7},
        {12, 6, forward_dct_12x6},   {10, 5, forward_dct_10x5},       {8, 4, forward_dct_8x4},
        {6, 3, forward_dct_6x3},     {4, 2, forward_dct_4x2},         {2, 1, forward_dct_2x1},
        {8, 16, forward_dct_8x16},   {7, 14, forward_dct_7x14},       {6, 12, forward_dct_6x12},
        {5, 10, forward_dct_5x10},   {4, 8, forward_dct_4x8},         {3, 6, forward_dct_3x6},
        {2, 4, forward_dct_2x4},     {1, 2, forward_dct_1x2},
    };
    for (const Entry& entry : kernels)
        if (entry.width == width && entry.height == height)
            return entry.kernel;
    // Sizes outside the table, such as 3x4 or 0x0, have no kernel; callers must test for null
    // before calling the result.
    return nullptr;
}

} // namespace zendra::jpeg
