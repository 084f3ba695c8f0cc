// The sequential Huffman decoder: coefficients of hand-coded scans, the
// EXTEND step, damaged data, table checks, stored-coefficient limits and
// restart intervals.
#include <gtest/gtest.h>

#include <random>

#include "tests/jpeg_decompress_input/coefficient_collector.h"
#include "tests/jpeg_decompress_input/stream_builder.h"

namespace zendra::jpeg::test {
namespace {

using Block = std::vector<int>; // 64 coefficients, natural order

// A greyscale baseline stream of `blocks` (one row of blocks, 8 pixels
// high), with a restart marker after every `interval` blocks when set.
Bytes grey_row_stream(const std::vector<Block>& blocks, int interval = 0) {
    StreamBuilder out;
    out.soi().dqt(0).standard_dht();
    if (interval > 0)
        out.dri(interval);
    out.sof(0xC0, static_cast<int>(blocks.size()) * 8, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
    BitWriter bits;
    int last_dc = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (interval > 0 && i > 0 && i % interval == 0) {
            out.raw(bits.finish());
            out.restart(static_cast<int>((i / interval - 1) % 8));
            bits = BitWriter();
            last_dc = 0;
        }
        encode_block(bits, standard_dc_table(), standard_ac_table(), blocks[i].data(), &last_dc);
    }
    out.raw(bits.finish());
    return out.eoi().bytes;
}

Block random_block(std::mt19937& rng, int ac_count) {
    Block block(64, 0);
    std::uniform_int_distribution<int> value(-1023, 1023);
    std::uniform_int_distribution<int> position(1, 63);
    block[0] = value(rng);
    for (int i = 0; i < ac_count; ++i)
        block[position(rng)] = value(rng) / (1 + i);
    return block;
}

class HuffmanDecoderTest : public CollectorTest {
  protected:
    Block decoded(uint32_t column) {
        int16_t* b = collector.block(0, 0, column);
        return Block(b, b + 64);
    }
};

TEST_F(HuffmanDecoderTest, DecodesHandCodedBlocks) {
    std::mt19937 rng(7);
    std::vector<Block> blocks;
    for (int i = 0; i < 30; ++i)
        blocks.push_back(random_block(rng, i % 20));
    use_stream(grey_row_stream(blocks));
    decode_stream();
    for (uint32_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
    EXPECT_TRUE(messages.warnings.empty());
}

// Small values with short runs code as pairs of short symbols (and a
// symbol with the end of the block) read in one step; the last zig-zag
// positions and runs of sixteen zeros take the steps' edges.
TEST_F(HuffmanDecoderTest, DecodesDenseSmallCoefficients) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> value(-40, 40);
    std::uniform_int_distribution<int> chance(0, 99);
    std::vector<Block> blocks;
    for (int i = 0; i < 60; ++i) {
        Block block(64, 0);
        block[0] = value(rng);
        const int density = 20 + i % 5 * 20; // percent of positions set
        const int last = 63 - i % 4;         // 63, 62, 61, 60
        for (int k = 1; k <= last; ++k) {
            const bool gap = i % 6 == 0 && k > 8 && k < 30; // a run over 16
            if (!gap && chance(rng) < density)
                block[natural_order_table[k]] = value(rng) / (1 + chance(rng) % 8);
        }
        block[natural_order_table[last]] = i % 2 == 0 ? 1 : -2;
        blocks.push_back(block);
    }
    use_stream(grey_row_stream(blocks));
    decode_stream();
    for (uint32_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(HuffmanDecoderTest, SuspendedDecodingEqualsUnsuspended) {
    std::mt19937 rng(11);
    std::vector<Block> blocks;
    for (int i = 0; i < 40; ++i)
        blocks.push_back(random_block(rng, 12));
    for (size_t piece : {1, 2, 3, 7}) {
        SCOPED_TRACE(piece);
        abort_decompressor(&record);
        use_stream(grey_row_stream(blocks, 5), piece, true);
        decode_stream();
        EXPECT_GT(source.suspensions, 0);
        for (uint32_t i = 0; i < blocks.size(); ++i)
            ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
        EXPECT_TRUE(messages.warnings.empty());
    }
}

// Blocks whose codes are mostly one bits (AC values 1023, DC 1023), so
// that stuffed 0xFF 00 pairs fall at every byte offset, mixed with
// ordinary ones.
std::vector<Block> stuffing_blocks(int count) {
    std::mt19937 rng(13);
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) {
        Block b = random_block(rng, i % 9);
        if (i % 3 != 2) {
            b[0] = 1023;
            for (int k = 1; k <= i % 11; ++k)
                b[natural_order_table[k * 5]] = 1023;
        }
        blocks.push_back(b);
    }
    return blocks;
}

size_t stuffed_pairs(const Bytes& stream) {
    size_t count = 0;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
        count += stream[i] == 0xFF && stream[i + 1] == 0;
    return count;
}

// Every split of the input into pieces, suspending or not, reads the same
// coefficients: the eight-byte refill takes stuffed pairs, stops at any
// other 0xFF and leaves markers and the end of the source buffer to the
// byte-wise reader.
TEST_F(HuffmanDecoderTest, StuffedBytesAndMarkersInAnyPieces) {
    const std::vector<Block> blocks = stuffing_blocks(48);
    for (int interval : {0, 1, 5}) {
        const Bytes stream = grey_row_stream(blocks, interval);
        ASSERT_GT(stuffed_pairs(stream), 40u);
        for (size_t piece : {1, 2, 3, 7, 8, 9, 15, 16, 17, 1 << 20}) {
            for (bool suspend : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "interval " << interval << " piece " << piece
                                                  << " suspend " << suspend);
                abort_decompressor(&record);
                use_stream(stream, piece, suspend);
                decode_stream();
                for (uint32_t i = 0; i < blocks.size(); ++i)
                    ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
                EXPECT_TRUE(messages.warnings.empty());
            }
        }
    }
}

// Bytes after an interval's data count as skipped before the marker that
// ends them: those the reader has buffered and those the marker search
// passes (a stuffed pair there counts two). The count is the same however
// the input arrives.
TEST_F(HuffmanDecoderTest, BytesBeforeAMarkerAreCountedAlike) {
    const std::vector<Block> blocks = stuffing_blocks(12);
    const Bytes garbage[] = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33},
                             {0x12, 0xFF, 0x00, 0x34, 0x56, 0xFF, 0x00, 0x78, 0x9A, 0xBC}};
    for (const Bytes& junk : garbage) {
        StreamBuilder out;
        out.soi().dqt(0).standard_dht().dri(4);
        out.sof(0xC0, 96, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
        for (int interval = 0; interval < 3; ++interval) {
            BitWriter bits;
            int last_dc = 0;
            for (int i = 4 * interval; i < 4 * interval + 4; ++i)
                encode_block(bits, standard_dc_table(), standard_ac_table(), blocks[i].data(),
                             &last_dc);
            out.raw(bits.finish()).raw(junk);
            if (interval < 2)
                out.restart(interval);
        }
        const Bytes stream = out.eoi().bytes;
        std::vector<std::vector<int>> first_params;
        for (size_t piece : {1, 2, 5, 8, 9, 1 << 20}) {
            for (bool suspend : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "piece " << piece << " suspend " << suspend);
                abort_decompressor(&record);
                messages = Messages{};
                use_stream(stream, piece, suspend);
                decode_stream();
                for (uint32_t i = 0; i < blocks.size(); ++i)
                    ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
                ASSERT_EQ(messages.codes(), (std::vector<int>{120, 120, 120}));
                std::vector<std::vector<int>> params;
                for (const Message& m : messages.warnings)
                    params.push_back(m.params);
                if (first_params.empty())
                    first_params = params;
                EXPECT_EQ(params, first_params);
            }
        }
        // Before a restart marker every junk byte is counted, a stuffed pair
        // the reader has buffered as one; at the end of the scan the bytes
        // the reader holds (up to 32 bits' worth) are not counted.
        std::vector<int> counts;
        for (const auto& p : first_params)
            counts.push_back(p[0]);
        EXPECT_EQ(counts,
                  junk.size() == 11 ? (std::vector<int>{11, 11, 9}) : (std::vector<int>{10, 9, 7}));
    }
}

