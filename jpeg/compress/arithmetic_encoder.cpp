// Arithmetic encoder: the coding models of sequential and progressive scans
// on the adaptive binary arithmetic coder (arithmetic_coder.h). Each scan
// is one code stream, or one per restart interval with RSTn between them:
//
//   coded data  [FF D0+n  coded data] ...
//
// There is no statistics pass: asking for one is message_feature_omitted.
#include <bit>
#include <cstring>

#include "jpeg/common/arithmetic_model.h"
#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/marker_codes.h"
#include "jpeg/compress/arithmetic_coder.h"
#include "jpeg/compress/compress_init.h"
#include "jpeg/compress/huffman_bits.h"

namespace zendra::jpeg {
namespace {

struct ArithmeticEncoder {
    EntropyEncoder pub; // first, so `entropy_encoder` points at it
    ArithmeticCoder coder;
    int32_t last_dc[max_scan_components];
    int32_t dc_context[max_scan_components];
    uint32_t restarts_to_go;
    int32_t next_restart_number;
    uint8_t* dc_statistics[arith_table_count];
    uint8_t* ac_statistics[arith_table_count];
};

ArithmeticEncoder* encoder_of(CompressRecord* record) {
    return reinterpret_cast<ArithmeticEncoder*>(record->entropy_encoder);
}

bool codes_dc(const CompressRecord* record) {
    return !record->progressive || (record->spectral_start == 0 && record->approx_high == 0);
}
bool codes_ac(const CompressRecord* record) {
    return !record->progressive || record->spectral_start != 0;
}

// Fresh statistics and predictions for the scan's components, as at the
// start of a scan and of every restart interval.
void reset_statistics(ArithmeticEncoder* e, CompressRecord* record) {
    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* component = record->scan_components[i];
        if (codes_dc(record)) {
            zeroed_statistics_area(record, e->dc_statistics, component->dc_table_index,
                                   arith_dc_area_size);
            e->last_dc[i] = 0;
            e->dc_context[i] = 0;
        }
        if (codes_ac(record))
            zeroed_statistics_area(record, e->ac_statistics, component->ac_table_index,
                                   arith_ac_area_size);
    }
}

void write_arithmetic_restart(ArithmeticEncoder* e, CompressRecord* record, int number) {
    terminate_arithmetic_code(&e->coder, record);
    write_arithmetic_byte(0xFF, record);
    write_arithmetic_byte(marker_rst0 + number, record);
    reset_statistics(e, record);
    reset_arithmetic_coder(&e->coder);
}

// One MCU being coded, with the coder's registers in locals. The helpers
// that take it are always inlined, so the registers never go to memory.
struct McuCoder {
    ArithmeticRegisters r;
    ArithmeticEncoder* e;
    CompressRecord* record;

    void code(uint8_t* bin, int value) {
        encode_arithmetic_decision(r, &e->coder, record, bin, value);
    }

