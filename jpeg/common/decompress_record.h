// The master record of one decompression. The caller owns it; everything it
// points to (except the error manager, a caller's own source and a caller's
// colour map) lives in the pools of its memory manager.
#pragma once

#include <cstdint>

#include "decompress_modules.h"
#include "engine_types.h"

namespace zendra::jpeg {

struct DecompressRecord : CodecCommon {
    SourceManager* source;
    uint32_t width; // from the frame header
    uint32_t height;
    int component_count;
    ColourSpace coded_colour_space;
    ColourSpace output_colour_space;
    uint32_t scale_numerator;
    uint32_t scale_denominator;
    double display_gamma; // 1.0; nothing reads it
    bool buffered_mode;
    bool raw_output;
    DctMethod dct_kind;
    bool triangle_upsampling;
    bool interblock_smoothing;
    bool reduce_colours;
    DitherMode dithering;
    bool two_pass_quantizing;
    int desired_colour_count;
    bool allow_one_pass_quantizer;
    bool allow_external_colour_map;
    bool allow_two_pass_quantizer;

    // Output geometry (computed):
    uint32_t out_width;
    uint32_t out_height;
    int colour_component_count;
    int pixel_component_count; // 1 when colour-mapped
    int recommended_row_group;
    int actual_colour_count;
    SampleArray colour_map; // one row per colour component, or null

    // Progress:
    uint32_t output_row; // rows returned in the current output pass
    int input_scan_index;
    uint32_t input_mcu_row;
    int output_scan_index;
    uint32_t output_mcu_row;
    int (*coefficient_progress)[block_size]; // per component, or null

    // Tables and frame data:
    QuantTable* quant_tables[table_slot_count];
    HuffmanTable* dc_huffman_tables[table_slot_count];
    HuffmanTable* ac_huffman_tables[table_slot_count];
    int sample_bits;
    ComponentInfo* components; // component_count entries, image pool
    bool progressive;
    bool arithmetic_coding;
    uint8_t arith_dc_lower[arith_table_count];
    uint8_t arith_dc_upper[arith_table_count];
    uint8_t arith_ac_threshold[arith_table_count];
    uint32_t restart_spacing;
    bool seen_jfif;
    uint8_t jfif_major;
    uint8_t jfif_minor;
    uint8_t density_units;
    uint16_t density_x;
    uint16_t density_y;
    bool seen_adobe;
    uint8_t adobe_colour_transform;
    bool ccir601_cosited;
    SavedMarker* saved_markers; // image pool

    int max_h_sampling;
    int max_v_sampling;
    int min_dct_h_size;
    int min_dct_v_size;
    uint32_t total_mcu_rows;
    Sample* clamp_table; // see the clamp-table layout in engine_types.h

    // The current scan:
    int scan_component_count;
    ComponentInfo* scan_components[max_scan_components];
    uint32_t mcu_columns;
    uint32_t scan_mcu_rows;
    int mcu_block_count;
    int mcu_block_component[max_blocks_in_mcu];
    int spectral_start;
    int spectral_end;
    int approx_high;
    int approx_low;
    int pending_marker; // read ahead and not yet processed, 0 none

    // Modules (image pool, except the marker reader and the input
    // controller, which live in the permanent pool):
    DecompressMaster* master_control;
    DecompressMainController* main_controller;
    DecompressCoefficientController* coef_controller;
    PostProcessController* post_processor;
    InputController* input_controller;
    MarkerReader* marker_reader;
    EntropyDecoder* entropy_decoder;
    InverseDctManager* inverse_dct;
    Upsampler* upsampler;
    ColourDeconverter* colour_deconverter;
    ColourQuantizer* colour_quantizer;
};

} // namespace zendra::jpeg
