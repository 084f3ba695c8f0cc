// Interfaces of the decompression modules: the records of operations that
// hang on the `DecompressRecord`, with one type per operation slot.
//
// Each record holds the operations and the fields other modules read. A
// module's private record begins with its interface record (as its first
// member) and adds the module's own state.
#pragma once

#include <cstdint>

#include "engine_types.h"
#include "memory_manager.h"

namespace zendra::jpeg {

// ---- Source of the compressed bytes ----

struct SourceManager {
    using OpenSource = void (*)(DecompressRecord* record);
    // Makes at least one new byte available; false = no data now (suspend).
    using Refill = bool (*)(DecompressRecord* record);
    using SkipBytes = void (*)(DecompressRecord* record, int count);
    using ResyncAfterRestart = bool (*)(DecompressRecord* record, int expected_restart);
    using CloseSource = void (*)(DecompressRecord* record);

    const uint8_t* next_byte;
    uint32_t bytes_left;
    OpenSource open_source;
    Refill refill;
    SkipBytes skip_bytes;
    ResyncAfterRestart resync_after_restart;
    CloseSource close_source;
};

// Called with `pending_marker` set and the source at the segment's length
// bytes; consumes the whole segment and returns true, or false to suspend.
using MarkerHandler = bool (*)(DecompressRecord* record);

// ---- Master control ----

struct ColourQuantizer;

struct DecompressMaster {
    using PreparePass = void (*)(DecompressRecord* record);
    using CompletePass = void (*)(DecompressRecord* record);

    PreparePass prepare_pass;
    CompletePass complete_pass;
    bool dummy_pass; // the pass only gathers colour statistics
    int passes_done;
    bool merged_upsampling;
    ColourQuantizer* one_pass_quantizer;
    ColourQuantizer* two_pass_quantizer;
};

// ---- Input side ----

// Results of InputController.consume and of the coefficient controller's
// row operations.
enum ConsumeResult : int {
    consume_suspended = 0,
    consume_reached_scan = 1,
    consume_reached_end = 2,
    consume_row_completed = 3,
    consume_scan_completed = 4,
};

struct InputController {
    using Consume = int (*)(DecompressRecord* record); // a ConsumeResult
    using Reset = void (*)(DecompressRecord* record);
    using BeginScan = void (*)(DecompressRecord* record);
    using EndScan = void (*)(DecompressRecord* record);

    Consume consume;
    Reset reset;
    BeginScan begin_scan;
    EndScan end_scan;
    bool multiple_scans;
    bool end_of_image_reached;
};

struct MarkerReader {
    using Reset = void (*)(DecompressRecord* record);
    // 0 suspended, 1 reached a scan header, 2 reached the end of the image.
    using ReadToNextScan = int (*)(DecompressRecord* record);
    // Reads the restart marker ending an interval; false = suspended.
    using ExpectRestart = bool (*)(DecompressRecord* record);
    // The resynchronisation a source installs as its resync_after_restart.
    using ResynchronizeAtRestart = bool (*)(DecompressRecord* record, int expected_restart);

    Reset reset;
    ReadToNextScan read_to_next_scan;
    ExpectRestart expect_restart;
    ResynchronizeAtRestart resynchronize_at_restart;
    bool start_of_image_seen;
    bool frame_header_seen;
    int next_restart_number; // n of the RSTn expected next
    int skipped_bytes;       // discarded since the last marker
};

// Derived decoding table shared by the Huffman decoders.
struct HuffmanDecodeTable {
    int32_t max_code[18]; // [k]: largest code of length k, -1 none; [17] = 0xFFFFF
    int32_t value_offset[17];
    HuffmanTable* source_table;
    int32_t lookahead_length[256]; // 0 when the code is longer than 8 bits
    uint8_t lookahead_symbol[256];
};

struct EntropyDecoder {
    using BeginScan = void (*)(DecompressRecord* record);
    // `blocks` holds mcu_block_count block pointers; false = suspended.
    using DecodeMcuBlocks = bool (*)(DecompressRecord* record, BlockRow* blocks);

