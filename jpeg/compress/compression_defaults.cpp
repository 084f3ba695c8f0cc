// Parameter defaults, the Huffman table setters and the stream colour space
// with its component list.
#include <cstdint>
#include <cstring>

#include "jpeg/common/codec_common.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/common/standard_tables.h"
#include "jpeg/compress/compression_parameters.h"

namespace zendra::jpeg {

namespace {

// Fills a CompressRecord with starting parameters, then derives the stream's components and marker
// flags from the input colour space. set_compression_defaults ends in
// set_default_jpeg_colour_space, which maps the input space to a stream space and hands it to
// set_jpeg_colour_space; that call copies a fixed layout into the record's component array. The
// lookup tables are indexed by the numeric value of ColourSpace, so their order has to follow it.
// The input colour space, and for an unknown space the input component count, must be in the
// record before the defaults are requested.
constexpr int default_quality = 75;

// One component of a fixed colour-space layout.
struct ComponentLayout {
    int id;
    int h_sampling;
    int v_sampling;
    // One index selects the quantisation, DC and AC tables together.
    int table;
};

constexpr ComponentLayout greyscale_layout[] = {{1, 1, 1, 0}};
constexpr ComponentLayout rgb_layout[] = {{'R', 1, 1, 0}, {'G', 1, 1, 0}, {'B', 1, 1, 0}};
// Component 1 at 2x2 against 1x1 for the others halves both chroma planes in each direction: four
// luma blocks go with one block of each chroma.
constexpr ComponentLayout ycbcr_layout[] = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
constexpr ComponentLayout cmyk_layout[] = {
    {'C', 1, 1, 0}, {'M', 1, 1, 0}, {'Y', 1, 1, 0}, {'K', 1, 1, 0}};
// The fourth component is sampled 2x2 like the first, so it keeps full resolution while components
// 2 and 3 are halved.
constexpr ComponentLayout ycck_layout[] = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 2, 2, 0}};

void set_component(ComponentInfo& component, const ComponentLayout& layout) {
    component.id = layout.id;
    component.h_sampling = layout.h_sampling;
    component.v_sampling = layout.v_sampling;
    component.quant_table_index = layout.table;
    component.dc_table_index = layout.table;
    component.ac_table_index = layout.table;
}

// The fixed layouts by colour space, indexed by its value; unknown (0) has
// none, its components follow the input.
struct ColourSpaceLayout {
    const ComponentLayout* components;
    int count;
    bool write_jfif;
    bool write_adobe;
};

// Row 0 has a null layout; set_jpeg_colour_space returns from its unknown branch before reading
// it.
constexpr ColourSpaceLayout colour_space_layouts[] = {
    {nullptr, 0, false, false},    {greyscale_layout, 1, true, false},
    {rgb_layout, 3, false, true},  {ycbcr_layout, 3, true, false},
    {cmyk_layout, 4, false, true}, {ycck_layout, 4, false, true},
};
constexpr int colour_space_count = 6;

// The component array lives in the permanent pool and is made once per
// record, zeroed so the master never reads stale fields.
void ensure_component_array(CompressRecord* record) {
    if (record->components)
        return;
    // Sized for the maximum, not the current count, because a later colour space call may raise
    // the count while the array stays in place.
    const size_t size = sizeof(ComponentInfo) * max_components;
    void* memory = record->memory_manager->allocate_small(record, permanent_pool, size);
    zero_memory(memory, size);
    record->components = static_cast<ComponentInfo*>(memory);
}

void install_standard_table(CompressRecord* record, HuffmanTable** slot, int which) {
    const HuffmanTableSpec& spec = standard_huffman_specs[which];
    set_huffman_table(record, slot, spec.counts, spec.symbols);
}

} // namespace

void set_huffman_table(CompressRecord* record, HuffmanTable** slot, const uint8_t counts[17],
                       const uint8_t* symbols) {
    if (!*slot)
        *slot = new_huffman_table(record);
    HuffmanTable* table = *slot;
    std::memcpy(table->counts, counts, sizeof(table->counts));
    int total = 0;
    for (int length = 1; length <= 16; ++length)
        total += counts[length];
    // Sixteen byte counts can add up to 4080, so the total has to be checked before it sets the
    // length of the symbol copy.
    if (total < 1 || total > 256)
        raise_error(record, message_bad_huffman_table);
    std::memcpy(table->symbols, symbols, static_cast<size_t>(total));
    // The contents are new, so an earlier emission of this table no longer counts.
    table->written = false;
}

