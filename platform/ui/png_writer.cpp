// PNG file as written here: signature, IHDR (8-bit RGB, no interlace), one
// IDAT holding a zlib stream of stored (uncompressed) deflate blocks of the
// rows, each row led by filter byte 0, and IEND.
#include <array>
#include <cstdio>
#include <vector>

#include "platform/ui/compose.h"

namespace zendra::ui {
namespace {

// The table handles one byte per step instead of eight single bits. The result is the running
// value, without the final inversion that PNG asks for; the caller applies it.
std::uint32_t Crc(const std::uint8_t* data, size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// PNG stores its numbers with the highest byte first: 1920 becomes 00 00 07 80.
void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> s));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& body) {
    Be32(out, static_cast<std::uint32_t>(body.size()));
    // The checksum covers the type and the body but not the length, so its start is noted after
    // the length is written.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    Be32(out, Crc(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

} // namespace

bool WritePng(const std::string& path, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0)
        return false;
    std::vector<std::uint8_t> raw;
    // Each row takes one filter byte and three bytes per pixel: 200 x 200 pixels make 200 * 601 =
    // 120200 bytes.
    raw.reserve(static_cast<size_t>(picture.height) * (1 + 3 * static_cast<size_t>(picture.width)));
    for (int y = 0; y < picture.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t c = picture.pixels[static_cast<size_t>(y) * picture.width + x];
            raw.push_back(static_cast<std::uint8_t>(c >> 16));
            raw.push_back(static_cast<std::uint8_t>(c >> 8));
            raw.push_back(static_cast<std::uint8_t>(c));
        }
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    // Adler-32 of the uncompressed rows, which zlib expects after the last block; the first sum
    // starts at 1, and both are kept below 65521.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0;) {
        // A stored block holds at most 65535 bytes, as its length has 16 bits. The 120200 bytes
        // above are split into 65535 and 54665.
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length and its complement, low byte first: 54665 is 0xD589, written as 89 D5 76 2A. A
        // decoder rejects the block when the two disagree.
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<long>(at),
                 raw.begin() + static_cast<long>(at + n));
        at += n;
        if (last)
            break;
    }
    Be32(z, (b << 16) | a);

    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    Be32(ihdr, static_cast<std::uint32_t>(picture.width));
    Be32(ihdr, static_cast<std::uint32_t>(picture.height));
    // With the two sizes this makes the 13 bytes IHDR must have.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(file, "IHDR", ihdr);
    Chunk(file, "IDAT", z);
    Chunk(file, "IEND", {});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose stands first so that the file is closed even after a short write; it can also report
    // an error that shows only when buffered data is flushed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

} // namespace zendra::ui
