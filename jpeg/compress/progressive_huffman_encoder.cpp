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
// One more block can always add its up to 63 correction bits below this.
constexpr uint32_t correction_flush_limit = correction_buffer_size - block_size + 1; // 937

struct ProgressiveEncoderState {
    EntropyEncoder pub;
    bool gathering;
    HuffmanBitWriter bits;
    CompressRecord* record;
    int last_dc[max_scan_components]; // on point-transformed values
    int ac_table_number;
    uint32_t eob_run;              // blocks whose end of block is pending
    uint32_t correction_bit_count; // correction bits buffered for that run
    uint8_t* correction_bits;      // one byte per bit, allocated at the first refinement
    uint32_t restarts_to_go;
    int next_restart_number;
    HuffmanEncodeTable* encode_tables[table_slot_count];
    HuffmanCount* count_tables[table_slot_count];
};

ProgressiveEncoderState* state_of(CompressRecord* record) {
    return reinterpret_cast<ProgressiveEncoderState*>(record->entropy_encoder);
}

inline void put_bits(ProgressiveEncoderState* state, uint32_t code, int size) {
    if (size == 0)
        raise_error(state->record, message_missing_huffman_code);
    if (state->gathering)
        return;
    if (!huffman_put_bits(state->record, state->bits, code, size))
        raise_error(state->record, message_suspension_not_allowed);
}

void flush_bits(ProgressiveEncoderState* state) {
    if (!huffman_flush_bits(state->record, state->bits))
        raise_error(state->record, message_suspension_not_allowed);
}

inline void put_symbol(ProgressiveEncoderState* state, int table_number, int symbol) {
    if (state->gathering) {
        ++state->count_tables[table_number][symbol];
        return;
    }
    const HuffmanEncodeTable* table = state->encode_tables[table_number];
    put_bits(state, table->code[symbol], table->length[symbol]);
}

// Buffered correction bits, one per entry, written in order (packed into
// words of up to 16 bits on the way).
void put_correction_bits(ProgressiveEncoderState* state, const uint8_t* bits, uint32_t count) {
    if (state->gathering)
        return;
    while (count > 0) {
        const uint32_t n = count < 16 ? count : 16;
        uint32_t word = 0;
        for (uint32_t i = 0; i < n; ++i)
            word = (word << 1) | bits[i];
        put_bits(state, word, static_cast<int>(n));
        bits += n;
        count -= n;
    }
}

// The pending EOB run as symbol r x 16 with r extra bits, then the
// correction bits buffered with it.
void put_eob_run(ProgressiveEncoderState* state) {
    if (state->eob_run == 0)
        return;
    const int r = magnitude_category(state->eob_run) - 1;
    if (r > 14)
        raise_error(state->record, message_missing_huffman_code);
    put_symbol(state, state->ac_table_number, r << 4);
    if (r != 0)
        put_bits(state, state->eob_run, r);
    state->eob_run = 0;
    put_correction_bits(state, state->correction_bits, state->correction_bit_count);
    state->correction_bit_count = 0;
}

void write_progressive_restart(ProgressiveEncoderState* state, int number) {
    put_eob_run(state);
    if (!state->gathering && !huffman_emit_restart(state->record, state->bits, number))
        raise_error(state->record, message_suspension_not_allowed);
    if (state->record->spectral_start == 0) {
        for (int& dc : state->last_dc)
            dc = 0;
    } else {
        state->eob_run = 0;
        state->correction_bit_count = 0;
    }
}

// Every MCU routine runs between these two: the output position travels in
// the encoder during the MCU, and restart intervals are counted as by the
// sequential encoder.
ProgressiveEncoderState* begin_mcu(CompressRecord* record) {
    ProgressiveEncoderState* state = state_of(record);
    state->bits.next_byte = record->destination->next_byte;
    state->bits.bytes_free = record->destination->bytes_free;
    if (record->restart_spacing != 0 && state->restarts_to_go == 0)
        write_progressive_restart(state, state->next_restart_number);
    return state;
}

bool end_mcu(CompressRecord* record, ProgressiveEncoderState* state) {
    if (!state->gathering && !huffman_settle_bits(record, state->bits))
        raise_error(record, message_suspension_not_allowed);
    record->destination->next_byte = state->bits.next_byte;
    record->destination->bytes_free = state->bits.bytes_free;
    if (record->restart_spacing != 0) {
        if (state->restarts_to_go == 0) {
            state->restarts_to_go = record->restart_spacing;
            state->next_restart_number = (state->next_restart_number + 1) & 7;
        }
        --state->restarts_to_go;
    }
    return true;
}

inline uint32_t magnitude(int32_t v) {
    return static_cast<uint32_t>(v < 0 ? -v : v);
}

bool encode_progressive_dc_first(CompressRecord* record, BlockRow* blocks) {
    ProgressiveEncoderState* state = begin_mcu(record);
    for (int i = 0; i < record->mcu_block_count; ++i) {
        const int c = record->mcu_block_component[i];
        const int v = blocks[i][0][0] >> record->approx_low; // rounds toward minus infinity
        const int diff = v - state->last_dc[c];
        state->last_dc[c] = v;
        const int category = magnitude_category(magnitude(diff));
        if (category > max_dc_category)
            raise_error(record, message_coefficient_out_of_range);
        put_symbol(state, record->scan_components[c]->dc_table_index, category);
        if (category != 0)
            put_bits(state, static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), category);
    }
    return end_mcu(record, state);
}

