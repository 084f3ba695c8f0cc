// The decompression main controller, between a stand-in coefficient
// controller that labels every sample row with its image row and a
// stand-in post controller that records the rows of each row group it is
// handed (with the rows above and below when context rows are needed):
// every row group comes once and in order, its neighbours are the image's
// neighbouring rows, the first row repeats above the image and the last
// real row below it, whatever the room the caller offers and however often
// the coefficient controller suspends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "jpeg/decompress/main_controller.h"
#include "tests/jpeg_decompress_output/output_fixture.h"

namespace zendra::jpeg::output_test {
namespace {

struct MainHarness {
    DecompressCoefficientController coef{};
    PostProcessController post{};
    Upsampler upsampler{};
    uint32_t mcu_rows_decoded = 0;
    int output_row_calls = 0;
    bool suspend_every_other = false;
    uint32_t groups_to_go = 0;
    bool context = false;
    // Per row group handed on, per component, the labels of its rows (with
    // context: the row above first and the row below last).
    std::vector<std::vector<std::vector<int>>> groups;
    int crank_calls = 0;

    static MainHarness* of(DecompressRecord* record) {
        return static_cast<MainHarness*>(record->user_data);
    }

    static int group_height(const DecompressRecord* record, const ComponentInfo& c) {
        return c.v_sampling * c.dct_v_size / record->min_dct_v_size;
    }

