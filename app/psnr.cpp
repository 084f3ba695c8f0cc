#include "app/psnr.h"

#include <cmath>
#include <cstddef>
#include <cstring>

float ComputePsnr(const Form1*, const uint8_t* decoded, const uint8_t* reference, int width,
                  int height, float weight_red, float weight_green, float weight_blue) {
    if (width <= 0 || height <= 0)
        return 100.0f;
    const double wr = weight_red;
    const double wg = weight_green;
    const double wb = weight_blue;
    // A 24-bit row of w pixels ends in w mod 4 padding bytes.
    const int padding = width % 4;
    double sum = 0.0;
    const size_t row_bytes = 3 * static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        // Equal pixels add exactly 0 to the sum, so a row equal to its
        // reference (every row of a lossless export) leaves it as it is.
        if (std::memcmp(decoded, reference, row_bytes) == 0) {
            decoded += row_bytes + padding;
            reference += row_bytes + padding;
            continue;
        }
        double row = sum;
        for (int x = 0; x < width; ++x) {
            const double yd = (decoded[1] * wg + decoded[0] * wb) + decoded[2] * wr;
            const double yr = (reference[1] * wg + reference[0] * wb) + reference[2] * wr;
            row += (yd - yr) * (yd - yr);
            decoded += 3;
            reference += 3;
        }
        sum = row;
        decoded += padding;
        reference += padding;
    }
    const double rmse = std::sqrt(sum / (static_cast<double>(width) * static_cast<double>(height)));
    if (rmse == 0.0)
        return 100.0f;
    return static_cast<float>(20.0 * std::log(255.0 / rmse) / std::log(10.0));
}
