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

using BitBuffer = decltype(BitReader::bit_buffer);

struct ProgressiveHuffmanDecoder {
    EntropyDecoder pub; // first, so `entropy_decoder` points at it
    BitBuffer bit_buffer;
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

// Decodes `count` one-block MCUs into consecutive blocks as that many
// per-MCU calls would, with one working copy of the bit reader from one
// restart (or data end) to the next; returns the number decoded before a
// suspension. decode_block(reader, block, eob_run) decodes one block and
// leaves it as it was when it suspends. With skip_eob_runs the blocks of an
// end-of-band run are passed untouched without calling it.
template <bool skip_eob_runs, typename DecodeBlock>
uint32_t decode_block_run(DecompressRecord* record, BlockRow blocks, uint32_t count,
                          DecodeBlock decode_block) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    uint32_t done = 0;
    while (done < count) {
        if (!restart_if_due(record, decoder))
            return done;
        // The MCUs up to the next restart.
        const uint32_t stop = record->restart_spacing != 0
                                  ? done + std::min(count - done, decoder->restarts_to_go)
                                  : count;
        const uint32_t first = done;
        if (decoder->pub.data_exhausted) {
            done = stop;
        } else {
            BitReader reader = load_bit_reader(record, decoder->bit_buffer, decoder->bits_left);
            uint32_t eob_run = decoder->eob_run;
            while (done < stop) {
                if (skip_eob_runs && eob_run > 0) {
                    const uint32_t passed = std::min(eob_run, stop - done);
                    eob_run -= passed;
                    done += passed;
                    continue;
                }
                reader.mcu_start_byte = reader.next_byte;
                reader.mcu_start_left = reader.bytes_left;
                const BitBuffer buffer = reader.bit_buffer;
                const int bits = reader.bits_left;
                const uint32_t run = eob_run;
                if (!decode_block(&reader, *(blocks + done), &eob_run)) {
                    // The source position is back at the block's start.
                    decoder->bit_buffer = buffer;
                    decoder->bits_left = bits;
                    decoder->eob_run = run;
                    decoder->restarts_to_go -= done - first;
                    return done;
                }
                ++done;
                if (decoder->pub.data_exhausted)
                    break;
            }
            store_reader(decoder, reader);
            decoder->eob_run = eob_run;
        }
        decoder->restarts_to_go -= done - first;
    }
    return count;
}

bool decode_ac_first_block(DecompressRecord* record, BitReader* reader, Coefficient* block,
                           uint32_t* eob_run) {
    const HuffmanDecodeTable* table = progressive_state(record)->ac_table;
    const int end = record->spectral_end;
    const int shift = record->approx_low;
    for (int k = record->spectral_start; k <= end; ++k) {
        int symbol;
        if (!decode_huffman_symbol(reader, table, &symbol))
            return false;
        const int r = symbol >> 4;
        const int s = symbol & 15;
        if (s != 0) {
            int value;
            k += r;
            if (!read_extended(reader, s, &value))
                return false;
            block[natural_order_table[k]] = static_cast<Coefficient>(value * (1 << shift));
        } else if (r == 15) {
            k += 15;
        } else {
            if (!read_eob_run(reader, r, eob_run))
                return false;
            (*eob_run)--;
            break;
        }
    }
    return true;
}

uint32_t decode_ac_first_run(DecompressRecord* record, BlockRow blocks, uint32_t count) {
    return decode_block_run<true>(
        record, blocks, count, [record](BitReader* reader, Coefficient* block, uint32_t* eob_run) {
            return decode_ac_first_block(record, reader, block, eob_run);
        });
}

