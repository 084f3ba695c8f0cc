// The pieces both Huffman decoders share: the derived decoding tables, the
// bit reader over the entropy-coded data, symbol decoding with an 8-bit
// lookahead and the EXTEND step that turns s extra bits into a signed value.
//
// The bit reader is a working copy: a decoder loads it at the start of an
// MCU and stores it back only when the whole MCU has been decoded, so a
// suspension repeats the MCU from its start.
#pragma once

#include <algorithm>
#include <bit>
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

// The next sizeof(Word) bytes at `bytes`, the first highest; *ff_bytes gets
// the top bit of each byte that is 0xFF. The test is exact per byte (no
// carry crosses bytes): a byte of ~word is zero where the byte is 0xFF.
template <typename Word> inline Word load_big_endian(const uint8_t* bytes, Word* ff_bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof word == 8)
            word = __builtin_bswap64(word);
        else
            word = __builtin_bswap32(word);
    }
    constexpr Word low7 = static_cast<Word>(0x7F7F7F7F7F7F7F7Fu);
    const Word inverted = ~word;
    *ff_bytes = ~(((inverted & low7) + low7) | inverted | low7);
    return word;
}

// The common refill inline: no marker met yet and at least four bytes in
// the source buffer, appended until 25 bits are buffered. It stops at a
// 0xFF, true only when it has buffered them; refill_bit_buffer goes on
// from where it stopped, with the same result as a refill done wholly there.
inline bool refill_in_buffer(BitReader* reader) {
    if (reader->bytes_left < 4 || reader->record->pending_marker != 0)
        return false;
    if (reader->bits_left < huffman_refill_bits) {
        // The bytes the loop below appends, at once when none of them is 0xFF.
        const int count = (32 - reader->bits_left) / 8;
        uint32_t ff_bytes;
        const uint32_t word = load_big_endian(reader->next_byte, &ff_bytes);
        if ((ff_bytes & ~uint32_t{0} << (32 - 8 * count)) == 0) {
            reader->bit_buffer = static_cast<uint32_t>(uint64_t{reader->bit_buffer} << (8 * count) |
                                                       word >> (32 - 8 * count));
            reader->next_byte += count;
            reader->bytes_left -= static_cast<uint32_t>(count);
            reader->bits_left += 8 * count;
            return true;
        }
    }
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

// The sequential decoder's reader: a 64-bit buffer filled eight bytes at a
// time from the source buffer, taking stuffed FF 00 pairs as it goes and
// stopping before any other 0xFF. `base` keeps the state the one-word
// reader above would have at the same point of the data (its bits_left,
// and its position: the whole bytes buffered beyond those bits are still
// to be given back), so markers, stuffing, suspension, restarts and the
// bytes counted before a marker are exactly those of that reader. Whatever
// the wide buffer does not serve goes through that reader after
// give_back_bytes.
struct WideBitReader {
    BitReader base;
    uint64_t buffer;           // `buffered` unread bits, right-aligned
    int buffered;              // base.bits_left plus a multiple of eight
    bool stuffed;              // a stuffed pair was buffered since wide_start
    const uint8_t* wide_start; // where the wide buffer began to read
};

inline WideBitReader load_wide_reader(DecompressRecord* record, uint32_t bit_buffer,
                                      int bits_left) {
    const BitReader base = load_bit_reader(record, bit_buffer, bits_left);
    return WideBitReader{base, bit_buffer, bits_left, false, base.next_byte};
}

// Takes up the state base reached after a call of the one-word reader.
inline void take_up_base(WideBitReader* reader) {
    reader->buffer = reader->base.bit_buffer;
    reader->buffered = reader->base.bits_left;
    reader->stuffed = false;
    reader->wide_start = reader->base.next_byte;
}

// Puts the whole bytes buffered beyond base.bits_left back into the source
// buffer they came from (a stuffed 0xFF as its two bytes); base is then a
// complete one-word reader.
inline void give_back_bytes(WideBitReader* reader) {
    const int extra = reader->buffered - reader->base.bits_left;
    int raw = extra / 8;
    if (reader->stuffed) {
        // A 00 after an FF within what was read here is a stuffed pair's.
        const uint8_t* at = reader->base.next_byte;
        for (int i = 0; i < extra / 8; ++i) {
            const bool pair = at - reader->wide_start >= 2 && at[-1] == 0 && at[-2] == 0xFF;
            at -= pair ? 2 : 1;
        }
        raw = static_cast<int>(reader->base.next_byte - at);
    }
    reader->base.next_byte -= raw;
    reader->base.bytes_left += static_cast<uint32_t>(raw);
    reader->buffer >>= extra;
    reader->base.bit_buffer = static_cast<uint32_t>(reader->buffer);
    take_up_base(reader);
}

// Appends the next whole bytes, as many as fit in 63 bits, when no marker
// has been met: eight at a time from the source buffer up to an 0xFF, a
// stuffed pair as one 0xFF, nothing at any other 0xFF.
inline void fill_wide_buffer(WideBitReader* reader) {
    BitReader* base = &reader->base;
    if (base->record->pending_marker != 0)
        return;
    for (;;) {
        const int room = (63 - reader->buffered) / 8;
        if (room == 0 || base->bytes_left < 8)
            return;
        uint64_t flags;
        const uint64_t word = load_big_endian(base->next_byte, &flags);
        const int clear = std::countl_zero(flags) / 8; // 8 when there is no 0xFF
        int count = std::min(room, clear);
        if (count != 0) {
            reader->buffer = reader->buffer << (8 * count) | word >> (64 - 8 * count);
            reader->buffered += 8 * count;
            base->next_byte += count;
            base->bytes_left -= static_cast<uint32_t>(count);
        }
        if (count == room || base->bytes_left < 2 || base->next_byte[1] != 0)
            return;
        // Here next_byte is an FF, and a 00 after it.
        reader->buffer = reader->buffer << 8 | 0xFF;
        reader->buffered += 8;
        base->next_byte += 2;
        base->bytes_left -= 2;
        reader->stuffed = true;
    }
}

// What the one-word reader does before a read of `count` bits: with fewer
// bits, it appends whole bytes until it holds 25. Those bytes are buffered
// here when `buffered` >= 25.
inline void refill_like_base(WideBitReader* reader, int count) {
    const int bits = reader->base.bits_left;
    if (bits < count)
        reader->base.bits_left = bits + ((32 - bits) & ~7);
}

// The next `count` bits, for a lookahead.
inline uint32_t peek_wide_bits(const WideBitReader* reader, int count) {
    return static_cast<uint32_t>(reader->buffer >> (reader->buffered - count)) &
           ((1u << count) - 1);
}

// Zig-zag position of natural index `natural` (the inverse of
// natural_order_table).
int zigzag_position(int natural);

} // namespace zendra::jpeg
