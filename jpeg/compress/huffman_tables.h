// Table builders shared by the sequential and the progressive Huffman
// encoders.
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
void build_optimal_huffman_table(CompressRecord* record, HuffmanTable* table, HuffmanCount* counts);

// Makes counts (when null) or zeroes the count table for a gathering pass.
void reset_huffman_counts(CompressRecord* record, HuffmanCount*& counts);

// `number` when it names a table slot 0..3; message_no_huffman_table otherwise.
inline int checked_huffman_table_number(CompressRecord* record, int number) {
    if (number < 0 || number >= table_slot_count)
        raise_error(record, message_no_huffman_table, {number});
    return number;
}

// Number of significant bits of a magnitude: the coding category.
inline int magnitude_category(uint32_t magnitude) {
    return std::bit_width(magnitude);
}

} // namespace zendra::jpeg
