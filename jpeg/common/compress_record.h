// The master record of one compression. The caller owns it; everything it
// points to (except the error manager and a caller's own destination) lives
// in the pools of its memory manager.
#pragma once

#include <cstdint>

#include "compress_modules.h"
#include "engine_types.h"

namespace zendra::jpeg {

struct CompressRecord : CodecCommon {
    DestinationManager* destination;
    uint32_t width; // input image size in pixels
    uint32_t height;
    int input_component_count; // samples per input pixel
    ColourSpace input_colour_space;
    double source_gamma; // 1.0; nothing reads it
    uint32_t scale_numerator;
    uint32_t scale_denominator;
    uint32_t frame_width; // scaled size written into the frame header
    uint32_t frame_height;
    int sample_bits;
    int component_count; // components in the stream
    ColourSpace coded_colour_space;
    ComponentInfo* components; // room for max_components, permanent pool
    QuantTable* quant_tables[table_slot_count];
    int quality_scale[table_slot_count]; // percent per slot; 100 after create
    HuffmanTable* dc_huffman_tables[table_slot_count];
    HuffmanTable* ac_huffman_tables[table_slot_count];
    uint8_t arith_dc_lower[arith_table_count];
    uint8_t arith_dc_upper[arith_table_count];
    uint8_t arith_ac_threshold[arith_table_count];
    int scan_count; // entries in scan_script; 0 = one sequential scan
    const ScanScriptEntry* scan_script;
    bool raw_input; // the caller supplies downsampled component rows
    bool arithmetic_coding;
    bool optimise_huffman;
    bool ccir601_cosited;
    int smoothing; // 0..100
    DctMethod dct_kind;
    uint32_t restart_spacing; // MCUs per restart interval, 0 none
    int restart_rows;         // MCU rows per restart interval when above 0
    bool write_jfif;
    uint8_t jfif_major;
    uint8_t jfif_minor;
    uint8_t density_units; // 0 aspect ratio, 1 dots per inch, 2 dots per cm
    uint16_t density_x;
    uint16_t density_y;
    bool write_adobe;
    uint32_t rows_accepted; // input rows taken so far

    // Computed by the master:
    bool progressive;
    int max_h_sampling;
    int max_v_sampling;
    int min_dct_h_size;
    int min_dct_v_size;
    uint32_t total_mcu_rows;

    // The current scan:
    int scan_component_count;
    ComponentInfo* scan_components[max_scan_components];
    uint32_t mcu_columns;
    uint32_t scan_mcu_rows;
    int mcu_block_count;
    int mcu_block_component[max_blocks_in_mcu]; // index into scan_components
    int spectral_start;
    int spectral_end;
    int approx_high;
    int approx_low;

    // Modules (image pool):
    CompressMaster* master_control;
    CompressMainController* main_controller;
    PreprocessController* prep_controller;
    CompressCoefficientController* coef_controller;
    MarkerWriter* marker_writer;
    ColourConverter* colour_converter;
    Downsampler* downsampler;
    ForwardDctManager* forward_dct;
    EntropyEncoder* entropy_encoder;

    ScanScriptEntry* owned_script; // script storage, permanent pool
    int owned_script_capacity;
};

} // namespace zendra::jpeg
