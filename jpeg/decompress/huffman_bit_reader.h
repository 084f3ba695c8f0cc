// The pieces both Huffman decoders share: the derived decoding tables, the
// bit reader over the entropy-coded data, symbol decoding with an 8-bit
// lookahead and the EXTEND step that turns s extra bits into a signed value.
//
// The bit reader is a working copy: a decoder loads it at the start of an
// MCU and stores it back only when the whole MCU has been decoded, so a
// suspension repeats the MCU from its start.
#pragma once

#include <cstdint>
#include <cstring>

#include "jpeg/common/decompress_record.h"

namespace zendra::jpeg {

inline constexpr int huffman_lookahead_bits = 8;
inline constexpr int huffman_refill_bits = 25; // a refill buffers at least this many

struct BitReader {
    const uint8_t* next_byte;
    uint32_t bytes_left;
    const uint8_t* mcu_start_byte; // the source position the MCU began at,
    uint32_t mcu_start_left;       // restored when it suspends
    uint32_t bit_buffer;           // unread bits, right-aligned
    int bits_left;
    DecompressRecord* record;
};

// Builds the decoding table of DC or AC slot `slot` into places[slot]
// (allocated on first use). Message 53 for a missing table or a slot
// outside 0..3, message_bad_huffman_table for counts that do not describe a code (or a DC
// symbol above 15).
void build_huffman_decode_table(DecompressRecord* record, bool dc, int slot,
                                HuffmanDecodeTable* places[table_slot_count]);

// Appends bytes until at least 25 bits are buffered or a marker is met;
// after a marker, a request for more bits than are left is padded with
// zero bits (warning 121 the first time). False = suspended.
[[nodiscard]] bool refill_bit_buffer(BitReader* reader, int bits_needed);

// The first half of restart processing in both Huffman decoders: the whole
// bytes left in the bit buffer count as skipped, the buffer is emptied and
// the restart marker is read (false = suspended). A marker the
// resynchronisation keeps for later leaves `data_exhausted` set, so the
// next interval is decoded from no data.
[[nodiscard]] bool read_huffman_restart(DecompressRecord* record, int* bits_left);

// The slow path of symbol decoding, for codes of `min_length` bits or more.
// Returns the symbol, or -1 when suspended.
int decode_long_huffman_code(BitReader* reader, const HuffmanDecodeTable* table, int min_length);

inline BitReader load_bit_reader(DecompressRecord* record, uint32_t bit_buffer, int bits_left) {
    const SourceManager* src = record->source;
    return BitReader{src->next_byte, src->bytes_left, src->next_byte, src->bytes_left,
                     bit_buffer,     bits_left,       record};
}

inline void store_source_position(const BitReader& reader) {
    reader.record->source->next_byte = reader.next_byte;
    reader.record->source->bytes_left = reader.bytes_left;
}

// The common refill inline: no marker met yet and at least four bytes in
// the source buffer, appended until 25 bits are buffered. It stops at a
// 0xFF, true only when it has buffered them; refill_bit_buffer goes on
// from where it stopped, with the same result as a refill done wholly there.
inline bool refill_in_buffer(BitReader* reader) {
    if (reader->bytes_left < 4 || reader->record->pending_marker != 0)
        return false;
    while (reader->bits_left < huffman_refill_bits) {
        const uint32_t byte = *reader->next_byte;
        if (byte == 0xFF)
            return false;
        reader->bit_buffer = (reader->bit_buffer << 8) | byte;
        ++reader->next_byte;
        --reader->bytes_left;
        reader->bits_left += 8;
    }
    return true;
}

// refill_in_buffer only where the next four bytes hold no 0xFF, so that it
// meets neither a marker nor a stuffed byte and buffers its 25 bits; nothing
// otherwise. True when it refilled.
inline bool refill_clear_bytes(BitReader* reader) {
    if (reader->bytes_left < 4 || reader->record->pending_marker != 0)
        return false;
    uint32_t word;
    std::memcpy(&word, reader->next_byte, sizeof word);
    const uint32_t inverted = ~word;
    if (((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0)
        return false;
    return refill_in_buffer(reader);
}

// Makes `count` bits (1..25) available; false = suspended.
[[nodiscard]] inline bool ensure_bits(BitReader* reader, int count) {
    return reader->bits_left >= count || refill_in_buffer(reader) ||
           refill_bit_buffer(reader, count);
}

// The next `count` bits (1..25), which must be available.
inline int take_bits(BitReader* reader, int count) {
    reader->bits_left -= count;
    return static_cast<int>((reader->bit_buffer >> reader->bits_left) & ((1u << count) - 1));
}

// Reads `count` bits (0..16) into *value; false = suspended.
[[nodiscard]] inline bool read_bits(BitReader* reader, int count, int* value) {
    if (count == 0) {
        *value = 0;
        return true;
    }
    if (!ensure_bits(reader, count))
        return false;
    *value = take_bits(reader, count);
    return true;
}

// Reads an s-bit value (1..15) and extends it to its signed value.
[[nodiscard]] inline bool read_extended(BitReader* reader, int s, int* value) {
    int v;
    if (!read_bits(reader, s, &v))
        return false;
    *value = v < (1 << (s - 1)) ? v - ((1 << s) - 1) : v;
    return true;
}

// Decodes one symbol with `table`; false = suspended.
[[nodiscard]] inline bool decode_huffman_symbol(BitReader* reader, const HuffmanDecodeTable* table,
                                                int* symbol) {
    int min_length = huffman_lookahead_bits + 1;
    if (reader->bits_left < huffman_lookahead_bits) {
        if (!refill_in_buffer(reader) && !refill_bit_buffer(reader, 0))
            return false;
        if (reader->bits_left < huffman_lookahead_bits)
            min_length = 1;
    }
    if (min_length > huffman_lookahead_bits) {
        const uint32_t look = (reader->bit_buffer >> (reader->bits_left - huffman_lookahead_bits)) &
                              ((1u << huffman_lookahead_bits) - 1);
        const int length = table->lookahead_length[look];
        if (length != 0) {
            reader->bits_left -= length;
            *symbol = table->lookahead_symbol[look];
            return true;
        }
    }
    *symbol = decode_long_huffman_code(reader, table, min_length);
    return *symbol >= 0;
}

// Zig-zag position of natural index `natural` (the inverse of
// natural_order_table).
int zigzag_position(int natural);

} // namespace zendra::jpeg
