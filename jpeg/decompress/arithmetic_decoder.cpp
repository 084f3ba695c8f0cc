// Arithmetic decoder: the inverse of the arithmetic encoder for sequential
// and progressive scans, with the same state machine, statistics areas and
// conditioning.
//
// Input bytes are taken with their stuffing removed (FF 00 is one 0xFF).
// Any other FF xx is a marker: it is left in `pending_marker` and the coder
// is fed zero bits from then on, which is how every interval ends. Corrupt
// data is warning 118, after which the interval's remaining MCUs are left
// undecoded until the next restart marker or scan. This decoder never
// suspends: a source with no data is message_suspension_not_allowed.
#include <algorithm>

#include "jpeg/common/arithmetic_model.h"
#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/arithmetic_decoder.h"
#include "jpeg/decompress/progression_tracking.h"

namespace zendra::jpeg {
namespace {

constexpr int32_t interval_start = -16; // two bytes to load before decoding
constexpr int32_t error_state = -1;

// A statistics bin as this decoder keeps it: not the bin byte but its
// word of `arith_bin_table` (Qe, and the words' indices after an MPS and an
// LPS, the MPS in bit 15), so a decision needs one load, not two in a row.
using Bin = uint32_t;
inline constexpr Bin fresh_bin = arith_bin_table.word[0]; // state 0, MPS 0

struct ArithmeticDecoder {
    EntropyDecoder pub; // first, so `entropy_decoder` points at it
    int32_t c_register;
    int32_t a_register;
    int32_t shift_counter; // unread bits in C; interval_start or error_state
    int32_t last_dc[max_scan_components];
    int32_t dc_context[max_scan_components];
    uint32_t restarts_to_go;
    Bin* dc_statistics[arith_table_count];
    Bin* ac_statistics[arith_table_count];
    uint8_t* dc_storage[arith_table_count]; // the areas as allocated
    uint8_t* ac_storage[arith_table_count];
};

ArithmeticDecoder* decoder_of(DecompressRecord* record) {
    return reinterpret_cast<ArithmeticDecoder*>(record->entropy_decoder);
}

int read_arithmetic_byte(DecompressRecord* record) {
    SourceManager* source = record->source;
    if (source->bytes_left == 0 && !source->refill(record))
        raise_error(record, message_suspension_not_allowed);
    --source->bytes_left;
    return *source->next_byte++;
}

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The coder while one MCU is decoded: registers and the source position in
// locals, so that they stay in machine registers (bin updates are byte
// stores, which the compiler must otherwise assume may change them).
//
// C is kept as x = C shifted left by 8 - ct: the code value then always
// sits at the same place, and a decision compares against (A - Qe) << 8
// instead of shifting by the counter; only renormalisation shifts.
struct McuDecoder {
    uint32_t x;
    int32_t a;
    int32_t ct;
    const uint8_t* next;
    uint32_t left;
    bool at_marker; // a marker has been met: zero bits from now on
    ArithmeticDecoder* d;
    DecompressRecord* record;
};

struct ByteTaken {
    int value;
    const uint8_t* next;
    uint32_t left;
    bool at_marker;
};

// The next data byte the slow way: at a 0xFF, at the end of the buffer or
// after a marker. FF 00 is one 0xFF; FF FF ... xx is the marker xx, left in
// `pending_marker`, and a zero byte.
ByteTaken take_byte_slowly(DecompressRecord* record, const uint8_t* next, uint32_t left,
                           bool at_marker) {
    if (at_marker)
        return {0, next, left, true};
    SourceManager* source = record->source;
    source->next_byte = next;
    source->bytes_left = left;
    int value = read_arithmetic_byte(record);
    if (value == 0xFF) {
        do
            value = read_arithmetic_byte(record);
        while (value == 0xFF);
        if (value == 0) {
            value = 0xFF;
        } else {
            record->pending_marker = value;
            value = 0;
        }
    }
    return {value, source->next_byte, source->bytes_left, record->pending_marker != 0};
}

ALWAYS_INLINE int take_byte(McuDecoder& m) {
    if (m.left != 0 && *m.next != 0xFF && !m.at_marker) {
        --m.left;
        return *m.next++;
    }
    const ByteTaken taken = take_byte_slowly(m.record, m.next, m.left, m.at_marker);
    m.next = taken.next;
    m.left = taken.left;
    m.at_marker = taken.at_marker;
    return taken.value;
}

ALWAYS_INLINE int decode_arithmetic_decision(McuDecoder& m, Bin* bin) {
    if (m.a < 0x8000) {
        // Renormalise: A doubles until it is at least 0x8000, and C with
        // it; a byte comes in below the unread bits whenever they run out.
        const int shifts = __builtin_clz(static_cast<uint32_t>(m.a)) - 16;
        m.a <<= shifts;
        m.x <<= shifts;
        m.ct -= shifts;
        while (m.ct < 0) {
            m.x |= static_cast<uint32_t>(take_byte(m)) << -m.ct;
            m.ct += 8;
        }
    }
    const uint32_t word = *bin;
    const int32_t qe = static_cast<int32_t>(word >> 16);
    const int mps = static_cast<int>(word >> 15) & 1;
    m.a -= qe;
    const uint32_t t = static_cast<uint32_t>(m.a) << 8;
    if (m.x >= t) {
        // The upper subinterval of size Qe: the LPS, unless the two were
        // exchanged. The exchange is close to a coin toss near Qe = 0.5,
        // so it picks values instead of branching.
        m.x -= t;
        const int lps = m.a >= qe;
        m.a = qe;
        *bin = arith_bin_table.word[(lps ? word : word >> 8) & 0xFF];
        return mps ^ lps;
    }
    if (m.a < 0x8000) {
        // The lower one, and A needs renormalising: the MPS, unless
        // exchanged. Otherwise an MPS that keeps its state.
        const int lps = m.a < qe;
        *bin = arith_bin_table.word[(lps ? word : word >> 8) & 0xFF];
        return mps ^ lps;
    }
    return mps;
}

// An AC sign. Its bin is reset to state 0, MPS 0 before every sign, so a
// fresh local bin stands in for it: its estimate is then known when the
// decision is compiled, and no store and reload of the bin delays it.
ALWAYS_INLINE int decode_ac_sign(McuDecoder& m) {
    Bin bin = fresh_bin;
    return decode_arithmetic_decision(m, &bin);
}

bool codes_dc(const DecompressRecord* record) {
    return !record->progressive || (record->spectral_start == 0 && record->approx_high == 0);
}
bool codes_ac(const DecompressRecord* record) {
    return !record->progressive || record->spectral_start != 0;
}

// The area of `table` with every bin at state 0, MPS 0: the shared
// allocator's zeroed bytes, filled with the fresh bin's word.
void fresh_statistics_area(DecompressRecord* record, uint8_t** storage, Bin** slots, int table,
                           int size) {
    uint8_t* bytes =
        zeroed_statistics_area(record, storage, table, size * static_cast<int>(sizeof(Bin)));
    slots[table] = reinterpret_cast<Bin*>(bytes);
    std::fill(slots[table], slots[table] + size, fresh_bin);
}

// Fresh statistics, predictions and coder registers, as at the start of a
// scan and of every restart interval.
void reset_interval(DecompressRecord* record, ArithmeticDecoder* d) {
    for (int i = 0; i < record->scan_component_count; ++i) {
        const ComponentInfo* component = record->scan_components[i];
        if (codes_dc(record)) {
            fresh_statistics_area(record, d->dc_storage, d->dc_statistics,
                                  component->dc_table_index, arith_dc_area_size);
            d->last_dc[i] = 0;
            d->dc_context[i] = 0;
        }
        if (codes_ac(record))
            fresh_statistics_area(record, d->ac_storage, d->ac_statistics,
                                  component->ac_table_index, arith_ac_area_size);
    }
    d->c_register = 0;
    d->a_register = 0;
    d->shift_counter = interval_start;
    d->restarts_to_go = record->restart_spacing;
}

void handle_arithmetic_restart(DecompressRecord* record, ArithmeticDecoder* d) {
    if (!record->marker_reader->expect_restart(record))
        raise_error(record, message_suspension_not_allowed);
    reset_interval(record, d);
}

// The restart step every routine begins with.
ArithmeticDecoder* begin_mcu(DecompressRecord* record) {
    ArithmeticDecoder* d = decoder_of(record);
    if (record->restart_spacing != 0) {
        if (d->restarts_to_go == 0)
            handle_arithmetic_restart(record, d);
        --d->restarts_to_go;
    }
    return d;
}

// The registers into locals. At the start of an interval the first two
// bytes come in and A becomes 0x10000, as the first renormalisation of an
// empty coder would make them.
ALWAYS_INLINE McuDecoder load_decoder(DecompressRecord* record, ArithmeticDecoder* d) {
    McuDecoder m{static_cast<uint32_t>(d->c_register),
                 d->a_register,
                 d->shift_counter,
                 record->source->next_byte,
                 record->source->bytes_left,
                 record->pending_marker != 0,
                 d,
                 record};
    if (m.ct == interval_start) {
        m.x = static_cast<uint32_t>(take_byte(m)) << 8;
        m.x |= static_cast<uint32_t>(take_byte(m));
        m.ct = 0;
        m.a = 0x10000;
    }
    m.x <<= 8 - m.ct;
    return m;
}

ALWAYS_INLINE bool store_decoder(const McuDecoder& m) {
    m.d->c_register = static_cast<int32_t>(m.x >> (8 - m.ct));
    m.d->a_register = m.a;
    m.d->shift_counter = m.ct;
    m.record->source->next_byte = m.next;
    m.record->source->bytes_left = m.left;
    return true;
}

// Corrupt data: warning 118, and nothing more is decoded in this interval.
bool enter_error_state(McuDecoder& m) {
    store_decoder(m);
    report_warning(m.record, message_bad_arithmetic_code);
    m.d->shift_counter = error_state;
    return true;
}

Coefficient clamp_coefficient(int32_t v) {
    return static_cast<Coefficient>(std::clamp<int32_t>(v, -32768, 32767));
}

// The magnitude bits below the category bit m, from bin on.
ALWAYS_INLINE int32_t decode_magnitude_bits(McuDecoder& mcu, Bin* bin, int32_t m) {
    int32_t v = m;
    for (m >>= 1; m != 0; m >>= 1)
        if (decode_arithmetic_decision(mcu, bin))
            v |= m;
    return v;
}

// The DC value of scan component c after one coded difference; false on
// corrupt data.
ALWAYS_INLINE bool decode_dc_value(McuDecoder& mcu, int c) {
    ArithmeticDecoder* d = mcu.d;
    const int table = mcu.record->scan_components[c]->dc_table_index;
    Bin* area = d->dc_statistics[table];
    Bin* s0 = area + d->dc_context[c];
    if (!decode_arithmetic_decision(mcu, s0)) {
        d->dc_context[c] = 0;
        return true;
    }
    const int sign = decode_arithmetic_decision(mcu, s0 + 1);
    Bin* bin = s0 + 2 + sign;
    int32_t m = decode_arithmetic_decision(mcu, bin);
    if (m != 0) {
        bin = area + arith_dc_category_bins;
        while (decode_arithmetic_decision(mcu, bin)) {
            if ((m <<= 1) == arith_magnitude_limit)
                return false;
            ++bin;
        }
    }
    if (m < (1 << mcu.record->arith_dc_lower[table]) >> 1)
        d->dc_context[c] = 0;
    else if (m > (1 << mcu.record->arith_dc_upper[table]) >> 1)
        d->dc_context[c] = 12 + 4 * sign;
    else
        d->dc_context[c] = 4 + 4 * sign;
    int32_t v = decode_magnitude_bits(mcu, bin + arith_magnitude_bin_offset, m) + 1;
    if (sign)
        v = -v;
    d->last_dc[c] = clamp_coefficient(d->last_dc[c] + v);
    return true;
}

// Coefficients ss..se of a block (values shifted left by al); false on
// corrupt data.
ALWAYS_INLINE bool decode_ac_band(McuDecoder& mcu, const ComponentInfo* component,
                                  Coefficient* block, int ss, int se, int al) {
    Bin* area = mcu.d->ac_statistics[component->ac_table_index];
    const int threshold = mcu.record->arith_ac_threshold[component->ac_table_index];
    for (int k = ss; k <= se; ++k) {
        Bin* s = area + 3 * (k - 1);
        if (decode_arithmetic_decision(mcu, s))
            return true; // end of block
        while (!decode_arithmetic_decision(mcu, s + 1)) {
            s += 3;
            if (++k > se)
                return false;
        }
        const int sign = decode_ac_sign(mcu);
        Bin* bin = s + 2;
        int32_t m = decode_arithmetic_decision(mcu, bin);
        if (m != 0 && decode_arithmetic_decision(mcu, bin)) {
            m = 2;
            bin =
                area + (k <= threshold ? arith_ac_low_category_bins : arith_ac_high_category_bins);
            while (decode_arithmetic_decision(mcu, bin)) {
                if ((m <<= 1) == arith_magnitude_limit)
                    return false;
                ++bin;
            }
        }
        int32_t v = decode_magnitude_bits(mcu, bin + arith_magnitude_bin_offset, m) + 1;
        if (sign)
            v = -v;
        block[natural_order_table[k]] = clamp_coefficient(v * (int32_t{1} << al));
    }
    return true;
}

bool decode_arithmetic_sequential_mcu(DecompressRecord* record, BlockRow* blocks) {
    ArithmeticDecoder* d = begin_mcu(record);
    if (d->shift_counter == error_state)
        return true;
    McuDecoder mcu = load_decoder(record, d);
    for (int b = 0; b < record->mcu_block_count; ++b) {
        Coefficient* block = *blocks[b];
        const int c = record->mcu_block_component[b];
        if (!decode_dc_value(mcu, c))
            return enter_error_state(mcu);
        block[0] = static_cast<Coefficient>(d->last_dc[c]);
        if (!decode_ac_band(mcu, record->scan_components[c], block, 1, block_size - 1, 0))
            return enter_error_state(mcu);
    }
    return store_decoder(mcu);
}

bool decode_arithmetic_dc_first(DecompressRecord* record, BlockRow* blocks) {
    ArithmeticDecoder* d = begin_mcu(record);
    if (d->shift_counter == error_state)
        return true;
    McuDecoder mcu = load_decoder(record, d);
    for (int b = 0; b < record->mcu_block_count; ++b) {
        const int c = record->mcu_block_component[b];
        if (!decode_dc_value(mcu, c))
            return enter_error_state(mcu);
        (*blocks[b])[0] = clamp_coefficient(d->last_dc[c] * (int32_t{1} << record->approx_low));
    }
    return store_decoder(mcu);
}

bool decode_arithmetic_ac_first(DecompressRecord* record, BlockRow* blocks) {
    ArithmeticDecoder* d = begin_mcu(record);
    if (d->shift_counter == error_state)
        return true;
    McuDecoder mcu = load_decoder(record, d);
    if (!decode_ac_band(mcu, record->scan_components[0], *blocks[0], record->spectral_start,
                        record->spectral_end, record->approx_low))
        return enter_error_state(mcu);
    return store_decoder(mcu);
}

// No error-state test: nothing in a DC refinement scan can enter it.
bool decode_arithmetic_dc_refine(DecompressRecord* record, BlockRow* blocks) {
    McuDecoder mcu = load_decoder(record, begin_mcu(record));
    const int bit = 1 << record->approx_low;
    for (int b = 0; b < record->mcu_block_count; ++b) {
        Bin bin = fresh_bin;
        if (decode_arithmetic_decision(mcu, &bin))
            (*blocks[b])[0] = static_cast<Coefficient>((*blocks[b])[0] | bit);
    }
    return store_decoder(mcu);
}

bool decode_arithmetic_ac_refine(DecompressRecord* record, BlockRow* blocks) {
    ArithmeticDecoder* d = begin_mcu(record);
    if (d->shift_counter == error_state)
        return true;
    McuDecoder mcu = load_decoder(record, d);
    Coefficient* block = *blocks[0];
    const ComponentInfo* component = record->scan_components[0];
    Bin* area = d->ac_statistics[component->ac_table_index];
    const int se = record->spectral_end;
    const int32_t p = int32_t{1} << record->approx_low;
    const int32_t n = -p;
    // One past the end of block of the previous stage.
    int previous_end = se;
    while (previous_end > 0 && block[natural_order_table[previous_end]] == 0)
        --previous_end;
    ++previous_end;
    for (int k = record->spectral_start; k <= se; ++k) {
        Bin* s = area + 3 * (k - 1);
        if (k >= previous_end && decode_arithmetic_decision(mcu, s))
            break; // end of block
        for (;;) {
            Coefficient* x = &block[natural_order_table[k]];
            if (*x != 0) {
                if (decode_arithmetic_decision(mcu, s + 2))
                    *x = clamp_coefficient(*x + (*x < 0 ? n : p));
                break;
            }
            if (decode_arithmetic_decision(mcu, s + 1)) {
                *x = static_cast<Coefficient>(decode_ac_sign(mcu) ? n : p);
                break;
            }
            s += 3;
            if (++k > se)
                return enter_error_state(mcu);
        }
    }
    return store_decoder(mcu);
}

void begin_arithmetic_scan(DecompressRecord* record) {
    ArithmeticDecoder* d = decoder_of(record);
    const int ss = record->spectral_start;
    const int se = record->spectral_end;
    const int ah = record->approx_high;
    const int al = record->approx_low;
    if (record->progressive) {
        check_progressive_scan(record);
        if (ah == 0)
            d->pub.decode_mcu_blocks =
                ss == 0 ? decode_arithmetic_dc_first : decode_arithmetic_ac_first;
        else
            d->pub.decode_mcu_blocks =
                ss == 0 ? decode_arithmetic_dc_refine : decode_arithmetic_ac_refine;
    } else {
        if (ss != 0 || se != block_size - 1 || ah != 0 || al != 0)
            report_warning(record, message_bad_sequential_sos);
        d->pub.decode_mcu_blocks = decode_arithmetic_sequential_mcu;
    }
    reset_interval(record, d);
}

} // namespace

void init_arithmetic_decoder(DecompressRecord* record) {
    MemoryManager* memory = record->memory_manager;
    auto* d = static_cast<ArithmeticDecoder*>(
        memory->allocate_small(record, image_pool, sizeof(ArithmeticDecoder)));
    zero_memory(d, sizeof(ArithmeticDecoder));
    record->entropy_decoder = &d->pub;
    d->pub.begin_scan = begin_arithmetic_scan;
    for (int t = 0; t < arith_table_count; ++t) {
        d->dc_statistics[t] = nullptr;
        d->ac_statistics[t] = nullptr;
        d->dc_storage[t] = nullptr;
        d->ac_storage[t] = nullptr;
    }
    if (record->progressive)
        init_coefficient_progress(record);
}

} // namespace zendra::jpeg
