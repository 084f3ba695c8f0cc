// The sequential Huffman encoder and the table builders, against bytes
// derived by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "jpeg/compress/huffman_tables.h"
#include "tests/jpeg_compress/bit_string.h"
#include "tests/jpeg_compress/entropy_harness.h"

namespace zendra::jpeg::test {
namespace {

using Blocks = std::vector<std::vector<int16_t>>;

// Runs one output pass over the blocks and returns only its bytes. It can follow a gathering pass
// on the same harness and then codes with the gathered tables.
std::vector<uint8_t> encode_sequential(EntropyHarness& h, const Blocks& blocks) {
    h.begin(false);
    h.encode_all(blocks);
    return h.complete();
}

// The difference from the initial prediction 0 is 5, which is category 3 with bits 101. The 63
// zeros after it collapse into the single symbol 0x00.
TEST(HuffmanEncoder, BlockWithoutAcIsItsDcAndOneEob) {
    EntropyHarness h;
    const auto bytes = encode_sequential(h, {{0, 5}});
    EXPECT_EQ(bytes, BitString(h.dc_table(), h.ac_table()).dc(3).bits(5, 3).ac(0x00).bytes());
}

// Positions 1 to 62 are zero: 62 = 3 x 16 + 14, so three ZRL symbols (0xF0) are followed by run 14
// with size 1, 0xE1. Nothing remains after position 63, so an EOB would be wrong.
TEST(HuffmanEncoder, LastPositionNonZeroEndsWithoutEob) {
    EntropyHarness h;
    const auto bytes = encode_sequential(h, {{63, 1}});
    EXPECT_EQ(bytes, BitString(h.dc_table(), h.ac_table())
                         .dc(0)
                         .ac(0xF0)
                         .ac(0xF0)
                         .ac(0xF0)
                         .ac(0xE1)
                         .bits(1, 1)
                         .bytes());
}

// Positions 1 to 16 are the sixteen zeros. One ZRL uses them up, so the value at 17 is coded with
// run 0 and size 2, as 0x02. Zeros follow it, so this block does need its EOB.
TEST(HuffmanEncoder, SixteenZerosGiveOneZrlAndRunZero) {
    EntropyHarness h;
    const auto bytes = encode_sequential(h, {{17, -2}});
    // -2: category 2, bits of -3: 01.
    EXPECT_EQ(
        bytes,
        BitString(h.dc_table(), h.ac_table()).dc(0).ac(0xF0).ac(0x02).bits(1, 2).ac(0x00).bytes());
}

// The second block is coded against the first: 0 - (-1) = +1. Both differences are category 1, and
// the extra bit gives the sign, 0 for -1 and 1 for +1.
TEST(HuffmanEncoder, DcDifferencesOfMinusAndPlusOne) {
    EntropyHarness h;
    const auto bytes = encode_sequential(h, {{0, -1}, {0, 0}});
    EXPECT_EQ(bytes, BitString(h.dc_table(), h.ac_table())
                         .dc(1)
                         .bits(0, 1)
                         .ac(0x00)
                         .dc(1)
                         .bits(1, 1)
                         .ac(0x00)
                         .bytes());
}

// The code for category 11 is 111111110, so its first eight bits form an FF byte. The first block
// takes 9 + 11 + 4 = 24 bits, so the second, with difference -2047, starts on a byte boundary and
// yields another FF.
TEST(HuffmanEncoder, EveryFfByteIsStuffed) {
    EntropyHarness h;
    const auto bytes = encode_sequential(h, {{0, 2047}, {0, 0}});
    const auto expected = BitString(h.dc_table(), h.ac_table())
                              .dc(11)
                              .bits(2047, 11)
                              .ac(0x00)
                              .dc(11)
                              .bits(0, 11)
                              .ac(0x00)
                              .bytes();
    EXPECT_EQ(bytes, expected);
    // Comparing with the expected bytes does not prove that an FF occurred. This search makes sure
    // the case was really exercised.
    bool stuffed = false;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        stuffed |= bytes[i] == 0xFF && bytes[i + 1] == 0;
    EXPECT_TRUE(stuffed);
}

TEST(HuffmanEncoder, PendingBitsAreFilledWithOnes) {
    // DC category 0 (00) and EOB (1010) leave 6 bits: 001010 11.
    EntropyHarness h;
    EXPECT_EQ(encode_sequential(h, {{}}), (std::vector<uint8_t>{0x2B}));
    EntropyHarness none;
    // With no blocks there are no pending bits, so no padding byte may be written either.
    EXPECT_TRUE(encode_sequential(none, {}).empty());
}

TEST(HuffmanEncoder, RestartMarkersPrecedeEveryIntervalButTheFirst) {
    EntropyHarness h(ScanParameters{false, 0, 63, 0, 0, 1});
    Blocks blocks;
    BitString expected(h.dc_table(), h.ac_table());
    // Ten intervals of one block need nine markers, numbered modulo 8: block 2 follows D0, block 9
    // follows D7 and block 10 follows D0 again. DC rises by 1 per block, so a prediction carried
    // over a restart would give differences of 1 and not i.
    for (int i = 1; i <= 10; ++i) {
        blocks.push_back({0, static_cast<int16_t>(i)});
        if (i > 1)
            expected.marker(static_cast<uint8_t>(0xD0 + (i - 2) % 8));
        // The prediction restarts at 0 in every interval.
        const int category = i < 2 ? 1 : i < 4 ? 2 : i < 8 ? 3 : 4;
        expected.dc(category).bits(static_cast<uint32_t>(i), category).ac(0x00);
    }
    EXPECT_EQ(encode_sequential(h, blocks), expected.bytes());
}

TEST(HuffmanEncoder, OutOfRangeCoefficientsAndMissingCodesAreRefused) {
    {
        // 4096 needs 13 bits, beyond the DC categories of 8-bit JPEG. The AC range is one bit
        // narrower than the DC range, so 1024, at 11 bits, is already too large in the next case.
        EntropyHarness h;
        h.begin(false);
        EXPECT_EQ(fatal_code([&] { h.encode(EntropyHarness::block_of({0, 4096})); }), 7);
    }
    {
        EntropyHarness h;
        h.begin(false);
        EXPECT_EQ(fatal_code([&] { h.encode(EntropyHarness::block_of({5, 1024})); }), 7);
    }
    {
        // This AC table codes only symbol 0x00. A value of 1 at position 1 needs symbol 0x01,
        // which has no code, and that must be an error because a missing code would corrupt the
        // stream silently.
        EntropyHarness h;
        const uint8_t counts[17] = {0, 1};
        const uint8_t symbols[1] = {0x00};
        set_huffman_table(&h.c.record, &h.c.record.ac_huffman_tables[0], counts, symbols);
        h.begin(false);
        EXPECT_EQ(fatal_code([&] { h.encode(EntropyHarness::block_of({1, 1})); }), 42);
    }
}

// Three zero blocks count only DC symbol 0 and AC symbol 0x00. Each table then holds one symbol,
// whose code is 1 bit long and not 0, as the all-1-bits code must remain unused.
TEST(HuffmanEncoder, GatheringOneSymbolGivesItAOneBitCode) {
    EntropyHarness h;
    h.begin(true);
    h.encode_all({{}, {}, {}});
    h.complete();
    for (const HuffmanTable* table : {h.dc_table(), h.ac_table()}) {
        EXPECT_EQ(table->counts[1], 1);
        for (int length = 2; length <= 16; ++length)
            EXPECT_EQ(table->counts[length], 0);
        EXPECT_EQ(table->symbols[0], 0x00);
        EXPECT_FALSE(table->written);
    }
    // Then the same block codes as one 0 bit each: 00 111111.
    EXPECT_EQ(encode_sequential(h, {{}}), (std::vector<uint8_t>{0x3F}));
}

// The gathering pass restarts its predictions with the intervals, so that it
// counts what the output pass writes.
TEST(HuffmanEncoder, GatheringFollowsTheRestartIntervals) {
    // With an interval of 1 both differences are 3. If the prediction carried over, the second
    // would be 0 and symbol 0 would be counted too.
    EntropyHarness h(ScanParameters{false, 0, 63, 0, 0, 1});
    h.begin(true);
    h.encode_all({{0, 3}, {0, 3}});
    h.complete();
    EXPECT_EQ(h.dc_table()->counts[1], 1);
    EXPECT_EQ(h.dc_table()->symbols[0], 2); // category of 3, twice; never 0
}

// Element i of counts is the number of codes of length i + 1. Symbols are listed from the shortest
// code to the longest.
struct TableResult {
    std::vector<int> counts; // lengths 1..16
    std::vector<int> symbols;
};

TableResult optimal_table(std::vector<std::pair<int, HuffmanCount>> symbol_counts) {
    EntropyHarness h;
    // There is one count for each of the 256 byte values and one more for the reserved point,
    // which is left at zero here.
    HuffmanCount counts[257] = {};
    for (auto [symbol, count] : symbol_counts)
        counts[symbol] = count;
    HuffmanTable table{};
    build_optimal_huffman_table(&h.c.record, &table, counts);
    TableResult result;
    int total = 0;
    for (int length = 1; length <= 16; ++length) {
        result.counts.push_back(table.counts[length]);
        total += table.counts[length];
    }
    // The table does not store how many symbols it has, so the sum of the counts says how far to
    // read.
    for (int i = 0; i < total; ++i)
        result.symbols.push_back(table.symbols[i]);
    return result;
}

// Adds up the share of code space in use, 2^-length per code. A sum of 1 would leave no code free;
// lengths 1, 2 and 3 give 0.875, which leaves 111 unused.
double kraft_sum(const TableResult& t) {
    double sum = 0;
    for (int length = 1; length <= 16; ++length)
        sum += t.counts[length - 1] * std::ldexp(1.0, -length);
    return sum;
}

TEST(OptimalHuffmanTable, AmongEqualCountsTheHigherSymbolIsMergedFirst) {
    // 1 and 2 tie with the reserved point: the reserved point and 2 merge
    // first, so the lengths are 1, 2, 3 rather than 2, 2, 2.
    const TableResult t = optimal_table({{0, 2}, {1, 1}, {2, 1}});
    // After that first merge, symbol 1 joins the pair and symbol 0 comes last, so they get 2 bits
    // and 1 bit, and symbol 2 gets 3.
    EXPECT_EQ(t.counts, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.symbols, (std::vector<int>{0, 1, 2}));
}

TEST(OptimalHuffmanTable, ListsSymbolsByLengthThenNumber) {
    // Symbol 0x10 gets 1 bit. The three symbols counted once share length 3, so number order alone
    // decides among them, whatever their order in the input.
    const TableResult t = optimal_table({{0x31, 1}, {0x05, 1}, {0x10, 40}, {0xF0, 1}});
    EXPECT_EQ(t.symbols.front(), 0x10);
    EXPECT_EQ(t.symbols, (std::vector<int>{0x10, 0x05, 0x31, 0xF0}));
    EXPECT_LT(kraft_sum(t), 1.0); // the all-1-bits code stays free
}

// Counts 1, 2, 3, 5, 8, ...: each merge takes the newest node and the next
// symbol, so the tree is a chain as deep as there are symbols.
std::vector<std::pair<int, HuffmanCount>> fibonacci_counts(int symbols) {
    std::vector<std::pair<int, HuffmanCount>> counts;
    HuffmanCount a = 1, b = 2;
    for (int symbol = 0; symbol < symbols; ++symbol) {
        counts.push_back({symbol, a});
        const HuffmanCount next = a + b;
        a = b;
        b = next;
    }
    return counts;
}

TEST(OptimalHuffmanTable, LimitsCodesToSixteenBits) {
    // Thirty symbols and the reserved point form a chain whose deepest leaves lie at 30 bits.
    // Shortening must keep all the symbols and still leave a code free.
    const TableResult t = optimal_table(fibonacci_counts(30));
    EXPECT_EQ(t.symbols.size(), 30u);
    EXPECT_LT(kraft_sum(t), 1.0);
    EXPECT_GT(t.counts[15], 0); // some codes were cut to exactly 16
}

TEST(OptimalHuffmanTable, CodeLengthsAboveThirtyTwoAreRefused) {
    // This limit applies to the tree before lengths are cut to 16. A chain of 32 symbols is 32
    // deep and passes, while 34 symbols go beyond it.
    EXPECT_EQ(fatal_code([&] { optimal_table(fibonacci_counts(32)); }), -1);
    EXPECT_EQ(fatal_code([&] { optimal_table(fibonacci_counts(34)); }), 41);
}

// Counts of a huge image are halved until they fit the merge bound, instead
// of leaving nodes the search can never take.
TEST(OptimalHuffmanTable, HugeCountsStillGiveACompleteTable) {
    std::vector<std::pair<int, HuffmanCount>> counts;
    for (int symbol = 0; symbol < 200; ++symbol)
        counts.push_back({symbol, 100000000LL + symbol});
    counts.push_back({200, 5000000000LL});
    // Halving must not bring this count down to zero, or the symbol would lose its code and the
    // total below would not be 202.
    counts.push_back({201, 1});
    const TableResult t = optimal_table(counts);
    EXPECT_EQ(t.symbols.size(), 202u);
    EXPECT_LT(kraft_sum(t), 1.0);
    EXPECT_EQ(t.symbols.front(), 200); // the most frequent symbol has the shortest code
}

TEST(OptimalHuffmanTable, NoCountedSymbolIsRefused) {
    EXPECT_EQ(fatal_code([&] { optimal_table({}); }), 10);
}

TEST(HuffmanEncodeTable, RefusesBadSpecifications) {
    struct Case {
        const char* what;
        std::vector<int> counts; // lengths 1..
        std::vector<int> symbols;
        bool dc;
    };
    // One entry more than a table can hold. The copy loop below stops at 256, so only the counts
    // carry the excess.
    std::vector<int> many(257, 0);
    for (int i = 0; i < 257; ++i)
        many[i] = i % 256;
    // Each specification breaks one rule. The first has 2 + 255 = 257 codes but would still fit
    // the code space. In the second, two 1-bit codes are 0 and 1, and the latter is all 1-bits.
    // The last has room for both its codes and fails only on the repeated symbol.
    const std::vector<Case> cases = {
        {"more than 256 codes", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 255}, many, false},
        {"a code of all 1-bits", {2}, {0, 1}, false},
        {"a DC symbol above 15", {1}, {16}, true},
        {"a symbol listed twice", {0, 2}, {3, 3}, false},
    };
    for (const Case& test : cases) {
        EntropyHarness h;
        HuffmanTable* spec = new_huffman_table(&h.c.record);
        std::memset(spec, 0, sizeof(HuffmanTable));
        // The index in the table is the code length itself, so the list is shifted by one and
        // entry 0 stays zero.
        for (size_t i = 0; i < test.counts.size(); ++i)
            spec->counts[i + 1] = static_cast<uint8_t>(test.counts[i]);
        for (size_t i = 0; i < test.symbols.size() && i < 256; ++i)
            spec->symbols[i] = static_cast<uint8_t>(test.symbols[i]);
        (test.dc ? h.c.record.dc_huffman_tables : h.c.record.ac_huffman_tables)[2] = spec;
        HuffmanEncodeTable* slot = nullptr;
        EXPECT_EQ(fatal_code([&] { build_huffman_encode_table(&h.c.record, test.dc, 2, &slot); }),
                  10)
            << test.what;
    }
    EntropyHarness h;
    HuffmanEncodeTable* slot = nullptr;
    // Slot 3 holds no table and slot 4 lies past the last one; both are reported as a missing
    // table.
    EXPECT_EQ(fatal_code([&] { build_huffman_encode_table(&h.c.record, true, 3, &slot); }), 53);
    EXPECT_EQ(fatal_code([&] { build_huffman_encode_table(&h.c.record, true, 4, &slot); }), 53);
}

// The standard tables derive the code words the reference table lists.
TEST(HuffmanEncodeTable, StandardLuminanceCodes) {
    EntropyHarness h;
    // Both pointers start as null and the builder supplies the tables. The results are indexed by
    // symbol, not by position in the specification.
    HuffmanEncodeTable* dc = nullptr;
    HuffmanEncodeTable* ac = nullptr;
    build_huffman_encode_table(&h.c.record, true, 0, &dc);
    build_huffman_encode_table(&h.c.record, false, 0, &ac);
    EXPECT_EQ(dc->length[0], 2);
    EXPECT_EQ(dc->code[0], 0b00u);
    EXPECT_EQ(dc->length[7], 5);
    EXPECT_EQ(dc->code[7], 0b11110u);
    EXPECT_EQ(dc->length[11], 9);
    EXPECT_EQ(dc->code[11], 0b111111110u);
    EXPECT_EQ(ac->code[0x00], 0b1010u);
    EXPECT_EQ(ac->length[0x00], 4);
    EXPECT_EQ(ac->code[0x01], 0b00u);
    EXPECT_EQ(ac->code[0xF0], 0b11111111001u);
    EXPECT_EQ(ac->length[0xF0], 11);
    EXPECT_EQ(ac->length[0xFA], 16);
    // The longest code ends in a 0 because FFFF, sixteen 1-bits, has to stay unassigned.
    EXPECT_EQ(ac->code[0xFA], 0xFFFEu);
}

} // namespace
} // namespace zendra::jpeg::test
