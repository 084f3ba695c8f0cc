// Shared small types of the JPEG engine: samples and coefficient blocks, the
// enumerations, the table records, the per-component record and the common
// head (`CodecCommon`) that both master records begin with.
//
// Every record here is plain data: it is zeroed by the create calls and laid
// out in field order with natural alignment. Enumerations are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zendra::jpeg {

static_assert(sizeof(int) == 4, "the engine's records assume a 32-bit int");

// The API version a caller must pass to the create calls.
inline constexpr int engine_api_version = 62;

struct CodecCommon;
struct CompressRecord;
struct DecompressRecord;
struct ErrorManager;
struct MemoryManager;

// ---- Samples and coefficients ----

using Sample = uint8_t;           // one 8-bit sample
using SampleRow = Sample*;        // one row of samples
using SampleArray = SampleRow*;   // rows of one component (row pointers)
using SampleImage = SampleArray*; // one SampleArray per component

inline constexpr int block_size = 64; // coefficients of an 8x8 block
using Coefficient = int16_t;
using CoefficientBlock = Coefficient[block_size]; // natural (row-major) order
using BlockRow = CoefficientBlock*;               // one row of blocks
using BlockArray = BlockRow*;                     // rows of blocks (row pointers)
using BlockImage = BlockArray*;                   // one BlockArray per component

inline constexpr int max_components = 10;     // components of a frame
inline constexpr int max_scan_components = 4; // components of one scan
inline constexpr int max_blocks_in_mcu = 10;
inline constexpr int table_slot_count = 4;   // quantisation / Huffman table slots
inline constexpr int arith_table_count = 16; // arithmetic conditioning tables

// ---- Enumerations (32-bit) ----

enum class ColourSpace : int32_t {
    unknown = 0,
    greyscale = 1,
    rgb = 2,
    ycbcr = 3,
    cmyk = 4,
    ycck = 5
};

// Components of a colour space; 0 for the unknown space, whose count is
// the caller's.
constexpr int colour_space_components(ColourSpace space) {
    switch (space) {
    case ColourSpace::greyscale:
        return 1;
    case ColourSpace::rgb:
    case ColourSpace::ycbcr:
        return 3;
    case ColourSpace::cmyk:
    case ColourSpace::ycck:
        return 4;
    default:
        return 0;
    }
}

enum class DctMethod : int32_t { accurate_integer = 0, fast_integer = 1, floating_point = 2 };

enum class DitherMode : int32_t { none = 0, ordered = 1, error_diffusion = 2 };

enum class BufferMode : int32_t {
    pass_through = 0,
    save_source = 1,
    crank_output = 2,
    save_and_pass = 3
};

// Values of `CodecCommon::state`.
enum CodecState : int {
    state_destroyed = 0,
    state_compress_idle = 100,
    state_compress_rows = 101,
    state_compress_raw_rows = 102,
    state_compress_coefficients = 103,
    state_decompress_idle = 200,
    state_reading_header = 201,
    state_header_read = 202,
    state_absorbing_input = 203,
    state_preparing_output = 204,
    state_returning_rows = 205,
    state_returning_raw_rows = 206,
    state_buffered_idle = 207,
    state_buffered_ending = 208,
    state_reading_coefficients = 209,
    state_reading_to_end = 210,
};

// ---- Tables ----

struct QuantTable {
    uint16_t values[block_size]; // natural (row-major) order
    bool written;                // already emitted into the stream
};

struct HuffmanTable {
    uint8_t counts[17];   // counts[k]: codes of length k, k = 1..16; counts[0] unused
    uint8_t symbols[256]; // symbols in code order
    bool written;
};

// One scan of a progression script.
struct ScanScriptEntry {
    int component_count; // 1..4
    int component_indexes[max_scan_components];
    int spectral_start;
    int spectral_end;
    int approx_high;
    int approx_low;
};

// ---- Per-component record ----

