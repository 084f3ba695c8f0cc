// The colour deconverter. YCbCr becomes RGB through fixed-point tables, YCCK
// becomes CMYK the same way with the three colour samples inverted and black
// kept; greyscale becomes RGB by repetition; equal spaces are interleaved.
// When the extension block asks for enhancement on decompression
// (`enhance_mode` 2 or 3), each converted RGB, grey-to-RGB or CMY pixel goes
// through enhance_pixel (the black sample never does).
#include "jpeg/decompress/colour_deconverter.h"

#include "jpeg/common/codec_common.h"
#include "jpeg/common/colour_enhancement.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/common/memory_manager.h"
#include "jpeg/decompress/ycc_rgb_tables.h"

namespace zendra::jpeg {

namespace {

struct Deconverter {
    ColourDeconverter deconverter; // first, so `colour_deconverter` points at it
    YccRgbTables* tables;          // YCbCr and YCCK conversions only
};

const YccRgbTables& tables_of(const DecompressRecord* record) {
    return *reinterpret_cast<const Deconverter*>(record->colour_deconverter)->tables;
}

bool enhancing(const DecompressRecord* record) {
    const int16_t mode = record->extension.enhance_mode;
    return mode == 2 || mode == 3;
}

// Replaces the first three samples of a converted pixel by their enhanced
// values.
void enhance_stored_pixel(const DecompressRecord* record, Sample* pixel) {
    const uint8_t in[3] = {pixel[0], pixel[1], pixel[2]};
    uint8_t out[3];
    enhance_pixel(record, in, out);
    pixel[0] = out[0];
    pixel[1] = out[1];
    pixel[2] = out[2];
}

// YCbCr to RGB, or with `Cmyk` YCCK to CMYK: the three colour samples
// inverted and black passed through.
template <bool Cmyk, bool Enhance>
void ycc_rows(DecompressRecord* record, SampleImage input, uint32_t input_row,
              SampleArray output_rows, int row_count) {
    const YccRgbTables& tables = tables_of(record);
    const Sample* clamp = record->clamp_table;
    const uint32_t width = record->out_width;
    constexpr int pixel_size = Cmyk ? 4 : 3;
    constexpr int invert = Cmyk ? 255 : 0;
    constexpr int sign = Cmyk ? -1 : 1;
    for (int row = 0; row < row_count; ++row) {
        const Sample* y_row = input[0][input_row + row];
        const Sample* cb_row = input[1][input_row + row];
        const Sample* cr_row = input[2][input_row + row];
        const Sample* k_row = Cmyk ? input[3][input_row + row] : nullptr;
        Sample* out = output_rows[row];
        uint32_t col = 0;
        if constexpr (!Cmyk && !Enhance) {
            col = ycc_to_rgb_leading_pixels(y_row, cb_row, cr_row, out, width);
            out += 3 * col;
        }
        for (; col < width; ++col, out += pixel_size) {
            const int y = y_row[col];
            const ChromaOffsets offsets = chroma_offsets(tables, cb_row[col], cr_row[col]);
            out[0] = clamp[invert + sign * (y + offsets.red)];
            out[1] = clamp[invert + sign * (y + offsets.green)];
            out[2] = clamp[invert + sign * (y + offsets.blue)];
            if constexpr (Cmyk)
                out[3] = k_row[col];
            if constexpr (Enhance)
                enhance_stored_pixel(record, out);
        }
    }
}

template <bool Enhance>
void grey_to_rgb_rows(DecompressRecord* record, SampleImage input, uint32_t input_row,
                      SampleArray output_rows, int row_count) {
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        const Sample* grey = input[0][input_row + row];
        Sample* out = output_rows[row];
        for (uint32_t col = 0; col < width; ++col, out += 3) {
            out[0] = out[1] = out[2] = grey[col];
            if constexpr (Enhance)
                enhance_stored_pixel(record, out);
        }
    }
}

// The enhancement test is per pixel in effect; it is made once per call
// since nothing changes `enhance_mode` during a conversion.
template <ColourDeconverter::ConvertRows Plain, ColourDeconverter::ConvertRows Enhanced>
void with_enhancement(DecompressRecord* record, SampleImage input, uint32_t input_row,
                      SampleArray output_rows, int row_count) {
    (enhancing(record) ? Enhanced : Plain)(record, input, input_row, output_rows, row_count);
}

constexpr ColourDeconverter::ConvertRows convert_ycc_to_rgb =
    with_enhancement<ycc_rows<false, false>, ycc_rows<false, true>>;
constexpr ColourDeconverter::ConvertRows convert_ycck_to_cmyk =
    with_enhancement<ycc_rows<true, false>, ycc_rows<true, true>>;
constexpr ColourDeconverter::ConvertRows convert_gray_to_rgb =
    with_enhancement<grey_to_rgb_rows<false>, grey_to_rgb_rows<true>>;

void copy_luma_to_gray(DecompressRecord* record, SampleImage input, uint32_t input_row,
                       SampleArray output_rows, int row_count) {
    copy_pixel_rows(input[0], static_cast<int>(input_row), output_rows, 0, row_count,
                    record->out_width);
}

// A plain interleave, sample by sample; it has no enhancement step, since
// enhancement works on whole colour pixels.
void interleave_components(DecompressRecord* record, SampleImage input, uint32_t input_row,
                           SampleArray output_rows, int row_count) {
    const int n = record->component_count;
    const uint32_t width = record->out_width;
    for (int row = 0; row < row_count; ++row) {
        for (int c = 0; c < n; ++c) {
            const Sample* in = input[c][input_row + row];
            Sample* out = output_rows[row] + c;
            for (uint32_t col = 0; col < width; ++col, out += n)
                *out = in[col];
        }
    }
}

void begin_colour_pass(DecompressRecord*) {}

void check_component_count(DecompressRecord* record) {
    // 0 (the unknown space): any count of at least 1.
    const int required = colour_space_components(record->coded_colour_space);
    const int count = record->component_count;
    if (required != 0 ? count != required : count < 1)
        raise_error(record, message_bad_jpeg_colour_space);
}

// The conversion from the coded to the output colour space and the output's
// component count; message_unsupported_conversion for a pair with none.
ColourDeconverter::ConvertRows choose_conversion(DecompressRecord* record, bool* needs_tables) {
    const ColourSpace coded = record->coded_colour_space;
    const ColourSpace output = record->output_colour_space;
    *needs_tables = false;
    switch (output) {
    case ColourSpace::greyscale:
        if (coded != ColourSpace::greyscale && coded != ColourSpace::ycbcr)
            break;
        for (int ci = 1; ci < record->component_count; ++ci)
            record->components[ci].needed = false;
        record->colour_component_count = 1;
        return copy_luma_to_gray;
    case ColourSpace::rgb:
        record->colour_component_count = 3;
        if (coded == ColourSpace::ycbcr) {
            *needs_tables = true;
            return convert_ycc_to_rgb;
        }
        if (coded == ColourSpace::greyscale)
            return convert_gray_to_rgb;
        if (coded == ColourSpace::rgb)
            return interleave_components;
        break;
    case ColourSpace::cmyk:
        record->colour_component_count = 4;
        if (coded == ColourSpace::ycck) {
            *needs_tables = true;
            return convert_ycck_to_cmyk;
        }
        if (coded == ColourSpace::cmyk)
            return interleave_components;
        break;
    default:
        if (coded != output)
            break;
        record->colour_component_count = record->component_count;
        return interleave_components;
    }
    raise_error(record, message_unsupported_conversion);
}

} // namespace

void init_colour_deconverter(DecompressRecord* record) {
    check_component_count(record);
    MemoryManager* memory = record->memory_manager;
    auto* deconverter =
        static_cast<Deconverter*>(memory->allocate_small(record, image_pool, sizeof(Deconverter)));
    zero_memory(deconverter, sizeof(Deconverter));
    deconverter->deconverter.begin_pass = begin_colour_pass;

    bool needs_tables;
    deconverter->deconverter.convert_rows = choose_conversion(record, &needs_tables);
    if (needs_tables) {
        deconverter->tables = static_cast<YccRgbTables*>(
            memory->allocate_small(record, image_pool, sizeof(YccRgbTables)));
        build_ycc_rgb_tables(deconverter->tables);
    }
    record->pixel_component_count = record->reduce_colours ? 1 : record->colour_component_count;
    record->colour_deconverter = &deconverter->deconverter;
}

} // namespace zendra::jpeg
