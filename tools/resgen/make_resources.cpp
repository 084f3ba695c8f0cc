// Draws Zendra's own start picture and window icon and writes them as the
// resource files the program embeds:
//   start_picture.bmp  333 x 334, 8 bits per pixel, RLE8-compressed BMP
//   zendra.ico         one 48 x 48 image, 8 bits per pixel, with AND mask
// Usage: zendra_resgen OUTPUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// Palette: 0 white, 1..128 the tile's gradient, 129 white for the letter,
// 130..132 the three format marks, 133 a soft shadow grey.
std::vector<Rgb> Palette() {
    // The full 256 entries matter: the headers declare 256 colours and the file offset counts on
    // 1024 palette bytes. Unused entries stay black.
    std::vector<Rgb> p(256, Rgb{0, 0, 0});
    p[0] = {255, 255, 255};
    for (int i = 0; i < 128; ++i) {
        // Runs from exactly 0 to 1, so entry 1 is (20, 60, 150) and entry 128 is (30, 180, 210).
        double t = i / 127.0;
        p[1 + i] = {static_cast<std::uint8_t>(20 + 10 * t), static_cast<std::uint8_t>(60 + 120 * t),
                    static_cast<std::uint8_t>(150 + 60 * t)};
    }
    p[129] = {250, 250, 245};
    p[130] = {230, 90, 60};
    p[131] = {60, 170, 90};
    p[132] = {240, 190, 40};
    p[133] = {210, 214, 222};
    return p;
}

// Index image, top row first.
struct Image {
    int w, h;
    std::vector<std::uint8_t> px;
    Image(int width, int height)
        : w(width), h(height), px(static_cast<size_t>(width) * height, 0) {}
    // Row-major and without a bounds check; callers keep x and y inside the image.
    std::uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

bool InRoundedRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
    if (x < x0 || x > x1 || y < y0 || y > y1)
        return false;
    // Clamps the point to the rectangle inset by r, then measures the distance to that point, so
    // the corners alone are rounded. In a 100 x 100 box with r = 16, (1, 1) clamps to (16, 16) and
    // 225 + 225 exceeds 256: outside. (50, 1) clamps to (50, 16), and 225 is inside.
    double cx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
    double cy = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A "Z" inside the square (x0, y0, size): two bars and a diagonal band.
bool InLetter(double x, double y, double x0, double y0, double size) {
    double u = (x - x0) / size, v = (y - y0) / size;
    if (u < 0.22 || u > 0.78 || v < 0.2 || v > 0.8)
        return false;
    if (v < 0.33 || v > 0.67)
        return true;
    // Diagonal from the top bar's right end to the bottom bar's left end.
    double along = 0.78 - (v - 0.33) / (0.67 - 0.33) * (0.78 - 0.22);
    return std::fabs(u - along) < 0.085;
}

void DrawTile(Image& img, int x0, int y0, int size, int shadow) {
    double radius = size * 0.16;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // Tests pixel centres, which keeps the shape symmetric.
            double px = x + 0.5, py = y + 0.5;
            // The shadow is painted just where the tile does not cover it; a shadow of 0 draws
            // none.
            if (shadow &&
                InRoundedRect(px, py, x0 + shadow, y0 + shadow, x0 + size + shadow,
                              y0 + size + shadow, radius) &&
                !InRoundedRect(px, py, x0, y0, x0 + size, y0 + size, radius))
                img.at(x, y) = 133;
            if (!InRoundedRect(px, py, x0, y0, x0 + size, y0 + size, radius))
                continue;
            // The gradient runs down the tile, and the clamp keeps the index within 1..128 of the
            // palette. For size 220, the first row gives level 0 and the last 126.
            int level = static_cast<int>((py - y0) / size * 127.0);
            img.at(x, y) = static_cast<std::uint8_t>(1 + (level < 0     ? 0
                                                          : level > 127 ? 127
                                                                        : level));
            if (InLetter(px, py, x0, y0, size))
                img.at(x, y) = 129;
        }
}

// Low byte first, as BMP and ICO require: 0x1234 is written as 34 12.
void Le16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, v >> 16);
}

