// Quantisation tables from quality numbers and percents, per table slot.
#include <gtest/gtest.h>

#include <climits>

#include "jpeg/common/standard_tables.h"
#include "jpeg/compress/compression_parameters.h"
#include "tests/jpeg_params/engine_fixture.h"

namespace zendra::jpeg {
namespace {

// Below 50 the percent is 5000 / quality in whole numbers, so 49 gives 102; from 50 up it is 200 -
// 2 x quality, so 75 gives 50. Quality is first clamped to 1..100, which is why -5 acts as 1 and
// INT_MAX as 100.
TEST(QualityToScale, MapsQualityToPercent) {
    const struct {
        int quality;
        int percent;
    } cases[] = {{-5, 5000}, {0, 5000}, {1, 5000}, {10, 500}, {49, 102}, {50, 100},
                 {75, 50},   {90, 20},  {99, 2},   {100, 0},  {101, 0},  {INT_MAX, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(quality_to_scale(c.quality), c.percent) << c.quality;
}

class QualityTables : public test::CompressTest {
  protected:
    const QuantTable& table(int slot) { return *record.quant_tables[slot]; }
    // A slot's pointer is null until a table has been set there, so call this only after a setter.
    int entry(int slot, int i) { return record.quant_tables[slot]->values[i]; }
    void expect_all(int slot, int value) {
        for (int i = 0; i < block_size; ++i)
            ASSERT_EQ(entry(slot, i), value) << i;
    }
    // Rounds to nearest and raises 0 to 1: base 16 at 50 percent is (800 + 50) / 100 = 8. There is
    // no upper clamp and the product is a plain int, so use it only with percents that reach
    // neither limit. A failed ASSERT leaves this helper, not the calling test.
    void expect_scaled(int slot, const int* base, int percent) {
        for (int i = 0; i < block_size; ++i)
            ASSERT_EQ(entry(slot, i), std::max(1, (base[i] * percent + 50) / 100)) << i;
    }
};

const int* luma = standard_quant_values[0];
const int* chroma = standard_quant_values[1];

TEST_F(QualityTables, FirstEntriesAtQualities75And90) {
    set_quality_both(&record, 75, false);
    EXPECT_EQ(entry(0, 0), 8);
    EXPECT_EQ(entry(1, 0), 9);
    expect_scaled(0, luma, 50);
    expect_scaled(1, chroma, 50);
    // 90 means 20 percent: luma (320 + 50) / 100 and chroma (340 + 50) / 100 both come to 3.
    set_quality_both(&record, 90, false);
    EXPECT_EQ(entry(0, 0), 3);
    EXPECT_EQ(entry(1, 0), 3);
}

TEST_F(QualityTables, Quality50IsTheStandardTableAnd100AllOnes) {
    set_quality_both(&record, 50, false);
    for (int i = 0; i < block_size; ++i) {
        EXPECT_EQ(entry(0, i), luma[i]);
        EXPECT_EQ(entry(1, i), chroma[i]);
    }
    // Quality 100 gives 0 percent, so each entry would be 0 and is raised to 1; 150 is clamped to
    // 100 first.
    for (int quality : {100, 150}) {
        set_quality_both(&record, quality, true);
        expect_all(0, 1);
        expect_all(1, 1);
    }
}

TEST_F(QualityTables, Percent5000WithAndWithoutBaselineLimit) {
    set_linear_quality_luma(&record, 5000, false);
    // Row 6, column 5 in row order. 121 x 5000 / 100 = 6050 is kept whole because the baseline
    // limit of 255 is off.
    EXPECT_EQ(entry(0, 6 * 8 + 5), 6050); // base 121
    EXPECT_EQ(entry(0, 0), 800);
    set_linear_quality_luma(&record, 5000, true);
    EXPECT_EQ(entry(0, 6 * 8 + 5), 255);
    expect_all(0, 255);
}

TEST_F(QualityTables, HugePercentsClampInsteadOfOverflowing) {
    // 121 x INT_MAX does not fit in 32 bits; the entry still clamps high.
    set_quant_table(&record, 2, luma, INT_MAX, false);
    // Without the baseline limit the ceiling is 32767.
    expect_all(2, 32767);
    set_quant_table(&record, 2, luma, INT_MAX, true);
    expect_all(2, 255);
    set_quant_table(&record, 3, luma, 1000, false);
    EXPECT_EQ(entry(3, 6 * 8 + 5), 1210);
    // Negative products fall to the lower limit of 1, even at this size.
    set_quant_table(&record, 3, luma, -INT_MAX, false);
    expect_all(3, 1);
}

TEST_F(QualityTables, PerTableSettersTouchOneSlot) {
    set_quality_both(&record, 30, false);
    // Set by hand so that a cleared flag shows which slot a setter has rebuilt.
    record.quant_tables[0]->written = true;
    record.quant_tables[1]->written = true;
    // A marker value: the setters must work from their own argument and leave the stored scale
    // alone, as checked at the end.
    record.quality_scale[0] = 77;

    set_quality_luma(&record, 90, false);
    EXPECT_FALSE(table(0).written);
    EXPECT_EQ(entry(0, 0), 3);
    EXPECT_TRUE(table(1).written);
    // Chroma still holds the values for quality 30, which is 5000 / 30 = 166 percent.
    expect_scaled(1, chroma, quality_to_scale(30));

    set_quality_chroma(&record, 75, false);
    EXPECT_FALSE(table(1).written);
    EXPECT_EQ(entry(1, 0), 9);
    EXPECT_EQ(entry(0, 0), 3);

    set_linear_quality_chroma(&record, 200, false);
    expect_scaled(1, chroma, 200);
    EXPECT_EQ(entry(0, 0), 3);
    EXPECT_EQ(record.quality_scale[0], 77);
    EXPECT_EQ(record.quant_tables[2], nullptr);
    EXPECT_EQ(record.dc_huffman_tables[0], nullptr);
}

TEST_F(QualityTables, DefaultTablesUseQualityScale) {
    set_default_quant_tables(&record, false); // 100 percent after create
    expect_scaled(0, luma, 100);
    expect_scaled(1, chroma, 100);
    // Changing the scales does nothing to existing tables until the next call applies them. Chroma
    // then starts with 17 x 5000 / 100 = 850, above 255 because the limit is off.
    record.quality_scale[0] = 50;
    record.quality_scale[1] = 5000;
    set_default_quant_tables(&record, false);
    expect_scaled(0, luma, 50);
    EXPECT_EQ(entry(1, 0), 850);
}

// The full defaults use a fixed 50 percent, that of quality 75, whatever scales the record holds.
TEST_F(QualityTables, CompressionDefaultsIgnoreQualityScale) {
    record.quality_scale[0] = 5000;
    record.quality_scale[1] = 5000;
    record.input_colour_space = ColourSpace::rgb;
    record.input_component_count = 3;
    set_compression_defaults(&record);
    expect_scaled(0, luma, 50);
    expect_scaled(1, chroma, 50);
}

TEST_F(QualityTables, BadSlotRaises33WithTheSlot) {
    // Slots run from 0 to 3, so these are the nearest values outside on each side.
    for (int slot : {4, -1}) {
        auto params = expect_fatal(33, [&] { set_quant_table(&record, slot, luma, 100, false); });
        ASSERT_FALSE(params.empty());
        EXPECT_EQ(params[0], slot);
    }
}

TEST_F(QualityTables, OnlyIdleStateAccepted) {
    record.state = state_compress_rows;
    auto params = expect_fatal(22, [&] { set_quality_luma(&record, 75, false); });
    ASSERT_FALSE(params.empty());
    EXPECT_EQ(params[0], 101);
    // The state is checked before a table is created, so a refused call leaves the slot null.
    EXPECT_EQ(record.quant_tables[0], nullptr);
}

} // namespace
} // namespace zendra::jpeg
