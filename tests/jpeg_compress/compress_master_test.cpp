// The master's geometry, scan-script checks and pass plans.
#include <gtest/gtest.h>

#include "jpeg/compress/compress_init.h"
#include "tests/jpeg_compress/compress_fixture.h"

namespace zendra::jpeg::test {
namespace {

// One scale fraction with the block size N it must select. The expected sizes follow one rule: the
// smallest N from 1 to 16 for which N x numerator reaches 8 x denominator.
struct Scaling {
    uint32_t numerator;
    uint32_t denominator;
    int block_size;
};

TEST(ComputeJpegDimensions, BlockSizeIsTheSmallestNCoveringTheScale) {
    // For 3/4 the target is 8 x 4 = 32: 3 x 10 = 30 falls short and 3 x 11 = 33 reaches it, so N
    // is 11. 7/8 needs 64, which 7 x 9 = 63 just misses, giving 10. A numerator of 0 never reaches
    // its target and ends at the largest size, 16.
    for (Scaling s : {Scaling{1, 1, 8}, Scaling{8, 8, 8}, Scaling{1, 2, 16}, Scaling{2, 1, 4},
                      Scaling{3, 4, 11}, Scaling{0, 1, 16}, Scaling{8, 1, 1}, Scaling{7, 8, 10},
                      Scaling{9, 8, 8}, Scaling{8, 15, 15}, Scaling{8, 3, 3}}) {
        TestCompressor c;
        c.record.scale_numerator = s.numerator;
        c.record.scale_denominator = s.denominator;
        c.set_size(1000, 77);
        compute_jpeg_dimensions(&c.record);
        EXPECT_EQ(c.record.min_dct_h_size, s.block_size) << s.numerator << "/" << s.denominator;
        EXPECT_EQ(c.record.min_dct_v_size, s.block_size);
    }
}

// Every N gives a frame of ceil(8 s / N).
TEST(ComputeJpegDimensions, FrameIsTheImageScaledByEightOverN) {
    for (int n = 1; n <= 16; ++n) {
        for (uint32_t size : {1u, 2u, 7u, 13u, 100u, 8191u}) {
            TestCompressor c;
            // num / den = 8 / n selects N = n exactly.
            c.record.scale_numerator = 8;
            c.record.scale_denominator = static_cast<uint32_t>(n);
            // Height is one more than width, so a mix-up of the two sides would show in the checks
            // below.
            c.set_size(size, size + 1);
            compute_jpeg_dimensions(&c.record);
            ASSERT_EQ(c.record.min_dct_h_size, n);
            // Adding n - 1 before the integer division rounds up. With size 13 and n = 3 this is
            // (104 + 2) / 3 = 35, where 104 / 3 is 34.67.
            EXPECT_EQ(c.record.frame_width, (8 * size + n - 1) / n) << n << " " << size;
            EXPECT_EQ(c.record.frame_height, (8 * (size + 1) + n - 1) / n);
        }
    }
}

// Runs the geometry setup on a fresh record and returns the code of the fatal error it raises, or
// -1 when it completes. The scale defaults to 1/1, so the frame then equals the image.
int geometry_fatal(uint32_t width, uint32_t height, uint32_t numerator = 1,
                   uint32_t denominator = 1) {
    TestCompressor c;
    c.set_size(width, height);
    c.record.scale_numerator = numerator;
    c.record.scale_denominator = denominator;
    return fatal_code([&] { setup_compress_geometry(&c.record); });
}

TEST(SetupCompressGeometry, FrameSizeLimits) {
    // 65500 is the largest side accepted; one more pixel gives code 43. An empty side has its own
    // code, 34, whichever side it is.
    EXPECT_EQ(geometry_fatal(65500, 8), -1);
    EXPECT_EQ(geometry_fatal(65501, 8), 43);
    EXPECT_EQ(geometry_fatal(100, 0), 34);
    EXPECT_EQ(geometry_fatal(0, 100), 34);
    // The limit holds after scaling, and huge products do not wrap around.
    EXPECT_EQ(geometry_fatal(32751, 8, 2, 1), 43);
    // The image itself is over the limit, but at 1/2 the frame is exactly 65500 wide, so it
    // passes. The case above is the reverse: 32751 fits until doubling makes it 65502.
    EXPECT_EQ(geometry_fatal(131000, 8, 1, 2), -1);
    EXPECT_EQ(geometry_fatal(536870912, 8), 43); // 8 x width is 2^32
    // This scale selects N = 1, so the frame would be 8 x 4294967295 wide. That needs more than 32
    // bits and must still be reported as too large.
    EXPECT_EQ(geometry_fatal(4294967295u, 4294967295u, 4294967295u, 1), 43);
}

TEST(SetupCompressGeometry, RefusesBadParameters) {
    {
        TestCompressor c;
        c.set_size(8, 8);
        // JPEG sampling factors run from 1 to 4, so 5 is the first value above the range.
        c.record.components[1].h_sampling = 5;
        EXPECT_EQ(fatal_code([&] { setup_compress_geometry(&c.record); }), 20);
    }
    {
        TestCompressor c;
        c.set_size(8, 8);
        c.record.sample_bits = 12;
        EXPECT_EQ(fatal_code([&] { setup_compress_geometry(&c.record); }), 17);
    }
    {
        TestCompressor c;
        c.set_size(8, 8);
        c.record.component_count = 11;
        EXPECT_EQ(fatal_code([&] { setup_compress_geometry(&c.record); }), 28);
    }
    {
        // The DRI segment holds two bytes.
        TestCompressor c;
        c.set_size(8, 8);
        c.record.restart_spacing = 65536;
        EXPECT_EQ(fatal_code([&] { setup_compress_geometry(&c.record); }), 13);
        // The same record is used again after the fatal error. 65535 is the most that two bytes
        // can hold, so it must pass where 65536 did not.
        c.record.restart_spacing = 65535;
        EXPECT_EQ(fatal_code([&] { setup_compress_geometry(&c.record); }), -1);
    }
}

// Luma sampling factors and a DCT method, with the chroma DCT size and sample width they must lead
// to.
struct Sampling {
    int luma_h, luma_v;
    DctMethod method;
    int chroma_dct_h, chroma_dct_v;
    uint32_t chroma_sample_width; // for a frame 101 wide
};

// With the accurate integer method a chroma DCT side doubles from 8 to 16 to absorb a factor of 2,
// and no downsampling is left in that direction: 2x2 keeps all 101 samples. The other methods stay
// at 8 and halve the samples, ceil(101 / 2) = 51. For 4x1 the DCT takes one factor of 2 and
// downsampling the other, so the width is 51 again with a 16x8 DCT.
TEST(SetupCompressGeometry, ChromaTakesTheReductionIntoItsDctWithTheIntegerMethodOnly) {
    for (Sampling s : {Sampling{2, 2, DctMethod::accurate_integer, 16, 16, 101},
                       Sampling{2, 2, DctMethod::floating_point, 8, 8, 51},
                       Sampling{2, 2, DctMethod::fast_integer, 8, 8, 51},
                       Sampling{4, 1, DctMethod::accurate_integer, 16, 8, 51},
                       Sampling{2, 1, DctMethod::accurate_integer, 16, 8, 101}}) {
        TestCompressor c;
        c.set_size(101, 37);
        c.record.dct_kind = s.method;
        c.record.components[0].h_sampling = s.luma_h;
        c.record.components[0].v_sampling = s.luma_v;
        setup_compress_geometry(&c.record);
        const ComponentInfo& chroma = c.record.components[1];
        EXPECT_EQ(chroma.dct_h_size, s.chroma_dct_h) << s.luma_h << "x" << s.luma_v;
        EXPECT_EQ(chroma.dct_v_size, s.chroma_dct_v);
        EXPECT_EQ(chroma.sample_width, s.chroma_sample_width);
        // Luma already has the largest sampling factors, so it has no reduction to absorb and
        // keeps the 8-point DCT.
        EXPECT_EQ(c.record.components[0].dct_h_size, 8);
    }
}

TEST(SetupCompressGeometry, BlocksAndMcuRows) {
    TestCompressor c;
    c.set_size(17, 7);
    setup_compress_geometry(&c.record);
    // Luma is at full resolution: ceil(17 / 8) = 3 block columns and ceil(7 / 8) = 1 block row.
    // Chroma has half the horizontal sampling, so one of its blocks spans 16 pixels and ceil(17 /
    // 16) = 2.
    EXPECT_EQ(c.record.components[0].block_columns, 3u);
    EXPECT_EQ(c.record.components[0].block_rows, 1u);
    EXPECT_EQ(c.record.components[1].block_columns, 2u);
    EXPECT_EQ(c.record.total_mcu_rows, 1u);
    EXPECT_EQ(c.record.max_h_sampling, 2);
}

// Sets a caller's script on a greyscale or YCbCr record.
void use_script(TestCompressor& c, std::vector<ScanScriptEntry>& script) {
    // The record keeps a pointer into the vector. The vector must outlive the compression and must
    // not grow or be reassigned in the meantime.
    c.record.scan_script = script.data();
    c.record.scan_count = static_cast<int>(script.size());
}

// Builds one script entry. The component count is taken from the full list, but at most four
// indexes are stored, so a test can state five components without writing a fifth index.
ScanScriptEntry scan(std::vector<int> components, int ss, int se, int ah, int al) {
    ScanScriptEntry e{};
    e.component_count = static_cast<int>(components.size());
    for (size_t i = 0; i < components.size() && i < 4; ++i)
        e.component_indexes[i] = components[i];
    e.spectral_start = ss;
    e.spectral_end = se;
    e.approx_high = ah;
    e.approx_low = al;
    return e;
}

// A script with the fatal code it must raise. For codes 19 and 21 the entry field is the number of
// the offending scan, counted from 1; for code 28 it is the component count instead, such as 5 or
// 0.
struct ScriptCase {
    const char* what;
    std::vector<ScanScriptEntry> script;
    int fatal;
    int entry; // first message parameter, or -1
};

// The refinement cases rest on successive approximation sending one more bit per scan. After a
// scan with Al = 2, the next one for the same coefficients must have Ah = 2 and Al = 1; the two
// cases break one half of that each.
TEST(ValidateScanScript, RefusesBrokenScripts) {
    const std::vector<ScriptCase> cases = {
        {"sequential component twice",
         {scan({0, 1}, 0, 63, 0, 0), scan({1, 2}, 0, 63, 0, 0)},
         21,
         2},
        {"sequential with spectral selection", {scan({0, 1, 2}, 0, 62, 0, 0)}, 19, 1},
        {"component out of range", {scan({0, 3}, 0, 63, 0, 0)}, 21, 1},
        {"components not increasing", {scan({1, 0, 2}, 0, 63, 0, 0)}, 21, 1},
        {"five components in a scan", {scan({0, 1, 2, 3, 4}, 0, 63, 0, 0)}, 28, 5},
        {"empty scan", {scan({}, 0, 63, 0, 0)}, 28, 0},
        {"sequential misses a component", {scan({0, 1}, 0, 63, 0, 0)}, 47, -1},
        {"first entry an AC scan", {scan({0}, 1, 63, 0, 0)}, 19, 1},
        {"AC scan of two components",
         {scan({0, 1, 2}, 0, 0, 0, 0), scan({0, 1}, 1, 63, 0, 0)},
         19,
         2},
        {"DC scan with AC coefficients", {scan({0, 1, 2}, 0, 5, 0, 0)}, 19, 1},
        {"Se before Ss", {scan({0, 1, 2}, 0, 0, 0, 0), scan({0}, 10, 9, 0, 0)}, 19, 2},
        {"Al above 10", {scan({0, 1, 2}, 0, 0, 0, 11)}, 19, 1},
        {"refinement Ah differs from the last Al",
         {scan({0, 1, 2}, 0, 0, 0, 2), scan({0, 1, 2}, 0, 0, 1, 0)},
         19,
         2},
        {"refinement Al not Ah - 1",
         {scan({0, 1, 2}, 0, 0, 0, 2), scan({0, 1, 2}, 0, 0, 2, 0)},
         19,
         2},
        {"first scan of a coefficient with Ah",
         {scan({0, 1, 2}, 0, 0, 0, 0), scan({0}, 1, 63, 1, 0)},
         19,
         2},
        {"DC of one component never sent", {scan({0, 1}, 0, 0, 0, 0)}, 47, -1},
    };
    // Each case is copied because use_script needs a script it can take by non-const reference,
    // while the list is const.
    for (ScriptCase test : cases) {
        TestCompressor c;
        c.set_size(16, 16);
        use_script(c, test.script);
        // Geometry runs outside fatal_code, so the code checked below can only come from the
        // script validation.
        setup_compress_geometry(&c.record);
        EXPECT_EQ(fatal_code([&] { validate_scan_script(&c.record); }), test.fatal) << test.what;
        if (test.entry >= 0) {
            EXPECT_EQ(c.errors.manager.message_params.integers[0], test.entry) << test.what;
        }
    }
}

// A first entry covering 0 to 63 makes the script sequential, and one covering only coefficient 0
// makes it progressive.
TEST(ValidateScanScript, ModeFollowsTheFirstEntry) {
    std::vector<ScanScriptEntry> sequential = {scan({0}, 0, 63, 0, 0), scan({1, 2}, 0, 63, 0, 0)};
    TestCompressor c;
    c.set_size(16, 16);
    use_script(c, sequential);
    setup_compress_geometry(&c.record);
    validate_scan_script(&c.record);
    EXPECT_FALSE(c.record.progressive);

    // A progressive script need not send every bit of every AC coefficient.
    std::vector<ScanScriptEntry> partial = {scan({0, 1, 2}, 0, 0, 0, 1), scan({0}, 1, 9, 0, 3)};
    // The same record is validated again, so the mode must be replaced and not kept from the first
    // script. This one stops DC at Al = 1 and luma 1 to 9 at Al = 3, and never sends 10 to 63. It
    // passes because each component still gets its DC.
    use_script(c, partial);
    validate_scan_script(&c.record);
    EXPECT_TRUE(c.record.progressive);
}

// Three components of 2x2 blocks make 12 blocks per MCU, while JPEG allows 10 in an interleaved
// scan.
TEST(ScanGeometry, ThreeTwoByTwoComponentsOverflowAnMcu) {
    TestCompressor c;
    c.set_size(16, 16);
    for (int i = 0; i < 3; ++i) {
        c.record.components[i].h_sampling = 2;
        c.record.components[i].v_sampling = 2;
    }
    EXPECT_EQ(fatal_code([&] { begin_compression(&c.record, true); }), 15);
}

// Without a script the components all go into a single scan, which can hold four. The message
// carries the count found first and the limit second.
TEST(ScanGeometry, FiveComponentsWithoutAScriptAreTooManyForOneScan) {
    TestCompressor c(ColourSpace::unknown, 5);
    c.set_size(16, 16);
    EXPECT_EQ(fatal_code([&] { begin_compression(&c.record, true); }), 28);
    EXPECT_EQ(c.errors.manager.message_params.integers[0], 5);
    EXPECT_EQ(c.errors.manager.message_params.integers[1], 4);
}

struct RestartCase {
    int rows;
    uint32_t width; // 2x2 luma: 16 pixels per MCU column
    uint32_t spacing;
};

// The interval is rows x MCUs per row, capped at 65535. At 40 MCUs per row, 1638 rows give 65520
// and still fit, but 1639 would give 65560 and is cut to 65535, which is no longer a whole number
// of rows.
TEST(ScanGeometry, RestartRowsBecomeAnIntervalOfWholeMcuRows) {
    for (RestartCase test : {RestartCase{1, 640, 40}, RestartCase{3, 640, 120},
                             RestartCase{1639, 640, 65535}, RestartCase{1638, 640, 65520}}) {
        TestCompressor c;
        c.set_size(test.width, 16);
        c.record.restart_rows = test.rows;
        begin_compression(&c.record, true);
        EXPECT_EQ(c.record.mcu_columns, test.width / 16);
        EXPECT_EQ(c.record.restart_spacing, test.spacing) << test.rows;
    }
}

TEST(ScanGeometry, SingleComponentScanCountsBlockRowsOfTheLastMcuRow) {
    TestCompressor c;
    c.set_size(32, 40); // luma 5 block rows in 3 MCU rows of 2
    std::vector<ScanScriptEntry> script = {scan({0}, 0, 63, 0, 0), scan({1}, 0, 63, 0, 0),
                                           scan({2}, 0, 63, 0, 0)};
    use_script(c, script);
    begin_compression(&c.record, true);
    EXPECT_EQ(c.record.scan_component_count, 1);
    // In a scan of one component an MCU is a single block, so luma has 32 / 8 = 4 columns, where
    // an interleaved scan would have 32 / 16 = 2. Its rows are likewise the 5 block rows.
    EXPECT_EQ(c.record.mcu_columns, 4u);
    EXPECT_EQ(c.record.scan_mcu_rows, 5u);
    // Five block rows in groups of two leave one for the last MCU row.
    EXPECT_EQ(c.record.components[0].last_row_blocks, 1);
}

// The standard YCbCr progressive script with Huffman coding: 20 passes
// planned, the statistics pass of the DC refinement (the seventh scan)
// skipped but counted.
TEST(PassPlan, StandardProgressiveScriptRunsNineteenOfTwentyPasses) {
    // The monitor must stay the first member, because the callback casts the record's hook pointer
    // back to the whole struct.
    struct Monitor {
        ProgressMonitor monitor;
        std::vector<int> passes;
    } m{};
    m.monitor.report_progress = [](CodecCommon* record) {
        auto* self = reinterpret_cast<Monitor*>(record->progress_hook);
        EXPECT_EQ(self->monitor.passes_total, 20);
        // Progress may be reported many times within a pass, so a number is stored only when it
        // differs from the last one stored.
        if (self->passes.empty() || self->passes.back() != self->monitor.passes_done)
            self->passes.push_back(self->monitor.passes_done);
    };
    TestCompressor c;
    c.set_size(24, 24);
    set_progressive_script(&c.record);
    c.record.progress_hook = &m.monitor;
    c.compress(make_photo(24, 24, 3), 24);
    std::vector<int> expected;
    // Ten scans take two passes each, statistics then output. The seventh scan has index 6, so its
    // statistics pass is number 2 x 6 = 12, and that number must not appear.
    for (int pass = 0; pass < 20; ++pass)
        if (pass != 12)
            expected.push_back(pass);
    EXPECT_EQ(m.passes, expected);
    EXPECT_TRUE(c.record.progressive);
    EXPECT_TRUE(c.record.optimise_huffman);
}

TEST(PassPlan, SequentialMultiScanWritesEachScanOnce) {
    TestCompressor c;
    c.set_size(24, 24);
    std::vector<ScanScriptEntry> script = {scan({0}, 0, 63, 0, 0), scan({1, 2}, 0, 63, 0, 0)};
    use_script(c, script);
    const auto codes = marker_codes(walk_markers(c.compress(make_photo(24, 24, 3))));
    // In order: SOI, APP0, two DQT, SOF0, then DHT, DHT and SOS for the luma scan, the same three
    // for the chroma scan, and EOI. The chroma tables come only just before the scan that uses
    // them.
    EXPECT_EQ(codes, (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA, 0xC4, 0xC4,
                                       0xDA, 0xD9}));
}

} // namespace
} // namespace zendra::jpeg::test
