// Drives an entropy encoder directly with hand-made blocks: one
// single-component scan of a greyscale record with the given parameters,
// written into a memory destination.
#pragma once

#include <cstring>
#include <vector>

#include "jpeg/compress/compress_init.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {

// The defaults describe a sequential scan of the whole block without restarts. Tests fill this by
// position, as in {false, 0, 63, 0, 0, 1} for a restart interval of 1, so the field order matters.
struct ScanParameters {
    bool progressive = false;
    int ss = 0, se = 63, ah = 0, al = 0;
    uint32_t restart_spacing = 0;
    bool arithmetic = false;
};

// Use it as begin, encode, complete. The cycle can be repeated on one harness: the tables made by
// a gathering pass stay in the record for the output pass that follows.
class EntropyHarness {
  public:
    TestCompressor c{ColourSpace::greyscale, 1};

    explicit EntropyHarness(ScanParameters scan = {}) {
        c.set_size(8, 8);
        setup_compress_geometry(&c.record);
        CompressRecord& r = c.record;
        r.progressive = scan.progressive;
        r.scan_component_count = 1;
        r.scan_components[0] = &r.components[0];
        r.mcu_block_count = 1;
        r.mcu_block_component[0] = 0;
        r.spectral_start = scan.ss;
        r.spectral_end = scan.se;
        r.approx_high = scan.ah;
        r.approx_low = scan.al;
        r.restart_spacing = scan.restart_spacing;
        r.destination->open_destination(&r);
        r.arithmetic_coding = scan.arithmetic;
        if (scan.arithmetic)
            init_arithmetic_encoder(&r);
        else if (scan.progressive)
            init_progressive_huffman_encoder(&r);
        else
            init_huffman_encoder(&r);
    }

    void begin(bool gather) {
        c.record.entropy_encoder->begin_pass(&c.record, gather);
        // Emptying the output and rewinding the buffer keeps bytes of an earlier pass out of this
        // one's result.
        c.destination.output.clear();
        c.record.destination->next_byte = c.destination.buffer.data();
        c.record.destination->bytes_free = static_cast<uint32_t>(c.destination.buffer.size());
    }
    bool encode(const CoefficientBlock& block) {
        CoefficientBlock copy;
        std::memcpy(copy, block, sizeof(copy));
        // The encoder gets a pointer to a writable copy, so the caller's block stays unchanged.
        // The scan has one block per MCU, hence one row pointer.
        BlockRow blocks[1] = {&copy};
        return c.record.entropy_encoder->encode_mcu_blocks(&c.record, blocks);
    }
    void encode_all(const std::vector<std::vector<int16_t>>& blocks) {
        for (const auto& b : blocks)
            encode(block_of(b));
    }
    // Completes the pass and returns the bytes written in it.
    std::vector<uint8_t> complete() {
        // The encoder goes first because it can still hold bits of an unfinished byte, which must
        // reach the buffer before the destination closes.
        c.record.entropy_encoder->complete_pass(&c.record);
        c.destination.close(&c.record);
        return c.destination.output;
    }
    const HuffmanTable* dc_table() const { return c.record.dc_huffman_tables[0]; }
    const HuffmanTable* ac_table() const { return c.record.ac_huffman_tables[0]; }

    // A block from (zig-zag position, value) pairs.
    static CoefficientBlock& block_of(const std::vector<int16_t>& pairs) {
        // One static block is shared by the calls, so a returned reference shows the latest call's
        // values. Encode each block before building the next.
        static CoefficientBlock block;
        std::memset(block, 0, sizeof(block));
        // An empty list leaves a block of zeros.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            block[natural_order_table[pairs[i]]] = pairs[i + 1];
        return block;
    }
};

} // namespace zendra::jpeg::test
