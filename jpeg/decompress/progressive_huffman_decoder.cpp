// The progressive Huffman decoder: DC and AC first scans and their
// successive-approximation refinements, with end-of-band runs, adding each
// scan's bits into the whole-image coefficient arrays.
#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/huffman_bit_reader.h"
#include "jpeg/decompress/huffman_decoder.h"
#include "jpeg/decompress/progression_tracking.h"

namespace zendra::jpeg {

namespace {

struct ProgressiveHuffmanDecoder {
    EntropyDecoder pub; // first, so `entropy_decoder` points at it
    uint32_t bit_buffer;
    int bits_left;
    uint32_t eob_run; // blocks still to pass in the current end-of-band run
    int last_dc[max_scan_components];
    uint32_t restarts_to_go;
    HuffmanDecodeTable* tables[table_slot_count];
    HuffmanDecodeTable* ac_table;
};

ProgressiveHuffmanDecoder* progressive_state(DecompressRecord* record) {
    return reinterpret_cast<ProgressiveHuffmanDecoder*>(record->entropy_decoder);
}

bool handle_progressive_restart(DecompressRecord* record) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    if (!read_huffman_restart(record, &decoder->bits_left))
        return false;
    for (int i = 0; i < record->scan_component_count; ++i)
        decoder->last_dc[i] = 0;
    decoder->eob_run = 0;
    decoder->restarts_to_go = record->restart_spacing;
    return true;
}

// The restart step every routine begins with; false = suspended.
bool restart_if_due(DecompressRecord* record, ProgressiveHuffmanDecoder* decoder) {
    return record->restart_spacing == 0 || decoder->restarts_to_go != 0 ||
           handle_progressive_restart(record);
}

void store_reader(ProgressiveHuffmanDecoder* decoder, const BitReader& reader) {
    store_source_position(reader);
    decoder->bit_buffer = reader.bit_buffer;
    decoder->bits_left = reader.bits_left;
}

// The length of an end-of-band run announced by run field r (< 15).
bool read_eob_run(BitReader* reader, int r, uint32_t* run) {
    int extra;
    if (!read_bits(reader, r, &extra))
        return false;
    *run = (1u << r) + static_cast<uint32_t>(extra);
    return true;
}

bool decode_progressive_dc_first(DecompressRecord* record, BlockRow* blocks) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    if (!restart_if_due(record, decoder))
        return false;
    if (!decoder->pub.data_exhausted) {
        BitReader reader = load_bit_reader(record, decoder->bit_buffer, decoder->bits_left);
        int last_dc[max_scan_components];
        for (int i = 0; i < max_scan_components; ++i)
            last_dc[i] = decoder->last_dc[i];
        for (int b = 0; b < record->mcu_block_count; ++b) {
            const int c = record->mcu_block_component[b];
            const HuffmanDecodeTable* table =
                decoder->tables[record->scan_components[c]->dc_table_index];
            int s, difference = 0;
            if (!decode_huffman_symbol(&reader, table, &s))
                return false;
            if (s != 0 && !read_extended(&reader, s, &difference))
                return false;
            last_dc[c] = static_cast<int16_t>(last_dc[c] + difference);
            (*blocks[b])[0] = static_cast<Coefficient>(last_dc[c] * (1 << record->approx_low));
        }
        store_reader(decoder, reader);
        for (int i = 0; i < max_scan_components; ++i)
            decoder->last_dc[i] = last_dc[i];
    }
    decoder->restarts_to_go--;
    return true;
}

