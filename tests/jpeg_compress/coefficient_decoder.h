// A small reference decoder for the tests: reads a Huffman-coded sequential
// or progressive stream back into its quantised coefficient blocks, so that
// the encoders can be checked against each other and against the blocks
// they were given. It reads what this engine writes and refuses anything
// else by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zendra::jpeg::test {

struct DecodedComponent {
    int id = 0;
    int h = 1, v = 1;
    int quant_slot = 0;
    uint32_t block_columns = 0; // blocks that hold image data
    uint32_t block_rows = 0;
    uint32_t stride = 0;               // blocks per stored row (whole MCUs)
    std::vector<int16_t> coefficients; // 64 per block, natural order, rows of `stride` blocks

    const int16_t* block(uint32_t row, uint32_t column) const {
        return coefficients.data() + (std::size_t{row} * stride + column) * 64;
    }
};

struct DecodedStream {
    uint32_t width = 0, height = 0;
    int frame_code = 0; // SOF marker code
    std::vector<DecodedComponent> components;
    uint16_t quant_tables[4][64] = {}; // natural order
    int scans = 0;
    int restart_markers = 0;
};

DecodedStream decode_coefficients(const std::vector<uint8_t>& stream);

} // namespace zendra::jpeg::test