    // Scans of one-block MCUs: decodes `count` MCUs into the consecutive
    // blocks from `blocks` on, as that many decode_mcu_blocks calls would;
    // returns how many were decoded before a suspension. Null when the
    // decoder has no such form for the scan.
    using DecodeBlockRun = uint32_t (*)(DecompressRecord* record, BlockRow blocks, uint32_t count);

    BeginScan begin_scan;
    DecodeMcuBlocks decode_mcu_blocks;
    DecodeBlockRun decode_block_run;
    bool data_exhausted; // the segment ended before its data did
};

struct DecompressCoefficientController {
    using BeginInputPass = void (*)(DecompressRecord* record);
    using BufferScanRow = int (*)(DecompressRecord* record); // a ConsumeResult
    using BeginOutputPass = void (*)(DecompressRecord* record);
    // `output` holds per component the sample rows of one MCU row.
    using OutputRow = int (*)(DecompressRecord* record, SampleImage output); // a ConsumeResult

    BeginInputPass begin_input_pass;
    BufferScanRow buffer_scan_row;
    BeginOutputPass begin_output_pass;
    OutputRow output_row;
    // The per-component whole-image arrays, or null in single-pass mode.
    VirtualBlockArray** coefficient_arrays;
};

// ---- Output side ----

struct DecompressMainController {
    using BeginPass = void (*)(DecompressRecord* record, BufferMode mode);
    using ProduceRows = void (*)(DecompressRecord* record, SampleArray output_rows,
                                 uint32_t* output_row_counter, uint32_t output_rows_available);
    BeginPass begin_pass;
    ProduceRows produce_rows;
};

// The row operation of the post-processing controller and the upsampler.
using UpsampleRowsOperation = void (*)(DecompressRecord* record, SampleImage input,
                                       uint32_t* input_group_counter,
                                       uint32_t input_groups_available, SampleArray output_rows,
                                       uint32_t* output_row_counter,
                                       uint32_t output_rows_available);

struct PostProcessController {
    using BeginPass = void (*)(DecompressRecord* record, BufferMode mode);
    using ProcessRows = UpsampleRowsOperation;
    BeginPass begin_pass;
    ProcessRows process_rows;
};

// An inverse kernel dequantises and transforms one block: it reads only
// `record->clamp_table` and `component->dct_multipliers`, and writes samples
// output_col .. output_col + W - 1 of output rows 0 .. H - 1.
using InverseDctKernel = void (*)(const DecompressRecord* record, const ComponentInfo* component,
                                  const Coefficient* coefficients, SampleArray output_rows,
                                  uint32_t output_col);

struct InverseDctManager {
    using BeginPass = void (*)(DecompressRecord* record);
    BeginPass begin_pass;
    InverseDctKernel kernels[max_components]; // by component index
};

struct Upsampler {
    using BeginPass = void (*)(DecompressRecord* record);
    using UpsampleRows = UpsampleRowsOperation;
    BeginPass begin_pass;
    UpsampleRows upsample_rows;
    bool needs_context_rows;
};

struct ColourDeconverter {
    using BeginPass = void (*)(DecompressRecord* record);
    // Rows input_row .. input_row + row_count - 1 of every component become
    // output rows 0 .. row_count - 1.
    using ConvertRows = void (*)(DecompressRecord* record, SampleImage input, uint32_t input_row,
                                 SampleArray output_rows, int row_count);
    BeginPass begin_pass;
    ConvertRows convert_rows;
};

struct ColourQuantizer {
    using BeginPass = void (*)(DecompressRecord* record, bool prescan);
    // In a prescan `output_rows` is null and only statistics are taken.
    using QuantizeRows = void (*)(DecompressRecord* record, SampleArray input_rows,
                                  SampleArray output_rows, int row_count);
    using EndPass = void (*)(DecompressRecord* record);
    using AdoptColourmap = void (*)(DecompressRecord* record);
    BeginPass begin_pass;
    QuantizeRows quantize_rows;
    EndPass end_pass;
    AdoptColourmap adopt_colourmap;
};

} // namespace zendra::jpeg
