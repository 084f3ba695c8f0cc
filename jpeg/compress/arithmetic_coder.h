// The adaptive binary arithmetic coder of the arithmetic encoder: one
// decision at a time against a statistics bin (see arithmetic_model.h),
// bytes into the record's destination.
//
// C holds the base of the coding interval and A its size, renormalised to
// at least 0x8000. Output bytes come from bits 19..26 of C. A byte of 0xFF
// is held back, since a later carry turns it into 0x00 and increments the
// byte before it; 0x00 bytes are held back too and dropped when nothing
// non-zero follows them before the code stream ends. Every 0xFF written is
// followed by a stuffed 0x00. A destination that refuses bytes is message
// 26: this coder never suspends.
#pragma once

#include <cstdint>

#include "jpeg/common/arithmetic_model.h"
#include "jpeg/common/compress_record.h"

namespace zendra::jpeg {

struct ArithmeticCoder {
    int32_t c_register;
    int32_t a_register;
    int32_t stacked_ff;    // 0xFF bytes held back for a possible carry
    int32_t pending_zeros; // 0x00 bytes held back until a non-zero byte
    int32_t shift_counter; // shifts left until the next byte is due
    int32_t held_byte;     // the last byte below 0xFF not yet written; -1 none
};

// C, A and the shift counter while an MCU is coded: a local copy, so that
// they stay in machine registers (bin updates are byte stores, which the
// compiler must otherwise assume may change the stored coder).
struct ArithmeticRegisters {
    int32_t c;
    int32_t a;
    int32_t ct;
};

inline ArithmeticRegisters load_arithmetic_registers(const ArithmeticCoder* coder) {
    return {coder->c_register, coder->a_register, coder->shift_counter};
}
inline void store_arithmetic_registers(ArithmeticCoder* coder, const ArithmeticRegisters& r) {
    coder->c_register = r.c;
    coder->a_register = r.a;
    coder->shift_counter = r.ct;
}

// The state at the start of a code stream (a scan or a restart interval).
void reset_arithmetic_coder(ArithmeticCoder* coder);

// One byte into the destination, as it is (no stuffing).
void write_arithmetic_byte(int value, CompressRecord* record);

// Takes the byte in bits 19 and up of C, due after eight shifts, into the
// held bytes of `coder`; returns C without it.
int32_t produce_arithmetic_byte(ArithmeticCoder* coder, CompressRecord* record, int32_t c);

// Ends the code stream with the value of the final interval that has the
// most trailing zero bits, and writes what is held back.
void terminate_arithmetic_code(ArithmeticCoder* coder, CompressRecord* record);

// Codes `value` (0 or 1) with the estimate of `bin` and updates the bin.
inline void encode_arithmetic_decision(ArithmeticRegisters& r, ArithmeticCoder* coder,
                                       CompressRecord* record, uint8_t* bin, int value) {
    const int sv = *bin;
    const uint32_t entry = arith_state_table[sv & 0x7F];
    const int32_t qe = static_cast<int32_t>(entry >> 16);
    r.a -= qe;
    if (value != (sv >> 7)) {
        // The less probable symbol takes the upper subinterval of size Qe,
        // unless the MPS's has become the smaller one (they are exchanged).
        if (r.a >= qe) {
            r.c += r.a;
            r.a = qe;
        }
        *bin = static_cast<uint8_t>((sv & 0x80) ^ (entry & 0xFF));
    } else {
        if (r.a >= 0x8000)
            return;
        if (r.a < qe) {
            r.c += r.a;
            r.a = qe;
        }
        *bin = static_cast<uint8_t>((sv & 0x80) ^ ((entry >> 8) & 0xFF));
    }
    // Renormalise: A doubles until it is at least 0x8000, and C with it; a
    // byte is due at every eighth shift.
    int shifts = __builtin_clz(static_cast<uint32_t>(r.a)) - 16;
    r.a <<= shifts;
    while (shifts >= r.ct) {
        shifts -= r.ct;
        r.c = produce_arithmetic_byte(coder, record, r.c << r.ct);
        r.ct = 8;
    }
    r.c <<= shifts;
    r.ct -= shifts;
}

} // namespace zendra::jpeg
