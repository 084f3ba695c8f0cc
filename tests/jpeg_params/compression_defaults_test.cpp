// Parameter defaults, Huffman table setters and the stream colour spaces.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "jpeg/common/standard_tables.h"
#include "jpeg/compress/compression_parameters.h"
#include "tests/jpeg_params/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using CompressionDefaults = test::CompressTest;

// Checks what the default, colour-space and Huffman-table setters leave in a compression record,
// and which fatal codes they raise. Most cases go through defaults_for, which stores the input
// space and component count before asking for the defaults, since the stream space is chosen from
// them; later setter calls then change that same record. Tables are compared with their standard
// specification by all 17 count bytes and by as many symbols as the specification has, with the
// written flag clear; a null table compares unequal, so an empty slot fails the expectation
// without being read.
bool same_table(const HuffmanTable* table, const HuffmanTableSpec& spec) {
    return table && std::memcmp(table->counts, spec.counts, 17) == 0 &&
           std::memcmp(table->symbols, spec.symbols, spec.symbol_count) == 0 && !table->written;
}

TEST_F(CompressionDefaults, SetEveryDefault) {
    // These fields are given values other than their defaults first, so the checks below show that
    // the call resets them and does not merely find them zero.
    record.smoothing = 40;
    record.restart_rows = 3;
    record.optimise_huffman = true;
    record.arithmetic_coding = true;
    // The image size belongs to the caller, and the defaults must leave it alone.
    record.width = 640;
    defaults_for(ColourSpace::rgb, 3);

    // Stops the case here if there is no component array.
    ASSERT_NE(record.components, nullptr);
    EXPECT_EQ(record.scale_numerator, 1u);
    EXPECT_EQ(record.scale_denominator, 1u);
    EXPECT_EQ(record.sample_bits, 8);
    EXPECT_EQ(record.quant_tables[0]->values[0], 8);
    EXPECT_EQ(record.quant_tables[1]->values[0], 9);
    EXPECT_TRUE(same_table(record.dc_huffman_tables[0], standard_huffman_specs[huffman_dc_luma]));
    EXPECT_TRUE(same_table(record.ac_huffman_tables[0], standard_huffman_specs[huffman_ac_luma]));
    EXPECT_TRUE(same_table(record.dc_huffman_tables[1], standard_huffman_specs[huffman_dc_chroma]));
    EXPECT_TRUE(same_table(record.ac_huffman_tables[1], standard_huffman_specs[huffman_ac_chroma]));
    // Only the first two slots are filled; the rest stay null.
    EXPECT_EQ(record.dc_huffman_tables[2], nullptr);
    // 0, 1 and 5 are the conditioning values a JPEG decoder assumes when the stream defines none,
    // so they have to match exactly.
    for (int i = 0; i < arith_table_count; ++i) {
        EXPECT_EQ(record.arith_dc_lower[i], 0);
        EXPECT_EQ(record.arith_dc_upper[i], 1);
        EXPECT_EQ(record.arith_ac_threshold[i], 5);
    }
    EXPECT_EQ(record.scan_count, 0);
    EXPECT_EQ(record.scan_script, nullptr);
    EXPECT_FALSE(record.raw_input);
    EXPECT_FALSE(record.arithmetic_coding);
    EXPECT_FALSE(record.optimise_huffman);
    EXPECT_FALSE(record.ccir601_cosited);
    EXPECT_EQ(record.smoothing, 0);
    EXPECT_EQ(record.dct_kind, DctMethod::accurate_integer);
    EXPECT_EQ(record.restart_spacing, 0u);
    EXPECT_EQ(record.restart_rows, 0);
    EXPECT_EQ(record.jfif_major, 1);
    EXPECT_EQ(record.jfif_minor, 1);
    EXPECT_EQ(record.density_units, 0);
    EXPECT_EQ(record.density_x, 1);
    EXPECT_EQ(record.density_y, 1);
    EXPECT_EQ(record.width, 640u);
    EXPECT_EQ(record.input_colour_space, ColourSpace::rgb);
    EXPECT_EQ(record.coded_colour_space, ColourSpace::ycbcr);
}

// The second call refills the existing component array and Huffman table in place, so pointers
// taken after the first call remain valid.
TEST_F(CompressionDefaults, SecondCallKeepsTheComponentArray) {
    defaults_for(ColourSpace::greyscale, 1);
    const ComponentInfo* components = record.components;
    const HuffmanTable* dc = record.dc_huffman_tables[0];
    set_compression_defaults(&record);
    EXPECT_EQ(record.components, components);
    EXPECT_EQ(record.dc_huffman_tables[0], dc);
}

