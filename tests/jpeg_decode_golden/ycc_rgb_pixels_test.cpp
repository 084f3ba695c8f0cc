// The vector YCbCr-to-RGB conversion against the tables and the clamp table
// for every chroma pair, with luma at its ends and between, and the count of
// pixels it leaves to the caller.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/common/codec_common.h"
#include "jpeg/decompress/ycc_rgb_tables.h"

namespace zendra::jpeg::test {
namespace {

TEST(YccRgbPixels, EqualTheTablesForEveryChromaPair) {
    YccRgbTables tables;
    build_ycc_rgb_tables(&tables);
    static Sample storage[clamp_table_size];
    const Sample* clamp = fill_clamp_table(storage);
    constexpr uint32_t width = 257;
    std::vector<Sample> y(width), cb(width), cr(width), rgb(3 * width);
    for (int luma : {0, 1, 77, 128, 200, 254, 255}) {
        for (int pair = 0; pair < 65536; pair += width - 1) {
            for (uint32_t i = 0; i < width; ++i) {
                const int p = (pair + int(i)) & 0xFFFF;
                y[i] = Sample((luma + int(i) * 37 * (luma & 1)) & 255);
                cb[i] = Sample(p & 255);
                cr[i] = Sample(p >> 8);
            }
            const uint32_t done =
                ycc_to_rgb_leading_pixels(y.data(), cb.data(), cr.data(), rgb.data(), width);
            ASSERT_LE(done, width);
#if defined(__SSE2__)
            ASSERT_GT(done, width - 8);
#endif
            for (uint32_t i = 0; i < done; ++i) {
                const ChromaOffsets o = chroma_offsets(tables, cb[i], cr[i]);
                ASSERT_EQ(rgb[3 * i], clamp[y[i] + o.red]) << i;
                ASSERT_EQ(rgb[3 * i + 1], clamp[y[i] + o.green]) << i;
                ASSERT_EQ(rgb[3 * i + 2], clamp[y[i] + o.blue]) << i;
            }
        }
    }
}

} // namespace
} // namespace zendra::jpeg::test