    // An AC sign. Its bin is reset to state 0, MPS 0 before every sign, so
    // a fresh local bin stands in for it, with its estimate known when the
    // decision is compiled.
    void code_ac_sign(bool negative) {
        uint8_t bin = 0;
        code(&bin, negative);
    }
};

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The restart bookkeeping every MCU routine starts with.
ALWAYS_INLINE McuCoder begin_mcu(CompressRecord* record) {
    ArithmeticEncoder* e = encoder_of(record);
    if (record->restart_spacing != 0) {
        if (e->restarts_to_go == 0) {
            write_arithmetic_restart(e, record, e->next_restart_number);
            e->restarts_to_go = record->restart_spacing;
            e->next_restart_number = (e->next_restart_number + 1) & 7;
        }
        --e->restarts_to_go;
    }
    return {load_arithmetic_registers(&e->coder), e, record};
}

ALWAYS_INLINE bool end_mcu(const McuCoder& mcu) {
    store_arithmetic_registers(&mcu.e->coder, mcu.r);
    return true;
}

// The difference of DC value v to the prediction of scan component c.
ALWAYS_INLINE void encode_dc_difference(McuCoder& mcu, int c, int v) {
    ArithmeticEncoder* e = mcu.e;
    const CompressRecord* record = mcu.record;
    const int table = record->scan_components[c]->dc_table_index;
    uint8_t* area = e->dc_statistics[table];
    uint8_t* s0 = area + e->dc_context[c];
    int diff = v - e->last_dc[c];
    if (diff == 0) {
        mcu.code(s0, 0);
        e->dc_context[c] = 0;
        return;
    }
    e->last_dc[c] = v;
    mcu.code(s0, 1);
    uint8_t* bin;
    if (diff > 0) {
        mcu.code(s0 + 1, 0);
        bin = s0 + 2;
        e->dc_context[c] = arith_dc_context_positive;
    } else {
        diff = -diff;
        mcu.code(s0 + 1, 1);
        bin = s0 + 3;
        e->dc_context[c] = arith_dc_context_negative;
    }
    const int d = diff - 1;
    int m = 0;
    if (d > 0) {
        mcu.code(bin, 1);
        m = 1;
        bin = area + arith_dc_category_bins;
        for (int w = d >> 1; w != 0; w >>= 1) {
            mcu.code(bin, 1);
            m <<= 1;
            ++bin;
        }
    }
    mcu.code(bin, 0);
    if (m < (1 << record->arith_dc_lower[table]) >> 1)
        e->dc_context[c] = 0;
    else if (m > (1 << record->arith_dc_upper[table]) >> 1)
        e->dc_context[c] += arith_dc_context_large;
    bin += arith_magnitude_bin_offset;
    for (m >>= 1; m != 0; m >>= 1)
        mcu.code(bin, (d & m) != 0);
}

// A non-zero AC coefficient of magnitude v at zig-zag position k, whose
// zero / non-zero decision is at s + 1.
ALWAYS_INLINE void encode_ac_value(McuCoder& mcu, uint8_t* area, uint8_t* s, int k, int threshold,
                                   int v, bool negative) {
    mcu.code(s + 1, 1);
    mcu.code_ac_sign(negative);
    uint8_t* bin = s + 2;
    const int d = v - 1;
    int m = 0;
    if (d > 0) {
        mcu.code(bin, 1);
        m = 1;
        int w = d >> 1;
        if (w != 0) {
            mcu.code(bin, 1);
            m = 2;
            bin =
                area + (k <= threshold ? arith_ac_low_category_bins : arith_ac_high_category_bins);
            for (w >>= 1; w != 0; w >>= 1) {
                mcu.code(bin, 1);
                m <<= 1;
                ++bin;
            }
        }
    }
    mcu.code(bin, 0);
    bin += arith_magnitude_bin_offset;
    for (m >>= 1; m != 0; m >>= 1)
        mcu.code(bin, (d & m) != 0);
}

inline int magnitude(int x) {
    return x < 0 ? -x : x;
}

// Positions ss..se of a block, magnitudes shifted right by al (rounding
// toward zero), then end of block when the band is not full. The positions
// with a non-zero magnitude come from one mask of the block.
ALWAYS_INLINE void encode_ac_band(McuCoder& mcu, const ComponentInfo* component,
                                  const Coefficient* block, int ss, int se, int al) {
    ArithmeticEncoder* e = mcu.e;
    const CompressRecord* record = mcu.record;
    uint8_t* area = e->ac_statistics[component->ac_table_index];
    const int threshold = record->arith_ac_threshold[component->ac_table_index];
    const uint64_t upto_se = se == 63 ? ~uint64_t{0} : (uint64_t{2} << se) - 1;
    const uint64_t coded = zigzag_magnitude_mask(block, al) & upto_se & ~((uint64_t{1} << ss) - 1);
    const int end = coded == 0 ? ss : 64 - std::countl_zero(coded);
    int k = ss;
    while (k < end) {
        uint8_t* s = area + 3 * (k - 1);
        mcu.code(s, 0);
        while ((coded >> k & 1) == 0) {
            mcu.code(s + 1, 0);
            s += 3;
            ++k;
        }
        const int x = block[natural_order_table[k]];
        encode_ac_value(mcu, area, s, k, threshold, magnitude(x) >> al, x < 0);
        ++k;
    }
    if (k <= se)
        mcu.code(area + 3 * (k - 1), 1);
}

bool encode_arithmetic_sequential_mcu(CompressRecord* record, BlockRow* blocks) {
    McuCoder mcu = begin_mcu(record);
    for (int b = 0; b < record->mcu_block_count; ++b) {
        const Coefficient* block = *blocks[b];
        const int c = record->mcu_block_component[b];
        encode_dc_difference(mcu, c, block[0]);
        encode_ac_band(mcu, record->scan_components[c], block, 1, block_size - 1, 0);
    }
    return end_mcu(mcu);
}

bool encode_arithmetic_dc_first(CompressRecord* record, BlockRow* blocks) {
    McuCoder mcu = begin_mcu(record);
    for (int b = 0; b < record->mcu_block_count; ++b)
        encode_dc_difference(mcu, record->mcu_block_component[b],
                             (*blocks[b])[0] >> record->approx_low);
    return end_mcu(mcu);
}

bool encode_arithmetic_ac_first(CompressRecord* record, BlockRow* blocks) {
    McuCoder mcu = begin_mcu(record);
    encode_ac_band(mcu, record->scan_components[0], *blocks[0], record->spectral_start,
                   record->spectral_end, record->approx_low);
    return end_mcu(mcu);
}

bool encode_arithmetic_dc_refine(CompressRecord* record, BlockRow* blocks) {
    McuCoder mcu = begin_mcu(record);
    for (int b = 0; b < record->mcu_block_count; ++b) {
        uint8_t bin = 0;
        mcu.code(&bin, ((*blocks[b])[0] >> record->approx_low) & 1);
    }
    return end_mcu(mcu);
}

bool encode_arithmetic_ac_refine(CompressRecord* record, BlockRow* blocks) {
    McuCoder mcu = begin_mcu(record);
    const Coefficient* block = *blocks[0];
    const ComponentInfo* component = record->scan_components[0];
    uint8_t* area = mcu.e->ac_statistics[component->ac_table_index];
    const int ss = record->spectral_start;
    const int se = record->spectral_end;
    const int al = record->approx_low;
    const int ah = record->approx_high;
    auto at = [&](int k) { return magnitude(block[natural_order_table[k]]); };
    int end = se;
    while (end >= ss && (at(end) >> al) == 0)
        --end;
    ++end;
    // One past the end of block of the previous stage.
    int previous_end = end - 1;
    while (previous_end >= ss && (at(previous_end) >> ah) == 0)
        --previous_end;
    ++previous_end;
    int k = ss;
    while (k < end) {
        uint8_t* s = area + 3 * (k - 1);
        if (k >= previous_end)
            mcu.code(s, 0);
        for (;;) {
            const int shifted = at(k) >> al;
            if (shifted > 1) { // non-zero before: its correction bit
                mcu.code(s + 2, shifted & 1);
                break;
            }
            if (shifted == 1) { // newly non-zero: its sign
                mcu.code(s + 1, 1);
                mcu.code_ac_sign(block[natural_order_table[k]] < 0);
                break;
            }
            mcu.code(s + 1, 0);
            s += 3;
            ++k;
        }
        ++k;
    }
    if (k <= se)
        mcu.code(area + 3 * (k - 1), 1);
    return end_mcu(mcu);
}

void complete_arithmetic_pass(CompressRecord* record) {
    terminate_arithmetic_code(&encoder_of(record)->coder, record);
}

// A conditioning table the DAC segment cannot carry, or one our decoder
// would refuse (lower bound above the upper), is refused here.
void check_conditioning(CompressRecord* record, int table) {
    const int lower = record->arith_dc_lower[table];
    const int upper = record->arith_dc_upper[table];
    if (lower > 15 || upper > 15 || lower > upper)
        raise_error(record, message_bad_dac_value, {lower + 16 * upper});
}

void begin_arithmetic_pass(CompressRecord* record, bool gather_statistics) {
    if (gather_statistics)
        raise_error(record, message_feature_omitted);
    ArithmeticEncoder* e = encoder_of(record);
    const bool dc = record->spectral_start == 0;
    if (!record->progressive)
        e->pub.encode_mcu_blocks = encode_arithmetic_sequential_mcu;
    else if (record->approx_high == 0)
        e->pub.encode_mcu_blocks = dc ? encode_arithmetic_dc_first : encode_arithmetic_ac_first;
    else
        e->pub.encode_mcu_blocks = dc ? encode_arithmetic_dc_refine : encode_arithmetic_ac_refine;
    reset_statistics(e, record);
    if (codes_dc(record))
        for (int i = 0; i < record->scan_component_count; ++i)
            check_conditioning(record, record->scan_components[i]->dc_table_index);
    reset_arithmetic_coder(&e->coder);
    e->restarts_to_go = record->restart_spacing;
    e->next_restart_number = 0;
}

} // namespace

void init_arithmetic_encoder(CompressRecord* record) {
    auto* e = allocate_module<ArithmeticEncoder>(record);
    record->entropy_encoder = &e->pub;
    e->pub.begin_pass = begin_arithmetic_pass;
    e->pub.complete_pass = complete_arithmetic_pass;
    for (int t = 0; t < arith_table_count; ++t) {
        e->dc_statistics[t] = nullptr;
        e->ac_statistics[t] = nullptr;
    }
}

} // namespace zendra::jpeg