// Sampling of 2x2 for the first component against 1x1 for the others stores both colour components
// at half the width and half the height.
TEST_F(CompressionDefaults, RgbInputGivesSubsampledYCbCr) {
    defaults_for(ColourSpace::rgb, 3);
    EXPECT_TRUE(record.write_jfif);
    EXPECT_FALSE(record.write_adobe);
    ASSERT_EQ(record.component_count, 3);
    EXPECT_EQ(record.components[0].h_sampling, 2);
    EXPECT_EQ(record.components[0].v_sampling, 2);
    for (int c : {1, 2}) {
        EXPECT_EQ(record.components[c].h_sampling, 1);
        EXPECT_EQ(record.components[c].v_sampling, 1);
    }
}

// JFIF is flagged only for greyscale and YCbCr, Adobe for the other three. The ids of the RGB and
// CMYK components are the ASCII letters of their names, such as 82 for R, while the YCbCr and YCCK
// ids count from 1. One number per component serves as its quantisation, DC and AC table index.
TEST_F(CompressionDefaults, ColourSpaceLayouts) {
    struct Case {
        ColourSpace space;
        bool jfif;
        bool adobe;
        std::vector<std::array<int, 4>> components; // id, h, v, table
    };
    const Case cases[] = {
        {ColourSpace::greyscale, true, false, {{1, 1, 1, 0}}},
        {ColourSpace::rgb, false, true, {{82, 1, 1, 0}, {71, 1, 1, 0}, {66, 1, 1, 0}}},
        {ColourSpace::ycbcr, true, false, {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}}},
        {ColourSpace::cmyk,
         false,
         true,
         {{67, 1, 1, 0}, {77, 1, 1, 0}, {89, 1, 1, 0}, {75, 1, 1, 0}}},
        {ColourSpace::ycck, false, true, {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 2, 2, 0}}},
    };
    // Defaults are set once, for a single-component input. Each case then has to overwrite the
    // count, flags and sampling left by the one before, and the layout does not depend on the
    // input's component count.
    defaults_for(ColourSpace::greyscale, 1);
    for (const Case& c : cases) {
        set_jpeg_colour_space(&record, c.space);
        // Adds the numeric colour space to a failure message from inside the loop.
        SCOPED_TRACE(static_cast<int>(c.space));
        EXPECT_EQ(record.coded_colour_space, c.space);
        EXPECT_EQ(record.write_jfif, c.jfif);
        EXPECT_EQ(record.write_adobe, c.adobe);
        // Has to hold before the loop below indexes the component array by the expected count.
        ASSERT_EQ(record.component_count, static_cast<int>(c.components.size()));
        for (size_t i = 0; i < c.components.size(); ++i) {
            const ComponentInfo& info = record.components[i];
            EXPECT_EQ(info.id, c.components[i][0]);
            EXPECT_EQ(info.h_sampling, c.components[i][1]);
            EXPECT_EQ(info.v_sampling, c.components[i][2]);
            EXPECT_EQ(info.quant_table_index, c.components[i][3]);
            EXPECT_EQ(info.dc_table_index, c.components[i][3]);
            EXPECT_EQ(info.ac_table_index, c.components[i][3]);
        }
    }
}

// Both flags are set anew on each change of space, so the JFIF flag from YCbCr does not linger
// beside the Adobe one.
TEST_F(CompressionDefaults, SwitchingToRgbMovesTheMarkerFlag) {
    defaults_for(ColourSpace::ycbcr, 3);
    EXPECT_TRUE(record.write_jfif);
    set_jpeg_colour_space(&record, ColourSpace::rgb);
    EXPECT_FALSE(record.write_jfif);
    EXPECT_TRUE(record.write_adobe);
}

// Both arrays are indexed by the numeric value of the input space, so they depend on the order of
// the enumeration. Inputs 2 and 3 both lead to YCbCr.
TEST_F(CompressionDefaults, DefaultStreamSpaceFollowsTheInput) {
    const ColourSpace expected[] = {ColourSpace::unknown, ColourSpace::greyscale,
                                    ColourSpace::ycbcr,   ColourSpace::ycbcr,
                                    ColourSpace::cmyk,    ColourSpace::ycck};
    const int counts[] = {2, 1, 3, 3, 4, 4};
    for (int input = 0; input < 6; ++input) {
        defaults_for(static_cast<ColourSpace>(input), counts[input]);
        EXPECT_EQ(record.coded_colour_space, expected[input]) << input;
    }
}

