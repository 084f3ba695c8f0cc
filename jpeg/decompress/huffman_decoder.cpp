// The sequential Huffman decoder: one DC difference and up to 63 AC
// run/size symbols per block, with restart intervals.
#include "jpeg/decompress/huffman_decoder.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/huffman_bit_reader.h"

namespace zendra::jpeg {

namespace {

// For each value of the next fast_ac_bits bits, an AC symbol of nonzero size
// whose code and extra bits fit in them, decoded at once: its value << 16 |
// run << 8 | bits used; 0 for every other case, which takes the symbol path.
constexpr int fast_ac_bits = 10;
using FastAcTable = int32_t[1 << fast_ac_bits];

struct HuffmanDecoder {
    EntropyDecoder pub; // first, so `entropy_decoder` points at it
    uint32_t bit_buffer;
    int bits_left;
    int last_dc[max_scan_components];
    uint32_t restarts_to_go;
    HuffmanDecodeTable* dc_tables[table_slot_count];
    HuffmanDecodeTable* ac_tables[table_slot_count];
    HuffmanDecodeTable* block_dc_tables[max_blocks_in_mcu];
    HuffmanDecodeTable* block_ac_tables[max_blocks_in_mcu];
    int coefficient_limits[max_blocks_in_mcu];
    FastAcTable fast_ac[table_slot_count];
    const int32_t* block_fast_ac[max_blocks_in_mcu];
};

HuffmanDecoder* huffman_state(DecompressRecord* record) {
    return reinterpret_cast<HuffmanDecoder*>(record->entropy_decoder);
}

// Built from the 8-bit lookahead of the symbol table.
void build_fast_ac_table(const HuffmanDecodeTable* table, FastAcTable fast) {
    for (uint32_t look = 0; look < (1u << fast_ac_bits); ++look) {
        const uint32_t first = look >> (fast_ac_bits - huffman_lookahead_bits);
        const int length = table->lookahead_length[first];
        const int symbol = table->lookahead_symbol[first];
        const int size = symbol & 15;
        fast[look] = 0;
        if (length == 0 || size == 0 || length + size > fast_ac_bits)
            continue;
        const int bits =
            static_cast<int>(look >> (fast_ac_bits - length - size)) & ((1 << size) - 1);
        const int value = bits < (1 << (size - 1)) ? bits - ((1 << size) - 1) : bits;
        fast[look] = static_cast<int32_t>(static_cast<uint32_t>(value) << 16 |
                                          static_cast<uint32_t>(symbol >> 4) << 8 |
                                          static_cast<uint32_t>(length + size));
    }
}

void begin_huffman_scan(DecompressRecord* record) {
    HuffmanDecoder* decoder = huffman_state(record);
    if (record->spectral_start != 0 || record->spectral_end != block_size - 1 ||
        record->approx_high != 0 || record->approx_low != 0)
        report_warning(record, message_bad_sequential_sos);

    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* c = record->scan_components[i];
        build_huffman_decode_table(record, true, c->dc_table_index, decoder->dc_tables);
        build_huffman_decode_table(record, false, c->ac_table_index, decoder->ac_tables);
        build_fast_ac_table(decoder->ac_tables[c->ac_table_index],
                            decoder->fast_ac[c->ac_table_index]);
        decoder->last_dc[i] = 0;
    }
    for (int b = 0; b < record->mcu_block_count; ++b) {
        const ComponentInfo* c = record->scan_components[record->mcu_block_component[b]];
        decoder->block_dc_tables[b] = decoder->dc_tables[c->dc_table_index];
        decoder->block_ac_tables[b] = decoder->ac_tables[c->ac_table_index];
        decoder->block_fast_ac[b] = decoder->fast_ac[c->ac_table_index];
        if (!c->needed) {
            decoder->coefficient_limits[b] = 0;
        } else {
            // Only the coefficients a reduced-size kernel reads are stored.
            const int v = c->dct_v_size >= 1 && c->dct_v_size <= 8 ? c->dct_v_size : 8;
            const int h = c->dct_h_size >= 1 && c->dct_h_size <= 8 ? c->dct_h_size : 8;
            decoder->coefficient_limits[b] = 1 + zigzag_position(8 * (v - 1) + (h - 1));
        }
    }
    decoder->bit_buffer = 0;
    decoder->bits_left = 0;
    decoder->pub.data_exhausted = false;
    decoder->restarts_to_go = record->restart_spacing;
}

bool handle_huffman_restart(DecompressRecord* record) {
    HuffmanDecoder* decoder = huffman_state(record);
    if (!read_huffman_restart(record, &decoder->bits_left))
        return false;
    for (int i = 0; i < record->scan_component_count; ++i)
        decoder->last_dc[i] = 0;
    decoder->restarts_to_go = record->restart_spacing;
    return true;
}

// Decodes the AC symbols of a block from zig-zag position k on without
// storing them, so the bit position stays right. False = suspended.
bool skip_ac_coefficients(BitReader* reader, const HuffmanDecodeTable* table, int k) {
    for (; k < block_size; ++k) {
        int symbol, ignored;
        if (!decode_huffman_symbol(reader, table, &symbol))
            return false;
        const int r = symbol >> 4;
        const int s = symbol & 15;
        if (s != 0) {
            k += r;
            if (!read_bits(reader, s, &ignored))
                return false;
        } else if (r != 15) {
            break;
        } else {
            k += 15;
        }
    }
    return true;
}

bool decode_block(HuffmanDecoder* decoder, BitReader* reader, int b, int* last_dc,
                  Coefficient* block) {
    const int limit = decoder->coefficient_limits[b];
    int s;
    if (!decode_huffman_symbol(reader, decoder->block_dc_tables[b], &s))
        return false;
    int k = 1;
    if (limit > 0) {
        int difference = 0;
        if (s != 0 && !read_extended(reader, s, &difference))
            return false;
        // The prediction wraps like the 16-bit coefficient it becomes.
        *last_dc = static_cast<int16_t>(*last_dc + difference);
        block[0] = static_cast<Coefficient>(*last_dc);
        const HuffmanDecodeTable* ac = decoder->block_ac_tables[b];
        const int32_t* fast = decoder->block_fast_ac[b];
        for (; k < limit; ++k) {
            // With the bits at hand the fast table gives the same symbol and
            // value as the symbol path below. It refills where that path
            // would (fewer bits than its lookahead) and only far from any
            // marker, so the input is read exactly as far.
            if (reader->bits_left >= fast_ac_bits ||
                (reader->bits_left < huffman_lookahead_bits && refill_clear_bytes(reader))) {
                const int32_t entry =
                    fast[(reader->bit_buffer >> (reader->bits_left - fast_ac_bits)) &
                         ((1u << fast_ac_bits) - 1)];
                if (entry != 0) {
                    reader->bits_left -= entry & 255;
                    k += (entry >> 8) & 255;
                    block[natural_order_table[k]] = static_cast<Coefficient>(entry >> 16);
                    continue;
                }
            }
            int symbol;
            if (!decode_huffman_symbol(reader, ac, &symbol))
                return false;
            const int r = symbol >> 4;
            s = symbol & 15;
            if (s != 0) {
                int value;
                k += r;
                if (!read_extended(reader, s, &value))
                    return false;
                block[natural_order_table[k]] = static_cast<Coefficient>(value);
            } else if (r != 15) {
                return true; // end of block
            } else {
                k += 15;
            }
        }
    } else {
        int ignored;
        if (!read_bits(reader, s, &ignored))
            return false;
    }
    return skip_ac_coefficients(reader, decoder->block_ac_tables[b], k);
}

bool decode_sequential_mcu(DecompressRecord* record, BlockRow* blocks) {
    HuffmanDecoder* decoder = huffman_state(record);
    if (record->restart_spacing != 0 && decoder->restarts_to_go == 0 &&
        !handle_huffman_restart(record))
        return false;

    if (!decoder->pub.data_exhausted) {
        BitReader reader = load_bit_reader(record, decoder->bit_buffer, decoder->bits_left);
        int last_dc[max_scan_components];
        for (int i = 0; i < max_scan_components; ++i)
            last_dc[i] = decoder->last_dc[i];
        for (int b = 0; b < record->mcu_block_count; ++b) {
            int* prediction = &last_dc[record->mcu_block_component[b]];
            if (!decode_block(decoder, &reader, b, prediction, *blocks[b]))
                return false;
        }
        store_source_position(reader);
        decoder->bit_buffer = reader.bit_buffer;
        decoder->bits_left = reader.bits_left;
        for (int i = 0; i < max_scan_components; ++i)
            decoder->last_dc[i] = last_dc[i];
    }
    decoder->restarts_to_go--;
    return true;
}

} // namespace

void init_huffman_decoder(DecompressRecord* record) {
    auto* decoder = static_cast<HuffmanDecoder*>(
        record->memory_manager->allocate_small(record, image_pool, sizeof(HuffmanDecoder)));
    zero_memory(decoder, sizeof(HuffmanDecoder));
    record->entropy_decoder = &decoder->pub;
    decoder->pub.begin_scan = begin_huffman_scan;
    decoder->pub.decode_mcu_blocks = decode_sequential_mcu;
    for (int slot = 0; slot < table_slot_count; ++slot) {
        decoder->dc_tables[slot] = nullptr;
        decoder->ac_tables[slot] = nullptr;
    }
}

} // namespace zendra::jpeg
