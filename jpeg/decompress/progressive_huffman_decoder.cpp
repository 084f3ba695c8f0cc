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
#include "jpeg/common/cpu_dispatch.h"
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
[[gnu::always_inline]] inline bool read_eob_run(BitReader* reader, int r, uint32_t* run) {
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

// The masks of a refinement block are mirrored: bit 63 - k stands for zig-zag
// position k, so the lowest position is the highest bit, as the first of a
// string of bits read is its highest bit.
[[gnu::always_inline]] inline uint64_t mirrored(uint64_t mask) {
    mask = __builtin_bswap64(mask);
    mask = (mask >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (mask & 0x0F0F0F0F0F0F0F0Fu) << 4;
    mask = (mask >> 2 & 0x3333333333333333u) | (mask & 0x3333333333333333u) << 2;
    return (mask >> 1 & 0x5555555555555555u) | (mask & 0x5555555555555555u) << 1;
}

// The natural index of the position whose bit is the lowest set bit of a
// mirrored mask (not empty).
[[gnu::always_inline]] inline int natural_index_of_lowest(uint64_t mask) {
    return natural_order_table[63 - std::countr_zero(mask)];
}

// Zig-zag positions from..to (to < 64) as a mirrored mask.
uint64_t mirrored_range(int from, int to) {
    return (~uint64_t{0} >> from) & (~uint64_t{0} << (block_size - 1 - to));
}

// The bit operations of the refinement decoder. With bit_deposit the
// processor's population count and bit deposit instructions do them (the
// caller has checked that it has them); otherwise loops give the same
// results.
template <bool bit_deposit> struct MaskBits {
    static int count(uint64_t mask) {
#if defined(ZENDRA_AVX2_DISPATCH)
        if constexpr (bit_deposit) {
            uint64_t n;
            asm("popcnt %1, %0" : "=r"(n) : "r"(mask));
            return static_cast<int>(n);
        }
#endif
        return std::popcount(mask);
    }

    // Bit i of `value` to the place of the (i+1)-th lowest set bit of `mask`.
    static uint64_t deposit(uint64_t value, uint64_t mask) {
        uint64_t result = 0;
#if defined(ZENDRA_AVX2_DISPATCH)
        if constexpr (bit_deposit) {
            asm("pdep %2, %1, %0" : "=r"(result) : "r"(value), "r"(mask));
            return result;
        }
#endif
        for (; mask != 0; mask &= mask - 1, value >>= 1)
            result |= (value & 1) != 0 ? mask & (~mask + 1) : 0;
        return result;
    }

    // The (n+1)-th highest set bit of `mask` alone; 0 when it has n or fewer.
    static uint64_t highest_but(uint64_t mask, int n) {
        if constexpr (bit_deposit) {
            const int set = count(mask);
            return set > n ? deposit(uint64_t{1} << (set - 1 - n), mask) : 0;
        } else {
            for (int i = 0; i < n && mask != 0; ++i)
                mask &= ~(uint64_t{1} << (63 - std::countl_zero(mask)));
            return mask != 0 ? uint64_t{1} << (63 - std::countl_zero(mask)) : 0;
        }
    }
};

// Reads `count` bits (0..64), the first highest, exactly as that many one-bit
// reads would take them: the buffer is refilled only when it is empty.
// False = suspended.
inline bool read_bit_string(BitReader* reader, int count, uint64_t* value) {
    uint64_t bits = 0;
    while (count > reader->bits_left)
        [[unlikely]] {
            const int taken = reader->bits_left;
            bits = bits << taken | (uint64_t{reader->bit_buffer} & ((uint64_t{1} << taken) - 1));
            count -= taken;
            reader->bits_left = 0;
            if (!ensure_bits(reader, 1))
                return false;
        }
    reader->bits_left -= count;
    *value = bits << count |
             (uint64_t{reader->bit_buffer} >> reader->bits_left & ((uint64_t{1} << count) - 1));
    return true;
}

// Reads a correction bit for each coefficient of `positions` (a mirrored
// mask) into the same places of *corrections; false = suspended.
template <bool bit_deposit>
bool read_corrections(BitReader* reader, uint64_t positions, uint64_t* corrections) {
    using Bits = MaskBits<bit_deposit>;
    uint64_t bits;
    if (!read_bit_string(reader, Bits::count(positions), &bits))
        return false;
    *corrections |= Bits::deposit(bits, positions);
    return true;
}

// Gives the correction bits (a mirrored mask) to coefficients already
// nonzero: where the bit is 1 and bit Al is still clear, the magnitude grows
// by 2^Al.
[[gnu::always_inline]] inline void apply_corrections(Coefficient* block, uint64_t corrections,
                                                     int bit) {
    for (; corrections != 0; corrections &= corrections - 1) {
        Coefficient* c = &block[natural_index_of_lowest(corrections)];
        if ((*c & bit) == 0)
            *c = static_cast<Coefficient>(*c >= 0 ? *c + bit : *c - bit);
    }
}

// Bit k set: the coefficient at zig-zag position k is nonzero.
[[gnu::always_inline]] inline uint64_t nonzero_zigzag_positions(const Coefficient* block) {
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

// Decodes one refinement block; false = suspended. The positions made
// nonzero are added to *made_nonzero (a mirrored mask) so a suspension can
// undo them; the correction bits are gathered and given only when the whole
// block has been read. Refining changes no coefficient to or from zero, and
// the coefficients made nonzero lie behind the decoding position, so the
// nonzero positions found at the start serve the whole block.
template <bool bit_deposit>
bool refine_ac_block(DecompressRecord* record, BitReader* reader, Coefficient* block,
                     uint32_t* eob_run, uint64_t* made_nonzero) {
    using Bits = MaskBits<bit_deposit>;
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    const int bit = 1 << record->approx_low;
    // The positions not decoded yet, from the decoding position to the band's end.
    uint64_t ahead = mirrored_range(record->spectral_start, record->spectral_end);
    const uint64_t nonzero = mirrored(nonzero_zigzag_positions(block)) & ahead;
    uint64_t corrections = 0;
    if (*eob_run == 0) {
        while (ahead != 0) {
            int symbol;
            if (!decode_huffman_symbol(reader, decoder->ac_table, &symbol))
                return false;
            const int r = symbol >> 4;
            const int s = symbol & 15;
            if (s == 0 && r != 15) {
                if (!read_eob_run(reader, r, eob_run))
                    return false;
                break; // the rest of the band is refined below
            }
            if (s > 1) [[unlikely]]
                report_warning(record, message_bad_huffman_code);
            // Pass r zero coefficients, refining the nonzero ones on the way,
            // and stop on the next zero one (or past the band's end). The
            // sign bit of a new coefficient comes first, then the corrections.
            const uint64_t stop = Bits::highest_but(~nonzero & ahead, r);
            const uint64_t passed = stop != 0 ? ahead & ~(stop | (stop - 1)) : ahead;
            const uint64_t refined = nonzero & passed;
            const int corrections_read = Bits::count(refined);
            uint64_t bits;
            if (!read_bit_string(reader, corrections_read + (s != 0), &bits))
                return false;
            corrections |= Bits::deposit(bits, refined);
            ahead &= ~passed & ~stop;
            if (s != 0) {
                if (stop == 0) [[unlikely]] {
                    // The run passed the end of the band: no place for it.
                    report_warning(record, message_bad_huffman_code);
                } else {
                    const int position = natural_index_of_lowest(stop);
                    block[position] =
                        static_cast<Coefficient>((bits >> corrections_read & 1) != 0 ? bit : -bit);
                    *made_nonzero |= stop;
                }
            }
        }
    }
    if (*eob_run > 0) {
        if (!read_corrections<bit_deposit>(reader, nonzero & ahead, &corrections))
            return false;
        (*eob_run)--;
    }
    apply_corrections(block, corrections, bit);
    return true;
}

template <bool bit_deposit>
uint32_t decode_ac_refine_run(DecompressRecord* record, BlockRow blocks, uint32_t count) {
    return decode_block_run<false>(
        record, blocks, count, [record](BitReader* reader, Coefficient* block, uint32_t* eob_run) {
            uint64_t made_nonzero = 0;
            if (refine_ac_block<bit_deposit>(record, reader, block, eob_run, &made_nonzero))
                return true;
            for (; made_nonzero != 0; made_nonzero &= made_nonzero - 1)
                block[natural_index_of_lowest(made_nonzero)] = 0;
            return false;
        });
}

template <bool bit_deposit>
bool decode_progressive_ac_refine(DecompressRecord* record, BlockRow* blocks) {
    return decode_ac_refine_run<bit_deposit>(record, blocks[0], 1) == 1;
}

void begin_progressive_scan(DecompressRecord* record) {
    ProgressiveHuffmanDecoder* decoder = progressive_state(record);
    check_progressive_scan(record);
    const int ah = record->approx_high;
    const bool dc_scan = record->spectral_start == 0;
    const bool deposit = cpu_has_fast_bit_deposit();
    if (ah == 0)
        decoder->pub.decode_mcu_blocks =
            dc_scan ? decode_progressive_dc_first : decode_progressive_ac_first;
    else
        decoder->pub.decode_mcu_blocks = dc_scan   ? decode_progressive_dc_refine
                                         : deposit ? decode_progressive_ac_refine<true>
                                                   : decode_progressive_ac_refine<false>;
    decoder->pub.decode_block_run = dc_scan   ? nullptr
                                    : ah == 0 ? decode_ac_first_run
                                    : deposit ? decode_ac_refine_run<true>
                                              : decode_ac_refine_run<false>;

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
