// The standard tables checked against values known from the standard: a few
// entries of the quantisation tables, the symbol sets of the Huffman tables
// and the canonical codes that their counts produce.
#include "jpeg/common/standard_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zendra::jpeg {
namespace {

// Entries lie row by row, not in zigzag order: index 7 ends the first row and index 8 starts the
// second. The offsets written as v * 8 + u give row and column.
TEST(StandardQuantTables, KnownEntries) {
    const int* luma = standard_quant_values[0];
    const int* chroma = standard_quant_values[1];
    EXPECT_EQ(luma[0], 16);
    EXPECT_EQ(luma[1], 11);
    EXPECT_EQ(luma[7], 61);
    EXPECT_EQ(luma[8], 12);
    EXPECT_EQ(luma[6 * 8 + 5], 121);
    EXPECT_EQ(luma[7 * 8 + 0], 72);
    EXPECT_EQ(luma[63], 99);
    EXPECT_EQ(chroma[0], 17);
    EXPECT_EQ(chroma[3], 47);
    EXPECT_EQ(chroma[2 * 8 + 2], 56);
    EXPECT_EQ(chroma[63], 99);
}

// Comparing each entry with its mirror across the diagonal catches swapped or misplaced values
// that the few known entries would miss. Only 13 of the 64 differ from 99.
TEST(StandardQuantTables, ChromaIsSymmetricAndMostly99) {
    const int* chroma = standard_quant_values[1];
    int nines = 0;
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            EXPECT_EQ(chroma[v * 8 + u], chroma[u * 8 + v]);
            nines += chroma[v * 8 + u] == 99;
        }
    EXPECT_EQ(nines, 64 - 13);
}

// counts is indexed by code length, 1 to 16, so entry 0 is not part of the sum.
int total_codes(const HuffmanTableSpec& spec) {
    int n = 0;
    for (int k = 1; k <= 16; ++k)
        n += spec.counts[k];
    return n;
}

// Symbol -> canonical code as a string of '0' and '1'.
std::map<int, std::string> canonical_codes(const HuffmanTableSpec& spec) {
    std::map<int, std::string> codes;
    // Codes of one length are consecutive numbers, and moving to the next length appends a 0 bit.
    // In the DC luma table no code has length 1, symbol 0 gets 00, then code becomes 1 and doubles
    // to 2, so symbol 1 gets 010.
    unsigned code = 0;
    int p = 0;
    for (int len = 1; len <= 16; ++len) {
        // p is not reset between lengths, because symbols is one list ordered by code length. The
        // counts must not add up to more than that list holds.
        for (int i = 0; i < spec.counts[len]; ++i, ++p, ++code) {
            std::string bits;
            // Goes from the highest bit down, so leading zeros are kept; they are part of the
            // code.
            for (int b = len - 1; b >= 0; --b)
                bits += ((code >> b) & 1) ? '1' : '0';
            codes[spec.symbols[p]] = bits;
        }
        // Runs even for lengths without codes, or the later codes would come out too small.
        code <<= 1;
    }
    return codes;
}

TEST(StandardHuffmanTables, CountsMatchSymbolLists) {
    // A DC table has 12 symbols. An AC table has 16 runs x 10 sizes plus two special symbols, 162
    // in all.
    const int expected[4] = {12, 12, 162, 162};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(standard_huffman_specs[t].counts[0], 0);
        EXPECT_EQ(total_codes(standard_huffman_specs[t]), expected[t]);
        EXPECT_EQ(standard_huffman_specs[t].symbol_count, expected[t]);
    }
}

TEST(StandardHuffmanTables, DcTablesHoldCategoriesInOrder) {
    for (int t : {huffman_dc_luma, huffman_dc_chroma})
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(standard_huffman_specs[t].symbols[i], i);
}

TEST(StandardHuffmanTables, AcTablesHoldEveryRunSizeOnce) {
    // An AC symbol holds the zero run in its high four bits and the size in its low four. 0x00,
    // end of block, and 0xF0, sixteen zeros, have size 0 and so are not produced by the loops.
    std::set<int> expected = {0x00, 0xF0};
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size)
            expected.insert(run << 4 | size);
    for (int t : {huffman_ac_luma, huffman_ac_chroma}) {
        const HuffmanTableSpec& spec = standard_huffman_specs[t];
        // The set drops duplicates, but with 162 symbols in the list a repeated one would leave
        // another missing and the comparison would fail.
        std::set<int> seen(spec.symbols, spec.symbols + spec.symbol_count);
        EXPECT_EQ(seen, expected) << "table " << t;
    }
}

// The cases cover the short codes and the ends of the tables. 0xFA has fifteen ones and a final 0,
// because the code of all ones is never assigned in JPEG.
TEST(StandardHuffmanTables, KnownCanonicalCodes) {
    struct Case {
        int table;
        int symbol;
        const char* code;
    };
    const Case cases[] = {
        {huffman_dc_luma, 0, "00"},
        {huffman_dc_luma, 1, "010"},
        {huffman_dc_luma, 6, "1110"},
        {huffman_dc_luma, 11, "111111110"},
        {huffman_dc_chroma, 0, "00"},
        {huffman_dc_chroma, 2, "10"},
        {huffman_dc_chroma, 11, "11111111110"},
        {huffman_ac_luma, 0x00, "1010"},
        {huffman_ac_luma, 0x01, "00"},
        {huffman_ac_luma, 0x03, "100"},
        {huffman_ac_luma, 0x11, "1100"},
        {huffman_ac_luma, 0x05, "11010"},
        {huffman_ac_luma, 0x21, "11100"},
        {huffman_ac_luma, 0xF0, "11111111001"},
        {huffman_ac_luma, 0xFA, "1111111111111110"},
        {huffman_ac_chroma, 0x00, "00"},
        {huffman_ac_chroma, 0x01, "01"},
        {huffman_ac_chroma, 0x02, "100"},
        {huffman_ac_chroma, 0xF0, "1111111010"},
        {huffman_ac_chroma, 0xFA, "1111111111111110"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonical_codes(standard_huffman_specs[c.table])[c.symbol], c.code)
            << "table " << c.table << " symbol " << c.symbol;
}

} // namespace
} // namespace zendra::jpeg
