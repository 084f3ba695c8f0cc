// The states each public call accepts; any other raises message 22 with the
// state.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/jpeg_common/engine_fixture.h"

namespace zendra::jpeg {
namespace {

using test::CompressRecordTest;
using test::DecompressRecordTest;
using test::fatal_code;
using test::fatal_text;

// Checks that each public call is admitted in its listed states and nowhere else. Both sweeps run
// every call against the whole list below, so a state left out of a set is tested as refused just
// as a listed one is tested as accepted. They write record.state directly and ask the allowed
// functions, which only answer; the remaining tests go through the check functions, which raise
// the fatal message. The fixture destroys the record after each test, so the sweeps put the idle
// state back when they end.
const int all_states[] = {0,   100, 101, 102, 103, 200, 201, 202,
                          203, 204, 205, 206, 207, 208, 209, 210};

struct CompressCase {
    CompressCall call;
    std::set<int> accepted;
};

TEST_F(CompressRecordTest, EachCallAcceptsExactlyItsStates) {
    const std::vector<CompressCase> cases = {
        {CompressCall::set_parameters, {100}},
        {CompressCall::compress_rows, {101}},
        {CompressCall::compress_raw_rows, {102}},
        {CompressCall::write_special_marker, {101, 102, 103}},
        {CompressCall::finish_compression, {101, 102, 103}},
    };
    for (const CompressCase& c : cases) {
        for (int state : all_states) {
            record.state = state;
            EXPECT_EQ(compress_call_allowed(&record, c.call), c.accepted.count(state) == 1)
                << "call " << static_cast<int>(c.call) << " state " << state;
        }
    }
    // The last state tried was 210, which belongs to no compression call, so the record goes back
    // to idle before TearDown destroys it.
    record.state = state_compress_idle;
}

TEST_F(CompressRecordTest, SpecialMarkerAfterTheFirstRowIsRefusedEvenIn101) {
    record.state = state_compress_rows;
    // The sweep accepts this call in 101 on a record that has taken no rows. One accepted row is
    // enough to refuse it, while finishing is still allowed (-1 means nothing was raised).
    record.rows_accepted = 1;
    EXPECT_EQ(fatal_text([&] { check_compress_call(&record, CompressCall::write_special_marker); }),
              "Improper call to JPEG library in state 101");
    EXPECT_EQ(fatal_code([&] { check_compress_call(&record, CompressCall::finish_compression); }),
              -1);
}

struct DecompressCase {
    DecompressCall call;
    std::set<int> accepted;          // outside buffered-image mode
    std::set<int> accepted_buffered; // in buffered-image mode
};

TEST_F(DecompressRecordTest, EachCallAcceptsExactlyItsStates) {
    // Of the decompression states only 209 is missing here: input cannot be consumed there, though
    // the query calls below still accept it.
    const std::set<int> consume = {200, 201, 202, 203, 204, 205, 206, 207, 208, 210};
    const std::set<int> any_decompress = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210};
    const std::set<int> after_header = {202, 203, 204, 205, 206, 207, 208, 209, 210};
    const std::vector<DecompressCase> cases = {
        {DecompressCall::read_stream_header, {200, 201}, {200, 201}},
        {DecompressCall::consume_stream_input, consume, consume},
        {DecompressCall::compute_output_dimensions, {202}, {202}},
        {DecompressCall::begin_decompression, {202, 203, 204}, {202, 203, 204}},
        {DecompressCall::decompress_rows, {205}, {205}},
        {DecompressCall::decompress_raw_rows, {206}, {206}},
        {DecompressCall::begin_output_pass, {204, 207}, {204, 207}},
        {DecompressCall::end_output_pass, {208}, {205, 206, 208}},
        {DecompressCall::finish_decompression, {205, 206, 207, 210}, {207, 210}},
        {DecompressCall::install_new_colourmap, {207}, {207}},
        {DecompressCall::is_input_complete, any_decompress, any_decompress},
        {DecompressCall::stream_has_multiple_scans, after_header, after_header},
    };
    // The mode changes two rows of the table. In state 205, for example, finish_decompression is
    // accepted outside buffered-image mode and refused inside it, while end_output_pass is the
    // reverse.
    for (bool buffered : {false, true}) {
        record.buffered_mode = buffered;
        for (const DecompressCase& c : cases) {
            const std::set<int>& accepted = buffered ? c.accepted_buffered : c.accepted;
            for (int state : all_states) {
                record.state = state;
                EXPECT_EQ(decompress_call_allowed(&record, c.call), accepted.count(state) == 1)
                    << "call " << static_cast<int>(c.call) << " state " << state << " buffered "
                    << buffered;
            }
        }
    }
    record.state = state_decompress_idle;
}

TEST_F(DecompressRecordTest, RefusalCarriesTheState) {
    record.state = state_reading_coefficients;
    EXPECT_EQ(fatal_text([&] { check_decompress_call(&record, DecompressCall::decompress_rows); }),
              "Improper call to JPEG library in state 209");
}

} // namespace
} // namespace zendra::jpeg
