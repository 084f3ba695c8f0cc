// Frame geometry of a compression: the scaled frame size, the DCT block size
// of every component and its size in blocks and samples.
//
// Every product is formed in 64 bits, so that a huge image or scale factor
// cannot wrap around into a small frame that would pass the size checks.
#include <cstdint>

#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"

namespace zendra::jpeg {
namespace {

constexpr uint64_t max_frame_side = 65500;
constexpr uint32_t max_restart_spacing = 65535;

uint64_t ceil_divide_64(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}

// Frame sides above 32 bits are kept as the largest value, still refused.
uint32_t saturate_32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The smallest N in 1..15 with num x N >= 8 x den, 16 when none is.
int minimum_block_size(uint64_t numerator, uint64_t denominator) {
    for (int n = 1; n < 16; ++n)
        if (numerator * static_cast<uint64_t>(n) >= 8 * denominator)
            return n;
    return 16;
}

// Scaled DCT size along one axis: doubled while a component with less
// sampling can take the reduction into its DCT (accurate integer only).
int scaled_block_size(const CompressRecord* record, int minimum, int max_sampling, int sampling) {
    int s = 1;
    while (record->dct_kind == DctMethod::accurate_integer && minimum * s <= 8 &&
           max_sampling % (sampling * s * 2) == 0)
        s *= 2;
    return minimum * s;
}

} // namespace

void compute_jpeg_dimensions(CompressRecord* record) {
    int n = minimum_block_size(record->scale_numerator, record->scale_denominator);
    record->min_dct_h_size = n;
    record->min_dct_v_size = n;
    record->frame_width = saturate_32(ceil_divide_64(8 * static_cast<uint64_t>(record->width), n));
    record->frame_height =
        saturate_32(ceil_divide_64(8 * static_cast<uint64_t>(record->height), n));
}

void setup_compress_geometry(CompressRecord* record) {
    compute_jpeg_dimensions(record);
    if (record->frame_height == 0 || record->frame_width == 0 || record->component_count < 1 ||
        record->input_component_count < 1 || record->components == nullptr)
        raise_error(record, message_empty_image);
    if (record->frame_width > max_frame_side || record->frame_height > max_frame_side)
        raise_error(record, message_image_too_big, {static_cast<int>(max_frame_side)});
    if (record->sample_bits != 8)
        raise_error(record, message_bad_precision, {record->sample_bits});
    if (record->component_count > max_components)
        raise_error(record, message_too_many_components, {record->component_count, max_components});
    // The DRI segment holds the interval in two bytes.
    if (record->restart_rows <= 0 && record->restart_spacing > max_restart_spacing)
        raise_error(record, message_bad_marker_length);

    record->max_h_sampling = 1;
    record->max_v_sampling = 1;
    for (int i = 0; i < record->component_count; ++i) {
        const ComponentInfo& component = record->components[i];
        if (component.h_sampling < 1 || component.h_sampling > 4 || component.v_sampling < 1 ||
            component.v_sampling > 4)
            raise_error(record, message_bad_sampling);
        if (component.h_sampling > record->max_h_sampling)
            record->max_h_sampling = component.h_sampling;
        if (component.v_sampling > record->max_v_sampling)
            record->max_v_sampling = component.v_sampling;
    }

    const uint64_t max_h = static_cast<uint64_t>(record->max_h_sampling);
    const uint64_t max_v = static_cast<uint64_t>(record->max_v_sampling);
    for (int i = 0; i < record->component_count; ++i) {
        ComponentInfo& component = record->components[i];
        component.index = i;
        component.dct_h_size = scaled_block_size(record, record->min_dct_h_size,
                                                 record->max_h_sampling, component.h_sampling);
        component.dct_v_size = scaled_block_size(record, record->min_dct_v_size,
                                                 record->max_v_sampling, component.v_sampling);
        // Blocks may be at most twice as long one way as the other.
        if (component.dct_h_size > 2 * component.dct_v_size)
            component.dct_h_size = 2 * component.dct_v_size;
        else if (component.dct_v_size > 2 * component.dct_h_size)
            component.dct_v_size = 2 * component.dct_h_size;

        const uint64_t h = static_cast<uint64_t>(component.h_sampling);
        const uint64_t v = static_cast<uint64_t>(component.v_sampling);
        component.block_columns =
            static_cast<uint32_t>(ceil_divide_64(record->frame_width * h, max_h * 8));
        component.block_rows =
            static_cast<uint32_t>(ceil_divide_64(record->frame_height * v, max_v * 8));
        component.sample_width = static_cast<uint32_t>(ceil_divide_64(
            record->frame_width * h * static_cast<uint64_t>(component.dct_h_size), max_h * 8));
        component.sample_height = static_cast<uint32_t>(ceil_divide_64(
            record->frame_height * v * static_cast<uint64_t>(component.dct_v_size), max_v * 8));
        component.needed = true;
    }
    record->total_mcu_rows = static_cast<uint32_t>(ceil_divide_64(record->frame_height, max_v * 8));
}

} // namespace zendra::jpeg