bool decode_progressive_ac_first(DecompressRecord* record, BlockRow* blocks) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    if (!restart_if_due(record, decoder))
        return false;
    if (!decoder->pub.data_exhausted) {
        uint32_t eob_run = decoder->eob_run;
        if (eob_run > 0) {
            eob_run--;
        } else {
            BitReader reader = load_bit_reader(record, decoder->bit_buffer, decoder->bits_left);
            Coefficient* block = *blocks[0];
            const int end = record->spectral_end;
            const int shift = record->approx_low;
            for (int k = record->spectral_start; k <= end; ++k) {
                int symbol;
                if (!decode_huffman_symbol(&reader, decoder->ac_table, &symbol))
                    return false;
                const int r = symbol >> 4;
                const int s = symbol & 15;
                if (s != 0) {
                    int value;
                    k += r;
                    if (!read_extended(&reader, s, &value))
                        return false;
                    block[natural_order_table[k]] = static_cast<Coefficient>(value * (1 << shift));
                } else if (r == 15) {
                    k += 15;
                } else {
                    if (!read_eob_run(&reader, r, &eob_run))
                        return false;
                    eob_run--;
                    break;
                }
            }
            store_reader(decoder, reader);
        }
        decoder->eob_run = eob_run;
    }
    decoder->restarts_to_go--;
    return true;
}

bool decode_progressive_dc_refine(DecompressRecord* record, BlockRow* blocks) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    if (!restart_if_due(record, decoder))
        return false;
    // No test of data_exhausted: after the data end the zero bits change
    // nothing.
    BitReader reader = load_bit_reader(record, decoder->bit_buffer, decoder->bits_left);
    const int bit = 1 << record->approx_low;
    for (int b = 0; b < record->mcu_block_count; ++b) {
        int value;
        if (!read_bits(&reader, 1, &value))
            return false;
        if (value != 0)
            (*blocks[b])[0] = static_cast<Coefficient>((*blocks[b])[0] | bit);
    }
    store_reader(decoder, reader);
    decoder->restarts_to_go--;
    return true;
}

// Gives a correction bit to a coefficient already nonzero: when the bit is
// 1 and bit Al is still clear, the magnitude grows by 2^Al.
void apply_correction(Coefficient* coefficient, int value, int bit) {
    if (value != 0 && (*coefficient & bit) == 0)
        *coefficient =
            static_cast<Coefficient>(*coefficient >= 0 ? *coefficient + bit : *coefficient - bit);
}

bool refine_nonzero(BitReader* reader, Coefficient* coefficient, int bit) {
    int value;
    if (!read_bits(reader, 1, &value))
        return false;
    apply_correction(coefficient, value, bit);
    return true;
}

// Bit k set: the coefficient at zig-zag position k is nonzero.
uint64_t nonzero_zigzag_positions(const Coefficient* block) {
    uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto sixteen = [&](int i) {
        const auto* p = reinterpret_cast<const __m128i*>(block + i);
        const __m128i zeros = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(p), zero),
                                              _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), zero));
        return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(zeros))} << i;
    };
    natural = ~(sixteen(0) | sixteen(16) | sixteen(32) | sixteen(48));
#else
    for (int i = 0; i < block_size; ++i)
        natural |= uint64_t{block[i] != 0} << i;
#endif
    return zigzag_mask(natural);
}

