// The progressive Huffman encoder: point transforms, EOB runs, correction
// bits and restarts, against bytes derived by hand.
#include <gtest/gtest.h>

#include <set>

#include "tests/jpeg_compress/bit_string.h"
#include "tests/jpeg_compress/entropy_harness.h"

namespace zendra::jpeg::test {
namespace {

using Blocks = std::vector<std::vector<int16_t>>;

ScanParameters dc_first(int al, uint32_t restart = 0) {
    return {true, 0, 0, 0, al, restart};
}
ScanParameters dc_refine(int ah, int al) {
    return {true, 0, 0, ah, al, 0};
}
ScanParameters ac_first(int ss, int se, int al, uint32_t restart = 0) {
    return {true, ss, se, 0, al, restart};
}
ScanParameters ac_refine(int ss, int se, int ah, int al) {
    return {true, ss, se, ah, al, 0};
}

std::vector<uint8_t> output_pass(EntropyHarness& h, const Blocks& blocks) {
    h.begin(false);
    h.encode_all(blocks);
    return h.complete();
}

// The number of codes (and symbols) of a table.
int code_count(const HuffmanTable* table) {
    int total = 0;
    for (int length = 1; length <= 16; ++length)
        total += table->counts[length];
    return total;
}

// Gathers, builds the scan's table and returns its symbols.
std::set<int> gathered_symbols(EntropyHarness& h, const Blocks& blocks, bool dc = false) {
    h.begin(true);
    h.encode_all(blocks);
    h.complete();
    const HuffmanTable* table = dc ? h.dc_table() : h.ac_table();
    const int total = code_count(table);
    return std::set<int>(table->symbols, table->symbols + total);
}

TEST(ProgressiveEncoder, DcPointTransformRoundsTowardMinusInfinity) {
    EntropyHarness h(dc_first(1));
    // -3 >> 1 = -2: category 2, bits of -3 (01); then 4 >> 1 = 2: difference 4.
    EXPECT_EQ(output_pass(h, {{0, -3}, {0, 4}}),
              BitString(h.dc_table()).dc(2).bits(1, 2).dc(3).bits(4, 3).bytes());
}

TEST(ProgressiveEncoder, AcPointTransformRoundsTowardZero) {
    EntropyHarness h(ac_first(1, 63, 1));
    // -3 with Al 1 is magnitude 1 with value bit 0; 1 with Al 1 counts as zero.
    EXPECT_EQ(output_pass(h, {{1, -3, 2, 1}}),
              BitString(nullptr, h.ac_table()).ac(0x01).bits(0, 1).ac(0x00).bytes());
}

TEST(ProgressiveEncoder, DcRefinementWritesBitAlOfEachDc) {
    EntropyHarness h(dc_refine(2, 1));
    // Bit 1 of 5, 6 and 7: 0, 1, 1, then five fill bits.
    EXPECT_EQ(output_pass(h, {{0, 5}, {0, 6}, {0, 7}}), (std::vector<uint8_t>{0x7F}));
}

TEST(ProgressiveEncoder, EobRunIsWrittenAtItsLimit) {
    EntropyHarness h(ac_first(1, 63, 0));
    const Blocks zeros(32768, std::vector<int16_t>{});
    // 32767 blocks as one run (symbol 14 x 16 and 14 bits), then a run of one.
    EXPECT_EQ(gathered_symbols(h, zeros), (std::set<int>{0x00, 0xE0}));
    EXPECT_EQ(output_pass(h, zeros),
              BitString(nullptr, h.ac_table()).ac(0xE0).bits(0x3FFF, 14).ac(0x00).bytes());
}

TEST(ProgressiveEncoder, EobRunsFoldTheZeroBlocksBetweenCoefficients) {
    EntropyHarness h(ac_first(1, 5, 0));
    const Blocks blocks = {{}, {}, {}, {3, 1}, {}, {6, 9}}; // position 6 is outside the band
    // Runs of 3 blocks: symbol 1 x 16 and the low bit of 3.
    EXPECT_EQ(gathered_symbols(h, blocks), (std::set<int>{0x10, 0x21}));
    EXPECT_EQ(output_pass(h, blocks), BitString(nullptr, h.ac_table())
                                          .ac(0x10)
                                          .bits(1, 1) // the first three blocks
                                          .ac(0x21)
                                          .bits(1, 1) // two zeros, then 1
                                          .ac(0x10)
                                          .bits(1, 1) // the rest of it and two more
                                          .bytes());
}

// Blocks whose coefficients were all non-zero before add one correction bit
// each: 63 per block, flushed with their EOB run once more than 937 wait.
TEST(ProgressiveEncoder, CorrectionBitsAreFlushedBeforeTheirBufferFills) {
    EntropyHarness h(ac_refine(1, 63, 1, 0));
    std::vector<int16_t> refined;
    for (int16_t k = 1; k < 64; ++k) {
        refined.push_back(k);
        refined.push_back(static_cast<int16_t>(k % 2 ? 3 : -2));
    }
    const Blocks blocks(16, refined);
    // 15 blocks hold 945 bits: written as a run of 15 (symbol 0x30); the 16th
    // ends the scan as a run of 1.
    EXPECT_EQ(gathered_symbols(h, blocks), (std::set<int>{0x00, 0x30}));
    BitString expected(nullptr, h.ac_table());
    expected.ac(0x30).bits(15, 3);
    for (int b = 0; b < 15; ++b)
        for (int k = 1; k < 64; ++k)
            expected.bits(k % 2, 1); // 3 & 1 = 1, 2 & 1 = 0
    expected.ac(0x00);
    for (int k = 1; k < 64; ++k)
        expected.bits(k % 2, 1);
    EXPECT_EQ(output_pass(h, blocks), expected.bytes());
}

TEST(ProgressiveEncoder, RefinementRunsPastTheLastNewCoefficientNeedNoZrl) {
    EntropyHarness h(ac_refine(1, 63, 1, 0));
    // Position 20 becomes non-zero after 18 zeros (position 2 was non-zero
    // before and only adds a correction bit): a ZRL, then the correction bit,
    // then run 2 with the sign bit. The zeros after 20 fold into the EOB run.
    const Blocks blocks = {{2, 3, 20, -1}};
    EXPECT_EQ(
        output_pass(h, blocks),
        BitString(nullptr, h.ac_table()).ac(0xF0).bits(1, 1).ac(0x21).bits(0, 1).ac(0x00).bytes());
}

TEST(ProgressiveEncoder, RestartsWriteThePendingRunBeforeTheMarker) {
    EntropyHarness h(ac_first(1, 63, 0, 1));
    const Blocks zeros(3, std::vector<int16_t>{});
    EXPECT_EQ(gathered_symbols(h, zeros), (std::set<int>{0x00}));
    EXPECT_EQ(output_pass(h, zeros), BitString(nullptr, h.ac_table())
                                         .ac(0x00)
                                         .marker(0xD0)
                                         .ac(0x00)
                                         .marker(0xD1)
                                         .ac(0x00)
                                         .bytes());
}

TEST(ProgressiveEncoder, DcPredictionRestartsWithEachInterval) {
    EntropyHarness h(dc_first(0, 2));
    EXPECT_EQ(output_pass(h, {{0, 5}, {0, 5}, {0, 5}}),
              BitString(h.dc_table()).dc(3).bits(5, 3).dc(0).marker(0xD0).dc(3).bits(5, 3).bytes());
}

// Sparse random blocks with long zero gaps, some all zero, some dense.
// Blocks one after another, as in a block row.
using BlockStore = std::vector<int16_t>;

BlockRow block_at(BlockStore& store, size_t index) {
    return reinterpret_cast<BlockRow>(store.data() + index * block_size);
}

BlockStore random_blocks(size_t count, uint32_t seed) {
    BlockStore store(count * block_size);
    for (size_t i = 0; i < count; ++i) {
        int16_t* block = store.data() + i * block_size;
        seed = seed * 1664525u + 1013904223u;
        const uint32_t density = seed >> 29; // 0 (empty) .. 7 (dense)
        for (int k = 0; k < block_size; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const bool set = (seed >> 24) % 64 < density * density + (k < 6 ? density * 4 : 0);
            const int magnitude = 1 + static_cast<int>((seed >> 8) % (k < 10 ? 600 : 9));
            block[natural_order_table[k]] =
                static_cast<int16_t>(set ? ((seed & 1) != 0 ? -magnitude : magnitude) : 0);
        }
    }
    return store;
}

// Both passes of a scan over `blocks`, MCU by MCU or as block runs of the
// given lengths: the bytes written, after the gathered counts of symbols.
std::vector<uint8_t> coded_scan(ScanParameters scan, BlockStore blocks,
                                const std::vector<size_t>& runs) {
    EntropyHarness h(scan);
    std::vector<uint8_t> result;
    for (const bool gather : {true, false}) {
        h.begin(gather);
        EntropyEncoder* encoder = h.c.record.entropy_encoder;
        size_t next = 0;
        for (const size_t length : runs) {
            if (length == 0) {
                BlockRow mcu[1] = {block_at(blocks, next++)};
                EXPECT_TRUE(encoder->encode_mcu_blocks(&h.c.record, mcu));
            } else {
                encoder->encode_block_run(&h.c.record, block_at(blocks, next),
                                          static_cast<uint32_t>(length));
                next += length;
            }
        }
        const std::vector<uint8_t> bytes = h.complete();
        if (gather) {
            const HuffmanTable* table = h.ac_table();
            const int total = code_count(table);
            result.insert(result.end(), table->counts + 1, table->counts + 17);
            result.insert(result.end(), table->symbols, table->symbols + total);
        } else {
            result.insert(result.end(), bytes.begin(), bytes.end());
        }
    }
    return result;
}

TEST(ProgressiveEncoder, BlockRunsCodeAsMcuByMcuWithRestartsInsideThem) {
    const BlockStore blocks = random_blocks(120, 99);
    const std::vector<size_t> one_by_one(120, 0);
    // Runs of uneven lengths, and single MCUs between them.
    const std::vector<size_t> runs = {13, 0, 0, 29, 1, 40, 0, 17, 17}; // 120 blocks
    const ScanParameters scans[] = {ac_first(1, 63, 0),     ac_first(6, 63, 2),
                                    ac_first(1, 5, 1),      ac_refine(1, 63, 1, 0),
                                    ac_refine(1, 63, 2, 1), ac_refine(6, 63, 3, 2),
                                    ac_refine(1, 5, 1, 0)};
    for (ScanParameters scan : scans) {
        for (const uint32_t spacing : {0u, 1u, 3u, 7u, 50u}) {
            scan.restart_spacing = spacing;
            EXPECT_EQ(coded_scan(scan, blocks, runs), coded_scan(scan, blocks, one_by_one))
                << "Ss " << scan.ss << " Se " << scan.se << " Ah " << scan.ah << " Al " << scan.al
                << " restart " << spacing;
        }
    }
}

TEST(ProgressiveEncoder, DcRefinementUsesNoTable) {
    EntropyHarness h(dc_refine(1, 0));
    h.c.record.dc_huffman_tables[0] = nullptr;
    h.c.record.ac_huffman_tables[0] = nullptr;
    EXPECT_EQ(output_pass(h, {{0, 1}}), (std::vector<uint8_t>{0xFF, 0x00}));
}

} // namespace
} // namespace zendra::jpeg::test