TEST_F(HuffmanDecoderTest, ExtendGivesSignedValues) {
    // DC differences: categories 1, 3 and 11 with both signs.
    const int differences[] = {-1, 1, -7, -4, 4, 7, -2047, -1024, 1024, 2047};
    std::vector<Block> blocks;
    int dc = 0;
    for (int d : differences) {
        dc += d;
        Block b(64, 0);
        b[0] = dc;
        blocks.push_back(b);
    }
    use_stream(grey_row_stream(blocks));
    decode_stream();
    int previous = 0;
    for (uint32_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(decoded(i)[0] - previous, differences[i]);
        previous = decoded(i)[0];
    }
}

TEST_F(HuffmanDecoderTest, ScanOneByteShortWarnsOnceAndLeavesTheRestCleared) {
    std::mt19937 rng(3);
    std::vector<Block> blocks;
    for (int i = 0; i < 12; ++i)
        blocks.push_back(random_block(rng, 10));
    Bytes stream = grey_row_stream(blocks);
    // Drop the last data byte before EOI.
    stream.erase(stream.end() - 3);
    if (stream[stream.size() - 3] == 0xFF)
        stream.erase(stream.end() - 3); // keep no half of a stuffed pair
    use_stream(stream);
    decode_stream();
    EXPECT_EQ(messages.count(121), 1);
    EXPECT_EQ(messages.warnings.size(), 1u);
    for (uint32_t i = 0; i + 1 < blocks.size(); ++i)
        ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
}

