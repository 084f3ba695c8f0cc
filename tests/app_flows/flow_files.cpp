/*
 * Makes image files with known pixels and reads images back, so that tests can compare them pixel
 * by pixel. BMP files are assembled by hand from little-endian fields, PNG files go through
 * FreeImage, and VKL and VKN files through the program's own decoders. Bitmap is the common form
 * between them, with bottom-up rows of blue, green and red bytes. The image readers answer an
 * unreadable file with an empty optional, while a PNG that cannot be saved aborts the test
 * program.
 */
#include "tests/app_flows/flow_files.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/containers/container_file.h"
#include "app/containers/vkl_codec.h"
#include "app/containers/vkn_codec.h"

namespace zendra::test {
namespace {

// Appends the low byte first: Put(out, 54, 4) adds 54, 0, 0, 0. At most 4 bytes, since a uint32_t
// cannot be shifted by 32 or more.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Works from the highest byte down, so the bytes 24, 0 give 24. The caller checks beforehand that
// at + bytes lies within the vector.
uint32_t Get(const std::vector<uint8_t>& in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | in[at + static_cast<size_t>(i)];
    return value;
}

class Library {
  public:
    Library() { FreeImage_Initialise(FALSE); }
    ~Library() { FreeImage_DeInitialise(); }
};

void UseLibrary() {
    // Built on the first call only and destroyed at program exit, so each function that uses
    // FreeImage can call this freely.
    static Library library;
}

// Takes over the bitmap and unloads it, so callers must not touch it afterwards.
void SavePng(FIBITMAP* bitmap, const std::string& path) {
    if (!FreeImage_Save(FIF_PNG, bitmap, path.c_str(), PNG_DEFAULT))
        std::abort();
    FreeImage_Unload(bitmap);
}

// The expected value stands for success, which lets one function serve a decoder returning bool
// and one returning an enum.
template <typename Result>
std::optional<Bitmap> Decoded(const std::optional<std::vector<uint8_t>>& file, Result expected,
                              Result (*decode)(std::span<const uint8_t>, QuorbisFunction,
                                               const BitmapAllocator&)) {
    if (!file)
        return std::nullopt;
    std::optional<Bitmap> image;
    // The decoder asks for its target through this callback once it knows the size, then writes
    // straight into the new bitmap's pixels.
    Result result = decode(*file, &Decode, [&image](int w, int h) {
        image.emplace(w, h);
        return image->pixels.data();
    });
    // The image may already be allocated when decoding fails, so the result decides, not whether
    // image holds a value.
    if (result != expected)
        return std::nullopt;
    return image;
}

} // namespace

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just like an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBmp24(const std::string& path, const Bitmap& image) {
    std::vector<uint8_t> file{'B', 'M'};
    // The pixels follow 14 bytes of file header and 40 of info header, hence 54. A 4x4 image has
    // rows of 12 bytes, so its file takes 54 + 48 = 102.
    Put(file, static_cast<uint32_t>(54 + image.pixels.size()), 4);
    Put(file, 0, 4);
    Put(file, 54, 4);
    Put(file, 40, 4);
    Put(file, static_cast<uint32_t>(image.width), 4);
    // A positive height declares bottom-up rows, so the pixels can be appended as they are.
    Put(file, static_cast<uint32_t>(image.height), 4);
    Put(file, 1, 2);
    Put(file, 24, 2);
    // These 24 zero bytes complete the info header; zero compression means plain pixels.
    for (int i = 0; i < 6; ++i)
        Put(file, 0, 4);
    file.insert(file.end(), image.pixels.begin(), image.pixels.end());
    WriteBytes(path, file);
}

int BmpBitCount(const std::string& path) {
    const std::vector<uint8_t> file = ReadBytes(path);
    // The bit count occupies bytes 28 and 29, so 30 bytes are needed to read it.
    if (file.size() < 30 || file[0] != 'B' || file[1] != 'M')
        return 0;
    return static_cast<int>(Get(file, 28, 2));
}

std::optional<Bitmap> ReadBmp24(const std::string& path) {
    const std::vector<uint8_t> file = ReadBytes(path);
    // This also ensures at least 30 bytes, which covers the header fields read below.
    if (BmpBitCount(path) != 24)
        return std::nullopt;
    const int width = static_cast<int>(Get(file, 18, 4));
    const int height = static_cast<int>(Get(file, 22, 4));
    const size_t offset = Get(file, 10, 4);
    // A top-down BMP stores a negative height and is refused here as well.
    if (width <= 0 || height <= 0)
        return std::nullopt;
    Bitmap image(width, height);
    if (file.size() < offset + image.pixels.size())
        return std::nullopt;
    std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), image.pixels.size(),
                image.pixels.begin());
    return image;
}