// Decodes one refinement block; false = suspended. Positions made nonzero
// are listed in new_positions so a suspension can undo them.
bool refine_ac_block(DecompressRecord* record, BitReader* reader, Coefficient* block,
                     uint32_t* eob_run, int* new_positions, int* new_count) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    const int end = record->spectral_end;
    const int bit = 1 << record->approx_low;
    int k = record->spectral_start;
    if (*eob_run == 0) {
        for (; k <= end; ++k) {
            int symbol;
            if (!decode_huffman_symbol(reader, decoder->ac_table, &symbol))
                return false;
            int r = symbol >> 4;
            const int s = symbol & 15;
            int value = 0;
            if (s != 0) {
                if (s != 1)
                    report_warning(record, message_bad_huffman_code);
                int sign;
                if (!read_bits(reader, 1, &sign))
                    return false;
                value = sign != 0 ? bit : -bit;
            } else if (r != 15) {
                if (!read_eob_run(reader, r, eob_run))
                    return false;
                break; // the rest of the band is refined below
            }
            // Pass r zero coefficients, refining the nonzero ones on the way,
            // and stop on the next zero one.
            for (; k <= end; ++k) {
                Coefficient* coefficient = &block[natural_order_table[k]];
                if (*coefficient != 0) {
                    if (!refine_nonzero(reader, coefficient, bit))
                        return false;
                } else if (--r < 0) {
                    break;
                }
            }
            if (value != 0) {
                if (k > end) {
                    // The run passed the end of the band: no place for it.
                    report_warning(record, message_bad_huffman_code);
                } else {
                    const int position = natural_order_table[k];
                    block[position] = static_cast<Coefficient>(value);
                    new_positions[(*new_count)++] = position;
                }
            }
        }
    }
    if (*eob_run > 0) {
        // Refining changes no coefficient to or from zero, so the nonzero
        // positions of the rest of the band can be found first.
        const uint64_t band = (~uint64_t{0} << k) & (~uint64_t{0} >> (block_size - 1 - end));
        uint64_t pending = nonzero_zigzag_positions(block) & band;
        // Their correction bits, up to 16 read at once.
        while (pending != 0) {
            const int count = std::min(std::popcount(pending), 16);
            int bits;
            if (!read_bits(reader, count, &bits))
                return false;
            for (int i = count - 1; i >= 0; --i, pending &= pending - 1)
                apply_correction(&block[natural_order_table[std::countr_zero(pending)]],
                                 bits >> i & 1, bit);
        }
        (*eob_run)--;
    }
    return true;
}

bool decode_progressive_ac_refine(DecompressRecord* record, BlockRow* blocks) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    if (!restart_if_due(record, decoder))
        return false;
    if (!decoder->pub.data_exhausted) {
        BitReader reader = load_bit_reader(record, decoder->bit_buffer, decoder->bits_left);
        Coefficient* block = *blocks[0];
        uint32_t eob_run = decoder->eob_run;
        int new_positions[block_size];
        int new_count = 0;
        if (!refine_ac_block(record, &reader, block, &eob_run, new_positions, &new_count)) {
            // Correction bits already applied are harmless to apply again.
            while (new_count > 0)
                block[new_positions[--new_count]] = 0;
            return false;
        }
        store_reader(decoder, reader);
        decoder->eob_run = eob_run;
    }
    decoder->restarts_to_go--;
    return true;
}

void begin_progressive_scan(DecompressRecord* record) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    check_progressive_scan(record);
    const int ah = record->approx_high;
    const bool dc_scan = record->spectral_start == 0;
    if (ah == 0)
        decoder->pub.decode_mcu_blocks =
            dc_scan ? decode_progressive_dc_first : decode_progressive_ac_first;
    else
        decoder->pub.decode_mcu_blocks =
            dc_scan ? decode_progressive_dc_refine : decode_progressive_ac_refine;

    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* c = record->scan_components[i];
        if (dc_scan) {
            if (ah == 0)
                build_huffman_decode_table(record, true, c->dc_table_index, decoder->tables);
        } else {
            build_huffman_decode_table(record, false, c->ac_table_index, decoder->tables);
            decoder->ac_table = decoder->tables[c->ac_table_index];
        }
        decoder->last_dc[i] = 0;
    }
    decoder->bit_buffer = 0;
    decoder->bits_left = 0;
    decoder->pub.data_exhausted = false;
    decoder->eob_run = 0;
    decoder->restarts_to_go = record->restart_spacing;
}

} // namespace

void init_progressive_huffman_decoder(DecompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    auto* decoder = static_cast<ProgressiveHuffmanDecoder*>(
        memory->allocate_small(record, image_pool, sizeof(ProgressiveHuffmanDecoder)));
    zero_memory(decoder, sizeof(ProgressiveHuffmanDecoder));
    record->entropy_decoder = &decoder->pub;
    decoder->pub.begin_scan = begin_progressive_scan;
    for (HuffmanDecodeTable*& table : decoder->tables)
        table = nullptr;
    init_coefficient_progress(record);
}

} // namespace zendra::jpeg