// The band Ss..Se of a zig-zag position mask.
uint64_t band_of(const CompressRecord* record, uint64_t mask) {
    const int ss = record->spectral_start;
    const int se = record->spectral_end;
    const uint64_t upto_se = se == 63 ? ~uint64_t{0} : (uint64_t{2} << se) - 1;
    return mask & upto_se & ~((uint64_t{1} << ss) - 1);
}

bool encode_progressive_ac_first(CompressRecord* record, BlockRow* blocks) {
    ProgressiveEncoderState* state = begin_mcu(record);
    const Coefficient* block = blocks[0][0];
    const int al = record->approx_low;
    // The point transform of an AC coefficient rounds toward zero: only
    // magnitudes of at least 2^Al are sent.
    uint64_t sent = band_of(record, zigzag_magnitude_mask(block, al));
    int previous = record->spectral_start - 1;
    while (sent != 0) {
        const int k = std::countr_zero(sent);
        sent &= sent - 1;
        const int x = block[natural_order_table[k]];
        const uint32_t m = magnitude(x) >> al;
        put_eob_run(state);
        int run = k - previous - 1;
        for (; run > 15; run -= 16)
            put_symbol(state, state->ac_table_number, symbol_zrl);
        const int category = magnitude_category(m);
        if (category > max_ac_category)
            raise_error(record, message_coefficient_out_of_range);
        put_symbol(state, state->ac_table_number, (run << 4) + category);
        put_bits(state, x > 0 ? m : ~m, category);
        previous = k;
    }
    if (previous < record->spectral_end && ++state->eob_run == max_eob_run)
        put_eob_run(state);
    return end_mcu(record, state);
}

bool encode_progressive_dc_refine(CompressRecord* record, BlockRow* blocks) {
    ProgressiveEncoderState* state = begin_mcu(record);
    for (int i = 0; i < record->mcu_block_count; ++i)
        put_bits(state, static_cast<uint32_t>(blocks[i][0][0] >> record->approx_low), 1);
    return end_mcu(record, state);
}

bool encode_progressive_ac_refine(CompressRecord* record, BlockRow* blocks) {
    ProgressiveEncoderState* state = begin_mcu(record);
    const Coefficient* block = blocks[0][0];
    const int al = record->approx_low;
    // Positions with |x| >> Al of 1 become non-zero in this scan; larger
    // ones were sent before and add their bit Al as a correction bit.
    const uint64_t present = band_of(record, zigzag_magnitude_mask(block, al));
    auto is_fresh = [&](int k) { return (magnitude(block[natural_order_table[k]]) >> al) == 1; };
    // The last new position (0 when none), found from the top: the band's
    // last coefficients are mostly new ones.
    int eob = 0;
    for (uint64_t left = present; left != 0;) {
        const int k = 63 - std::countl_zero(left);
        if (is_fresh(k)) {
            eob = k;
            break;
        }
        left ^= uint64_t{1} << k;
    }

    int run = 0;
    uint32_t added = 0; // correction bits appended by this block
    uint8_t* appended = state->correction_bits + state->correction_bit_count;
    int previous = record->spectral_start - 1;
    for (uint64_t left = present; left != 0; left &= left - 1) {
        const int k = std::countr_zero(left);
        run += k - previous - 1;
        previous = k;
        while (run > 15 && k <= eob) {
            put_eob_run(state);
            put_symbol(state, state->ac_table_number, symbol_zrl);
            run -= 16;
            put_correction_bits(state, appended, added);
            appended = state->correction_bits;
            added = 0;
        }
        const int x = block[natural_order_table[k]];
        const uint32_t m = magnitude(x) >> al;
        if (m != 1) {
            appended[added++] = static_cast<uint8_t>(m & 1);
            continue;
        }
        put_eob_run(state);
        put_symbol(state, state->ac_table_number, (run << 4) + 1);
        put_bits(state, x > 0 ? 1 : 0, 1);
        put_correction_bits(state, appended, added);
        appended = state->correction_bits;
        added = 0;
        run = 0;
    }
    run += record->spectral_end - previous;
    if (run > 0 || added > 0) {
        ++state->eob_run;
        state->correction_bit_count += added;
        if (state->eob_run == max_eob_run || state->correction_bit_count > correction_flush_limit)
            put_eob_run(state);
    }
    return end_mcu(record, state);
}

void complete_progressive_pass(CompressRecord* record) {
    ProgressiveEncoderState* state = state_of(record);
    state->bits.next_byte = record->destination->next_byte;
    state->bits.bytes_free = record->destination->bytes_free;
    put_eob_run(state);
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
    put_eob_run(state);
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

void begin_progressive_pass(CompressRecord* record, bool gather_statistics) {
    ProgressiveEncoderState* state = state_of(record);
    state->record = record;
    state->gathering = gather_statistics;
    const bool dc = record->spectral_start == 0;
    if (dc) {
        state->pub.encode_mcu_blocks =
            record->approx_high == 0 ? encode_progressive_dc_first : encode_progressive_dc_refine;
    } else if (record->approx_high == 0) {
        state->pub.encode_mcu_blocks = encode_progressive_ac_first;
    } else {
        state->pub.encode_mcu_blocks = encode_progressive_ac_refine;
        if (state->correction_bits == nullptr)
            state->correction_bits = static_cast<uint8_t*>(
                record->memory_manager->allocate_small(record, image_pool, correction_buffer_size));
    }
    state->pub.complete_pass =
        gather_statistics ? complete_progressive_gather_pass : complete_progressive_pass;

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
    state->correction_bit_count = 0;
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
