// The parameter calls a caller makes on a CompressRecord before
// begin_compression: defaults, quantisation tables from a quality number
// (both tables or one alone), Huffman tables, the stream colour space and a
// progressive scan script. They fill record fields and tables only; the
// master control checks them against the image later.
#pragma once

#include <cstdint>

#include "../common/compress_record.h"

namespace zendra::jpeg {

// Slots of the two quality-scaled tables.
inline constexpr int luma_table_slot = 0;
inline constexpr int chroma_table_slot = 1;

// Quality 1..100 (outside values clamped) to the percent applied to the
// base tables: 5000 / quality below 50, else 200 - 2 x quality.
int quality_to_scale(int quality);

// Builds table `slot` (0..3) from `base_table` (64 entries, natural order)
// scaled by `scale_percent`; entries are kept in 1..32767, and in 1..255
// with `force_baseline`.
void set_quant_table(CompressRecord* record, int slot, const int* base_table, int scale_percent,
                     bool force_baseline);
// Both standard tables scaled by quality_scale[0] and quality_scale[1].
void set_default_quant_tables(CompressRecord* record, bool force_baseline);

void set_linear_quality_both(CompressRecord* record, int scale_percent, bool force_baseline);
void set_linear_quality_luma(CompressRecord* record, int scale_percent, bool force_baseline);
void set_linear_quality_chroma(CompressRecord* record, int scale_percent, bool force_baseline);
void set_quality_both(CompressRecord* record, int quality, bool force_baseline);
void set_quality_luma(CompressRecord* record, int quality, bool force_baseline);
void set_quality_chroma(CompressRecord* record, int quality, bool force_baseline);

// Fills the table `*slot` points to (creating it when null) from a count
// list (17 bytes, entry 0 unused) and its symbols.
void set_huffman_table(CompressRecord* record, HuffmanTable** slot, const uint8_t counts[17],
                       const uint8_t* symbols);
void set_standard_huffman_tables(CompressRecord* record);

// Every parameter default, ending with the colour space chosen from
// `input_colour_space`.
void set_compression_defaults(CompressRecord* record);
void set_default_jpeg_colour_space(CompressRecord* record);
// Stream colour space, its components and the JFIF / Adobe marker flags.
void set_jpeg_colour_space(CompressRecord* record, ColourSpace colour_space);

// A progressive script for the current component count and colour space,
// kept in the record's own script storage.
void set_progressive_script(CompressRecord* record);

} // namespace zendra::jpeg
