// The standard quantisation and Huffman tables of the baseline JPEG
// process: the base tables that quality scaling starts from and the four
// Huffman tables a compressor installs unless it computes its own.
#pragma once

#include <cstdint>

namespace zendra::jpeg {

// One Huffman table as stored in a DHT segment: counts[k] codes of length k
// (k = 1..16, counts[0] unused and 0), then the symbols in code order.
struct HuffmanTableSpec {
    std::uint8_t counts[17];
    const std::uint8_t* symbols;
    int symbol_count;
};

// Luminance table (entries 0..63) followed by the chrominance table
// (entries 64..127), each in natural (row-major) order.
extern const int standard_quant_values[2][64];

// DC luminance, DC chrominance, AC luminance, AC chrominance.
enum StandardHuffmanIndex {
    huffman_dc_luma,
    huffman_dc_chroma,
    huffman_ac_luma,
    huffman_ac_chroma
};
extern const HuffmanTableSpec standard_huffman_specs[4];

} // namespace zendra::jpeg
