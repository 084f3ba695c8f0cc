// Reading a BMP file row by row for the compressor. Numbers little-endian;
// offsets of the info header count from its own start:
//
//   file header, 14 bytes:  0 "BM"   2 file size   6 reserved   10 pixel data offset
//   info header, 12 bytes (OS/2 1.x):
//     0 size 12   4 width u16   6 height u16   8 planes u16   10 bits u16
//   info header, 40 or 64 bytes (a 64-byte one is read with the 40-byte layout):
//     0 size   4 width i32   8 height i32 (negative: top row first)   12 planes u16
//     14 bits u16   16 compression u32 (0)   24, 28 X, Y pixels per metre i32
//     32 colours used i32 (0 or less: 256)
//   colour map (8 bits): B G R per entry after a 12-byte header, B G R 0 after the others
//   gap up to the pixel data offset, skipped
//   pixel rows: B G R per pixel (24 bits) or a colour index (8 bits), each row
//     padded to a multiple of 4 bytes, the bottom row first unless the height
//     is negative
#include "app/image/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "app/image/bmp_format.h"
#include "app/image/image_messages.h"
#include "jpeg/jpeg.h"

namespace zendra {

namespace {

using jpeg::CompressRecord;

[[noreturn]] void BmpRaise(BmpReader* reader, int code, std::initializer_list<int> params = {}) {
    jpeg::raise_error(reader->compress_record, code, params);
}

void ReadBmpBytes(BmpReader* reader, uint8_t* buffer, size_t count) {
    if (std::fread(buffer, 1, count, reader->file) != count)
        BmpRaise(reader, jpeg::message_input_ended);
}

uint8_t ReadBmpByte(BmpReader* reader) {
    const int c = std::getc(reader->file);
    if (c == EOF)
        BmpRaise(reader, jpeg::message_input_ended);
    return static_cast<uint8_t>(c);
}

// Entries 0..count-1 of the map; count <= 256.
void ReadBmpColourMap(BmpReader* reader, int count, int entry_size) {
    for (int i = 0; i < count; ++i) {
        reader->colour_map[2][i] = ReadBmpByte(reader);
        reader->colour_map[1][i] = ReadBmpByte(reader);
        reader->colour_map[0][i] = ReadBmpByte(reader);
        if (entry_size == 4)
            ReadBmpByte(reader);
    }
}

// Bytes from the current position to the end of the file, or -1 when the
// stream cannot tell (it does not seek).
int64_t BmpBytesLeft(BmpReader* reader) {
    std::FILE* file = reader->file;
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0)
        BmpRaise(reader, jpeg::message_read_error);
    return end < position ? 0 : end - position;
}

// The file row that holds the next image row from the top.
uint32_t NextBmpSourceRow(BmpReader* reader) {
    reader->next_source_row -= 1;
    return reader->top_down ? reader->image_array->total_rows - 1 - reader->next_source_row
                            : reader->next_source_row;
}

jpeg::SampleRow BmpSourceRow(CompressRecord* record, BmpReader* reader) {
    const uint32_t row = NextBmpSourceRow(reader);
    return record->memory_manager->access_virtual_sample_array(record, reader->image_array, row, 1,
                                                               false)[0];
}

uint32_t ReadBmp24BitRow(CompressRecord* record, ImageReader* base) {
    auto* reader = static_cast<BmpReader*>(base);
    const jpeg::Sample* in = BmpSourceRow(record, reader);
    jpeg::Sample* out = reader->row_buffer[0];
    for (uint32_t x = 0; x < record->width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
    return 1;
}

uint32_t ReadBmp8BitRow(CompressRecord* record, ImageReader* base) {
    auto* reader = static_cast<BmpReader*>(base);
    const jpeg::Sample* in = BmpSourceRow(record, reader);
    jpeg::Sample* out = reader->row_buffer[0];
    const jpeg::SampleArray map = reader->colour_map;
    for (uint32_t x = 0; x < record->width; ++x, out += 3) {
        const int index = in[x]; // below 256, and the map has 256 entries
        out[0] = map[0][index];
        out[1] = map[1][index];
        out[2] = map[2][index];
    }
    return 1;
}

// The first read_rows: loads the whole pixel array, then hands out the top
// image row.
uint32_t PreloadBmpImage(CompressRecord* record, ImageReader* base) {
    auto* reader = static_cast<BmpReader*>(base);
    jpeg::MemoryManager* memory = record->memory_manager;
    const uint32_t rows = reader->image_array->total_rows;
    for (uint32_t r = 0; r < rows; ++r) {
        jpeg::SampleRow row =
            memory->access_virtual_sample_array(record, reader->image_array, r, 1, true)[0];
        ReadBmpBytes(reader, row, reader->row_stride);
    }
    reader->read_rows = reader->pixel_bits == 8 ? ReadBmp8BitRow : ReadBmp24BitRow;
    reader->next_source_row = rows;
    return reader->read_rows(record, reader);
}

// What the info header says, in the 12-byte or the 40-byte layout.
struct BmpInfo {
    int64_t width;
    int64_t height; // negative: top row first
    int planes;
    int bits;
    int colours_used;
    int entry_size; // of the colour map
};

void ReadOs2Header(BmpReader* reader, const uint8_t* info, BmpInfo* out) {
    out->width = LoadLe16(info + 4);
    out->height = LoadLe16(info + 6);
    out->planes = LoadLe16(info + 8);
    out->bits = LoadLe16(info + 10);
    out->colours_used = 0;
    const int width = static_cast<int>(out->width);
    const int height = static_cast<int>(out->height);
    if (out->bits == 8) {
        out->entry_size = 3;
        jpeg::report_trace(reader->compress_record, 1, kBmpTraceOs2_8Bit, {width, height});
    } else if (out->bits == 24) {
        jpeg::report_trace(reader->compress_record, 1, kBmpTraceOs2_24Bit, {width, height});
    } else {
        BmpRaise(reader, kBmpBadDepth, {out->bits});
    }
    if (out->planes != 1)
        BmpRaise(reader, kBmpBadPlanes, {out->planes});
}

void ReadWindowsHeader(BmpReader* reader, const uint8_t* info, BmpInfo* out) {
    CompressRecord* record = reader->compress_record;
    out->width = LoadLe32Signed(info + 4);
    out->height = LoadLe32Signed(info + 8);
    out->planes = LoadLe16(info + 12);
    out->bits = LoadLe16(info + 14);
    const uint32_t compression = LoadLe32(info + 16);
    const int32_t x_per_metre = LoadLe32Signed(info + 24);
    const int32_t y_per_metre = LoadLe32Signed(info + 28);
    out->colours_used = LoadLe32Signed(info + 32);
    // The traces show the image's size; the sign of the height only says
    // the row order.
    const int width = static_cast<int>(out->width);
    const int height = static_cast<int>(std::min<int64_t>(
        out->height < 0 ? -out->height : out->height, std::numeric_limits<int32_t>::max()));
    if (out->bits == 8) {
        out->entry_size = 4;
        jpeg::report_trace(record, 1, kBmpTrace8Bit, {width, height});
    } else if (out->bits == 24) {
        jpeg::report_trace(record, 1, kBmpTrace24Bit, {width, height});
    } else {
        BmpRaise(reader, kBmpBadDepth, {out->bits});
    }
    if (out->planes != 1)
        BmpRaise(reader, kBmpBadPlanes, {out->planes});
    if (compression != 0)
        BmpRaise(reader, kBmpCompressed);
    if (x_per_metre > 0 && y_per_metre > 0) {
        // The record holds 16 bits; larger densities are kept at its limit.
        record->density_units = kDotsPerCentimetre;
        record->density_x = static_cast<uint16_t>(std::min(x_per_metre / 100, 0xFFFF));
        record->density_y = static_cast<uint16_t>(std::min(y_per_metre / 100, 0xFFFF));
    }
}

void BeginBmpInput(CompressRecord* record, ImageReader* base) {
    auto* reader = static_cast<BmpReader*>(base);
    jpeg::MemoryManager* memory = record->memory_manager;

    uint8_t file_header[kBmpFileHeaderSize];
    ReadBmpBytes(reader, file_header, kBmpFileHeaderSize);
    if (file_header[0] != 'B' || file_header[1] != 'M')
        BmpRaise(reader, kBmpNotBmp);
    const uint32_t data_offset = LoadLe32(file_header + 10);

    uint8_t info[kBmpLongHeaderSize];
    ReadBmpBytes(reader, info, 4);
    const uint32_t header_size = LoadLe32(info);
    if (header_size < kBmpOs2HeaderSize || header_size > kBmpLongHeaderSize)
        BmpRaise(reader, kBmpBadHeader);
    ReadBmpBytes(reader, info + 4, header_size - 4);

    BmpInfo header{};
    if (header_size == kBmpOs2HeaderSize)
        ReadOs2Header(reader, info, &header);
    else if (header_size == kBmpWindowsHeaderSize || header_size == kBmpLongHeaderSize)
        ReadWindowsHeader(reader, info, &header);
    else
        BmpRaise(reader, kBmpBadHeader);
    reader->pixel_bits = header.bits;

    // |height| of an int32 is at most 2^31, so the row count fits 32 bits.
    if (header.width <= 0 || header.height == 0)
        BmpRaise(reader, kBmpBadHeader);
    reader->top_down = header.height < 0;
    const auto width = static_cast<uint32_t>(header.width);
    const auto rows = static_cast<uint32_t>(reader->top_down ? -header.height : header.height);

    int64_t gap = int64_t{data_offset} - (int64_t{header_size} + kBmpFileHeaderSize);
    if (header.bits == 8) {
        const int colours = header.colours_used <= 0 ? kBmpMapEntries : header.colours_used;
        if (colours > kBmpMapEntries)
            BmpRaise(reader, kBmpBadColourMap);
        // Always 256 entries, so that every index byte finds one; those the
        // file does not give stay black.
        reader->colour_map =
            memory->allocate_sample_rows(record, jpeg::image_pool, kBmpMapEntries, 3);
        for (int c = 0; c < 3; ++c)
            std::memset(reader->colour_map[c], 0, kBmpMapEntries);
        ReadBmpColourMap(reader, colours, header.entry_size);
        gap -= int64_t{colours} * header.entry_size;
    }
    if (gap < 0)
        BmpRaise(reader, kBmpBadHeader);
    for (; gap > 0; --gap)
        ReadBmpByte(reader);

    // width < 2^31, so the 64-bit row sizes cannot wrap; the file rows and
    // the RGB row handed out must both fit the engine's 32-bit row widths.
    const uint64_t row_bytes = uint64_t{width} * (header.bits / 8);
    const uint64_t stride = BmpRowStride(row_bytes);
    const uint64_t rgb_row_bytes = uint64_t{width} * 3;
    if (stride > std::numeric_limits<uint32_t>::max() ||
        rgb_row_bytes > std::numeric_limits<uint32_t>::max())
        BmpRaise(reader, jpeg::message_image_too_wide);
    reader->row_stride = static_cast<uint32_t>(stride);
    // A file too short for its rows fails here, before a whole-image array
    // of the header's size is allocated.
    const int64_t left = BmpBytesLeft(reader);
    if (left >= 0 && static_cast<uint64_t>(left) < stride * rows)
        BmpRaise(reader, jpeg::message_input_ended);

    reader->image_array = memory->request_virtual_sample_array(record, jpeg::image_pool, false,
                                                               reader->row_stride, rows, 1);
    reader->read_rows = PreloadBmpImage;
    reader->row_buffer = memory->allocate_sample_rows(record, jpeg::image_pool,
                                                      static_cast<uint32_t>(rgb_row_bytes), 1);
    reader->row_buffer_height = 1;

    record->input_colour_space = jpeg::ColourSpace::rgb;
    record->input_component_count = 3;
    record->sample_bits = 8;
    record->width = width;
    record->height = rows;
}

void EndBmpInput(CompressRecord*, ImageReader*) {}

} // namespace

BmpReader* NewBmpReader(CompressRecord* record) {
    auto* reader = static_cast<BmpReader*>(
        record->memory_manager->allocate_small(record, jpeg::image_pool, sizeof(BmpReader)));
    std::memset(static_cast<void*>(reader), 0, sizeof(BmpReader));
    reader->begin_input = BeginBmpInput;
    reader->end_input = EndBmpInput;
    reader->compress_record = record;
    return reader;
}

} // namespace zendra