// With no known layout, the components are copied from the input count: ids start at 0, and each
// has 1x1 sampling and table 0.
TEST_F(CompressionDefaults, UnknownSpaceTakesTheInputComponents) {
    defaults_for(ColourSpace::unknown, 5);
    ASSERT_EQ(record.component_count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(record.components[i].id, i);
        EXPECT_EQ(record.components[i].h_sampling, 1);
        EXPECT_EQ(record.components[i].quant_table_index, 0);
    }
    EXPECT_FALSE(record.write_jfif);
    EXPECT_FALSE(record.write_adobe);
    // The nearest counts outside the accepted range of 1 to 10. The message carries the count and
    // the limit.
    for (int count : {0, 11}) {
        // Set directly, because the count is read when the colour space is set and not remembered
        // from the defaults.
        record.input_component_count = count;
        auto params =
            expect_fatal(28, [&] { set_jpeg_colour_space(&record, ColourSpace::unknown); });
        EXPECT_EQ(params, (std::vector<int>{count, 10, 0, 0, 0, 0, 0, 0}));
    }
}

// The code tells which setting was out of range: 11 for the input space held in the record, 12 for
// the stream space passed as an argument. The argument is tried both above and below the range.
TEST_F(CompressionDefaults, BogusColourSpaces) {
    record.input_colour_space = static_cast<ColourSpace>(6);
    expect_fatal(11, [&] { set_compression_defaults(&record); });
    expect_fatal(12, [&] { set_jpeg_colour_space(&record, static_cast<ColourSpace>(7)); });
    expect_fatal(12, [&] { set_jpeg_colour_space(&record, static_cast<ColourSpace>(-1)); });
}

// Setting the colour space allocates the component array itself when the defaults have not done
// so.
TEST_F(CompressionDefaults, ColourSpaceBeforeDefaultsStillHasComponents) {
    set_jpeg_colour_space(&record, ColourSpace::ycbcr);
    ASSERT_NE(record.components, nullptr);
    EXPECT_EQ(record.components[2].id, 3);
}

// Both setters refuse a record that has begun compressing, and the first message parameter is the
// state it was in.
TEST_F(CompressionDefaults, CallsOutsideTheIdleStateRaise22) {
    record.state = state_compress_raw_rows;
    auto params = expect_fatal(22, [&] { set_compression_defaults(&record); });
    EXPECT_EQ(params[0], 102);
    expect_fatal(22, [&] { set_jpeg_colour_space(&record, ColourSpace::rgb); });
}

// Entry 0 is copied but takes no part in the total: these counts stand for 3 symbols, not 12,
// which is all the symbol array holds.
TEST_F(CompressionDefaults, HuffmanTableFill) {
    HuffmanTable* slot = nullptr;
    uint8_t counts[17] = {9, 0, 3}; // entry 0 is copied too
    const uint8_t symbols[3] = {7, 8, 9};
    set_huffman_table(&record, &slot, counts, symbols);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->counts[0], 9);
    EXPECT_EQ(slot->symbols[2], 9);
    EXPECT_FALSE(slot->written);

    HuffmanTable* same = slot;
    // Marks a byte past the symbols in use. The second call has a total of 2, so it must copy two
    // symbols into the same table and clear the written flag again.
    slot->symbols[3] = 0x5A;
    slot->written = true;
    counts[2] = 2;
    set_huffman_table(&record, &slot, counts, symbols);
    EXPECT_EQ(slot, same);
    EXPECT_EQ(slot->symbols[3], 0x5A); // beyond the count: left as it was
    EXPECT_FALSE(slot->written);
}

TEST_F(CompressionDefaults, HuffmanCountsMustTotal1To256) {
    HuffmanTable* slot = nullptr;
    // All 256 entries are the same symbol, which is accepted: the refusals below depend on the
    // counts alone.
    const uint8_t symbols[256] = {};
    uint8_t none[17] = {};
    expect_fatal(10, [&] { set_huffman_table(&record, &slot, none, symbols); });
    // 255 + 2 = 257, one more than a table can hold.
    uint8_t too_many[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 2};
    expect_fatal(10, [&] { set_huffman_table(&record, &slot, too_many, symbols); });
    uint8_t full[17] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1};
    // Needs no expectation: 255 + 1 = 256 is allowed, and a refusal would throw and fail the case.
    set_huffman_table(&record, &slot, full, symbols);
}

} // namespace
} // namespace zendra::jpeg
