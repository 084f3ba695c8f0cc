// Reads binary PPM (P6) and PGM (P5) files with 8-bit samples (maxval 255).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendra::zjpeg {

struct PnmImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;            // 3 for P6, 1 for P5
    std::vector<uint8_t> pixels; // rows top to bottom, samples interleaved
};

// False with the reason in `error` when the file cannot be read or is not
// such a file.
bool read_pnm(const std::string& path, PnmImage& image, std::string& error);

} // namespace zendra::zjpeg