void set_standard_huffman_tables(CompressRecord* record) {
    install_standard_table(record, &record->dc_huffman_tables[0], huffman_dc_luma);
    install_standard_table(record, &record->ac_huffman_tables[0], huffman_ac_luma);
    install_standard_table(record, &record->dc_huffman_tables[1], huffman_dc_chroma);
    install_standard_table(record, &record->ac_huffman_tables[1], huffman_ac_chroma);
}

void set_compression_defaults(CompressRecord* record) {
    check_compress_call(record, CompressCall::set_parameters);
    ensure_component_array(record);
    record->scale_numerator = 1;
    record->scale_denominator = 1;
    record->sample_bits = 8;
    // Quality 75 becomes 200 - 2 x 75 = 50 percent, so a base entry of 16 is stored as 8.
    set_linear_quality_both(record, quality_to_scale(default_quality), true);
    set_standard_huffman_tables(record);
    for (int i = 0; i < arith_table_count; ++i) {
        record->arith_dc_lower[i] = 0;
        record->arith_dc_upper[i] = 1;
        record->arith_ac_threshold[i] = 5;
    }
    record->scan_count = 0;
    record->scan_script = nullptr;
    record->raw_input = false;
    record->arithmetic_coding = false;
    // Depends on sample_bits being assigned first; with the 8 set above it yields false.
    record->optimise_huffman = record->sample_bits > 8;
    record->ccir601_cosited = false;
    record->smoothing = 0;
    record->dct_kind = DctMethod::accurate_integer;
    record->restart_spacing = 0;
    record->restart_rows = 0;
    record->jfif_major = 1;
    record->jfif_minor = 1;
    // Unit 0 with densities 1 and 1 states only a pixel aspect ratio, here square, and no physical
    // resolution.
    record->density_units = 0;
    record->density_x = 1;
    record->density_y = 1;
    set_default_jpeg_colour_space(record);
}

void set_default_jpeg_colour_space(CompressRecord* record) {
    // RGB input is coded as YCbCr; every other known space as itself.
    static constexpr ColourSpace stream_space[colour_space_count] = {
        ColourSpace::unknown, ColourSpace::greyscale, ColourSpace::ycbcr,
        ColourSpace::ycbcr,   ColourSpace::cmyk,      ColourSpace::ycck};
    const int input = static_cast<int>(record->input_colour_space);
    if (input < 0 || input >= colour_space_count)
        raise_error(record, message_bad_input_colour_space);
    set_jpeg_colour_space(record, stream_space[input]);
}

void set_jpeg_colour_space(CompressRecord* record, ColourSpace colour_space) {
    check_compress_call(record, CompressCall::set_parameters);
    // A call before set_compression_defaults would find no component array.
    ensure_component_array(record);
    // Cleared before anything else so that going from YCbCr to unknown, whose branch returns
    // early, leaves no marker flag from the previous space.
    record->write_jfif = false;
    record->write_adobe = false;
    record->coded_colour_space = colour_space;
    const int space = static_cast<int>(colour_space);
    if (space < 0 || space >= colour_space_count)
        raise_error(record, message_bad_jpeg_colour_space);
    if (colour_space == ColourSpace::unknown) {
        // With no fixed layout, ids count from 0 and every component is unsubsampled on table 0;
        // three inputs give ids 0, 1 and 2.
        const int count = record->input_component_count;
        if (count < 1 || count > max_components)
            raise_error(record, message_too_many_components, {count, max_components});
        record->component_count = count;
        for (int i = 0; i < count; ++i)
            set_component(record->components[i], {i, 1, 1, 0});
        return;
    }
    const ColourSpaceLayout& layout = colour_space_layouts[space];
    record->write_jfif = layout.write_jfif;
    record->write_adobe = layout.write_adobe;
    record->component_count = layout.count;
    for (int i = 0; i < layout.count; ++i)
        set_component(record->components[i], layout.components[i]);
}

} // namespace zendra::jpeg
