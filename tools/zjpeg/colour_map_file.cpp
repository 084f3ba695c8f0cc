// Reading an external colour map from a PPM through the PNM reader.
#include "tools/zjpeg/colour_map_file.h"

#include <unordered_set>

#include "tools/zjpeg/pnm_reader.h"

namespace zendra::zjpeg {

bool read_colour_map(const std::string& path, ColourMapFile& map, std::string& error) {
    PnmImage image;
    if (!read_pnm(path, image, error))
        return false;
    if (image.channels != 3) {
        error = path + ": a colour map must be a PPM (P6)";
        return false;
    }
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        const uint8_t* rgb = &image.pixels[i];
        if (!seen.insert(uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]).second)
            continue;
        for (int c = 0; c < 3; ++c)
            map.rows[c].push_back(rgb[c]);
    }
    // Counts beyond the engine's limit are handed on: the engine refuses
    // them with its own message.
    map.colour_count = static_cast<int>(seen.size());
    return true;
}

} // namespace zendra::zjpeg