TEST_F(HuffmanDecoderTest, DataEndingEarlyRecoversAtTheNextRestart) {
    std::mt19937 rng(5);
    std::vector<Block> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(random_block(rng, 8));
    // Two intervals of four; the first loses its data after block 1.
    StreamBuilder out;
    out.soi().dqt(0).standard_dht().dri(4).sof(0xC0, 64, 8, {{1, 1, 1, 0}}).sos({{1, 0, 0}});
    BitWriter first;
    int last_dc = 0;
    for (int i = 0; i < 2; ++i)
        encode_block(first, standard_dc_table(), standard_ac_table(), blocks[i].data(), &last_dc);
    BitWriter second;
    last_dc = 0;
    for (int i = 4; i < 8; ++i)
        encode_block(second, standard_dc_table(), standard_ac_table(), blocks[i].data(), &last_dc);
    use_stream(out.raw(first.finish()).restart(0).raw(second.finish()).eoi().bytes);
    decode_stream();
    EXPECT_EQ(messages.codes(), std::vector<int>{121});
    EXPECT_EQ(decoded(0), blocks[0]);
    EXPECT_EQ(decoded(1), blocks[1]);
    EXPECT_EQ(decoded(3), Block(64, 0));
    for (uint32_t i = 4; i < 8; ++i)
        EXPECT_EQ(decoded(i), blocks[i]) << "block " << i;
}

TEST_F(HuffmanDecoderTest, SequentialScanWithZeroSpectralEndWarnsAndDecodes) {
    Block b(64, 0);
    b[0] = 5;
    b[1] = -3;
    Bytes stream = grey_row_stream({b});
    // Patch Se (the second byte of the three before the data) to 0.
    Bytes sos_tail{0x00, 0x3F, 0x00};
    auto at = std::search(stream.begin(), stream.end(), sos_tail.begin(), sos_tail.end());
    ASSERT_NE(at, stream.end());
    at[1] = 0;
    use_stream(stream);
    decode_stream();
    EXPECT_EQ(messages.codes(), std::vector<int>{126});
    EXPECT_EQ(decoded(0), b);
}

TEST_F(HuffmanDecoderTest, OnlyTheDcIsStoredForOneByOneBlocks) {
    std::mt19937 rng(9);
    std::vector<Block> blocks{random_block(rng, 30), random_block(rng, 30)};
    use_stream(grey_row_stream(blocks));
    ASSERT_EQ(read_header(), header_image);
    record.components[0].dct_h_size = 1;
    record.components[0].dct_v_size = 1;
    init_huffman_decoder(&record);
    collector.attach(&record);
    record.input_controller->begin_scan(&record);
    consume_to_end();
    for (uint32_t i = 0; i < 2; ++i) {
        Block expected(64, 0);
        expected[0] = blocks[i][0];
        EXPECT_EQ(decoded(i), expected);
    }
}

TEST_F(HuffmanDecoderTest, FourByFourBlocksStoreTwentyFiveZigzagPositions) {
    Block b(64, 0);
    for (int k = 0; k < 64; ++k)
        b[natural_order_table[k]] = k + 1;
    use_stream(grey_row_stream({b}));
    ASSERT_EQ(read_header(), header_image);
    record.components[0].dct_h_size = 4;
    record.components[0].dct_v_size = 4;
    init_huffman_decoder(&record);
    collector.attach(&record);
    record.input_controller->begin_scan(&record);
    consume_to_end();
    Block got = decoded(0);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(got[natural_order_table[k]], k < 25 ? k + 1 : 0) << "position " << k;
}

