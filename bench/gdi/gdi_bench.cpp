// What painting and loading cost: the view's 1:1 copy of a 24-bit section into
// a window surface, loading a 12-megapixel 24-bit BMP file, and reading every
// pixel of it through the display canvas.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/wbitmap.h"
#include "platform/gdi/wdisplay_canvas.h"

namespace {

// Each benchmark here builds its input before its timed loop and repeats one operation on it.
// ViewPaint blits from the bitmap that Section24 creates and fills with a repeating byte pattern,
// while the two loading benchmarks share one file that TwelveMegapixelFile writes on first use.
// Each loop times the whole operation, including the device contexts or bitmap handle it creates
// and deletes.
HBITMAP Section24(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16,
    // while 4000 needs exactly 12000.
    const std::size_t bytes = (std::size_t(width) * 3 + 3) / 4 * 4 * height;
    for (std::size_t i = 0; i < bytes; ++i)
        static_cast<BYTE*>(bits)[i] = BYTE(i * 7);
    return section;
}

void ViewPaint(benchmark::State& state) {
    const int w = 1900, h = 1000;
    HBITMAP section = Section24(4000, 3000);
    std::vector<BYTE> pixels(std::size_t(w) * h * 4);
    GdiSurface surface;
    surface.width = w, surface.height = h, surface.stride = 4 * w, surface.pixels = pixels.data();
    for (auto _ : state) {
        // Both contexts are made and deleted inside the loop, so their cost counts as part of a
        // paint.
        HDC view = CreateSurfaceDC(&surface);
        HDC memory = CreateCompatibleDC(view);
        HGDIOBJ old = SelectObject(memory, section);
        // Source and target sizes are equal, so nothing is scaled, and the source area ends at
        // (2900, 2000), inside the 4000 x 3000 section.
        StretchBlt(view, 0, 0, w, h, memory, 1000, 1000, w, h, SRCCOPY);
        // The section must leave the context before the final DeleteObject, since GDI does not
        // delete a bitmap that is still selected.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteDC(view);
    }
    state.SetItemsProcessed(state.iterations() * w * h);
    DeleteObject(section);
}
BENCHMARK(ViewPaint)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 24-bit BMP file in the temporary directory, written once.
std::string TwelveMegapixelFile() {
    static const std::string path = [] {
        const std::string p =
            (std::filesystem::temp_directory_path() / "zendra-bench-12mp.bmp").string();
        const std::uint32_t image = 4000 * 3 * 3000;
        BYTE header[54] = {'B', 'M'};
        // Pairs of byte offset and 32-bit value. The last one packs two 16-bit fields, 1 plane at
        // offset 26 and 24 bits per pixel at 28; header bytes not listed stay zero.
        const std::uint32_t fields[][2] = {{2, 54 + image}, {10, 54},   {14, 40},
                                           {18, 4000},      {22, 3000}, {26, 1 | (24 << 16)}};
        // BMP fields are little-endian: the file size 36000054 is 0x02255136 and is stored as 36
        // 51 25 02.
        for (const auto& f : fields)
            for (int i = 0; i < 4; ++i)
                header[f[0] + i] = BYTE(f[1] >> (8 * i));
        std::vector<BYTE> pixels(image);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = BYTE(i * 7);
        std::FILE* file = std::fopen(p.c_str(), "wb");
        std::fwrite(header, 1, sizeof header, file);
        std::fwrite(pixels.data(), 1, pixels.size(), file);
        std::fclose(file);
        return p;
    }();
    return path;
}

void LoadTwelveMegapixels(benchmark::State& state) {
    const std::string path = TwelveMegapixelFile();
    for (auto _ : state) {
        HANDLE bitmap = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        benchmark::DoNotOptimize(bitmap);
        DeleteObject(bitmap);
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(LoadTwelveMegapixels)->Unit(benchmark::kMillisecond);

void CanvasReadsEveryPixel(benchmark::State& state) {
    WBitmap bitmap;
    bitmap.Load(TwelveMegapixelFile().c_str());
    WDisplayCanvas canvas;
    canvas.Select(bitmap);
    for (auto _ : state) {
        // The sum may wrap; it exists only so that the reads have a result the compiler must keep.
        COLORREF sum = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x)
                sum += canvas.GetPixel(x, y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(CanvasReadsEveryPixel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
