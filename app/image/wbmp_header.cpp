/*
 * Takes a picture's size from the first bytes of a file, read in file order, and gives it out only
 * if the bytes left after the header can hold that many one-bit pixels.
 */
#include "app/image/wbmp_header.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A multi-byte integer of at most four bytes (28 bits).
std::optional<uint64_t> ReadMultiByte(std::FILE* file) {
    uint64_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int byte = std::fgetc(file);
        if (byte == EOF)
            return std::nullopt;
        // Seven bits a byte, highest group first: 0x81 0x48 gives 1 << 7 | 0x48 = 200.
        value = value << 7 | (byte & 0x7f);
        if (!(byte & 0x80))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<WbmpSize> ReadWbmpSize(const char* path) {
    const File file(std::fopen(path, "rb"), &std::fclose);
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0)
        return std::nullopt;
    const std::optional<uint64_t> type = ReadMultiByte(file.get());
    const int fixed_header = std::fgetc(file.get());
    // An empty type differs from 0, and so does EOF, so a file that ends early is refused here
    // too.
    if (type != 0 || fixed_header != 0)
        return std::nullopt;
    const std::optional<uint64_t> width = ReadMultiByte(file.get());
    const std::optional<uint64_t> height = ReadMultiByte(file.get());
    const long header = std::ftell(file.get());
    if (!width || !height || header < 0)
        return std::nullopt;
    // Both sides are below 2^28, so the product fits in 64 bits.
    const uint64_t pixel_bytes = (*width + 7) / 8 * *height;
    // A width of 10 takes 2 bytes a row, so 10x5 needs 10 bytes after the header.
    if (pixel_bytes > static_cast<uint64_t>(info.st_size) - static_cast<uint64_t>(header))
        return std::nullopt;
    return WbmpSize{*width, *height};
}
