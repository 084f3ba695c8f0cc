/*
 * Produces the benchmark's input picture as a BMP file. It tries to tile two photographs and, if
 * either cannot be loaded, fills the same bitmap with generated shading instead. FreeImage is
 * started and shut down within the one public call, so every bitmap has to be released before that
 * call ends.
 */
#include "bench/export_click/sample_image.h"

#include <FreeImage.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace {

std::string ImageDir() {
    const char* dir = std::getenv("ZENDRA_IMAGE_DIR");
    return dir ? dir : ZENDRA_SAMPLE_IMAGES;
}

// The conversion makes a new bitmap, so the loaded one is released here and the caller must unload
// the result. Null when the file cannot be loaded.
FIBITMAP* LoadRgb(const std::string& name) {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, (ImageDir() + "/" + name).c_str(), PNG_DEFAULT);
    if (!loaded)
        return nullptr;
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    return rgb;
}

// Each half of the image repeats one photograph.
bool TilePhotographs(FIBITMAP* out, int width, int height) {
    FIBITMAP* halves[2] = {LoadRgb("photo-leaf-2560x1600.png"),
                           LoadRgb("photo-moss-2560x1600.png")};
    const bool found = halves[0] && halves[1];
    for (int y = 0; found && y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(out, y);
        for (int x = 0; x < width; ++x) {
            FIBITMAP* source = halves[x < width / 2 ? 0 : 1];
            const int w = static_cast<int>(FreeImage_GetWidth(source));
            const int h = static_cast<int>(FreeImage_GetHeight(source));
            // The remainders repeat a photograph smaller than the output: with a 2560-pixel-wide
            // source, x = 2600 reads column 40. The right half does not restart at column 0; at an
            // output width of 4000 it begins with column 2000.
            const BYTE* from = FreeImage_GetScanLine(source, y % h) + 3 * (x % w);
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = from[c];
        }
    }
    // Runs on failure too, since one photograph may have loaded without the other.
    for (FIBITMAP* half : halves)
        if (half)
            FreeImage_Unload(half);
    return found;
}

// Smooth shading with fine noise, roughly as hard to compress as a photo.
void Synthesize(FIBITMAP* out, int width, int height) {
    // The fixed seed gives the same noise on each run, so timings compare like with like.
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(out, y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v =
                    128 + 90 * std::sin(x * 0.002 * (c + 1) + y * 0.003) + noise(random);
                // Limited to 0..255 before the cast, because the noise has no bound and a BYTE
                // would wrap.
                row[3 * x + c] = static_cast<BYTE>(std::lround(std::fmin(255, std::fmax(0, v))));
            }
    }
}

} // namespace

std::string WriteSampleBmp(const std::string& path, int width, int height) {
    FreeImage_Initialise(FALSE);
    FIBITMAP* out = FreeImage_Allocate(width, height, 24);
    std::string what = "two sample photographs tiled";
    if (!TilePhotographs(out, width, height)) {
        Synthesize(out, width, height);
        what = "a synthetic image (sample photographs not found)";
    }
    if (!FreeImage_Save(FIF_BMP, out, path.c_str(), 0))
        what.clear();
    FreeImage_Unload(out);
    FreeImage_DeInitialise();
    return what;
}
