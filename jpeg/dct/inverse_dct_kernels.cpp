// Lookup of the accurate integer inverse DCT kernel by block size.
#include "jpeg/dct/inverse_dct_kernels.h"

namespace zendra::jpeg {

// Matches both dimensions exactly: 16x8 and 8x16 give different kernels, and an unlisted pair such
// as 8x2 is not rounded to a near size.
InverseDctKernel find_inverse_dct_kernel(int width, int height) {
    struct Entry {
        int width;
        int height;
        InverseDctKernel kernel;
    };
    // Width comes first, as in the kernel names. The 8x8 entry must stay the integer kernel, since
    // the fast and float ones read dct_multipliers in other formats.
    static constexpr Entry entries[] = {
        {1, 1, inverse_dct_1x1},     {2, 2, inverse_dct_2x2},         {3, 3, inverse_dct_3x3},
        {4, 4, inverse_dct_4x4},     {5, 5, inverse_dct_5x5},         {6, 6, inverse_dct_6x6},
        {7, 7, inverse_dct_7x7},     {8, 8, inverse_dct_8x8_integer}, {9, 9, inverse_dct_9x9},
        {10, 10, inverse_dct_10x10}, {11, 11, inverse_dct_11x11},     {12, 12, inverse_dct_12x12},
        {13, 13, inverse_dct_13x13}, {14, 14, inverse_dct_14x14},     {15, 15, inverse_dct_15x15},
        {16, 16, inverse_dct_16x16}, {16, 8, inverse_dct_16x8},       {14, 7, inverse_dct_14x7},
        {12, 6, inverse_dct_12x6},   {10, 5, inverse_dct_10x5},       {8, 4, inverse_dct_8x4},
        {6, 3, inverse_dct_6x3},     {4, 2, inverse_dct_4x2},         {2, 1, inverse_dct_2x1},
        {8, 16, inverse_dct_8x16},   {7, 14, inverse_dct_7x14},       {6, 12, inverse_dct_6x12},
        {5, 10, inverse_dct_5x10},   {4, 8, inverse_dct_4x8},         {3, 6, inverse_dct_3x6},
        {2, 4, inverse_dct_2x4},     {1, 2, inverse_dct_1x2},
    };
    // No size pair occurs twice, so the order of entries does not affect the result.
    for (const Entry& entry : entries) {
        if (entry.width == width && entry.height == height) {
            return entry.kernel;
        }
    }
    // Zero and negative sizes end here too, so test the result before calling through it.
    return nullptr;
}

} // namespace zendra::jpeg
