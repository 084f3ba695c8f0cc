// What the arithmetic encoder and decoder share: the probability-estimation
// state machine of the adaptive binary coder and the layout of the
// statistics areas the coding models keep their bins in.
//
// A bin is one byte: bit 7 the more probable symbol (MPS), bits 0..6 the
// index of its state in `arith_state_table`. A zeroed bin is state 0, MPS 0.
//
// Each state is one word:
//   bits 16..31  Qe, the estimated probability of the less probable symbol
//   bits  8..15  the next state after coding an MPS
//   bit   7      set when an LPS swaps the MPS
//   bits  0..6   the next state after coding an LPS
// so a bin becomes (bin & 0x80) ^ (low byte) after an LPS and
// (bin & 0x80) ^ (second byte) after an MPS that renormalises.
#pragma once

#include <cstdint>

#include "jpeg/common/engine_types.h"

namespace zendra::jpeg {

inline constexpr int arith_state_count = 113;

namespace arith_detail {
constexpr uint32_t state(uint32_t qe, uint32_t next_mps, uint32_t next_lps, bool swap) {
    return qe << 16 | next_mps << 8 | (swap ? 0x80u : 0u) | next_lps;
}
} // namespace arith_detail

inline constexpr uint32_t arith_state_table[arith_state_count] = {
    // clang-format off
    arith_detail::state(0x5A1D,   1,   1, true),  arith_detail::state(0x2586,  2,  14, false),
    arith_detail::state(0x1114,   3,  16, false), arith_detail::state(0x080B,  4,  18, false),
    arith_detail::state(0x03D8,   5,  20, false), arith_detail::state(0x01DA,  6,  23, false),
    arith_detail::state(0x00E5,   7,  25, false), arith_detail::state(0x006F,  8,  28, false),
    arith_detail::state(0x0036,   9,  30, false), arith_detail::state(0x001A, 10,  33, false),
    arith_detail::state(0x000D,  11,  35, false), arith_detail::state(0x0006, 12,   9, false),
    arith_detail::state(0x0003,  13,  10, false), arith_detail::state(0x0001, 13,  12, false),
    arith_detail::state(0x5A7F,  15,  15, true),  arith_detail::state(0x3F25, 16,  36, false),
    arith_detail::state(0x2CF2,  17,  38, false), arith_detail::state(0x207C, 18,  39, false),
    arith_detail::state(0x17B9,  19,  40, false), arith_detail::state(0x1182, 20,  42, false),
    arith_detail::state(0x0CEF,  21,  43, false), arith_detail::state(0x09A1, 22,  45, false),
    arith_detail::state(0x072F,  23,  46, false), arith_detail::state(0x055C, 24,  48, false),
    arith_detail::state(0x0406,  25,  49, false), arith_detail::state(0x0303, 26,  51, false),
    arith_detail::state(0x0240,  27,  52, false), arith_detail::state(0x01B1, 28,  54, false),
    arith_detail::state(0x0144,  29,  56, false), arith_detail::state(0x00F5, 30,  57, false),
    arith_detail::state(0x00B7,  31,  59, false), arith_detail::state(0x008A, 32,  60, false),
    arith_detail::state(0x0068,  33,  62, false), arith_detail::state(0x004E, 34,  63, false),
    arith_detail::state(0x003B,  35,  32, false), arith_detail::state(0x002C,  9,  33, false),
    arith_detail::state(0x5AE1,  37,  37, true),  arith_detail::state(0x484C, 38,  64, false),
    arith_detail::state(0x3A0D,  39,  65, false), arith_detail::state(0x2EF1, 40,  67, false),
    arith_detail::state(0x261F,  41,  68, false), arith_detail::state(0x1F33, 42,  69, false),
    arith_detail::state(0x19A8,  43,  70, false), arith_detail::state(0x1518, 44,  72, false),
    arith_detail::state(0x1177,  45,  73, false), arith_detail::state(0x0E74, 46,  74, false),
    arith_detail::state(0x0BFB,  47,  75, false), arith_detail::state(0x09F8, 48,  77, false),
    arith_detail::state(0x0861,  49,  78, false), arith_detail::state(0x0706, 50,  79, false),
    arith_detail::state(0x05CD,  51,  48, false), arith_detail::state(0x04DE, 52,  50, false),
    arith_detail::state(0x040F,  53,  50, false), arith_detail::state(0x0363, 54,  51, false),
    arith_detail::state(0x02D4,  55,  52, false), arith_detail::state(0x025C, 56,  53, false),
    arith_detail::state(0x01F8,  57,  54, false), arith_detail::state(0x01A4, 58,  55, false),
    arith_detail::state(0x0160,  59,  56, false), arith_detail::state(0x0125, 60,  57, false),
    arith_detail::state(0x00F6,  61,  58, false), arith_detail::state(0x00CB, 62,  59, false),
    arith_detail::state(0x00AB,  63,  61, false), arith_detail::state(0x008F, 32,  61, false),
    arith_detail::state(0x5B12,  65,  65, true),  arith_detail::state(0x4D04, 66,  80, false),
    arith_detail::state(0x412C,  67,  81, false), arith_detail::state(0x37D8, 68,  82, false),
    arith_detail::state(0x2FE8,  69,  83, false), arith_detail::state(0x293C, 70,  84, false),
    arith_detail::state(0x2379,  71,  86, false), arith_detail::state(0x1EDF, 72,  87, false),
    arith_detail::state(0x1AA9,  73,  87, false), arith_detail::state(0x174E, 74,  72, false),
    arith_detail::state(0x1424,  75,  72, false), arith_detail::state(0x119C, 76,  74, false),
    arith_detail::state(0x0F6B,  77,  74, false), arith_detail::state(0x0D51, 78,  75, false),
    arith_detail::state(0x0BB6,  79,  77, false), arith_detail::state(0x0A40, 48,  77, false),
    arith_detail::state(0x5832,  81,  80, true),  arith_detail::state(0x4D1C, 82,  88, false),
    arith_detail::state(0x438E,  83,  89, false), arith_detail::state(0x3BDD, 84,  90, false),
    arith_detail::state(0x34EE,  85,  91, false), arith_detail::state(0x2EAE, 86,  92, false),
    arith_detail::state(0x299A,  87,  93, false), arith_detail::state(0x2516, 71,  86, false),
    arith_detail::state(0x5570,  89,  88, true),  arith_detail::state(0x4CA9, 90,  95, false),
    arith_detail::state(0x44D9,  91,  96, false), arith_detail::state(0x3E22, 92,  97, false),
    arith_detail::state(0x3824,  93,  99, false), arith_detail::state(0x32B4, 94,  99, false),
    arith_detail::state(0x2E17,  86,  93, false), arith_detail::state(0x56A8, 96,  95, true),
    arith_detail::state(0x4F46,  97, 101, false), arith_detail::state(0x47E5, 98, 102, false),
    arith_detail::state(0x41CF,  99, 103, false), arith_detail::state(0x3C3D, 100, 104, false),
    arith_detail::state(0x375E,  93,  99, false), arith_detail::state(0x5231, 102, 105, false),
    arith_detail::state(0x4C0F, 103, 106, false), arith_detail::state(0x4639, 104, 107, false),
    arith_detail::state(0x415E,  99, 103, false), arith_detail::state(0x5627, 106, 105, true),
    arith_detail::state(0x50E7, 107, 108, false), arith_detail::state(0x4B85, 103, 109, false),
    arith_detail::state(0x5597, 109, 110, false), arith_detail::state(0x504F, 107, 111, false),
    arith_detail::state(0x5A10, 111, 110, true),  arith_detail::state(0x5522, 109, 112, false),
    arith_detail::state(0x59EB, 111, 112, true),
    // clang-format on
};

// Every next state lies inside the table, so a bin can never index past it
// whatever the data.
constexpr bool arith_states_closed() {
    for (uint32_t word : arith_state_table)
        if (((word >> 8) & 0xFF) >= arith_state_count || (word & 0x7F) >= arith_state_count)
            return false;
    return true;
}
static_assert(arith_states_closed(), "a next state outside the table");

// The state word of every bin byte, MPS bit included, with the bin's next
// values already carrying their MPS bit: Qe in bits 16..31, the bin after
// an MPS that renormalises in bits 8..15 and after an LPS in bits 0..7. One
// lookup of the bin as it is, and no masking or XOR per decision. Bytes
// whose state is past the table never occur in a bin; they read state 0.
struct ArithBinTable {
    uint32_t word[256];
};

constexpr ArithBinTable make_arith_bin_table() {
    ArithBinTable table{};
    for (uint32_t bin = 0; bin < 256; ++bin) {
        const uint32_t mps = bin & 0x80;
        const uint32_t state = bin & 0x7F;
        const uint32_t word = arith_state_table[state < arith_state_count ? state : 0];
        const uint32_t after_mps = mps ^ ((word >> 8) & 0xFF);
        const uint32_t after_lps = mps ^ (word & 0xFF);
        table.word[bin] = (word & 0xFFFF0000u) | after_mps << 8 | after_lps;
    }
    return table;
}

inline constexpr ArithBinTable arith_bin_table = make_arith_bin_table();

// ---- Statistics areas, one of each kind per conditioning table ----

inline constexpr int arith_dc_area_size = 64;
inline constexpr int arith_ac_area_size = 256;

// DC area: the coding of a difference starts at its context 0, 4, 8, 12 or
// 16 (zero / non-zero, sign, first magnitude decision for either sign).
inline constexpr int arith_dc_context_positive = 4;
inline constexpr int arith_dc_context_negative = 8;
inline constexpr int arith_dc_context_large = 8; // added for a large magnitude
inline constexpr int arith_dc_category_bins = 20;

// AC area: three bins per zig-zag position k from 3 x (k - 1) (end of
// block, zero / non-zero, first magnitude decision), the category bins for
// positions up to the table's threshold and beyond it, and the sign bin.
inline constexpr int arith_ac_low_category_bins = 189;
inline constexpr int arith_ac_high_category_bins = 217;
inline constexpr int arith_ac_sign_bin = 245;

// The magnitude bits of a category sit this far past its category bin.
inline constexpr int arith_magnitude_bin_offset = 14;

// Magnitude categories stop here: a larger one is corrupt data.
inline constexpr int arith_magnitude_limit = 0x8000;

// The statistics area of conditioning table `table` in `slots` (16 of one
// kind), from the image pool at its first use, all bins zeroed. A table
// number outside 0..15 is message_no_arithmetic_table with the number.
uint8_t* zeroed_statistics_area(CodecCommon* record, uint8_t** slots, int table, int size);

} // namespace zendra::jpeg
