// The test image, made with FreeImage in a file of its own: its header's
// Windows types would clash with the platform's.
#include "bench/vkm_export/test_image.h"

#include <FreeImage.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Tries the two shared directories in order and stops at the first that yields a bitmap. A missing
// directory only sets ec and gives an empty loop, so the result may be empty. The caller must
// unload each bitmap.
std::vector<FIBITMAP*> SamplePhotos() {
    std::vector<FIBITMAP*> photos;
    for (const char* dir : {"/../shared/images", "/../../shared/images"}) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(std::string(ZENDRA_SOURCE_DIR) + dir, ec))
            if (entry.path().filename().string().rfind("photo-", 0) == 0)
                files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps the tiling the same from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            if (FIBITMAP* loaded = FreeImage_Load(FIF_PNG, file.string().c_str(), 0)) {
                photos.push_back(FreeImage_ConvertTo24Bits(loaded));
                FreeImage_Unload(loaded);
            }
        if (!photos.empty())
            break;
    }
    return photos;
}

} // namespace

void WriteTestImage(const std::string& path) {
    const std::vector<FIBITMAP*> photos = SamplePhotos();
    FIBITMAP* image = FreeImage_Allocate(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = FreeImage_GetScanLine(image, y);
        for (int x = 0; x < kWidth; ++x) {
            BYTE* p = row + 3 * x;
            if (photos.empty()) {
                const int noise = (x * 7919 + y * 104729) % 17;
                // The casts wrap: at x = 3999 the gradient is 249, and noise of 16 makes 265,
                // stored as 9.
                p[0] = BYTE(x / 16 + noise);
                p[1] = BYTE(y / 12 + 2 * noise);
                p[2] = BYTE((x + y) / 28 + noise);
                continue;
            }
            // Tiles are 2560 x 1600, so the index sum runs from 0 to 2. With two photographs, the
            // pixel (3000, 2000) gives 1 + 1 = 2 and takes photograph 0.
            FIBITMAP* photo = photos[size_t(x / 2560 + y / 1600) % photos.size()];
            const int w = int(FreeImage_GetWidth(photo));
            const int h = int(FreeImage_GetHeight(photo));
            // The remainders repeat a photograph smaller than its tile. Both bitmaps share
            // FreeImage's row and channel order, so bytes are copied unchanged.
            const BYTE* q = FreeImage_GetScanLine(photo, y % h) + 3 * (x % w);
            p[0] = q[0];
            p[1] = q[1];
            p[2] = q[2];
        }
    }
    FreeImage_Save(FIF_BMP, image, path.c_str(), 0);
    FreeImage_Unload(image);
    for (FIBITMAP* photo : photos)
        FreeImage_Unload(photo);
}
