// Fixed-point YCbCr-to-RGB tables; the multipliers are the coefficients
// times 65536 to the nearest integer.
#include "jpeg/decompress/ycc_rgb_tables.h"

namespace zendra::jpeg {

void build_ycc_rgb_tables(YccRgbTables* tables) {
    for (int i = 0; i < 256; ++i) {
        const int32_t x = i - 128;
        tables->cr_to_r[i] = (91881 * x + 32768) >> 16;
        tables->cb_to_b[i] = (116130 * x + 32768) >> 16;
        tables->cr_to_g[i] = -46802 * x;
        tables->cb_to_g[i] = -22554 * x + 32768;
    }
}

} // namespace zendra::jpeg
