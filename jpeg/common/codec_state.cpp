// Which states each public call accepts. The public calls check here, at
// their entry, and refuse any other state with message_bad_state.
#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"

namespace zendra::jpeg {

namespace {

// Decides from the record's state number whether a public call may go ahead: one predicate per
// direction gives the answer, and a checking wrapper raises message_bad_state when that answer is
// no. The predicates only read the record, so they can also be asked without raising an error.
// Ranges include both ends and compare state numbers, so renumbering the state constants, or
// adding one between two others, changes which calls are accepted.
bool in_range(int state, int first, int last) {
    return state >= first && state <= last;
}

bool returning_rows(int state) {
    return state == state_returning_rows || state == state_returning_raw_rows;
}

} // namespace

bool compress_call_allowed(const CompressRecord* record, CompressCall call) {
    const int state = record->state;
    switch (call) {
    case CompressCall::set_parameters:
        return state == state_compress_idle;
    case CompressCall::compress_rows:
        return state == state_compress_rows;
    case CompressCall::compress_raw_rows:
        return state == state_compress_raw_rows;
    // Accepted once compression has begun, but only until the first input row is taken: with
    // rows_accepted at 1 the call is refused although the state still matches.
    case CompressCall::write_special_marker:
        return in_range(state, state_compress_rows, state_compress_coefficients) &&
               record->rows_accepted == 0;
    case CompressCall::finish_compression:
        return in_range(state, state_compress_rows, state_compress_coefficients);
    }
    return false;
}

bool decompress_call_allowed(const DecompressRecord* record, DecompressCall call) {
    const int state = record->state;
    switch (call) {
    case DecompressCall::read_stream_header:
        return state == state_decompress_idle || state == state_reading_header;
    case DecompressCall::consume_stream_input:
        // The range stops at state_buffered_ending, and state_reading_to_end is named apart, so a
        // state numbered between the two is refused.
        return in_range(state, state_decompress_idle, state_buffered_ending) ||
               state == state_reading_to_end;
    case DecompressCall::compute_output_dimensions:
        return state == state_header_read;
    case DecompressCall::begin_decompression:
        return in_range(state, state_header_read, state_preparing_output);
    case DecompressCall::decompress_rows:
        return state == state_returning_rows;
    case DecompressCall::decompress_raw_rows:
        return state == state_returning_raw_rows;
    case DecompressCall::begin_output_pass:
        return state == state_preparing_output || state == state_buffered_idle;
    case DecompressCall::end_output_pass:
        // buffered_mode splits the two row-returning states: when it is set they accept this call
        // and refuse finish_decompression, otherwise the reverse.
        return (returning_rows(state) && record->buffered_mode) || state == state_buffered_ending;
    case DecompressCall::finish_decompression:
        return (returning_rows(state) && !record->buffered_mode) || state == state_buffered_idle ||
               state == state_reading_to_end;
    case DecompressCall::install_new_colourmap:
        return state == state_buffered_idle;
    case DecompressCall::is_input_complete:
        return in_range(state, state_decompress_idle, state_reading_to_end);
    case DecompressCall::stream_has_multiple_scans:
        return in_range(state, state_header_read, state_reading_to_end);
    }
    // Reached only when the call holds a value outside the enumerators, which is refused.
    return false;
}

void check_compress_call(CompressRecord* record, CompressCall call) {
    if (!compress_call_allowed(record, call))
        raise_error(record, message_bad_state, {record->state});
}

void check_decompress_call(DecompressRecord* record, DecompressCall call) {
    if (!decompress_call_allowed(record, call))
        raise_error(record, message_bad_state, {record->state});
}

void require_module(CodecCommon* record, const void* module) {
    // The state is reported but not tested, so the number in the message may be one that other
    // calls accept.
    if (module == nullptr)
        raise_error(record, message_bad_state, {record->state});
}

} // namespace zendra::jpeg
