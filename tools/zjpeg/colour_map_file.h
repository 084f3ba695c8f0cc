// An external colour map for colour-mapped output: every distinct colour of
// a binary PPM, in the order of first appearance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zendra::zjpeg {

struct ColourMapFile {
    std::vector<uint8_t> rows[3]; // red, green, blue of each colour
    int colour_count = 0;
};

// False with the reason in `error` when the file is no binary PPM.
bool read_colour_map(const std::string& path, ColourMapFile& map, std::string& error);

} // namespace zendra::zjpeg
