// Table builders and bit output shared by the sequential and the progressive
// Huffman encoders.
#pragma once

#include <bit>
#include <cstdint>

#include "jpeg/common/compress_record.h"
#include "jpeg/common/error_manager.h"

namespace zendra::jpeg {

// Symbol statistics of one table: entries 0..255 count the symbols, entry
// 256 is the builder's reserved code point. 64-bit, so that no image can
// overflow a count.
inline constexpr int huffman_count_entries = 257;
using HuffmanCount = int64_t;

// Derives the code word and length of every symbol of table `table_number`
// (DC or AC) into *slot, allocating the table from the image pool when *slot
// is null.
void build_huffman_encode_table(CompressRecord* record, bool is_dc, int table_number,
                                HuffmanEncodeTable** slot);

// Builds an optimal table with code lengths of at most 16 from `counts`
// (consumed); marks it unwritten so its DHT goes out with the next scan.
void build_optimal_huffman_table(CompressRecord* record, HuffmanTable* table,
                                 HuffmanCount* counts);

// Makes counts (when null) or zeroes the count table for a gathering pass.
void reset_huffman_counts(CompressRecord* record, HuffmanCount*& counts);

// `number` when it names a table slot 0..3; message 53 otherwise.
inline int checked_huffman_table_number(CompressRecord* record, int number) {
    if (number < 0 || number >= table_slot_count) raise_error(record, 53, {number});
    return number;
}

// Number of significant bits of a magnitude: the coding category.
inline int magnitude_category(uint32_t magnitude) { return std::bit_width(magnitude); }

// Pending output bits, left-aligned below bit 24 (the oldest pending bit is
// bit 23), and the output position in the destination's buffer.
struct HuffmanBitWriter {
    uint8_t* next_byte;
    uint32_t bytes_free;
    uint32_t bit_buffer;
    int bit_count;
};

// One byte into the destination; false when its flush refused (suspension).
[[nodiscard]] inline bool huffman_emit_byte(CompressRecord* record, HuffmanBitWriter& writer,
                                            int value) {
    *writer.next_byte++ = static_cast<uint8_t>(value);
    if (--writer.bytes_free == 0) {
        DestinationManager* destination = record->destination;
        if (!destination->flush_full_buffer(record)) return false;
        writer.next_byte = destination->next_byte;
        writer.bytes_free = destination->bytes_free;
    }
    return true;
}

// The low `size` bits of `code`, with a 0x00 stuffed after every 0xFF byte.
// A size of 0 is a symbol the table has no code for (message 42).
[[nodiscard]] inline bool huffman_put_bits(CompressRecord* record, HuffmanBitWriter& writer,
                                           uint32_t code, int size) {
    if (size == 0) raise_error(record, 42);
    writer.bit_count += size;
    uint32_t buffer = (code & ((1u << size) - 1)) << (24 - writer.bit_count);
    buffer |= writer.bit_buffer;
    while (writer.bit_count >= 8) {
        const int value = static_cast<int>((buffer >> 16) & 0xFF);
        if (!huffman_emit_byte(record, writer, value)) return false;
        if (value == 0xFF && !huffman_emit_byte(record, writer, 0)) return false;
        buffer <<= 8;
        writer.bit_count -= 8;
    }
    writer.bit_buffer = buffer;
    return true;
}

// Completes the last byte with 1-bits; nothing when no bit is pending.
[[nodiscard]] inline bool huffman_flush_bits(CompressRecord* record, HuffmanBitWriter& writer) {
    if (!huffman_put_bits(record, writer, 0x7F, 7)) return false;
    writer.bit_buffer = 0;
    writer.bit_count = 0;
    return true;
}

// RSTn after the pending bits are completed; marker bytes are not stuffed.
[[nodiscard]] inline bool huffman_emit_restart(CompressRecord* record, HuffmanBitWriter& writer,
                                               int number) {
    return huffman_flush_bits(record, writer) && huffman_emit_byte(record, writer, 0xFF) &&
           huffman_emit_byte(record, writer, 0xD0 + number);
}

}  // namespace zendra::jpeg
