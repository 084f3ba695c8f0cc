// Colour converter: turns interleaved input pixels into one full-size sample
// array per stream component (RGB to YCbCr or greyscale, CMYK to YCCK, or a
// plain de-interleave), with the optional colour enhancement before it.
//
// The RGB conversions are table lookups with 16 fraction bits:
//   Y  =  0.29900 R + 0.58700 G + 0.11400 B
//   Cb = -0.16874 R - 0.33126 G + 0.5     B + 128
//   Cr =  0.5     R - 0.41869 G - 0.08131 B + 128
// The rounding terms are folded into the tables, so no result needs a clamp.
#include <cstdint>

#include "jpeg/common/colour_enhancement.h"
#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"
#include "jpeg/compress/ycc_arithmetic.h"

namespace zendra::jpeg {
namespace {

constexpr int scale_bits = 16;
constexpr int32_t one_half = 1 << (scale_bits - 1);
constexpr int32_t chroma_offset = (128 << scale_bits) + one_half - 1; // 8421375

// Sections of the conversion table, 256 entries each.
enum : int {
    r_y = 0 * 256,
    g_y = 1 * 256,
    b_y = 2 * 256,
    r_cb = 3 * 256,
    g_cb = 4 * 256,
    b_cb = 5 * 256, // also the red part of Cr
    r_cr = b_cb,
    g_cr = 6 * 256,
    b_cr = 7 * 256,
    table_size = 8 * 256,
};

struct ColourConverterState {
    ColourConverter pub;
    int32_t* rgb_to_ycc_table; // null until built
};

ColourConverterState* state_of(CompressRecord* record) {
    return reinterpret_cast<ColourConverterState*>(record->colour_converter);
}

void build_rgb_to_ycc_table(CompressRecord* record) {
    auto* table = static_cast<int32_t*>(
        record->memory_manager->allocate_small(record, image_pool, table_size * sizeof(int32_t)));
    for (int32_t i = 0; i < 256; ++i) {
        table[r_y + i] = 19595 * i;
        table[g_y + i] = 38470 * i;
        table[b_y + i] = 7471 * i + one_half;
        table[r_cb + i] = -11059 * i;
        table[g_cb + i] = -21709 * i;
        // Cb's blue and Cr's red both weigh 0.5; the rounding term sits one
        // below one half so that the largest sum still ends at 255.
        table[b_cb + i] = 32768 * i + chroma_offset;
        table[g_cr + i] = -27439 * i;
        table[b_cr + i] = -5329 * i;
    }
    state_of(record)->rgb_to_ycc_table = table;
}

void ignore_colour_pass_start(CompressRecord*) {}

bool enhancing(const CompressRecord* record) {
    int16_t mode = record->extension.enhance_mode;
    return mode == 1 || mode == 3;
}

// The pixel at `in` as r, g, b (inverted for CMYK) through the enhancement.
template <bool from_cmyk>
inline void load_enhanced_rgb(const CompressRecord* record, const uint8_t* in, int& r, int& g,
                              int& b) {
    uint8_t rgb[3] = {in[0], in[1], in[2]};
    if constexpr (from_cmyk)
        for (uint8_t& v : rgb)
            v = static_cast<uint8_t>(255 - v);
    enhance_pixel(record, rgb, rgb);
    r = rgb[0];
    g = rgb[1];
    b = rgb[2];
}

// With enhancement, pixel by pixel through the conversion table: RGB (3
// bytes) or CMYK (4 bytes, black passed through) to YCbCr and, for CMYK, K.
template <bool from_cmyk>
void enhanced_ycc_rows(CompressRecord* record, SampleArray input_rows, SampleImage output,
                       uint32_t first_output_row, int row_count) {
    const int32_t* t = state_of(record)->rgb_to_ycc_table;
    const uint32_t width = record->width;
    constexpr int step = from_cmyk ? 4 : 3;
    for (int row = 0; row < row_count; ++row) {
        const uint8_t* in = input_rows[row];
        uint8_t* y_out = output[0][first_output_row + row];
        uint8_t* cb_out = output[1][first_output_row + row];
        uint8_t* cr_out = output[2][first_output_row + row];
        uint8_t* k_out = from_cmyk ? output[3][first_output_row + row] : nullptr;
        for (uint32_t col = 0; col < width; ++col, in += step) {
            int r, g, b;
            load_enhanced_rgb<from_cmyk>(record, in, r, g, b);
            y_out[col] = static_cast<uint8_t>((t[r_y + r] + t[g_y + g] + t[b_y + b]) >> scale_bits);
            cb_out[col] =
                static_cast<uint8_t>((t[r_cb + r] + t[g_cb + g] + t[b_cb + b]) >> scale_bits);
            cr_out[col] =
                static_cast<uint8_t>((t[r_cr + r] + t[g_cr + g] + t[b_cr + b]) >> scale_bits);
            if constexpr (from_cmyk)
                k_out[col] = in[3];
        }
    }
}

// Without enhancement whole runs of pixels are converted by arithmetic,
// which gives the table's results exactly: the pixels are split into R, G
// and B runs (inverted for CMYK, whose black is copied) of `run` pixels.
template <bool from_cmyk>
void planes_rows(CompressRecord* record, SampleArray input_rows, SampleImage output,
                 uint32_t first_output_row, int row_count, bool luma_only) {
    constexpr uint32_t run = 256;
    constexpr int step = from_cmyk ? 4 : 3;
    uint8_t r[run], g[run], b[run];
    const uint32_t width = record->width;
    for (int row = 0; row < row_count; ++row) {
        const uint8_t* in = input_rows[row];
        uint8_t* y_out = output[0][first_output_row + row];
        uint8_t* cb_out = luma_only ? nullptr : output[1][first_output_row + row];
        uint8_t* cr_out = luma_only ? nullptr : output[2][first_output_row + row];
        for (uint32_t col = 0; col < width; col += run) {
            const uint32_t n = width - col < run ? width - col : run;
            if constexpr (from_cmyk) {
                for (uint32_t i = 0; i < n; ++i, in += step) {
                    r[i] = static_cast<uint8_t>(255 - in[0]);
                    g[i] = static_cast<uint8_t>(255 - in[1]);
                    b[i] = static_cast<uint8_t>(255 - in[2]);
                    output[3][first_output_row + row][col + i] = in[3];
                }
            } else {
                split_rgb(in, n, r, g, b);
                in += step * n;
            }
            convert_rgb_planes(r, g, b, n, y_out + col, luma_only ? nullptr : cb_out + col,
                               luma_only ? nullptr : cr_out + col);
        }
    }
}

template <bool from_cmyk>
void convert_to_ycc(CompressRecord* record, SampleArray input_rows, SampleImage output,
                    uint32_t first_output_row, int row_count) {
    if (enhancing(record))
        enhanced_ycc_rows<from_cmyk>(record, input_rows, output, first_output_row, row_count);
    else
        planes_rows<from_cmyk>(record, input_rows, output, first_output_row, row_count, false);
}

void enhanced_gray_rows(CompressRecord* record, SampleArray input_rows, SampleImage output,
                        uint32_t first_output_row, int row_count) {
    const int32_t* t = state_of(record)->rgb_to_ycc_table;
    const uint32_t width = record->width;
    for (int row = 0; row < row_count; ++row) {
        const uint8_t* in = input_rows[row];
        uint8_t* y_out = output[0][first_output_row + row];
        for (uint32_t col = 0; col < width; ++col, in += 3) {
            int r, g, b;
            load_enhanced_rgb<false>(record, in, r, g, b);
            y_out[col] = static_cast<uint8_t>((t[r_y + r] + t[g_y + g] + t[b_y + b]) >> scale_bits);
        }
    }
}

void convert_rgb_to_gray(CompressRecord* record, SampleArray input_rows, SampleImage output,
                         uint32_t first_output_row, int row_count) {
    if (enhancing(record))
        enhanced_gray_rows(record, input_rows, output, first_output_row, row_count);
    else
        planes_rows<false>(record, input_rows, output, first_output_row, row_count, true);
}

// One sample through the enhancement: the chain sees (v, v, v); the sample
// keeps the last of the three results.
inline uint8_t enhance_sample(const CompressRecord* record, uint8_t value) {
    const uint8_t grey[3] = {value, value, value};
    uint8_t out[3];
    enhance_pixel(record, grey, out);
    return out[2];
}

// Sample `offset` of every pixel into one component's rows.
void copy_sample_plane(CompressRecord* record, SampleArray input_rows, SampleArray output,
                       uint32_t first_output_row, int row_count, int offset) {
    const uint32_t width = record->width;
    const uint32_t step = static_cast<uint32_t>(record->input_component_count);
    const bool enhance = enhancing(record);
    for (int row = 0; row < row_count; ++row) {
        const uint8_t* in = input_rows[row] + offset;
        uint8_t* out = output[first_output_row + row];
        for (uint32_t col = 0; col < width; ++col, in += step)
            out[col] = enhance ? enhance_sample(record, *in) : *in;
    }
}

void copy_gray_rows(CompressRecord* record, SampleArray input_rows, SampleImage output,
                    uint32_t first_output_row, int row_count) {
    copy_sample_plane(record, input_rows, output[0], first_output_row, row_count, 0);
}

void split_components(CompressRecord* record, SampleArray input_rows, SampleImage output,
                      uint32_t first_output_row, int row_count) {
    for (int c = 0; c < record->component_count; ++c)
        copy_sample_plane(record, input_rows, output[c], first_output_row, row_count, c);
}

// Stream colour spaces with a fixed component count, and the inputs each
// converts from.
struct Conversion {
    ColourSpace coded;
    ColourSpace input;
    ColourConverter::ConvertRows convert;
    bool needs_table;
};

constexpr Conversion conversions[] = {
    {ColourSpace::greyscale, ColourSpace::greyscale, copy_gray_rows, false},
    {ColourSpace::greyscale, ColourSpace::ycbcr, copy_gray_rows, false},
    {ColourSpace::greyscale, ColourSpace::rgb, convert_rgb_to_gray, true},
    {ColourSpace::rgb, ColourSpace::rgb, split_components, false},
    {ColourSpace::ycbcr, ColourSpace::rgb, convert_to_ycc<false>, true},
    {ColourSpace::ycbcr, ColourSpace::ycbcr, split_components, false},
    {ColourSpace::cmyk, ColourSpace::cmyk, split_components, false},
    {ColourSpace::ycck, ColourSpace::cmyk, convert_to_ycc<true>, true},
    {ColourSpace::ycck, ColourSpace::ycck, split_components, false},
};

bool input_count_fits(ColourSpace space, int count) {
    switch (space) {
    case ColourSpace::greyscale:
        return count == 1;
    case ColourSpace::rgb:
    case ColourSpace::ycbcr:
        return count == 3;
    case ColourSpace::cmyk:
    case ColourSpace::ycck:
        return count == 4;
    default:
        return count >= 1;
    }
}

} // namespace

void init_colour_converter(CompressRecord* record) {
    auto* converter = allocate_module<ColourConverterState>(record);
    record->colour_converter = &converter->pub;
    converter->pub.begin_pass = ignore_colour_pass_start;
    converter->rgb_to_ycc_table = nullptr;

    const ColourSpace in = record->input_colour_space;
    if (!input_count_fits(in, record->input_component_count))
        raise_error(record, message_bad_input_colour_space);

    ColourConverter::ConvertRows convert = nullptr;
    bool needs_table = false;
    const int required = colour_space_components(record->coded_colour_space);
    if (required != 0) {
        if (record->component_count != required)
            raise_error(record, message_bad_jpeg_colour_space);
        for (const Conversion& conversion : conversions) {
            if (conversion.coded == record->coded_colour_space && conversion.input == in) {
                convert = conversion.convert;
                needs_table = conversion.needs_table;
            }
        }
    } else if (in == record->coded_colour_space &&
               record->input_component_count == record->component_count) {
        convert = split_components;
    }
    if (convert == nullptr)
        raise_error(record, message_unsupported_conversion);
    converter->pub.convert_rows = convert;
    if (needs_table)
        converter->pub.begin_pass = build_rgb_to_ycc_table;
}

} // namespace zendra::jpeg
