// Writing the decompressor's rows as a BMP file. Numbers little-endian:
//
//   file header, 14 bytes:  0 "BM"   2 file size   6 reserved 0   10 pixel data offset
//   info header, 40 bytes:  0 size 40   4 width   8 height   12 planes 1 (u16)
//     14 bits 24 or 8 (u16)   16 compression 0   20 image size 0
//     24, 28 X, Y pixels per metre (density x 100 for dots per cm, else 0)
//     32 colours used (256 or 0)   36 important colours 0
//   or info header, 12 bytes (OS/2 1.x): 0 size 12   4 width u16   6 height u16
//     8 planes 1 u16   10 bits u16
//   colour map (8 bits): 256 entries of B G R 0, or of B G R after the 12-byte header
//   pixel rows, bottom row first: B G R per pixel (24 bits) or one grey value or
//     colour index (8 bits), zero-padded to a multiple of 4 bytes
//
// 24 bits for RGB output that is not colour-mapped; 8 bits with a map for
// greyscale and colour-mapped output (greyscale without a map of its own
// gets a grey ramp).
#include "app/image/bmp_writer.h"

#include <cstring>
#include <initializer_list>
#include <limits>

#include "app/image/bmp_format.h"
#include "app/image/image_messages.h"
#include "jpeg/jpeg.h"

