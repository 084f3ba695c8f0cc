/*
 * Reads a bitmap's description from raw bytes and decides whether a section can be made from it.
 * ParseDibHeader fills a DibFormat and guards against reading past the given size; CheckFormat
 * then judges the values. The masks of a BI_RGB format are set only by CheckFormat, so they are
 * not to be relied on straight after parsing.
 */
#include "platform/gdi/dib_format.h"

#include <bit>
#include <cstring>

namespace zendra::gdi {

namespace {

std::uint16_t ReadU16(const BYTE* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t ReadU32(const BYTE* p) {
    // Built byte by byte, so alignment and the machine's byte order do not matter. The casts keep
    // a high top byte from being shifted into the sign of an int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t ReadS32(const BYTE* p) {
    return std::int32_t(ReadU32(p));
}

bool IsInfoHeaderSize(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// A mask is usable when its bits are one run inside the pixel (or it is 0).
bool MaskFits(DWORD mask, int bits) {
    if (mask == 0)
        return true;
    // At 32 bits any mask fits, and shifting a DWORD by 32 would be undefined.
    if (bits < 32 && (mask >> bits) != 0)
        return false;
    // Without its trailing zeros a single run is 2^k - 1, which shares no bit with its successor:
    // 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0. A gap shows up, as in 5 & 6 = 4. A full 32-bit
    // mask wraps to 0 and passes.
    DWORD run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

} // namespace

ParseResult ParseDibHeader(const BYTE* bytes, std::size_t size, DibFormat& format,
                           std::size_t& end) {
    if (size < 4)
        return ParseResult::kBad;
    const std::uint32_t header_size = ReadU32(bytes);
    std::size_t entry_size = 4;
    if (header_size == 12) {
        if (size < 12)
            return ParseResult::kBad;
        format.width = ReadU16(bytes + 4);
        format.height = ReadU16(bytes + 6);
        format.planes = ReadU16(bytes + 8);
        format.bits = ReadU16(bytes + 10);
        format.compression = BI_RGB;
        // This header has no colour count, so clr_used keeps the caller's value; with the 0 of a
        // new DibFormat a full table is expected.
        entry_size = 3;
    } else if (IsInfoHeaderSize(header_size)) {
        if (size < header_size)
            return ParseResult::kBad;
        format.width = ReadS32(bytes + 4);
        format.height = ReadS32(bytes + 8);
        format.planes = ReadU16(bytes + 12);
        format.bits = ReadU16(bytes + 14);
        format.compression = ReadU32(bytes + 16);
        format.size_image = ReadU32(bytes + 20);
        format.x_pels_per_meter = ReadS32(bytes + 24);
        format.y_pels_per_meter = ReadS32(bytes + 28);
        format.clr_used = ReadU32(bytes + 32);
        format.clr_important = ReadU32(bytes + 36);
    } else {
        return ParseResult::kUnsupported;
    }

    std::size_t pos = header_size;
    if (format.compression == BI_BITFIELDS) {
        const BYTE* masks = bytes + 40;
        // The longer headers hold the masks inside themselves, also at offset 40, so pos moves
        // only for the 40-byte one.
        if (header_size == 40) {
            if (size - pos < 12)
                return ParseResult::kBad;
            pos += 12;
        }
        for (int i = 0; i < 3; ++i)
            format.masks[i] = ReadU32(masks + 4 * i);
    }

    format.colors.clear();
    if (format.bits >= 1 && format.bits <= 8) {
        const std::uint64_t full = std::uint64_t(1) << format.bits;
        // At 8 bits, a clr_used of 0 or of 256 and more means 256 entries. If only 100 bytes are
        // left, 4-byte entries give room for 25, and those are kept.
        std::uint64_t count =
            format.clr_used != 0 && format.clr_used < full ? format.clr_used : full;
        const std::uint64_t room = (size - pos) / entry_size;
        if (count > room)
            count = room;
        format.colors.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const BYTE* e = bytes + pos + i * entry_size;
            format.colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
        pos += count * entry_size;
    }
    end = pos;
    return ParseResult::kOk;
}

DWORD CheckFormat(DibFormat& format) {
    const int b = format.bits;
    if (format.planes != 1)
        return ERROR_INVALID_PARAMETER;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return ERROR_INVALID_PARAMETER;
    if (format.compression == BI_BITFIELDS) {
        if (b != 16 && b != 32)
            return ERROR_INVALID_PARAMETER;
        for (DWORD mask : format.masks)
            if (!MaskFits(mask, b))
                return ERROR_INVALID_PARAMETER;
    } else if (format.compression == BI_RGB) {
        // BI_RGB implies fixed masks, so whatever the format carried is overwritten.
        if (b == 16) {
            format.masks[0] = 0x7C00, format.masks[1] = 0x03E0, format.masks[2] = 0x001F;
        } else if (b == 32) {
            format.masks[0] = 0xFF0000, format.masks[1] = 0x00FF00, format.masks[2] = 0x0000FF;
        } else {
            std::memset(format.masks, 0, sizeof format.masks);
        }
    } else {
        // RLE formats end up here too; LoadBmp sets BI_RGB in its copy before making the section.
        return ERROR_INVALID_PARAMETER;
    }
    if (format.width <= 0 || format.width > 0x7FFFFFFF)
        return ERROR_INVALID_PARAMETER;
    // The lower bound shuts out -2^31, whose absolute value does not fit in a signed 32-bit
    // integer.
    if (format.height == 0 || format.height < -0x7FFFFFFF || format.height > 0x7FFFFFFF)
        return ERROR_INVALID_PARAMETER;
    if (b <= 8 && format.colors.size() > (std::size_t(1) << b))
        return ERROR_INVALID_PARAMETER;
    // Width and height are below 2^31 and the stride below 2^34, so the
    // product cannot wrap in 64 bits.
    const std::uint64_t rows = std::uint64_t(format.height < 0 ? -format.height : format.height);
    // For example, 30000 x 30000 at 32 bits needs 3,600,000,000 bytes and is refused.
    if (DibStride(format.width, b) * rows > kMaxPixelBytes)
        return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_SUCCESS;
}

} // namespace zendra::gdi
