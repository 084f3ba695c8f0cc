// The sampling-factor text: entries for the first components, 1x1 for the
// rest, and refusals with or without the range message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/image/sampling_factors.h"
#include "tests/bmp_rows/bmp_test_support.h"

namespace zendra::test {
namespace {

// Sampling-factor texts are parsed into a component table that the fixture allocates, and the
// outcome is checked in three ways: the returned flag, the factors stored and the text printed to
// standard error. Parse records that text for the latest call only. Accepted texts are compared
// over the whole table, while refused ones are checked by flag and message alone.
class SamplingFactorsTest
    : public BmpRecordTest<jpeg::CompressRecord, jpeg::create_compress_record> {
  protected:
    void SetUp() override {
        // The base creates the record and its memory manager, which the allocation below needs.
        BmpRecordTest::SetUp();
        record.components = static_cast<jpeg::ComponentInfo*>(memory()->allocate_small(
            &record, jpeg::permanent_pool, sizeof(jpeg::ComponentInfo) * jpeg::max_components));
        // 9 is outside the accepted range, so a component the parser leaves untouched shows up in
        // the comparison.
        for (int c = 0; c < jpeg::max_components; ++c)
            record.components[c].h_sampling = record.components[c].v_sampling = 9;
    }

    // Parses `text`; returns the result and keeps the standard error text.
    bool Parse(const char* text) {
        ::testing::internal::CaptureStderr();
        const bool parsed = ParseSamplingFactors(&record, text);
        error_text = ::testing::internal::GetCapturedStderr();
        return parsed;
    }

    std::vector<std::pair<int, int>> Factors() const {
        std::vector<std::pair<int, int>> factors;
        for (int c = 0; c < jpeg::max_components; ++c)
            factors.emplace_back(record.components[c].h_sampling, record.components[c].v_sampling);
        return factors;
    }

    std::string error_text;
};

std::vector<std::pair<int, int>> Expected(std::vector<std::pair<int, int>> first) {
    // An empty list becomes 1x1 for each component, the result expected for the empty text.
    first.resize(jpeg::max_components, {1, 1});
    return first;
}

struct AcceptedCase {
    const char* text;
    std::vector<std::pair<int, int>> first;
};

class SamplingFactorsAcceptTest : public SamplingFactorsTest,
                                  public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(SamplingFactorsAcceptTest, SetsTheGivenEntriesAndOneByOneForTheRest) {
    EXPECT_TRUE(Parse(GetParam().text));
    EXPECT_EQ(Factors(), Expected(GetParam().first));
    EXPECT_EQ(error_text, "");
}

// Either case of x, spaces before a number and a trailing comma are accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, SamplingFactorsAcceptTest,
    ::testing::Values(AcceptedCase{"2x2", {{2, 2}}},
                      AcceptedCase{"2x2,1x1,1x1", {{2, 2}, {1, 1}, {1, 1}}},
                      AcceptedCase{"1X2,4x3,", {{1, 2}, {4, 3}}},
                      AcceptedCase{" 2x 1,3x4", {{2, 1}, {3, 4}}}, AcceptedCase{"", {}},
                      // Text beyond the tenth entry is not read.
                      AcceptedCase{"1x2,1x2,1x2,1x2,1x2,1x2,1x2,1x2,1x2,1x2,junk",
                                   std::vector<std::pair<int, int>>(10, {1, 2})}));

TEST_F(SamplingFactorsTest, WrongSeparatorsAreRefusedWithoutAMessage) {
    // A space before the comma is refused, and so is a leading comma.
    for (const char* text : {"2x2;1x1", "2*2", "2x2 ,1x1", "2", "2x", "x2", "2x2,1-1", ",2x2"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Parse(text));
        EXPECT_EQ(error_text, "");
    }
}

TEST_F(SamplingFactorsTest, FactorsOutsideOneToFourPrintTheRangeMessage) {
    // The 0 stands in the second entry to show that later entries are checked too. The long number
    // does not fit 32 bits and must still count as out of range.
    for (const char* text : {"5x1", "1x5", "1x1,0x1", "-1x2", "99999999999999x1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Parse(text));
        EXPECT_EQ(error_text, "JPEG sampling factors must be 1..4\n");
    }
}

} // namespace
} // namespace zendra::test
