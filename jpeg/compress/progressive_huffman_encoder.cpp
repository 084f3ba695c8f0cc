// Progressive Huffman encoder: spectral selection and successive
// approximation. Four kinds of scan:
//   DC first       Ss = 0, Ah = 0   DC differences of the point-transformed DC
//   AC first       Ss > 0, Ah = 0   coefficients Ss..Se of one component, EOB runs
//   DC refinement  Ss = 0, Ah > 0   one raw bit per block
//   AC refinement  Ss > 0, Ah > 0   newly non-zero coefficients, correction
//                                   bits buffered until their EOB run is written
// In a gathering pass nothing is written; the symbols are counted and the
// scan's optimal tables built. This encoder never suspends.
#include <bit>
#include <cstdint>

#include "jpeg/common/codec_common.h"
#include "jpeg/compress/compress_init.h"
#include "jpeg/compress/huffman_bits.h"
#include "jpeg/compress/huffman_tables.h"

namespace zendra::jpeg {
namespace {

constexpr int max_dc_category = 11;
constexpr int max_ac_category = 10;
constexpr int symbol_zrl = 0xF0;
constexpr uint32_t max_eob_run = 0x7FFF;
constexpr uint32_t correction_buffer_size = 1000;
constexpr uint32_t prefetch_distance = 8; // blocks ahead in a block row
// One more block can always add its up to 63 correction bits below this.
constexpr uint32_t correction_flush_limit = correction_buffer_size - block_size + 1; // 937

// Correction bits of the pending EOB run, packed: whole 32-bit words, oldest
// first, then the `tail_bits` (< 32) newest bits at the bottom of `tail`.
struct CorrectionBits {
    uint32_t words[(correction_buffer_size + 31) / 32];
    uint32_t word_count;
    uint64_t tail;
    int tail_bits;
};

struct ProgressiveEncoderState {
    EntropyEncoder pub;
    HuffmanBitWriter bits;
    CompressRecord* record;
    int last_dc[max_scan_components]; // on point-transformed values
    int ac_table_number;
    uint64_t band;                 // zig-zag positions Ss..Se
    uint32_t eob_run;              // blocks whose end of block is pending
    uint32_t correction_bit_count; // correction bits buffered for that run
    CorrectionBits correction;     // kept in a writing pass only
    uint32_t restarts_to_go;
    int next_restart_number;
    HuffmanEncodeTable* encode_tables[table_slot_count];
    HuffmanCount* count_tables[table_slot_count];
};

ProgressiveEncoderState* state_of(CompressRecord* record) {
    return reinterpret_cast<ProgressiveEncoderState*>(record->entropy_encoder);
}

// Every routine below comes in two forms: Writing codes the bits, the
// gathering form only counts the symbols for the scan's optimal tables.
template <bool Writing>
inline void put_bits(ProgressiveEncoderState* state, uint32_t code, int size) {
    if constexpr (Writing) {
        if (!huffman_put_bits(state->record, state->bits, code, size))
            raise_error(state->record, message_suspension_not_allowed);
    }
}

// Up to 64 bits, oldest first, in pieces of at most 32.
template <bool Writing>
inline void put_long_bits(ProgressiveEncoderState* state, uint64_t code, uint32_t size) {
    if (size > 32) {
        put_bits<Writing>(state, static_cast<uint32_t>(code >> 32), static_cast<int>(size - 32));
        size = 32;
    }
    if (size > 0)
        put_bits<Writing>(state, static_cast<uint32_t>(code), static_cast<int>(size));
}

void flush_bits(ProgressiveEncoderState* state) {
    if (!huffman_flush_bits(state->record, state->bits))
        raise_error(state->record, message_suspension_not_allowed);
}

template <bool Writing>
inline void put_symbol(ProgressiveEncoderState* state, int table_number, int symbol) {
    if constexpr (Writing) {
        const HuffmanEncodeTable* table = state->encode_tables[table_number];
        put_bits<true>(state, table->code[symbol], table->length[symbol]);
    } else {
        ++state->count_tables[table_number][symbol];
    }
}

// Appends the low `size` (<= 32) bits of `code` to the pending run's bits.
inline void append_correction_piece(CorrectionBits& buffer, uint64_t code, int size) {
    buffer.tail = (buffer.tail << size) | code;
    buffer.tail_bits += size;
    if (buffer.tail_bits >= 32) {
        buffer.tail_bits -= 32;
        buffer.words[buffer.word_count++] = static_cast<uint32_t>(buffer.tail >> buffer.tail_bits);
    }
}

// A block's `size` (< 64) correction bits join the pending run's.
template <bool Writing>
inline void append_correction_bits(ProgressiveEncoderState* state, uint64_t code, uint32_t size) {
    state->correction_bit_count += size;
    if constexpr (Writing) {
        CorrectionBits& buffer = state->correction;
        if (size > 32) {
            append_correction_piece(buffer, code >> 32, static_cast<int>(size - 32));
            code &= 0xFFFFFFFFu;
            size = 32;
        }
        append_correction_piece(buffer, code, static_cast<int>(size));
    }
}

void clear_correction_bits(ProgressiveEncoderState* state) {
    state->correction_bit_count = 0;
    state->correction.word_count = 0;
    state->correction.tail = 0;
    state->correction.tail_bits = 0;
}

// The pending EOB run as symbol r x 16 with r extra bits, then the
// correction bits buffered with it.
template <bool Writing> void write_eob_run(ProgressiveEncoderState* state) {
    const int r = magnitude_category(state->eob_run) - 1;
    if (r > 14)
        raise_error(state->record, message_missing_huffman_code);
    put_symbol<Writing>(state, state->ac_table_number, r << 4);
    if (r != 0)
        put_bits<Writing>(state, state->eob_run, r);
    state->eob_run = 0;
    if constexpr (Writing) {
        const CorrectionBits& buffer = state->correction;
        for (uint32_t i = 0; i < buffer.word_count; ++i)
            put_bits<true>(state, buffer.words[i], 32);
        if (buffer.tail_bits > 0)
            put_bits<true>(state, static_cast<uint32_t>(buffer.tail), buffer.tail_bits);
    }
    clear_correction_bits(state);
}

template <bool Writing> inline void put_eob_run(ProgressiveEncoderState* state) {
    if (state->eob_run != 0)
        write_eob_run<Writing>(state);
}

template <bool Writing> void write_progressive_restart(ProgressiveEncoderState* state, int number) {
    put_eob_run<Writing>(state);
    if (Writing && !huffman_emit_restart(state->record, state->bits, number))
        raise_error(state->record, message_suspension_not_allowed);
    if (state->record->spectral_start == 0) {
        for (int& dc : state->last_dc)
            dc = 0;
    } else {
        state->eob_run = 0;
        clear_correction_bits(state);
    }
}

// Codes `count` MCUs by code_mcu(state, i): the output position travels in
// the encoder meanwhile, and restart intervals are counted as by the
// sequential encoder, a marker before every interval but the first.
template <bool Writing, class CodeMcu>
void code_mcus(CompressRecord* record, uint32_t count, CodeMcu code_mcu) {
    ProgressiveEncoderState* state = state_of(record);
    state->bits.next_byte = record->destination->next_byte;
    state->bits.bytes_free = record->destination->bytes_free;
    const uint32_t spacing = record->restart_spacing;
    for (uint32_t i = 0; i < count; ++i) {
        if (spacing != 0) {
            if (state->restarts_to_go == 0) {
                write_progressive_restart<Writing>(state, state->next_restart_number);
                state->restarts_to_go = spacing;
                state->next_restart_number = (state->next_restart_number + 1) & 7;
            }
            --state->restarts_to_go;
        }
        code_mcu(state, i);
    }
    if (Writing && !huffman_settle_bits(record, state->bits))
        raise_error(record, message_suspension_not_allowed);
    record->destination->next_byte = state->bits.next_byte;
    record->destination->bytes_free = state->bits.bytes_free;
}

inline uint32_t magnitude(int32_t v) {
    return static_cast<uint32_t>(v < 0 ? -v : v);
}

template <bool Writing> void code_dc_first(ProgressiveEncoderState* state, BlockRow* blocks) {
    CompressRecord* record = state->record;
    for (int i = 0; i < record->mcu_block_count; ++i) {
        const int c = record->mcu_block_component[i];
        const int v = blocks[i][0][0] >> record->approx_low; // rounds toward minus infinity
        const int diff = v - state->last_dc[c];
        state->last_dc[c] = v;
        const int category = magnitude_category(magnitude(diff));
        if (category > max_dc_category)
            raise_error(record, message_coefficient_out_of_range);
        put_symbol<Writing>(state, record->scan_components[c]->dc_table_index, category);
        if (category != 0)
            put_bits<Writing>(state, static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), category);
    }
}

template <bool Writing> void code_dc_refine(ProgressiveEncoderState* state, BlockRow* blocks) {
    CompressRecord* record = state->record;
    for (int i = 0; i < record->mcu_block_count; ++i)
        put_bits<Writing>(state, static_cast<uint32_t>(blocks[i][0][0] >> record->approx_low), 1);
}

template <bool Writing>
void code_ac_first(ProgressiveEncoderState* state, const Coefficient* block) {
    CompressRecord* record = state->record;
    const int al = record->approx_low;
    // The point transform of an AC coefficient rounds toward zero: only
    // magnitudes of at least 2^Al are sent.
    uint64_t sent = state->band & zigzag_magnitude_mask(block, al);
    int previous = record->spectral_start - 1;
    while (sent != 0) {
        const int k = std::countr_zero(sent);
        sent &= sent - 1;
        const int x = block[natural_order_table[k]];
        const uint32_t m = magnitude(x) >> al;
        put_eob_run<Writing>(state);
        int run = k - previous - 1;
        for (; run > 15; run -= 16)
            put_symbol<Writing>(state, state->ac_table_number, symbol_zrl);
        const int category = magnitude_category(m);
        if (category > max_ac_category)
            raise_error(record, message_coefficient_out_of_range);
        put_symbol<Writing>(state, state->ac_table_number, (run << 4) + category);
        put_bits<Writing>(state, x > 0 ? m : ~m, category);
        previous = k;
    }
    if (previous < record->spectral_end && ++state->eob_run == max_eob_run)
        put_eob_run<Writing>(state);
}

// Set bits of a mask, without a library call where the baseline processor
// has no population-count instruction.
inline int count_set(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Appends to `bits` (newest lowest) the bits of `source` at the positions
// of `positions`, lowest position first.
inline void gather_correction_bits(uint64_t source, uint64_t positions, uint64_t& bits) {
    for (; positions != 0; positions &= positions - 1)
        bits = (bits << 1) | (source >> std::countr_zero(positions) & 1);
}

template <bool Writing>
void code_ac_refine(ProgressiveEncoderState* state, const Coefficient* block) {
    CompressRecord* record = state->record;
    // With a = |x| >> Al: a == 1 becomes non-zero in this scan; a >= 2 was
    // sent before and adds its bit 0 as a correction bit.
    uint64_t odd = 0;
    uint64_t large = 0;
    zigzag_refinement_masks(block, record->approx_low, odd, large);
    const uint64_t old = large & state->band;
    const uint64_t fresh = odd & ~large & state->band;
    const uint64_t correction = odd & old;

    int previous = record->spectral_start - 1; // the last new position coded
    uint64_t done = (uint64_t{2} << previous) - 1;
    for (uint64_t left = fresh; left != 0; left &= left - 1) {
        const int k = std::countr_zero(left);
        const uint64_t upto_k = k == 63 ? ~uint64_t{0} : (uint64_t{2} << k) - 1;
        const uint64_t segment = old & upto_k & ~done; // old positions before k
        done = upto_k;
        uint64_t bits = 0;
        uint32_t added = 0;
        int run = k - previous - 1 - count_set(segment); // zeros before k
        if (run > 15) {
            // A ZRL goes out at the first position its sixteen zeros reach,
            // with the correction bits gathered up to there.
            run = 0;
            int last = previous;
            for (uint64_t step = segment | (uint64_t{1} << k); step != 0; step &= step - 1) {
                const int position = std::countr_zero(step);
                run += position - last - 1;
                last = position;
                for (; run > 15; run -= 16) {
                    put_eob_run<Writing>(state);
                    put_symbol<Writing>(state, state->ac_table_number, symbol_zrl);
                    put_long_bits<Writing>(state, bits, added);
                    bits = 0;
                    added = 0;
                }
                if (position != k) {
                    bits = (bits << 1) | (correction >> position & 1);
                    ++added;
                }
            }
        } else if constexpr (Writing) {
            gather_correction_bits(correction, segment, bits);
            added = static_cast<uint32_t>(count_set(segment));
        }
        put_eob_run<Writing>(state);
        put_symbol<Writing>(state, state->ac_table_number, (run << 4) + 1);
        put_bits<Writing>(state, block[natural_order_table[k]] > 0 ? 1 : 0, 1);
        put_long_bits<Writing>(state, bits, added);
        previous = k;
    }
    // The band's end after the last new position: one more block in the EOB
    // run, with the correction bits of the old positions there.
    if (previous < record->spectral_end) {
        const uint64_t rest = old & ~done;
        uint64_t bits = 0;
        if constexpr (Writing)
            gather_correction_bits(correction, rest, bits);
        ++state->eob_run;
        append_correction_bits<Writing>(state, bits, static_cast<uint32_t>(count_set(rest)));
        if (state->eob_run == max_eob_run || state->correction_bit_count > correction_flush_limit)
            put_eob_run<Writing>(state);
    }
}

// The two entries of a scan kind: one MCU at a time, and a run of one-block
// MCUs.
template <bool Writing, void (*Code)(ProgressiveEncoderState*, BlockRow*)>
bool encode_mcu(CompressRecord* record, BlockRow* blocks) {
    code_mcus<Writing>(record, 1,
                       [&](ProgressiveEncoderState* state, uint32_t) { Code(state, blocks); });
    return true;
}

template <bool Writing, void (*Code)(ProgressiveEncoderState*, const Coefficient*)>
bool encode_ac_mcu(CompressRecord* record, BlockRow* blocks) {
    code_mcus<Writing>(
        record, 1, [&](ProgressiveEncoderState* state, uint32_t) { Code(state, blocks[0][0]); });
    return true;
}

template <bool Writing, void (*Code)(ProgressiveEncoderState*, const Coefficient*)>
void encode_ac_run(CompressRecord* record, BlockRow blocks, uint32_t count) {
    code_mcus<Writing>(record, count, [&](ProgressiveEncoderState* state, uint32_t i) {
        // The blocks a few ahead are asked for early: coding a block takes
        // less time than fetching it from memory.
        prefetch_block(blocks + i, prefetch_distance);
        Code(state, blocks[i]);
    });
}

void complete_progressive_pass(CompressRecord* record) {
    ProgressiveEncoderState* state = state_of(record);
    state->bits.next_byte = record->destination->next_byte;
    state->bits.bytes_free = record->destination->bytes_free;
    put_eob_run<true>(state);
    flush_bits(state);
    record->destination->next_byte = state->bits.next_byte;
    record->destination->bytes_free = state->bits.bytes_free;
}

bool refining_dc(const CompressRecord* record) {
    return record->spectral_start == 0 && record->approx_high != 0;
}

// Table number of a scan component: none (-1) for a DC refinement.
int scan_table_number(const CompressRecord* record, const ComponentInfo* component) {
    if (refining_dc(record))
        return -1;
    return record->spectral_start == 0 ? component->dc_table_index : component->ac_table_index;
}

void complete_progressive_gather_pass(CompressRecord* record) {
    ProgressiveEncoderState* state = state_of(record);
    put_eob_run<false>(state);
    const bool dc = record->spectral_start == 0;
    bool done[table_slot_count] = {};
    for (int i = 0; i < record->scan_component_count; ++i) {
        const int number = scan_table_number(record, record->scan_components[i]);
        if (number < 0 || done[number])
            continue;
        HuffmanTable*& table =
            dc ? record->dc_huffman_tables[number] : record->ac_huffman_tables[number];
        if (table == nullptr)
            table = new_huffman_table(record);
        build_optimal_huffman_table(record, table, state->count_tables[number]);
        done[number] = true;
    }
}

template <bool Writing> void select_scan_routines(CompressRecord* record, EntropyEncoder& pub) {
    if (record->spectral_start == 0) {
        pub.encode_mcu_blocks = record->approx_high == 0
                                    ? encode_mcu<Writing, code_dc_first<Writing>>
                                    : encode_mcu<Writing, code_dc_refine<Writing>>;
        pub.encode_block_run = nullptr;
    } else if (record->approx_high == 0) {
        pub.encode_mcu_blocks = encode_ac_mcu<Writing, code_ac_first<Writing>>;
        pub.encode_block_run = encode_ac_run<Writing, code_ac_first<Writing>>;
    } else {
        pub.encode_mcu_blocks = encode_ac_mcu<Writing, code_ac_refine<Writing>>;
        pub.encode_block_run = encode_ac_run<Writing, code_ac_refine<Writing>>;
    }
    pub.complete_pass = Writing ? complete_progressive_pass : complete_progressive_gather_pass;
}

void begin_progressive_pass(CompressRecord* record, bool gather_statistics) {
    ProgressiveEncoderState* state = state_of(record);
    state->record = record;
    const bool dc = record->spectral_start == 0;
    if (gather_statistics)
        select_scan_routines<false>(record, state->pub);
    else
        select_scan_routines<true>(record, state->pub);
    const int se = record->spectral_end;
    const uint64_t upto_se = se >= 63 ? ~uint64_t{0} : (uint64_t{2} << se) - 1;
    state->band = upto_se & ~((uint64_t{1} << record->spectral_start) - 1);

    for (int i = 0; i < record->scan_component_count; ++i) {
        state->last_dc[i] = 0;
        const ComponentInfo* component = record->scan_components[i];
        if (refining_dc(record))
            continue;
        const int number =
            checked_huffman_table_number(record, scan_table_number(record, component));
        if (!dc)
            state->ac_table_number = number;
        if (gather_statistics)
            reset_huffman_counts(record, state->count_tables[number]);
        else
            build_huffman_encode_table(record, dc, number, &state->encode_tables[number]);
    }
    state->eob_run = 0;
    clear_correction_bits(state);
    state->bits.bit_buffer = 0;
    state->bits.bit_count = 0;
    state->restarts_to_go = record->restart_spacing;
    state->next_restart_number = 0;
}

} // namespace

void init_progressive_huffman_encoder(CompressRecord* record) {
    auto* state = allocate_module<ProgressiveEncoderState>(record);
    record->entropy_encoder = &state->pub;
    state->pub.begin_pass = begin_progressive_pass;
    state->record = record;
}

} // namespace zendra::jpeg