TEST_F(HuffmanDecoderTest, UnneededComponentStoresNothing) {
    Block b(64, 3);
    use_stream(grey_row_stream({b, b}));
    ASSERT_EQ(read_header(), header_image);
    record.components[0].needed = false;
    init_huffman_decoder(&record);
    collector.attach(&record);
    record.input_controller->begin_scan(&record);
    consume_to_end();
    EXPECT_EQ(decoded(1), Block(64, 0));
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(HuffmanDecoderTest, DcPredictionWrapsToSixteenBits) {
    // Eleven-bit differences of +2047 add up past 32767.
    std::vector<Block> blocks;
    BitWriter bits;
    const TestHuffmanTable& dc = standard_dc_table();
    const TestHuffmanTable& ac = standard_ac_table();
    for (int i = 0; i < 20; ++i) {
        dc.put(bits, 11);
        bits.put(2047, 11);
        ac.put(bits, 0x00);
    }
    use_stream(StreamBuilder().grey_baseline_header(160, 8).raw(bits.finish()).eoi().bytes);
    decode_stream();
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(decoded(i)[0], static_cast<int16_t>(2047 * (i + 1)));
}

TEST_F(HuffmanDecoderTest, RunPastTheLastCoefficientLandsOnIt) {
    BitWriter bits;
    standard_dc_table().put(bits, 0);
    const TestHuffmanTable& ac = standard_ac_table();
    ac.put(bits, 0xF0); // k 1..16 zero
    ac.put(bits, 0xF0); // 17..32
    ac.put(bits, 0xF0); // 33..48
    ac.put(bits, 0xF1); // 15 zeros, then k = 64: lands on 63
    bits.put(1, 1);
    use_stream(StreamBuilder().grey_baseline_header(8, 8).raw(bits.finish()).eoi().bytes);
    decode_stream();
    Block expected(64, 0);
    expected[63] = 1;
    EXPECT_EQ(decoded(0), expected);
    EXPECT_TRUE(messages.warnings.empty());
}

// A short symbol at zig-zag 62 whose run then goes past the end, with more
// blocks after it so that the data does not run short there.
TEST_F(HuffmanDecoderTest, ShortSymbolsRunningPastTheEndLandOnTheLast) {
    BitWriter bits;
    standard_dc_table().put(bits, 0);
    const TestHuffmanTable& ac = standard_ac_table();
    for (int k = 1; k <= 62; ++k) {
        ac.put(bits, k == 1 ? 0x11 : 0x01); // one zero at k 1, then 1s
        bits.put(1, 1);
        if (k == 1)
            ++k;
    }
    ac.put(bits, 0x11); // one zero, then k = 64: lands on 63
    bits.put(1, 1);
    Block first(64, 1);
    first[0] = 0;
    first[1] = 0;
    std::vector<Block> blocks{first};
    std::mt19937 rng(3);
    int last_dc = 0;
    for (int i = 0; i < 20; ++i) {
        blocks.push_back(random_block(rng, 30));
        encode_block(bits, standard_dc_table(), standard_ac_table(), blocks.back().data(),
                     &last_dc);
    }
    use_stream(StreamBuilder()
                   .grey_baseline_header(8 * static_cast<int>(blocks.size()), 8)
                   .raw(bits.finish())
                   .eoi()
                   .bytes);
    decode_stream();
    for (uint32_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(decoded(i), blocks[i]) << "block " << i;
    EXPECT_TRUE(messages.warnings.empty());
}

TEST_F(HuffmanDecoderTest, CodeLongerThanSixteenBitsIsABadCode) {
    // The standard AC table leaves the all-ones 16-bit code unused.
    BitWriter bits;
    standard_dc_table().put(bits, 0);
    bits.put(0xFFFF, 16);
    bits.put(0x3, 2);
    use_stream(StreamBuilder().grey_baseline_header(8, 8).raw(bits.finish()).eoi().bytes);
    decode_stream();
    EXPECT_GE(messages.count(122), 1);
}

struct TableFault {
    const char* name;
    TestHuffmanTable dc;
    int code;
};

class HuffmanTableFaultTest : public CollectorTest,
                              public ::testing::WithParamInterface<TableFault> {};

TEST_P(HuffmanTableFaultTest, RaisedWhenTheScanBegins) {
    use_stream(StreamBuilder()
                   .soi()
                   .dqt(0)
                   .dht(0x00, GetParam().dc)
                   .dht(0x10, standard_ac_table())
                   .sof(0xC0, 8, 8, {{1, 1, 1, 0}})
                   .sos({{1, 0, 0}})
                   .eoi()
                   .bytes);
    ASSERT_EQ(read_header(), header_image); // the DHT itself is accepted
    init_huffman_decoder(&record);
    collector.attach(&record);
    EXPECT_EQ(fatal_code([&] { record.input_controller->begin_scan(&record); }), GetParam().code);
}

const TableFault table_faults[] = {
    {"ThreeCodesOfLengthOne", TestHuffmanTable({3}, {0, 1, 2}), 10},
    {"DcSymbolSixteen", TestHuffmanTable({0, 2}, {0, 16}), 10},
};

INSTANTIATE_TEST_SUITE_P(Tables, HuffmanTableFaultTest, ::testing::ValuesIn(table_faults),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(HuffmanDecoderTest, UndefinedTableSlot) {
    use_stream(StreamBuilder()
                   .soi()
                   .dqt(0)
                   .standard_dht()
                   .sof(0xC0, 8, 8, {{1, 1, 1, 0}})
                   .sos({{1, 0, 2}})
                   .eoi()
                   .bytes);
    ASSERT_EQ(read_header(), header_image);
    init_huffman_decoder(&record);
    collector.attach(&record);
    std::vector<int> params =
        expect_fatal(53, [&] { record.input_controller->begin_scan(&record); });
    EXPECT_EQ(params[0], 2);
}

} // namespace
} // namespace zendra::jpeg::test
