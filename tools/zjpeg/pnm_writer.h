// Writes decoded pictures as binary PNM files: PGM (P5) for one sample per
// pixel, PPM (P6) for RGB, PAM (P7, TUPLTYPE CMYK) for CMYK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendra::zjpeg {

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0;            // 1, 3 (RGB) or 4 (CMYK)
    std::vector<uint8_t> pixels; // rows top to bottom, samples interleaved
};

// False when the file cannot be created or written.
bool write_pnm(const std::string& path, const Picture& picture);

} // namespace zendra::zjpeg