bool decode_progressive_ac_first(DecompressRecord* record, BlockRow* blocks) {
    return decode_ac_first_run(record, blocks[0], 1) == 1;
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

// Reads a correction bit for each coefficient of `positions` (zig-zag
// positions, lowest first) and sets bit `natural index` of *corrections for
// each 1; false = suspended. The bits are taken from the buffer as one-bit
// reads would take them, refilling only when it is empty.
inline bool read_corrections(BitReader* reader, uint64_t positions, uint64_t* corrections) {
    for (; positions != 0; positions &= positions - 1) {
        if (reader->bits_left == 0 && !ensure_bits(reader, 1))
            return false;
        *corrections |= uint64_t(take_bits(reader, 1))
                        << natural_order_table[std::countr_zero(positions)];
    }
    return true;
}

// Gives the correction bits to coefficients already nonzero: where the bit
// is 1 and bit Al is still clear, the magnitude grows by 2^Al.
void apply_corrections(Coefficient* block, uint64_t corrections, int bit) {
#if defined(__SSE2__)
    const __m128i lane_bits = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i step = _mm_set1_epi16(static_cast<int16_t>(bit));
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < block_size; i += 8, corrections >>= 8) {
        auto* p = reinterpret_cast<__m128i*>(block + i);
        const __m128i c = _mm_loadu_si128(p);
        const __m128i chosen = _mm_cmpeq_epi16(
            _mm_and_si128(_mm_set1_epi16(static_cast<int16_t>(corrections & 255)), lane_bits),
            lane_bits);
        const __m128i clear = _mm_cmpeq_epi16(_mm_and_si128(c, step), zero);
        const __m128i negative = _mm_srai_epi16(c, 15); // 0 or -1
        // +bit for c >= 0, -bit for c < 0
        const __m128i signed_step = _mm_sub_epi16(_mm_xor_si128(step, negative), negative);
        _mm_storeu_si128(
            p, _mm_add_epi16(c, _mm_and_si128(signed_step, _mm_and_si128(chosen, clear))));
    }
#else
    for (; corrections != 0; corrections &= corrections - 1) {
        Coefficient* c = &block[std::countr_zero(corrections)];
        if ((*c & bit) == 0)
            *c = static_cast<Coefficient>(*c >= 0 ? *c + bit : *c - bit);
    }
#endif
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

// Zig-zag positions from..to (to < 64); empty when from > to.
uint64_t position_range(int from, int to) {
    return from > to ? 0 : (~uint64_t{0} << from) & (~uint64_t{0} >> (block_size - 1 - to));
}

// Decodes one refinement block; false = suspended. Positions made nonzero
// are listed in new_positions so a suspension can undo them; the correction
// bits are gathered and given only when the whole block has been read.
// Refining changes no coefficient to or from zero, and the coefficients made
// nonzero lie behind the decoding position, so the nonzero positions found
// at the start serve the whole block.
bool refine_ac_block(DecompressRecord* record, BitReader* reader, Coefficient* block,
                     uint32_t* eob_run, int* new_positions, int* new_count) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    const int end = record->spectral_end;
    const int bit = 1 << record->approx_low;
    int k = record->spectral_start;
    const uint64_t nonzero = nonzero_zigzag_positions(block) & position_range(k, end);
    uint64_t corrections = 0; // natural indices
    if (*eob_run == 0) {
        while (k <= end) {
            int symbol;
            if (!decode_huffman_symbol(reader, decoder->ac_table, &symbol))
                return false;
            const int r = symbol >> 4;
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
            // and stop on the next zero one (or past the band's end).
            uint64_t zeros = ~nonzero & position_range(k, end);
            for (int i = 0; i < r && zeros != 0; ++i)
                zeros &= zeros - 1;
            const int stop = zeros != 0 ? std::countr_zero(zeros) : end + 1;
            if (!read_corrections(reader, nonzero & position_range(k, stop - 1), &corrections))
                return false;
            k = stop;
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
            ++k;
        }
    }
    if (*eob_run > 0) {
        if (!read_corrections(reader, nonzero & position_range(k, end), &corrections))
            return false;
        (*eob_run)--;
    }
    if (corrections != 0)
        apply_corrections(block, corrections, bit);
    return true;
}

uint32_t decode_ac_refine_run(DecompressRecord* record, BlockRow blocks, uint32_t count) {
    return decode_block_run<false>(
        record, blocks, count, [record](BitReader* reader, Coefficient* block, uint32_t* eob_run) {
            int new_positions[block_size];
            int new_count = 0;
            if (refine_ac_block(record, reader, block, eob_run, new_positions, &new_count))
                return true;
            while (new_count > 0)
                block[new_positions[--new_count]] = 0;
            return false;
        });
}

bool decode_progressive_ac_refine(DecompressRecord* record, BlockRow* blocks) {
    return decode_ac_refine_run(record, blocks[0], 1) == 1;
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
    decoder->pub.decode_block_run = dc_scan   ? nullptr
                                    : ah == 0 ? decode_ac_first_run
                                              : decode_ac_refine_run;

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
