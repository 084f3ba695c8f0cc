// Decoding tables, bit-buffer refill and the slow path for long codes,
// shared by the sequential and progressive Huffman decoders.
#include "jpeg/decompress/huffman_bit_reader.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"

namespace zendra::jpeg {

namespace {

// Larger than any 17-bit code (at most 0x1FFFF), so as max_code[17] it stops the search in
// decode_long_huffman_code even when no real code matches.
constexpr int32_t end_of_search = 0xFFFFF;

// A refill that suspends puts the MCU's start position back into the
// source, where the repeated MCU will begin.
bool refill_source(BitReader* reader) {
    SourceManager* src = reader->record->source;
    if (src->refill(reader->record))
        return true;
    src->next_byte = reader->mcu_start_byte;
    src->bytes_left = reader->mcu_start_left;
    return false;
}

} // namespace

void build_huffman_decode_table(DecompressRecord* record, bool dc, int slot,
                                HuffmanDecodeTable* places[table_slot_count]) {
    if (slot < 0 || slot >= table_slot_count)
        raise_error(record, message_no_huffman_table, {slot});
    HuffmanTable* source = dc ? record->dc_huffman_tables[slot] : record->ac_huffman_tables[slot];
    if (source == nullptr)
        raise_error(record, message_no_huffman_table, {slot});
    // A reference into the caller's array, so a new table is stored there and a later call for the
    // same slot rebuilds it in place.
    HuffmanDecodeTable*& table = places[slot];
    if (table == nullptr)
        table = static_cast<HuffmanDecodeTable*>(
            record->memory_manager->allocate_small(record, image_pool, sizeof(HuffmanDecodeTable)));
    // The slow path reads its symbols through this pointer, so the source table must stay
    // unchanged while the decoding table is in use.
    table->source_table = source;

    // Code lengths in code order, then the codes themselves.
    uint8_t sizes[257];
    int total = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = source->counts[l];
        // Keeps both arrays within bounds: at most 256 codes, plus the zero that ends `sizes`.
        if (total + count > 256)
            raise_error(record, message_bad_huffman_table);
        for (int i = 0; i < count; ++i)
            sizes[total++] = static_cast<uint8_t>(l);
    }
    sizes[total] = 0;
    uint32_t codes[256];
    uint32_t code = 0;
    int length = sizes[0];
    // Codes of one length count upwards, and moving to the next length appends a zero bit. Two
    // codes of length 2 and one of length 3 give 00, 01 and then 100.
    for (int p = 0; sizes[p] != 0;) {
        while (sizes[p] == length)
            codes[p++] = code++;
        // More codes of this length than fit in `length` bits.
        if (code >= (1u << length))
            raise_error(record, message_bad_huffman_table);
        // The test above also refuses a code of all ones: four codes of length 2 leave `code` at
        // 4, so at most three are accepted.
        code <<= 1;
        ++length;
    }

    int p = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = source->counts[l];
        if (count > 0) {
            // Added to a code of this length, the offset gives its symbol's index. In the example
            // of 00, 01 and 100, length 3 starts at p = 2 with code 4, so the offset is -2 and
            // code 4 finds symbol 2.
            table->value_offset[l] = p - static_cast<int32_t>(codes[p]);
            p += count;
            table->max_code[l] = static_cast<int32_t>(codes[p - 1]);
        } else {
            // Below every code, so the search never stops at a length without codes and never uses
            // its unset value_offset.
            table->max_code[l] = -1;
        }
    }
    table->max_code[17] = end_of_search;

    // A reused table still holds its old entries. A length of 0 sends the decoder to the slow
    // path.
    for (int32_t& entry : table->lookahead_length)
        entry = 0;
    p = 0;
    for (int l = 1; l <= huffman_lookahead_bits; ++l) {
        for (int i = 0; i < source->counts[l]; ++i, ++p) {
            // Every 8-bit pattern that begins with the code gets an entry, so one lookup finds it
            // whatever bits follow. The 3-bit code 100 fills the 32 entries from 128 to 159.
            const int spread = 1 << (huffman_lookahead_bits - l);
            const uint32_t first = codes[p] << (huffman_lookahead_bits - l);
            for (int j = 0; j < spread; ++j) {
                table->lookahead_length[first + j] = l;
                table->lookahead_symbol[first + j] = source->symbols[p];
            }
        }
    }

    if (dc)
        for (int i = 0; i < total; ++i)
            if (source->symbols[i] > 15)
                raise_error(record, message_bad_huffman_table);
}

