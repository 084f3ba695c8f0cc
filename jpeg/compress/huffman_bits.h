// Bit output shared by the Huffman encoders: pending bits, whole bytes into
// the destination's buffer with a 0x00 after every 0xFF, the 1-bit fill and
// restart markers; and masks of the coefficients a block codes.
#pragma once

#include <cstdint>

#include "jpeg/common/compress_record.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/marker_codes.h"

namespace zendra::jpeg {

// Pending output bits (the `bit_count` low bits of `bit_buffer`, oldest
// first) and the output position in the destination's buffer. Bits are
// written in words of 32 while a block is coded; between MCUs at most 7
// pend (huffman_settle_bits).
struct HuffmanBitWriter {
    uint8_t* next_byte;
    uint32_t bytes_free;
    uint64_t bit_buffer;
    int bit_count;
};

// One byte into the destination; false when its flush refused (suspension).
[[nodiscard]] inline bool huffman_emit_byte(CompressRecord* record, HuffmanBitWriter& writer,
                                            int value) {
    *writer.next_byte++ = static_cast<uint8_t>(value);
    if (--writer.bytes_free == 0) {
        DestinationManager* destination = record->destination;
        if (!destination->flush_full_buffer(record))
            return false;
        writer.next_byte = destination->next_byte;
        writer.bytes_free = destination->bytes_free;
    }
    return true;
}

// Writes out every whole byte of the pending bits, each 0xFF followed by
// 0x00, flushing the destination as it fills; false when a flush was refused.
[[nodiscard]] bool huffman_settle_bits(CompressRecord* record, HuffmanBitWriter& writer);

// The oldest 32 pending bits as four bytes at once when none of them is
// 0xFF and the buffer has room; otherwise byte by byte.
[[nodiscard]] inline bool huffman_emit_word(CompressRecord* record, HuffmanBitWriter& writer) {
    const uint32_t word = static_cast<uint32_t>(writer.bit_buffer >> (writer.bit_count - 32));
    const uint32_t inverted = ~word;
    const bool has_ff = ((inverted - 0x01010101u) & ~inverted & 0x80808080u) != 0;
    if (has_ff || writer.bytes_free <= 8)
        return huffman_settle_bits(record, writer);
    writer.next_byte[0] = static_cast<uint8_t>(word >> 24);
    writer.next_byte[1] = static_cast<uint8_t>(word >> 16);
    writer.next_byte[2] = static_cast<uint8_t>(word >> 8);
    writer.next_byte[3] = static_cast<uint8_t>(word);
    writer.next_byte += 4;
    writer.bytes_free -= 4;
    writer.bit_count -= 32;
    return true;
}

// The low `size` bits of `code` (size 1..32). A size of 0 is a symbol the
// table has no code for (message_missing_huffman_code).
[[nodiscard]] inline bool huffman_put_bits(CompressRecord* record, HuffmanBitWriter& writer,
                                           uint32_t code, int size) {
    if (size == 0)
        raise_error(record, message_missing_huffman_code);
    const uint64_t mask = (uint64_t{1} << size) - 1;
    writer.bit_buffer = (writer.bit_buffer << size) | (code & mask);
    writer.bit_count += size;
    return writer.bit_count < 32 || huffman_emit_word(record, writer);
}

// Bit k set when the magnitude of the coefficient at zig-zag position k,
// shifted right by `shift` (0..15), is not zero.
uint64_t zigzag_magnitude_mask(const Coefficient* block, int shift);

// For a successive-approximation refinement: with a = |coefficient| >> shift
// at zig-zag position k, bit k of `odd` is bit 0 of a and bit k of `large`
// is set when a >= 2 (a coefficient sent in an earlier scan).
void zigzag_refinement_masks(const Coefficient* block, int shift, uint64_t& odd, uint64_t& large);

// Completes the last byte with 1-bits; nothing when no bit is pending.
[[nodiscard]] inline bool huffman_flush_bits(CompressRecord* record, HuffmanBitWriter& writer) {
    if (!huffman_put_bits(record, writer, 0x7F, 7) || !huffman_settle_bits(record, writer))
        return false;
    writer.bit_buffer = 0;
    writer.bit_count = 0;
    return true;
}

// RSTn after the pending bits are completed; marker bytes are not stuffed.
[[nodiscard]] inline bool huffman_emit_restart(CompressRecord* record, HuffmanBitWriter& writer,
                                               int number) {
    return huffman_flush_bits(record, writer) && huffman_emit_byte(record, writer, 0xFF) &&
           huffman_emit_byte(record, writer, marker_rst0 + number);
}

} // namespace zendra::jpeg
