/*
 * Turns a BMP byte stream into a bitmap section in stages: file header, info header, checks on
 * depth, compression and extent, then the pixels. LoadBmp reaches its input only through
 * ByteSource, whose two implementations refuse ranges beyond their size. The section is made after
 * the headers pass and, for uncompressed data, after the file is known to hold all rows; from then
 * on a failure must also delete the handle. Uncompressed rows go straight into the section's
 * memory, while RLE data passes through a buffer to DecodeRle.
 */
#include "platform/gdi/bmp_loader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/gdi/bmp_rle.h"
#include "platform/gdi/gdi_objects.h"

namespace zendra::gdi {

namespace {

// Header, masks and a full colour table: the most that precedes the pixels.
constexpr std::size_t kMaxHeaderBytes = 124 + 12 + 256 * 4;

HBITMAP Fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

bool IsSupportedDepth(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Whether the compression suits the depth; an RLE file is read bottom-up only.
DWORD CheckCompression(const DibFormat& f) {
    switch (f.compression) {
    case BI_RGB:
        return ERROR_SUCCESS;
    case BI_BITFIELDS:
        return f.bits == 16 || f.bits == 32 ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    case BI_RLE8:
        return f.bits == 8 && f.height > 0 ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    case BI_RLE4:
        return f.bits == 4 && f.height > 0 ? ERROR_SUCCESS : ERROR_INVALID_DATA;
    default:
        return ERROR_NOT_SUPPORTED;
    }
}

// The section is bottom-up, so a file with positive height has the same row order and is read in
// one block. Otherwise file row r goes to row rows - 1 - r: with 3 rows, file row 0 lands in
// memory row 2.
bool ReadRows(ByteSource& source, std::uint64_t offset, const DibFormat& file, Bitmap& bitmap) {
    const std::size_t rows = std::size_t(bitmap.Height());
    if (file.height > 0)
        return source.Read(offset, bitmap.bits, bitmap.stride * rows);
    for (std::size_t r = 0; r < rows; ++r)
        if (!source.Read(offset + r * bitmap.stride, bitmap.bits + (rows - 1 - r) * bitmap.stride,
                         bitmap.stride))
            return false;
    return true;
}

} // namespace

bool MemorySource::Read(std::uint64_t offset, void* out, std::size_t n) {
    // Written as a subtraction because offset + n could wrap; the first test keeps size_ - offset
    // from wrapping in turn.
    if (offset > size_ || n > size_ - offset)
        return false;
    if (n)
        std::memcpy(out, data_ + offset, n); // an empty buffer may be null
    return true;
}

FileSource::FileSource(std::FILE* file) : file_(file) {
    // When seeking or telling fails, size_ stays 0 and Read refuses any non-empty range.
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        const long end = std::ftell(file_);
        if (end > 0)
            size_ = std::uint64_t(end);
    }
}

bool FileSource::Read(std::uint64_t offset, void* out, std::size_t n) {
    // fseek takes a long, so an offset that does not fit in one is refused before the cast.
    if (offset > size_ || n > size_ - offset || offset > std::uint64_t(LONG_MAX))
        return false;
    if (n == 0)
        return true;
    return std::fseek(file_, long(offset), SEEK_SET) == 0 && std::fread(out, 1, n, file_) == n;
}

HBITMAP LoadBmp(ByteSource& source) {
    const std::uint64_t size = source.Size();
    BYTE head[14];
    if (size < 14 + 12)
        return Fail(ERROR_INVALID_DATA);
    if (!source.Read(0, head, sizeof head))
        return Fail(ERROR_READ_FAULT);
    if (head[0] != 'B' || head[1] != 'M')
        return Fail(ERROR_INVALID_DATA);
    const std::uint64_t data_offset_field =
        std::uint64_t(head[10]) | (std::uint64_t(head[11]) << 8) | (std::uint64_t(head[12]) << 16) |
        (std::uint64_t(head[13]) << 24);
    if (data_offset_field > size)
        return Fail(ERROR_INVALID_DATA);

    // The header block ends at the pixel data (or at the end of the file).
    std::uint64_t block_end = data_offset_field != 0 ? data_offset_field : size;
    // An offset of 1 to 13 points into the file header and would make block_end - 14 wrap.
    if (block_end < 14)
        return Fail(ERROR_INVALID_DATA);
    // At most 1160 bytes are taken, however far off the pixels start.
    std::vector<BYTE> block(std::size_t(std::min<std::uint64_t>(block_end - 14, kMaxHeaderBytes)));
    if (!source.Read(14, block.data(), block.size()))
        return Fail(ERROR_READ_FAULT);

    DibFormat format;
    std::size_t table_end = 0;
    switch (ParseDibHeader(block.data(), block.size(), format, table_end)) {
    case ParseResult::kOk:
        break;
    case ParseResult::kBad:
        return Fail(ERROR_INVALID_DATA);
    case ParseResult::kUnsupported:
        return Fail(ERROR_NOT_SUPPORTED);
    }
    // Tested here so that a depth such as 2 gives ERROR_NOT_SUPPORTED; a refusal by NewBitmap
    // would come out as ERROR_INVALID_DATA.
    if (!IsSupportedDepth(format.bits))
        return Fail(ERROR_NOT_SUPPORTED);
    if (const DWORD error = CheckCompression(format); error != ERROR_SUCCESS)
        return Fail(error);
    // Must precede the size arithmetic: DibStride casts the width to unsigned, so a negative one
    // would become huge.
    if (format.planes != 1 || format.width <= 0 || format.height == 0 ||
        format.height < -0x7FFFFFFF)
        return Fail(ERROR_INVALID_DATA);
    // Neither choice exceeds size: the field was checked above, and table_end stays within the
    // block read from the file. That keeps size - data_offset from wrapping.
    const std::uint64_t data_offset = data_offset_field != 0 ? data_offset_field : 14 + table_end;

    const bool rle = format.compression == BI_RLE8 || format.compression == BI_RLE4;
    const std::uint64_t rows = std::uint64_t(format.height < 0 ? -format.height : format.height);
    // For 3 pixels of 24 bits, (72 + 31) / 32 * 4 gives 12 bytes: 9 of pixels and 3 of padding.
    const std::uint64_t stride = DibStride(format.width, format.bits);
    // Width and height are below 2^31: the product fits in 64 bits.
    if (!rle && stride * rows > size - data_offset)
        return Fail(ERROR_INVALID_DATA);

    DibFormat section = format;
    // The absolute height makes the section bottom-up even for a top-down file; format keeps the
    // sign, which ReadRows needs.
    section.height = std::int64_t(rows);
    if (rle)
        section.compression = BI_RGB;
    HBITMAP handle = NewBitmap(section, true);
    if (!handle)
        return Fail(GetLastError() == ERROR_NOT_ENOUGH_MEMORY ? ERROR_NOT_ENOUGH_MEMORY
                                                              : ERROR_INVALID_DATA);
    Bitmap& bitmap = *FindBitmap(handle);

    bool ok;
    DWORD error = ERROR_READ_FAULT;
    if (!rle) {
        ok = ReadRows(source, data_offset, format, bitmap);
    } else {
        // Runs of one pixel take two bytes per pixel, at most 4 * stride per
        // row with its row end; a valid stream needs no more than that. The
        // section exists, so stride * rows is below 2^31 and this cannot wrap.
        std::uint64_t length = size - data_offset;
        if (format.size_image != 0)
            length = std::min<std::uint64_t>(length, format.size_image);
        length = std::min<std::uint64_t>(length, 2 * (stride * 2 + 2) * rows + 2);
        std::vector<BYTE> data(static_cast<std::size_t>(length));
        ok = source.Read(data_offset, data.data(), data.size());
        if (ok) {
            // The bytes are in memory now, so a failure from here on lies in the stream's content.
            error = ERROR_INVALID_DATA;
            ok = DecodeRle(data.data(), data.size(), format.bits, bitmap.bits, bitmap.stride,
                           bitmap.Width(), bitmap.Height());
        }
    }
    if (!ok) {
        DeleteObject(handle);
        return Fail(error);
    }
    return handle;
}

} // namespace zendra::gdi