// Works on local copies and stores them only on success, so a suspension leaves the reader's own
// fields untouched while refill_source rewinds the source.
bool refill_bit_buffer(BitReader* reader, int bits_needed) {
    DecompressRecord* record = reader->record;
    const uint8_t* next = reader->next_byte;
    uint32_t left = reader->bytes_left;
    uint32_t buffer = reader->bit_buffer;
    int bits = reader->bits_left;

    if (record->pending_marker == 0) {
        // A byte is added only below 25 bits, so the buffer never holds more than its 32.
        while (bits < huffman_refill_bits) {
            if (left == 0) {
                if (!refill_source(reader))
                    return false;
                // The refill may have supplied a new buffer, so the local position must be taken
                // from the source again.
                next = record->source->next_byte;
                left = record->source->bytes_left;
            }
            int value = *next++;
            --left;
            if (value == 0xFF) {
                // FF 00 is a data byte 0xFF; FF followed by anything else
                // (after fill bytes) is a marker, left unread for later.
                int following;
                do {
                    if (left == 0) {
                        if (!refill_source(reader))
                            return false;
                        next = record->source->next_byte;
                        left = record->source->bytes_left;
                    }
                    following = *next++;
                    --left;
                } while (following == 0xFF);
                if (following != 0) {
                    // Both marker bytes are consumed but not buffered, and while the code is
                    // pending no later refill reads past it.
                    record->pending_marker = following;
                    break;
                }
            }
            buffer = (buffer << 8) | static_cast<uint32_t>(value);
            bits += 8;
        }
    }

    // A request for 0 bits never pads, which lets decode_huffman_symbol see how many real bits
    // remain. With 3 bits left and 5 needed, the shift by 22 adds zeros up to 25 bits.
    if (record->pending_marker != 0 && bits_needed > bits) {
        EntropyDecoder* decoder = record->entropy_decoder;
        if (!decoder->data_exhausted) {
            report_warning(record, message_segment_ended);
            decoder->data_exhausted = true;
        }
        buffer <<= huffman_refill_bits - bits;
        bits = huffman_refill_bits;
    }

    reader->next_byte = next;
    reader->bytes_left = left;
    reader->bit_buffer = buffer;
    reader->bits_left = bits;
    return true;
}

bool read_huffman_restart(DecompressRecord* record, int* bits_left) {
    MarkerReader* reader = record->marker_reader;
    // Only whole bytes count: 19 bits left add 2. The count of bits is cleared before the marker
    // is read, so a repeat after a suspension adds nothing again.
    reader->skipped_bytes += *bits_left / 8;
    *bits_left = 0;
    if (!reader->expect_restart(record))
        return false;
    record->entropy_decoder->data_exhausted = record->pending_marker != 0;
    return true;
}

int decode_long_huffman_code(BitReader* reader, const HuffmanDecodeTable* table, int min_length) {
    if (!ensure_bits(reader, min_length))
        return -1;
    int length = min_length;
    int32_t code = take_bits(reader, length);
    // Within a length, codes are consecutive, and a value above the largest one must be the start
    // of a longer code, so one more bit is appended.
    while (code > table->max_code[length]) {
        if (!ensure_bits(reader, 1))
            return -1;
        code = (code << 1) | take_bits(reader, 1);
        ++length;
    }
    // Length 17 means no code matched, and it has no offset to read. The bad code yields symbol 0
    // with a warning, because -1 is kept for suspension.
    const int index = code + (length <= 16 ? table->value_offset[length] : 0);
    if (length > 16 || index < 0 || index > 255) {
        report_warning(reader->record, message_bad_huffman_code);
        return 0;
    }
    return table->source_table->symbols[index];
}

// Searches the table from the start; natural index 8, the first of the second row, gives 2. A
// value not in the table gives the last position.
int zigzag_position(int natural) {
    for (int k = 0; k < block_size; ++k)
        if (natural_order_table[k] == natural)
            return k;
    return block_size - 1;
}

} // namespace zendra::jpeg
