// Operations shared by both directions: record creation steps, abort and
// destroy, the table allocators, the state checks of the public calls, and
// small utilities and tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jpeg/common/compress_record.h"
#include "jpeg/common/decompress_record.h"
#include "jpeg/common/engine_types.h"
#include "jpeg/jpeg.h"

namespace zendra::jpeg {

// ---- Creation, abort, destroy ----

// The create steps both directions share: checks the API version (message_bad_library_version) and
// the record size (message_bad_record_size), zeroes the record except `error_manager` and
// `user_data`, and creates the memory manager. `create_compress_record` then sets the compressor's
// defaults and state 100; `create_decompress_record` state 200 (the decompression API adds the
// marker reader and the input controller).
void create_compress_record(CompressRecord* record, int api_version, size_t caller_size);
void create_decompress_record(DecompressRecord* record, int api_version, size_t caller_size);

// Permanent-pool tables with `written` false; the values are the caller's
// to fill.
QuantTable* new_quant_table(CodecCommon* record);
HuffmanTable* new_huffman_table(CodecCommon* record);

// ---- State checks of the public calls (fatal message_bad_state with the state) ----

enum class CompressCall {
    set_parameters, // the parameter setters, write_table_only_stream, begin_compression
    compress_rows,
    compress_raw_rows,
    write_special_marker, // and begin_special_marker
    finish_compression,
};

enum class DecompressCall {
    read_stream_header,
    consume_stream_input,
    compute_output_dimensions,
    begin_decompression,
    decompress_rows,
    decompress_raw_rows,
    begin_output_pass,
    end_output_pass,
    finish_decompression,
    install_new_colourmap,
    is_input_complete,
    stream_has_multiple_scans,
};

bool compress_call_allowed(const CompressRecord* record, CompressCall call);
bool decompress_call_allowed(const DecompressRecord* record, DecompressCall call);
void check_compress_call(CompressRecord* record, CompressCall call);
void check_decompress_call(DecompressRecord* record, DecompressCall call);

// For the calls that check no state: refuses with message_bad_state when the
// module or manager they need is gone (after abort or destroy).
void require_module(CodecCommon* record, const void* module);

// ---- Utilities ----

// (a + b - 1) / b for a >= 0, b > 0.
int ceil_divide(int a, int b);
// a rounded up to a multiple of b, for a >= 0, b > 0.
int round_up_to_multiple(int a, int b);

// Copies row_count rows of `columns` samples; rows must not overlap.
void copy_pixel_rows(const SampleArray source, int source_row, SampleArray destination,
                     int destination_row, int row_count, uint32_t columns);
void copy_coefficient_blocks(const CoefficientBlock* source, CoefficientBlock* destination,
                             uint32_t block_count);
void zero_memory(void* target, size_t byte_count);

// Natural (row-major) index of zig-zag position k; positions 64..79 give 63.
extern const int natural_order_table[80];

// For each of the eight bytes of a natural-order mask and each of its
// values, the zig-zag positions of the set bits.
struct ZigzagBytes {
    uint64_t of[8][256];
};
extern const ZigzagBytes zigzag_bytes;

// A mask of natural indices (bit i for index i) as the mask of their zig-zag
// positions (bit k for position k), by table lookups a byte at a time.
inline uint64_t zigzag_mask(uint64_t natural) {
    const auto& of = zigzag_bytes.of;
    return of[0][natural & 255] | of[1][natural >> 8 & 255] | of[2][natural >> 16 & 255] |
           of[3][natural >> 24 & 255] | of[4][natural >> 32 & 255] | of[5][natural >> 40 & 255] |
           of[6][natural >> 48 & 255] | of[7][natural >> 56];
}

// Asks for both cache lines of the coefficient block `distance` blocks after
// `block`, so a walk along a block row finds it fetched; the address may lie
// past the row (a prefetch never faults).
inline void prefetch_block(const CoefficientBlock* block, uint32_t distance) {
    const uintptr_t ahead =
        reinterpret_cast<uintptr_t>(block) + distance * sizeof(CoefficientBlock);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
}

// Fills `storage` (clamp_table_size bytes) with the clamp-table layout and
// returns the pointer `clamp_table` takes.
Sample* fill_clamp_table(Sample* storage);

} // namespace zendra::jpeg