void WritePng24(const std::string& path, const Bitmap& image) {
    UseLibrary();
    // The library's rows are bottom-up too, in the same byte order here.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(
        const_cast<BYTE*>(image.pixels.data()), image.width, image.height,
        static_cast<int>(BgrStride(image.width)), 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
        FI_RGBA_BLUE_MASK, FALSE);
    SavePng(bitmap, path);
}

void WritePng48(const std::string& path, const Bitmap& image) {
    UseLibrary();
    FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGB16, image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap, image.height - 1 - y));
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            // The low byte repeats the high one, so the 8-bit value is exact.
            row[x].red = static_cast<WORD>(p[2] * 257);
            row[x].green = static_cast<WORD>(p[1] * 257);
            row[x].blue = static_cast<WORD>(p[0] * 257);
        }
    }
    SavePng(bitmap, path);
}

// Returns the pixels a reader should get from the file. The palette needs 1 to 256 colours,
// because the index is taken modulo its size and stored in one byte.
Bitmap WritePalettePng(const std::string& path, int width, int height,
                       const std::vector<std::array<uint8_t, 3>>& palette) {
    UseLibrary();
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 8);
    RGBQUAD* table = FreeImage_GetPalette(bitmap);
    for (size_t i = 0; i < 256; ++i) {
        // Unused entries repeat the first colour, so the whole table is defined.
        const std::array<uint8_t, 3> c = i < palette.size() ? palette[i] : palette[0];
        table[i].rgbRed = c[0];
        table[i].rgbGreen = c[1];
        table[i].rgbBlue = c[2];
    }
    Bitmap expected(width, height);
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            // Colours run in diagonals: with 3 of them, pixel (2, 2) gets index 4 % 3 = 1.
            const size_t index = static_cast<size_t>(x + y) % palette.size();
            row[x] = static_cast<BYTE>(index);
            expected.Set(x, y, palette[index][0], palette[index][1], palette[index][2]);
        }
    }
    SavePng(bitmap, path);
    return expected;
}

std::optional<Bitmap> ReadPngRegion(const std::string& path, int x, int y, int width, int height) {
    UseLibrary();
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, path.c_str(), PNG_DEFAULT);
    if (!loaded)
        return std::nullopt;
    // Whatever depth the PNG has, the loop below can then count on 3 bytes per pixel.
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(loaded);
    FreeImage_Unload(loaded);
    std::optional<Bitmap> region;
    const int w = static_cast<int>(FreeImage_GetWidth(rgb));
    const int h = static_cast<int>(FreeImage_GetHeight(rgb));
    // A region reaching past the right or bottom edge is not clipped; the result stays empty.
    if (x + width <= w && y + height <= h) {
        region.emplace(width, height);
        for (int row = 0; row < height; ++row) {
            const BYTE* line = FreeImage_GetScanLine(rgb, h - 1 - (y + row));
            for (int col = 0; col < width; ++col) {
                const BYTE* p = line + 3 * (x + col);
                region->Set(col, row, p[FI_RGBA_RED], p[FI_RGBA_GREEN], p[FI_RGBA_BLUE]);
            }
        }
    }
    FreeImage_Unload(rgb);
    return region;
}

std::optional<Bitmap> DecodeVklFile(const std::string& path) {
    // The qualified name selects the program's decoder rather than this function, which has the
    // same name.
    return Decoded(ReadVklFile(path), true, &zendra::DecodeVklFile);
}

std::optional<Bitmap> DecodeVknFile(const std::string& path) {
    return Decoded(ReadVknFile(path), VknReadResult::kDecoded, &zendra::DecodeVknFile);
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zendra::test