// The 40-byte BMP info header. A positive height means rows stored bottom-up, which both callers
// follow. Compression is 0 for plain pixels and 1 for RLE8.
void InfoHeader(std::vector<std::uint8_t>& out, int w, int h, unsigned compression,
                std::uint32_t image_size) {
    Le32(out, 40);
    Le32(out, static_cast<std::uint32_t>(w));
    Le32(out, static_cast<std::uint32_t>(h));
    Le16(out, 1);
    Le16(out, 8);
    Le32(out, compression);
    Le32(out, image_size);
    Le32(out, 3780);
    Le32(out, 3780);
    Le32(out, 256);
    Le32(out, 0);
}

void PaletteBytes(std::vector<std::uint8_t>& out) {
    for (const Rgb& c : Palette()) {
        // BMP palette order is blue, green, red and a zero byte.
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
}

// RLE8 in encoded runs only: (count, index) pairs, 00 00 after each row,
// 00 01 at the end; rows bottom-up.
std::vector<std::uint8_t> Rle8(Image& img) {
    std::vector<std::uint8_t> out;
    for (int y = img.h - 1; y >= 0; --y) {
        int x = 0;
        while (x < img.w) {
            std::uint8_t v = img.at(x, y);
            int n = 1;
            // The count must fit in one byte, so a white row of 333 pixels becomes two runs, 255
            // and 78.
            while (x + n < img.w && n < 255 && img.at(x + n, y) == v)
                ++n;
            out.push_back(static_cast<std::uint8_t>(n));
            out.push_back(v);
            x += n;
        }
        out.push_back(0);
        // The top row comes last and ends with 00 01 in place of 00 00.
        out.push_back(y == 0 ? 1 : 0);
    }
    return out;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write; it
    // also reports failures while flushing.
    return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> StartPicture() {
    Image img(333, 334);
    DrawTile(img, 56, 40, 220, 6);
    // The three formats: three marks under the tile.
    for (int k = 0; k < 3; ++k)
        for (int y = 286; y < 304; ++y)
            for (int x = 0; x < 44; ++x)
                img.at(86 + k * 60 + x, y) = static_cast<std::uint8_t>(130 + k);
    std::vector<std::uint8_t> rle = Rle8(img);
    std::vector<std::uint8_t> file;
    // File header, info header and 256 palette entries of 4 bytes: the pixel data starts at 1078.
    std::uint32_t offset = 14 + 40 + 1024;
    file.push_back('B');
    file.push_back('M');
    Le32(file, offset + static_cast<std::uint32_t>(rle.size()));
    Le32(file, 0);
    Le32(file, offset);
    InfoHeader(file, img.w, img.h, 1, static_cast<std::uint32_t>(rle.size()));
    PaletteBytes(file);
    file.insert(file.end(), rle.begin(), rle.end());
    return file;
}

std::vector<std::uint8_t> Icon() {
    Image img(48, 48);
    DrawTile(img, 1, 1, 46, 0);
    std::vector<std::uint8_t> image;
    // An icon's header gives twice the height, as it covers the colour image and the AND mask.
    // Mask rows of 48 bits take 6 bytes, padded to 8. Colour rows of 48 bytes need no padding.
    InfoHeader(image, 48, 96, 0, 48 * 48 + 48 * 8);
    PaletteBytes(image);
    for (int y = 47; y >= 0; --y)
        for (int x = 0; x < 48; ++x)
            image.push_back(img.at(x, y));
    for (int y = 47; y >= 0; --y) {
        std::uint8_t row[8] = {};
        for (int x = 0; x < 48; ++x)
            if (img.at(x, y) == 0)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        image.insert(image.end(), row, row + 8);
    }
    std::vector<std::uint8_t> file;
    Le16(file, 0);
    Le16(file, 1);
    Le16(file, 1);
    // Width, height, a colour count of 0 because 256 does not fit in a byte, and a reserved byte.
    file.insert(file.end(), {48, 48, 0, 0});
    Le16(file, 1);
    Le16(file, 8);
    Le32(file, static_cast<std::uint32_t>(image.size()));
    // The image follows the 6-byte directory header and its single 16-byte entry.
    Le32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zendra_resgen OUTPUT_DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // The icon is not attempted when the picture could not be written.
    bool ok =
        Write(dir + "/start_picture.bmp", StartPicture()) && Write(dir + "/zendra.ico", Icon());
    if (!ok)
        std::fprintf(stderr, "zendra_resgen: cannot write to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
