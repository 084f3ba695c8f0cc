// Binary PPM / PGM reader:
//   "P6" or "P5", whitespace, width, whitespace, height, whitespace, maxval
//   (255), one whitespace byte, then width x height x channels samples.
// '#' starts a comment up to the end of the line wherever whitespace may
// stand in the header.
#include "tools/zjpeg/pnm_reader.h"

#include <cctype>
#include <cstdio>
#include <memory>

namespace zendra::zjpeg {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Skips whitespace and comments, then reads a decimal number of at most
// nine digits; -1 when there is none.
long read_header_number(std::FILE* file) {
    int c = std::fgetc(file);
    for (;;) {
        if (c == '#') {
            while (c != EOF && c != '\n')
                c = std::fgetc(file);
        } else if (c != EOF && std::isspace(c)) {
            c = std::fgetc(file);
        } else {
            break;
        }
    }
    if (c == EOF || !std::isdigit(c))
        return -1;
    long value = 0;
    for (int digits = 0; c != EOF && std::isdigit(c); ++digits, c = std::fgetc(file)) {
        if (digits == 9)
            return -1;
        value = value * 10 + (c - '0');
    }
    // The single whitespace byte after the number is consumed with it.
    if (c == EOF || !std::isspace(c))
        return -1;
    return value;
}

} // namespace

bool read_pnm(const std::string& path, PnmImage& image, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    const int p = std::fgetc(file.get());
    const int kind = std::fgetc(file.get());
    if (p != 'P' || (kind != '6' && kind != '5')) {
        error = path + ": not a binary PPM (P6) or PGM (P5) file";
        return false;
    }
    const long width = read_header_number(file.get());
    const long height = read_header_number(file.get());
    const long maxval = read_header_number(file.get());
    if (width <= 0 || height <= 0 || maxval < 0) {
        error = path + ": bad header";
        return false;
    }
    if (maxval != 255) {
        error = path + ": only 8-bit samples (maxval 255) are read";
        return false;
    }
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.channels = kind == '6' ? 3 : 1;

    // The samples must all be there before anything that large is allocated.
    const long start = std::ftell(file.get());
    if (start < 0 || std::fseek(file.get(), 0, SEEK_END) != 0) {
        error = path + ": cannot read";
        return false;
    }
    const long end = std::ftell(file.get());
    const uint64_t needed = uint64_t(image.width) * image.height * uint64_t(image.channels);
    if (end < start || uint64_t(end - start) < needed ||
        std::fseek(file.get(), start, SEEK_SET) != 0) {
        error = path + ": fewer samples than the header promises";
        return false;
    }
    image.pixels.resize(needed);
    if (std::fread(image.pixels.data(), 1, needed, file.get()) != needed) {
        error = path + ": cannot read";
        return false;
    }
    return true;
}

} // namespace zendra::zjpeg