struct ComponentInfo {
    int id;    // identifier written in the frame header (0..255)
    int index; // position in the `components` array
    int h_sampling;
    int v_sampling;
    int quant_table_index;
    int dc_table_index;
    int ac_table_index;
    uint32_t block_columns;
    uint32_t block_rows;
    int dct_h_size; // scaled DCT block width 1..16
    int dct_v_size; // scaled DCT block height 1..16
    uint32_t sample_width;
    uint32_t sample_height;
    bool needed; // the decoder must produce this component
    // Per scan:
    int mcu_block_columns;
    int mcu_block_rows;
    int mcu_block_total;
    int mcu_sample_columns;
    int last_column_width;
    int last_row_blocks;
    QuantTable* latched_quant_table; // decoder: copy taken at the first scan
    // Decoder: 64 dequantisation multipliers in natural order (int32_t, or
    // float for the floating-point method; the accurate method's are followed
    // by a 16-bit copy), owned by the inverse DCT manager.
    void* dct_multipliers;
};

// A kept COM or APPn marker segment; the payload follows the record in the
// same allocation.
struct SavedMarker {
    SavedMarker* next;
    uint8_t marker_code;   // 0xE0..0xEF or 0xFE
    uint32_t full_length;  // data length in the stream (segment length - 2)
    uint32_t saved_length; // bytes kept
    uint8_t* payload;
};

// Optional progress monitor a caller may hang on `progress_hook`.
struct ProgressMonitor {
    using ReportProgress = void (*)(CodecCommon* record);
    ReportProgress report_progress;
    int units_done;
    int units_total;
    int passes_done;
    int passes_total;
};

// ---- The extension block and the common head ----

// Per-table gains and the parameters of the colour-enhancement stage. An
// enable field counts as on only when it equals 1.
struct ExtensionBlock {
    uint16_t quant_gain[table_slot_count]; // units of 1/65536; 0 = no gain
    int16_t enhance_mode;                  // 0 off, 1 compression, 2 decompression, 3 both
    int16_t gain_enable;
    float gain_scale;
    float gain_red;
    float gain_green;
    float gain_blue;
    int16_t band_enable;
    int16_t band_enable_red;
    int16_t band_enable_green;
    int16_t band_enable_blue;
    int band_red_low;
    int band_red_high;
    int band_green_low;
    int band_green_high;
    int band_blue_low;
    int band_blue_high;
    int band_red_factor;
    int band_green_factor;
    int band_blue_factor;
    int16_t curve_b_enable;
    int curve_b_percent;
    int16_t curve_g_enable;
    int curve_g_permille;
    int16_t curve_a_enable;
    int curve_a_percent;
    int16_t balance_enable;
    int balance_target;
    uint16_t grey_enable;
    uint16_t grey_mode; // 1..4
    int grey_divisor;
    uint8_t reserved[8]; // pads the block to its fixed 120 bytes
};
static_assert(sizeof(ExtensionBlock) == 120, "the extension block is 120 bytes");
static_assert(offsetof(ExtensionBlock, enhance_mode) == 8, "quant_gain comes first");
static_assert(offsetof(ExtensionBlock, reserved) == 112, "enhancement fields fill 112 bytes");

// The head of both master records.
struct CodecCommon {
    ErrorManager* error_manager;   // the caller's; kept by the create calls
    MemoryManager* memory_manager; // null before create and after destroy
    ProgressMonitor* progress_hook;
    void* user_data; // the caller's; kept by the create calls
    bool decompressing;
    int state; // a CodecState
    ExtensionBlock extension;
};

// ---- Clamp table ----
//
// 1408 bytes, five segments: 256 x 0; 0..255; 384 x 255; 384 x 0; 0..127.
// `clamp_table` points at the start of the second segment, so
// clamp_table[x] limits x in -256..639 to 0..255, and
// (clamp_table + 128)[x & 0x3FF] is x + 128 limited to 0..255 for an inverse
// DCT output x in -512..511.
inline constexpr int clamp_table_size = 1408;
inline constexpr int clamp_table_zero_offset = 256; // where `clamp_table` points
inline constexpr int clamp_idct_centre = 128;       // add to the pointer for the IDCT view
inline constexpr int clamp_idct_mask = 0x3FF;

} // namespace zendra::jpeg