    void install(DecompressRecord* record) {
        record->user_data = this;
        coef.output_row = [](DecompressRecord* r, SampleImage output) {
            MainHarness* h = of(r);
            if (h->suspend_every_other && ++h->output_row_calls % 2 == 1)
                return 0;
            const uint32_t m = h->mcu_rows_decoded++;
            for (int ci = 0; ci < r->component_count; ++ci) {
                const ComponentInfo& c = r->components[ci];
                const int height = c.v_sampling * c.dct_v_size;
                for (int row = 0; row < height; ++row)
                    output[ci][row][0] = static_cast<Sample>(m * height + row);
            }
            return m + 1 < r->total_mcu_rows ? 3 : 4;
        };
        post.process_rows = [](DecompressRecord* r, SampleImage input, uint32_t* in_counter,
                               uint32_t in_available, SampleArray, uint32_t* out_counter,
                               uint32_t out_available) {
            MainHarness* h = of(r);
            if (input == nullptr) {
                ++h->crank_calls;
                return;
            }
            if (*in_counter >= in_available || *out_counter >= out_available ||
                h->groups_to_go == 0)
                return;
            std::vector<std::vector<int>> group;
            for (int ci = 0; ci < r->component_count; ++ci) {
                const int g = group_height(r, r->components[ci]);
                SampleArray base = input[ci] + *in_counter * g;
                std::vector<int> labels;
                for (int row = h->context ? -1 : 0; row < g + (h->context ? 1 : 0); ++row)
                    labels.push_back(base[row][0]);
                group.push_back(labels);
            }
            h->groups.push_back(group);
            ++*in_counter;
            ++*out_counter;
            --h->groups_to_go;
        };
        record->coef_controller = &coef;
        record->post_processor = &post;
        record->upsampler = &upsampler;
    }
};

struct MainCase {
    const char* name;
    uint32_t height;
    std::vector<ComponentSpec> components;
    int min_dct;
};

void PrintTo(const MainCase& c, std::ostream* os) {
    *os << c.name;
}

const MainCase main_cases[] = {
    {"one_mcu_row_exact", 16, {{2, 2}, {1, 1}}, 8},
    {"one_mcu_row_partial", 13, {{2, 2}, {1, 1}}, 8},
    {"partial_last_mcu_row", 50, {{2, 2}, {1, 1}}, 8},
    {"mcu_row_multiple", 64, {{2, 2}, {1, 1}}, 8},
    {"chroma_16x16_blocks", 37, {{2, 2}, {1, 1, 16, 16}}, 8},
    {"half_scale", 40, {{2, 2, 4, 4}, {1, 1, 4, 4}}, 4},
    {"quarter_scale", 72, {{2, 2, 2, 2}, {1, 1, 2, 2}}, 2},
    {"quarter_scale_odd", 35, {{2, 2, 2, 2}, {1, 1, 2, 2}}, 2},
    {"vertical_only", 30, {{1, 2}, {1, 1}, {1, 1}}, 8},
};

class MainControllerTest : public OutputTest,
                           public ::testing::WithParamInterface<std::tuple<MainCase, int, bool>> {
  protected:
    void setup(const MainCase& c, bool context) {
        setup_frame(16, c.height, c.components, c.min_dct, c.min_dct);
        harness.install(&record);
        harness.context = context;
        harness.upsampler.needs_context_rows = context;
        const ComponentInfo& c0 = record.components[0];
        const uint32_t g0 = MainHarness::group_height(&record, c0);
        harness.groups_to_go = ceil_div(c0.sample_height, g0);
    }

    // Label of image row `row` of component ci as the controller must
    // present it: with context rows, the first row above the image and the
    // last real row below it; without, the decoded rows as they are.
    int expected_label(int ci, int row, bool context) const {
        const int height = static_cast<int>(record.components[ci].sample_height);
        return (context ? std::clamp(row, 0, height - 1) : row) & 0xFF;
    }

    MainHarness harness;
};

TEST_P(MainControllerTest, EveryRowGroupOnceInOrderWithItsNeighbours) {
    const auto& [c, room, context] = GetParam();
    setup(c, context);
    init_decompress_main_controller(&record, false);
    record.main_controller->begin_pass(&record, BufferMode::pass_through);
    harness.suspend_every_other = room == 2; // room 2 also suspends every other decode

    const uint32_t total = harness.groups_to_go;
    uint32_t rows = 0;
    for (int guard = 0; harness.groups_to_go > 0 && guard < 10000; ++guard)
        record.main_controller->produce_rows(&record, nullptr, &rows, rows + room);
    ASSERT_EQ(harness.groups.size(), total);
    EXPECT_EQ(rows, total);
    EXPECT_EQ(harness.mcu_rows_decoded, record.total_mcu_rows);

    for (uint32_t group = 0; group < total; ++group) {
        for (int ci = 0; ci < record.component_count; ++ci) {
            const int g = MainHarness::group_height(&record, record.components[ci]);
            std::vector<int> expected;
            const int first = static_cast<int>(group) * g;
            for (int row = context ? first - 1 : first; row < first + g + (context ? 1 : 0); ++row)
                expected.push_back(expected_label(ci, row, context));
            ASSERT_EQ(harness.groups[group][ci], expected)
                << "row group " << group << " component " << ci;
        }
    }
}

std::string main_case_name(const ::testing::TestParamInfo<std::tuple<MainCase, int, bool>>& info) {
    const auto& [c, room, context] = info.param;
    return std::string(c.name) + "_room" + std::to_string(room) +
           (context ? "_context" : "_simple");
}

INSTANTIATE_TEST_SUITE_P(Frames, MainControllerTest,
                         ::testing::Combine(::testing::ValuesIn(main_cases),
                                            ::testing::Values(1, 2, 3, 100), ::testing::Bool()),
                         main_case_name);

class MainControllerSetupTest : public MainControllerTest {};

TEST_F(MainControllerSetupTest, RefusedModes) {
    setup(main_cases[0], false);
    EXPECT_EQ(test::fatal_code([&] { init_decompress_main_controller(&record, true); }), 4);

    setup(main_cases[0], true);
    record.min_dct_v_size = 1; // 1x1 blocks leave no room for context rows
    EXPECT_EQ(test::fatal_code([&] { init_decompress_main_controller(&record, false); }), 49);

    setup(main_cases[0], false);
    init_decompress_main_controller(&record, false);
    for (BufferMode mode :
         {BufferMode::save_source, BufferMode::save_and_pass, static_cast<BufferMode>(7)})
        EXPECT_EQ(test::fatal_code([&] { record.main_controller->begin_pass(&record, mode); }), 4);
}

// The final pass of two-pass quantising reads nothing from the buffers.
TEST_F(MainControllerSetupTest, CrankPassOnlyDrivesThePostController) {
    setup(main_cases[0], false);
    init_decompress_main_controller(&record, false);
    record.main_controller->begin_pass(&record, BufferMode::crank_output);
    uint32_t rows = 0;
    record.main_controller->produce_rows(&record, nullptr, &rows, 5);
    EXPECT_EQ(harness.crank_calls, 1);
    EXPECT_EQ(harness.mcu_rows_decoded, 0u);
}

} // namespace
} // namespace zendra::jpeg::output_test
