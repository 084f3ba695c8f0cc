// Interfaces of the compression modules: the records of operations that hang
// on the `CompressRecord`, with one type per operation slot.
//
// Each record holds the operations and the fields other modules read. A
// module's private record begins with its interface record (as its first
// member) and adds the module's own state; the initialiser allocates it from
// the image pool, fills every slot and hangs it on the master record.
#pragma once

#include <cstdint>

#include "engine_types.h"

namespace zendra::jpeg {

// ---- Destination of the compressed bytes ----

struct DestinationManager {
    using OpenDestination = void (*)(CompressRecord* record);
    // Empties the whole buffer and resets `next_byte` / `bytes_free`; false
    // means the destination cannot take data now (suspension).
    using FlushFullBuffer = bool (*)(CompressRecord* record);
    using CloseDestination = void (*)(CompressRecord* record);

    uint8_t* next_byte;
    uint32_t bytes_free;
    OpenDestination open_destination;
    FlushFullBuffer flush_full_buffer;
    CloseDestination close_destination;
};

// ---- Master control ----

enum class CompressPassKind : int32_t { main = 0, huffman_statistics = 1, output = 2 };

struct CompressMaster {
    using PreparePass = void (*)(CompressRecord* record);
    using EmitPassHeaders = void (*)(CompressRecord* record);
    using CompletePass = void (*)(CompressRecord* record);

    PreparePass prepare_pass;
    EmitPassHeaders emit_pass_headers;
    CompletePass complete_pass;
    bool headers_pending; // write the pass headers when the first rows arrive
    bool last_pass;       // the pass being prepared is the last one
    CompressPassKind pass_kind;
    int passes_done;
    int pass_total;
    int scans_done;
};

// ---- Controllers ----

struct CompressMainController {
    using BeginPass = void (*)(CompressRecord* record, BufferMode mode);
    // Absorbs caller rows from *rows_taken on; advances *rows_taken.
    using ProcessRows = void (*)(CompressRecord* record, SampleArray rows, uint32_t* rows_taken,
                                 uint32_t rows_available);
    BeginPass begin_pass;
    ProcessRows process_rows;
};

struct PreprocessController {
    using BeginPass = void (*)(CompressRecord* record, BufferMode mode);
    using PrepareRows = void (*)(CompressRecord* record, SampleArray input_rows,
                                 uint32_t* input_row_counter, uint32_t input_rows_available,
                                 SampleImage output, uint32_t* output_group_counter,
                                 uint32_t output_groups_available);
    BeginPass begin_pass;
    PrepareRows prepare_rows;
};

struct CompressCoefficientController {
    using BeginPass = void (*)(CompressRecord* record, BufferMode mode);
    // `input` is one sample array per component, or null in the passes over
    // buffered coefficients; false when the entropy encoder could not take
    // an MCU.
    using CompressMcuRow = bool (*)(CompressRecord* record, SampleImage input);
    BeginPass begin_pass;
    CompressMcuRow compress_mcu_row;
};

// ---- Marker writer ----

struct MarkerWriter {
    using WriteStreamStart = void (*)(CompressRecord* record);
    using WriteFrameMarkers = void (*)(CompressRecord* record);
    using WriteScanMarkers = void (*)(CompressRecord* record);
    using WriteStreamEnd = void (*)(CompressRecord* record);
    using WriteTableStream = void (*)(CompressRecord* record);
    using BeginMarker = void (*)(CompressRecord* record, int marker_code, uint32_t data_length);
    using PutMarkerByte = void (*)(CompressRecord* record, int value);

    WriteStreamStart write_stream_start;
    WriteFrameMarkers write_frame_markers;
    WriteScanMarkers write_scan_markers;
    WriteStreamEnd write_stream_end;
    WriteTableStream write_table_stream;
    BeginMarker begin_marker;
    PutMarkerByte put_marker_byte;
};

// ---- Preprocessing ----

struct ColourConverter {
    using BeginPass = void (*)(CompressRecord* record);
    // Converts row_count caller rows into rows first_output_row on of each
    // component's array.
    using ConvertRows = void (*)(CompressRecord* record, SampleArray input_rows, SampleImage output,
                                 uint32_t first_output_row, int row_count);
    BeginPass begin_pass;
    ConvertRows convert_rows;
};

struct Downsampler {
    using BeginPass = void (*)(CompressRecord* record);
    // Downsamples one row group starting at input_row into row group
    // output_group of every component.
    using DownsampleRows = void (*)(CompressRecord* record, SampleImage input, uint32_t input_row,
                                    SampleImage output, uint32_t output_group);
    BeginPass begin_pass;
    DownsampleRows downsample_rows;
    bool needs_context_rows; // some method reads the rows above and below
};

// ---- Forward DCT ----

// A forward kernel transforms one block: `sample_rows` points at the row
// pointers of the block's first row; the W samples from start_col are read in
// each of its H rows; all 64 workspace entries are written (natural order).
using ForwardDctKernel = void (*)(int32_t* workspace, const SampleRow* sample_rows,
                                  uint32_t start_col);
using ForwardDctFloatKernel = void (*)(float* workspace, const SampleRow* sample_rows,
                                       uint32_t start_col);

struct ForwardDctManager {
    using BeginPass = void (*)(CompressRecord* record);
    // Transforms and quantises block_count side-by-side blocks of one
    // component, the band starting at sample row start_row.
    using TransformAndQuantize = void (*)(CompressRecord* record, ComponentInfo* component,
                                          SampleArray sample_rows, BlockRow output_blocks,
                                          uint32_t start_row, uint32_t start_col,
                                          uint32_t block_count);
    BeginPass begin_pass;
    TransformAndQuantize transform_and_quantize;
};

// ---- Entropy encoding ----

// Derived code table shared by the Huffman encoders.
struct HuffmanEncodeTable {
    uint32_t code[256];  // right-aligned code word of each symbol
    uint8_t length[256]; // its length in bits; 0 = no code
};

struct EntropyEncoder {
    using BeginPass = void (*)(CompressRecord* record, bool gather_statistics);
    // `blocks` holds mcu_block_count block pointers; false = suspended.
    using EncodeMcuBlocks = bool (*)(CompressRecord* record, BlockRow* blocks);
    // `count` MCUs of one block each, the blocks at `blocks` in order; set
    // only by encoders that never suspend, null otherwise.
    using EncodeBlockRun = void (*)(CompressRecord* record, BlockRow blocks, uint32_t count);
    using CompletePass = void (*)(CompressRecord* record);
    BeginPass begin_pass;
    EncodeMcuBlocks encode_mcu_blocks;
    EncodeBlockRun encode_block_run;
    CompletePass complete_pass;
};

} // namespace zendra::jpeg
