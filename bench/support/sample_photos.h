// The sample photographs for benchmarks: every photo-*.png of the first
// directory that has any, as RGB rows top to bottom, in name order. The
// directories are ZENDRA_IMAGE_DIR, then the shared images beside the
// source tree (absent from a user's checkout: benchmarks fall back to
// synthetic pictures).
#pragma once

#include <FreeImage.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zendra::jpeg {

struct Photo {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // RGB
};

inline bool load_photo(const std::filesystem::path& path, Photo& photo) {
    FIBITMAP* file = FreeImage_Load(FIF_PNG, path.string().c_str(), 0);
    FIBITMAP* rgb = file != nullptr ? FreeImage_ConvertTo24Bits(file) : nullptr;
    if (file != nullptr)
        FreeImage_Unload(file);
    if (rgb == nullptr)
        return false;
    photo.width = FreeImage_GetWidth(rgb);
    photo.height = FreeImage_GetHeight(rgb);
    photo.pixels.resize(size_t{photo.width} * photo.height * 3);
    uint8_t* out = photo.pixels.data();
    // FreeImage keeps rows bottom-up with the channels in its own order.
    for (uint32_t y = photo.height; y-- > 0;) {
        const uint8_t* in = FreeImage_GetScanLine(rgb, static_cast<int>(y));
        for (uint32_t x = 0; x < photo.width; ++x, in += 3) {
            *out++ = in[FI_RGBA_RED];
            *out++ = in[FI_RGBA_GREEN];
            *out++ = in[FI_RGBA_BLUE];
        }
    }
    FreeImage_Unload(rgb);
    return true;
}

inline std::vector<std::string> sample_image_dirs() {
    std::vector<std::string> dirs;
    if (const char* dir = std::getenv("ZENDRA_IMAGE_DIR"))
        dirs.emplace_back(dir);
    dirs.push_back(std::string(ZENDRA_SOURCE_DIR) + "/../shared/images");
    dirs.push_back(std::string(ZENDRA_SOURCE_DIR) + "/../../shared/images");
    return dirs;
}

inline std::vector<Photo> load_photos(const std::vector<std::string>& dirs = sample_image_dirs()) {
    for (const std::string& dir : dirs) {
        std::vector<std::filesystem::path> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("photo-", 0) == 0 && entry.path().extension() == ".png")
                names.push_back(entry.path());
        }
        std::sort(names.begin(), names.end());
        std::vector<Photo> photos;
        for (const auto& name : names) {
            Photo photo;
            if (load_photo(name, photo))
                photos.push_back(std::move(photo));
        }
        if (!photos.empty())
            return photos;
    }
    return {};
}

} // namespace zendra::jpeg
