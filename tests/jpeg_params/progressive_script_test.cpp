// Progressive scripts: scan counts, the exact YCbCr script, storage reuse,
// and that every script is a valid progression sending every bit.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "jpeg/compress/compression_parameters.h"
#include "tests/jpeg_params/engine_fixture.h"

namespace zendra::jpeg {
namespace {

// Each test builds its script through script_for, which leaves the result in the inherited record.
// The helper can be called repeatedly on that record, and the storage test relies on this.
class ProgressiveScript : public test::CompressTest {
  protected:
    void script_for(ColourSpace space, int components) {
        defaults_for(space, components);
        // The script depends on the colour space of the file, not only on the component count:
        // three rgb components take 14 scans, three ycbcr components 10. The rgb case therefore
        // sets the file's space explicitly after the defaults.
        if (space == ColourSpace::rgb)
            set_jpeg_colour_space(&record, ColourSpace::rgb);
        set_progressive_script(&record);
    }
};

// Replays a script the way a decoder tracks coefficient bits: returns an
// empty string when every scan is legal and every bit of every coefficient
// of every component has been sent.
std::string check_progression(const ScanScriptEntry* script, int scans, int components) {
    // For each component and coefficient, holds the approx_low of the last scan that sent it,
    // which is the lowest bit position sent so far. -1 means nothing has been sent yet.
    std::vector<std::array<int, 64>> last_al(components);
    for (auto& c : last_al)
        c.fill(-1);
    for (int s = 0; s < scans; ++s) {
        const ScanScriptEntry& e = script[s];
        const std::string where = "scan " + std::to_string(s + 1) + ": ";
        // Must come before the index loop below, which reads component_count entries.
        if (e.component_count < 1 || e.component_count > 4)
            return where + "component count";
        // The upper bound also keeps k inside the 64 entries of last_al.
        if (e.spectral_start > e.spectral_end || e.spectral_end > 63)
            return where + "band";
        // A band that starts at 0 must end at 0, so DC always travels apart from AC.
        if (e.spectral_start == 0 && e.spectral_end != 0)
            return where + "DC with AC";
        if (e.spectral_start > 0 && e.component_count != 1)
            return where + "interleaved AC";
        for (int i = 0; i < e.component_count; ++i) {
            const int c = e.component_indexes[i];
            // Indexes must strictly ascend within a scan, which also rules out listing a component
            // twice.
            if (c < 0 || c >= components || (i > 0 && c <= e.component_indexes[i - 1]))
                return where + "component index";
            if (e.spectral_start > 0 && last_al[c][0] < 0)
                return where + "AC before DC";
            for (int k = e.spectral_start; k <= e.spectral_end; ++k) {
                int& al = last_al[c][k];
                // A first pass has approx_high 0. A later one must take up where the last stopped
                // and add exactly one bit. Luma coefficient 1 in the ycbcr script goes 0/2, then
                // 2/1, then 1/0 as high/low; jumping from 2 straight to 0 would be rejected.
                if (al < 0 ? e.approx_high != 0
                           : e.approx_high != al || e.approx_low != e.approx_high - 1)
                    return where + "successive approximation";
                al = e.approx_low;
            }
        }
    }
    // Legal scans can still stop early. A leftover -1 is a coefficient never sent, a positive
    // value one whose low bits are missing.
    for (int c = 0; c < components; ++c)
        for (int k = 0; k < 64; ++k)
            if (last_al[c][k] != 0)
                return "component " + std::to_string(c) + " not complete";
    return "";
}

// Up to four components share the two DC scans and take four AC scans each, so n components need 2
// + 4n: 6 for one, 18 for four. Above four, the DC scans are split as well and the count is 6n: 30
// for five. Only ycbcr departs from this, with 10 instead of 14.
TEST_F(ProgressiveScript, ScanCounts) {
    const struct {
        ColourSpace space;
        int components;
        int scans;
    } cases[] = {
        {ColourSpace::greyscale, 1, 6}, {ColourSpace::unknown, 2, 10},  {ColourSpace::ycbcr, 3, 10},
        {ColourSpace::rgb, 3, 14},      {ColourSpace::cmyk, 4, 18},     {ColourSpace::ycck, 4, 18},
        {ColourSpace::unknown, 5, 30},  {ColourSpace::unknown, 10, 60},
    };
    for (const auto& c : cases) {
        script_for(c.space, c.components);
        SCOPED_TRACE(testing::Message() << "space " << static_cast<int>(c.space) << ", "
                                        << c.components << " components");
        EXPECT_EQ(record.scan_count, c.scans);
        EXPECT_EQ(record.scan_script, record.owned_script);
        EXPECT_EQ(check_progression(record.scan_script, record.scan_count, c.components), "");
    }
}

TEST_F(ProgressiveScript, YCbCrScript) {
    script_for(ColourSpace::ycbcr, 3);
    // Luma AC is sent in two bands and refined twice, while chroma AC starts at bit 1 and needs
    // one refinement: 2 DC + 4 luma + 2 x 2 chroma scans make 10. Component 2 goes before
    // component 1 in both chroma passes.
    const int expected[10][8] = {
        // count, components (-1 unused), Ss, Se, Ah, Al
        {3, 0, 1, 2, 0, 0, 0, 1},    {1, 0, -1, -1, 1, 5, 0, 2},  {1, 2, -1, -1, 1, 63, 0, 1},
        {1, 1, -1, -1, 1, 63, 0, 1}, {1, 0, -1, -1, 6, 63, 0, 2}, {1, 0, -1, -1, 1, 63, 2, 1},
        {3, 0, 1, 2, 0, 0, 1, 0},    {1, 2, -1, -1, 1, 63, 1, 0}, {1, 1, -1, -1, 1, 63, 1, 0},
        {1, 0, -1, -1, 1, 63, 1, 0},
    };
    // Stops the test on a wrong count, so that the loop does not read entries the script lacks.
    ASSERT_EQ(record.scan_count, 10);
    for (int s = 0; s < 10; ++s) {
        const ScanScriptEntry& e = record.scan_script[s];
        SCOPED_TRACE(s + 1);
        EXPECT_EQ(e.component_count, expected[s][0]);
        // Compares only the indexes in use, so the -1 fillers are never looked at.
        for (int i = 0; i < e.component_count; ++i)
            EXPECT_EQ(e.component_indexes[i], expected[s][1 + i]);
        EXPECT_EQ(e.spectral_start, expected[s][4]);
        EXPECT_EQ(e.spectral_end, expected[s][5]);
        EXPECT_EQ(e.approx_high, expected[s][6]);
        EXPECT_EQ(e.approx_low, expected[s][7]);
    }
}

TEST_F(ProgressiveScript, FiveComponentsSplitTheDcScans) {
    script_for(ColourSpace::unknown, 5);
    for (int c = 0; c < 5; ++c) {
        const ScanScriptEntry& first = record.scan_script[c];
        EXPECT_EQ(first.component_count, 1);
        EXPECT_EQ(first.component_indexes[0], c);
        EXPECT_EQ(first.spectral_end, 0);
        EXPECT_EQ(first.approx_low, 1);
        // Entries 0 to 4 send DC first and the fifteen after them are AC scans, so DC refinement
        // starts at 20.
        const ScanScriptEntry& refine = record.scan_script[20 + c];
        EXPECT_EQ(refine.component_indexes[0], c);
        EXPECT_EQ(refine.spectral_end, 0);
        EXPECT_EQ(refine.approx_high, 1);
        EXPECT_EQ(refine.approx_low, 0);
    }
}

TEST_F(ProgressiveScript, StorageIsReusedUntilTooSmall) {
    script_for(ColourSpace::cmyk, 4); // 18 scans
    const ScanScriptEntry* first = record.owned_script;
    EXPECT_EQ(record.owned_script_capacity, 18);
    script_for(ColourSpace::greyscale, 1); // 6 scans fit
    EXPECT_EQ(record.owned_script, first);
    EXPECT_EQ(record.owned_script_capacity, 18);
    script_for(ColourSpace::unknown, 5); // 30 do not
    EXPECT_NE(record.owned_script, first);
    EXPECT_EQ(record.owned_script_capacity, 30);
}

// Six scans would do, but the minimum of ten lets a later ycbcr script fit without new storage.
TEST_F(ProgressiveScript, SmallScriptsGetRoomForTen) {
    script_for(ColourSpace::greyscale, 1);
    EXPECT_EQ(record.owned_script_capacity, 10);
}

TEST_F(ProgressiveScript, LeavesTheModeFlagsToTheMaster) {
    script_for(ColourSpace::ycbcr, 3);
    EXPECT_FALSE(record.progressive);
    EXPECT_FALSE(record.optimise_huffman);
}

TEST_F(ProgressiveScript, Refusals) {
    script_for(ColourSpace::ycbcr, 3);
    // Ten components are accepted in ScanCounts, so 11 is the first count refused; it comes back
    // as the error's parameter.
    record.component_count = 11;
    EXPECT_EQ(expect_fatal(28, [&] { set_progressive_script(&record); })[0], 11);
    // The count is still 11 here, so getting error 22 shows that the state is checked before the
    // count.
    record.state = state_compress_coefficients;
    EXPECT_EQ(expect_fatal(22, [&] { set_progressive_script(&record); })[0], 103);
}

} // namespace
} // namespace zendra::jpeg