namespace zendra {

namespace {

using jpeg::DecompressRecord;

// 24-bit B, G, R pixels; otherwise one byte per pixel with a colour map.
bool WritesBmpRgbPixels(const DecompressRecord* record) {
    return record->output_colour_space == jpeg::ColourSpace::rgb && !record->reduce_colours;
}

uint32_t BmpHeaderSize(const BmpWriter* writer) {
    return writer->os2_header ? kBmpOs2HeaderSize : kBmpWindowsHeaderSize;
}

uint32_t BmpMapEntrySize(const BmpWriter* writer) {
    return writer->os2_header ? 3 : 4;
}

uint64_t BmpPixelDataOffset(const DecompressRecord* record, const BmpWriter* writer) {
    const uint32_t entries = WritesBmpRgbPixels(record) ? 0 : kBmpMapEntries;
    return kBmpFileHeaderSize + BmpHeaderSize(writer) + uint64_t{entries} * BmpMapEntrySize(writer);
}

// The image row `current_row`, taken for writing.
jpeg::SampleRow NextBmpStoredRow(DecompressRecord* record, BmpWriter* writer) {
    const uint32_t row = writer->current_row++;
    return record->memory_manager->access_virtual_sample_array(record, writer->image_array, row, 1,
                                                               true)[0];
}

uint32_t StoredBmpRowCount(const BmpWriter* writer, uint32_t row_count) {
    return row_count < writer->row_buffer_height ? row_count : writer->row_buffer_height;
}

void WriteBmpRgbRows(DecompressRecord* record, ImageWriter* base, uint32_t row_count) {
    auto* writer = static_cast<BmpWriter*>(base);
    const uint32_t rows = StoredBmpRowCount(writer, row_count);
    for (uint32_t r = 0; r < rows; ++r) {
        const jpeg::Sample* in = writer->row_buffer[r];
        jpeg::Sample* out = NextBmpStoredRow(record, writer);
        for (uint32_t x = 0; x < record->out_width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        std::memset(out, 0, writer->row_padding);
    }
}

// Grey values or colour-map indexes, copied unchanged.
void WriteBmpGreyRows(DecompressRecord* record, ImageWriter* base, uint32_t row_count) {
    auto* writer = static_cast<BmpWriter*>(base);
    const uint32_t rows = StoredBmpRowCount(writer, row_count);
    for (uint32_t r = 0; r < rows; ++r) {
        jpeg::Sample* out = NextBmpStoredRow(record, writer);
        std::memcpy(out, writer->row_buffer[r], writer->row_bytes);
        std::memset(out + writer->row_bytes, 0, writer->row_padding);
    }
}

void BeginBmpOutput(DecompressRecord*, ImageWriter*) {}

void PutBmpMapEntry(std::FILE* file, int blue, int green, int red, uint32_t entry_size) {
    std::putc(blue, file);
    std::putc(green, file);
    std::putc(red, file);
    if (entry_size == 4)
        std::putc(0, file);
}

// `entries` entries: the record's colour map, or a grey ramp when it has
// none, padded with zero entries.
void WriteBmpColourMap(DecompressRecord* record, BmpWriter* writer, int entries,
                       uint32_t entry_size) {
    const jpeg::SampleArray map = record->colour_map;
    const int colours = map != nullptr ? record->actual_colour_count : kBmpMapEntries;
    // Checked before any entry is written, so a refused map leaves no
    // entries beyond the file's map.
    if (colours > entries)
        jpeg::raise_error(record, kBmpTooManyColours, {colours});
    int i = 0;
    for (; i < colours; ++i) {
        if (map == nullptr)
            PutBmpMapEntry(writer->file, i, i, i, entry_size);
        else if (record->colour_component_count == 3)
            PutBmpMapEntry(writer->file, map[2][i], map[1][i], map[0][i], entry_size);
        else
            PutBmpMapEntry(writer->file, map[0][i], map[0][i], map[0][i], entry_size);
    }
    for (; i < entries; ++i)
        PutBmpMapEntry(writer->file, 0, 0, 0, entry_size);
}

void FinishBmpOutput(DecompressRecord* record, ImageWriter* base) {
    auto* writer = static_cast<BmpWriter*>(base);
    const bool rgb = WritesBmpRgbPixels(record);
    const uint32_t bits = rgb ? 24 : 8;
    const uint32_t entries = rgb ? 0 : kBmpMapEntries;
    // Both fit 32 bits: NewBmpWriterForSize refused larger files.
    const auto data_offset = static_cast<uint32_t>(BmpPixelDataOffset(record, writer));
    const auto file_size =
        static_cast<uint32_t>(data_offset + uint64_t{writer->row_stride} * record->out_height);

    uint8_t headers[kBmpFileHeaderSize + kBmpWindowsHeaderSize] = {};
    headers[0] = 'B';
    headers[1] = 'M';
    StoreLe32(headers + 2, file_size);
    StoreLe32(headers + 10, data_offset);
    uint8_t* info = headers + kBmpFileHeaderSize;
    const uint32_t header_size = BmpHeaderSize(writer);
    StoreLe32(info, header_size);
    if (writer->os2_header) {
        StoreLe16(info + 4, record->out_width);
        StoreLe16(info + 6, record->out_height);
        StoreLe16(info + 8, 1);
        StoreLe16(info + 10, bits);
    } else {
        StoreLe32(info + 4, record->out_width);
        StoreLe32(info + 8, record->out_height);
        StoreLe16(info + 12, 1);
        StoreLe16(info + 14, bits);
        if (record->density_units == kDotsPerCentimetre) {
            StoreLe32(info + 24, record->density_x * 100u);
            StoreLe32(info + 28, record->density_y * 100u);
        }
        StoreLe32(info + 32, entries);
    }
    if (std::fwrite(headers, 1, kBmpFileHeaderSize, writer->file) != kBmpFileHeaderSize ||
        std::fwrite(info, 1, header_size, writer->file) != header_size)
        jpeg::raise_error(record, jpeg::message_write_error);

    if (!rgb)
        WriteBmpColourMap(record, writer, kBmpMapEntries, BmpMapEntrySize(writer));
    for (uint32_t row = record->out_height; row-- > 0;) {
        const jpeg::Sample* bytes = record->memory_manager->access_virtual_sample_array(
            record, writer->image_array, row, 1, false)[0];
        std::fwrite(bytes, 1, writer->row_stride, writer->file);
    }
    if (std::fflush(writer->file) != 0 || std::ferror(writer->file))
        jpeg::raise_error(record, jpeg::message_write_error);
}

} // namespace

BmpWriter* NewBmpWriterForSize(DecompressRecord* record, bool os2_header) {
    jpeg::MemoryManager* memory = record->memory_manager;
    auto* writer = static_cast<BmpWriter*>(
        memory->allocate_small(record, jpeg::image_pool, sizeof(BmpWriter)));
    std::memset(static_cast<void*>(writer), 0, sizeof(BmpWriter));
    writer->begin_output = BeginBmpOutput;
    writer->end_output = FinishBmpOutput;
    writer->os2_header = os2_header;

    if (record->output_colour_space == jpeg::ColourSpace::greyscale ||
        record->output_colour_space == jpeg::ColourSpace::rgb)
        writer->write_rows = WritesBmpRgbPixels(record) ? WriteBmpRgbRows : WriteBmpGreyRows;
    else
        jpeg::raise_error(record, kBmpBadOutputColours);

    // Three bytes per pixel for B, G, R, one for a grey value or an index:
    // what pixel_component_count says for every output accepted above.
    const uint64_t row_bytes = uint64_t{record->out_width} * (WritesBmpRgbPixels(record) ? 3 : 1);
    const uint64_t stride = BmpRowStride(row_bytes);
    // The header fields must hold the sizes: 16 bits each in the OS/2
    // header, 32 bits for the whole file (and so for one row).
    constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();
    const uint64_t file_size =
        BmpPixelDataOffset(record, writer) + stride * uint64_t{record->out_height};
    const uint32_t side_limit = os2_header ? 0xFFFF : kMax32;
    if (record->out_width > side_limit || record->out_height > side_limit || stride > kMax32 ||
        file_size > kMax32)
        jpeg::raise_error(
            record, kBmpTooLargeToWrite,
            {static_cast<int>(record->out_width), static_cast<int>(record->out_height)});
    writer->row_bytes = static_cast<uint32_t>(row_bytes);
    writer->row_stride = static_cast<uint32_t>(stride);
    writer->row_padding = writer->row_stride - writer->row_bytes;

    writer->image_array = memory->request_virtual_sample_array(
        record, jpeg::image_pool, false, writer->row_stride, record->out_height, 1);
    writer->current_row = 0;
    writer->row_buffer =
        memory->allocate_sample_rows(record, jpeg::image_pool, writer->row_stride, 1);
    writer->row_buffer_height = 1;
    return writer;
}

} // namespace zendra
