// Forward DCT manager: picks each component's kernel for its scaled block
// size and DCT method, precomputes one divisor table per quantisation table,
// and quantises every kernel output, with the per-table gain g (units of
// 1/65536) of the extension block:
//
//   integer methods:  r = sign(x) * floor((|x| + floor(d/2)) * g / (65536 d))
//                     (g = 0: floor((|x| + floor(d/2)) / d))
//   floating point:   r = floor(x * v + 0.5), v = g / (65536 * 8 q s(u) s(v))
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jpeg/common/error_manager.h"
#include "jpeg/compress/compress_init.h"
#include "jpeg/dct/forward_dct_kernels.h"

namespace zendra::jpeg {
namespace {

// 16384 * s(r) * s(c), rounded, with s(0) = 1 and s(k) = sqrt(2) cos(k pi / 16):
// the output scale of the fast kernel.
constexpr int16_t fast_dct_scales[block_size] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, //
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270, //
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906, //
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315, //
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, //
    12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552, //
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446, //
    4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

// s(0..7): the output scale of the floating-point kernel per frequency.
constexpr double float_dct_scale_factors[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                               1.0, 0.785694958, 0.541196100, 0.275899379};

// The integer divisors of one table, and their reciprocals for dividing by
// multiplication. Every kernel output x of 8-bit samples lies within
// +-16384 + 1 (each of the W x H terms is at most 128 x 2 x 64 / (W x H)),
// so t = |x| + floor(d/2) stays below 2^18 for every divisor up to 8 x 32767:
//  - without gain, floor(t / d) = trunc((t + 1/2) x f(1/d)) in single
//    precision: (t + 1/2) / d lies at least 1/(2d) from a whole number, and
//    the two roundings move it by at most (t + 1/2) / d x 2^-23, less than
//    that while t + 1/2 < 2^22;
//  - with gain g, p = t x g < 2^34 and floor(p / (65536 d)) is
//    trunc((p + 1/2) x f(1/(65536 d))) in double precision, by the same
//    argument with 2^-52 (p + 1/2 < 2^51).
struct DivisorTable {
    int32_t divisors[block_size];
    int32_t halves[block_size]; // floor(d / 2)
    float reciprocals[block_size];
    double gain_reciprocals[block_size]; // 1 / (65536 d)
};

struct ForwardDctState {
    ForwardDctManager pub;
    ForwardDctKernel kernels[max_components];
    DivisorTable* divisors[table_slot_count];
    ForwardDctFloatKernel float_kernels[max_components];
    float* float_divisors[table_slot_count];
};

ForwardDctState* state_of(CompressRecord* record) {
    return reinterpret_cast<ForwardDctState*>(record->forward_dct);
}

void choose_kernel(CompressRecord* record, ForwardDctState* state, const ComponentInfo& component) {
    const int width = component.dct_h_size;
    const int height = component.dct_v_size;
    ForwardDctKernel kernel = find_forward_dct_kernel(width, height);
    if (kernel == nullptr)
        raise_error(record, message_bad_block_size, {width, height});
    const bool square_8 = width == 8 && height == 8;
    switch (record->dct_kind) {
    case DctMethod::accurate_integer:
        state->kernels[component.index] = kernel;
        break;
    case DctMethod::fast_integer:
        if (!square_8)
            raise_error(record, message_feature_omitted);
        state->kernels[component.index] = forward_dct_8x8_fast;
        break;
    case DctMethod::floating_point:
        if (!square_8)
            raise_error(record, message_feature_omitted);
        state->float_kernels[component.index] = forward_dct_8x8_float;
        break;
    default:
        raise_error(record, message_feature_omitted);
    }
}

void build_integer_divisors(CompressRecord* record, ForwardDctState* state, int slot,
                            const QuantTable& table) {
    DivisorTable*& divisors = state->divisors[slot];
    if (divisors == nullptr)
        divisors = static_cast<DivisorTable*>(
            record->memory_manager->allocate_small(record, image_pool, sizeof(DivisorTable)));
    for (int i = 0; i < block_size; ++i) {
        const int32_t q = table.values[i];
        const int32_t d = record->dct_kind == DctMethod::accurate_integer
                              ? q * 8
                              : (q * fast_dct_scales[i] + 1024) >> 11;
        divisors->divisors[i] = d;
        divisors->halves[i] = d >> 1;
        divisors->reciprocals[i] = static_cast<float>(1.0 / d);
        divisors->gain_reciprocals[i] = 1.0 / (65536.0 * d);
    }
}

void build_float_divisors(CompressRecord* record, ForwardDctState* state, int slot,
                          const QuantTable& table) {
    float*& divisors = state->float_divisors[slot];
    if (divisors == nullptr)
        divisors = static_cast<float*>(
            record->memory_manager->allocate_small(record, image_pool, block_size * sizeof(float)));
    const uint16_t gain = record->extension.quant_gain[slot];
    const double weight = gain / 65536.0;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int i = 8 * r + c;
            double v = 1.0 / (static_cast<double>(table.values[i]) * float_dct_scale_factors[r] *
                              float_dct_scale_factors[c] * 8.0);
            if (gain != 0)
                v = v * weight;
            divisors[i] = static_cast<float>(v);
        }
    }
}

void begin_fdct_pass(CompressRecord* record) {
    ForwardDctState* state = state_of(record);
    for (int c = 0; c < record->component_count; ++c) {
        const ComponentInfo& component = record->components[c];
        choose_kernel(record, state, component);
        const int slot = component.quant_table_index;
        if (slot < 0 || slot >= table_slot_count || record->quant_tables[slot] == nullptr)
            raise_error(record, message_no_quant_table, {slot});
        const QuantTable& table = *record->quant_tables[slot];
        // A zero step cannot divide; only a caller writing a table by hand makes one.
        for (uint16_t value : table.values)
            if (value == 0)
                raise_error(record, message_no_quant_table, {slot});
        if (record->dct_kind == DctMethod::floating_point)
            build_float_divisors(record, state, slot, table);
        else
            build_integer_divisors(record, state, slot, table);
    }
}

void quantize_without_gain(const int32_t* workspace, const DivisorTable& table,
                           Coefficient* output) {
#if defined(__SSE2__)
    // The same single-precision steps as below, eight entries at a time.
#pragma GCC unroll 16
    for (int i = 0; i < block_size; i += 8) {
        __m128i r[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const int at = i + 4 * h;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(workspace + at));
            const __m128i sign = _mm_srai_epi32(x, 31);
            const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
            const __m128i halves =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.halves + at));
            const __m128 t =
                _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(magnitude, halves)), _mm_set1_ps(0.5f));
            const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(t, _mm_loadu_ps(table.reciprocals + at)));
            // The low 16 bits of the signed quotient, as the conversion below keeps.
            const __m128i signed_q = _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
            r[h] = _mm_srai_epi32(_mm_slli_epi32(signed_q, 16), 16);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i), _mm_packs_epi32(r[0], r[1]));
    }
#else
    for (int i = 0; i < block_size; ++i) {
        const int32_t x = workspace[i];
        const float t = static_cast<float>((x < 0 ? -x : x) + table.halves[i]) + 0.5f;
        const int32_t r = static_cast<int32_t>(t * table.reciprocals[i]);
        output[i] = static_cast<Coefficient>(x < 0 ? -r : r);
    }
#endif
}

// The gain product is formed without overflow (in double precision, exact
// below 2^53), so large tables with large gains are quantised correctly.
void quantize_with_gain(const int32_t* workspace, const DivisorTable& table, uint32_t gain,
                        Coefficient* output) {
    const double g = gain;
    for (int i = 0; i < block_size; ++i) {
        const int32_t x = workspace[i];
        const double p = static_cast<double>((x < 0 ? -x : x) + table.halves[i]) * g + 0.5;
        const int32_t r = static_cast<int32_t>(p * table.gain_reciprocals[i]);
        output[i] = static_cast<Coefficient>(x < 0 ? -r : r);
    }
}

void transform_quantize_integer(CompressRecord* record, ComponentInfo* component,
                                SampleArray sample_rows, BlockRow output_blocks, uint32_t start_row,
                                uint32_t start_col, uint32_t block_count) {
    ForwardDctState* state = state_of(record);
    const ForwardDctKernel kernel = state->kernels[component->index];
    const int slot = component->quant_table_index;
    const DivisorTable& table = *state->divisors[slot];
    const uint32_t gain = record->extension.quant_gain[slot];
    const uint32_t width = static_cast<uint32_t>(component->dct_h_size);
    for (uint32_t k = 0; k < block_count; ++k) {
        int32_t workspace[block_size];
        kernel(workspace, sample_rows + start_row, start_col + k * width);
        if (gain == 0)
            quantize_without_gain(workspace, table, output_blocks[k]);
        else
            quantize_with_gain(workspace, table, gain, output_blocks[k]);
    }
}

void transform_quantize_float(CompressRecord* record, ComponentInfo* component,
                              SampleArray sample_rows, BlockRow output_blocks, uint32_t start_row,
                              uint32_t start_col, uint32_t block_count) {
    ForwardDctState* state = state_of(record);
    const ForwardDctFloatKernel kernel = state->float_kernels[component->index];
    const float* multipliers = state->float_divisors[component->quant_table_index];
    for (uint32_t k = 0; k < block_count; ++k) {
        float workspace[block_size];
        kernel(workspace, sample_rows + start_row, start_col + 8 * k);
        Coefficient* output = output_blocks[k];
        // Truncating x * v + 16384.5 rounds to nearest with halves up for
        // every |x * v| below 16384.
#if defined(__SSE2__)
        // Two lanes of doubles through the same product and sum; the 16-bit
        // results keep the low halves of the 32-bit ones, as the cast does.
        const __m128d bias = _mm_set1_pd(16384.5);
        const __m128i offset = _mm_set1_epi32(16384);
        auto quantise4 = [&](int i) {
            const __m128 x = _mm_loadu_ps(workspace + i);
            const __m128 v = _mm_loadu_ps(multipliers + i);
            const __m128d low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(x), _mm_cvtps_pd(v)), bias);
            const __m128d high = _mm_add_pd(
                _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_cvtps_pd(_mm_movehl_ps(v, v))),
                bias);
            const __m128i r = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
            return _mm_srai_epi32(_mm_slli_epi32(_mm_sub_epi32(r, offset), 16), 16);
        };
        for (int i = 0; i < block_size; i += 8)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i),
                             _mm_packs_epi32(quantise4(i), quantise4(i + 4)));
#else
        for (int i = 0; i < block_size; ++i) {
            const double y = static_cast<double>(workspace[i]) * multipliers[i] + 16384.5;
            output[i] = static_cast<Coefficient>(static_cast<int32_t>(y) - 16384);
        }
#endif
    }
}

} // namespace

void init_forward_dct(CompressRecord* record) {
    auto* state = allocate_module<ForwardDctState>(record);
    record->forward_dct = &state->pub;
    state->pub.begin_pass = begin_fdct_pass;
    switch (record->dct_kind) {
    case DctMethod::accurate_integer:
    case DctMethod::fast_integer:
        state->pub.transform_and_quantize = transform_quantize_integer;
        break;
    case DctMethod::floating_point:
        state->pub.transform_and_quantize = transform_quantize_float;
        break;
    default:
        raise_error(record, message_feature_omitted);
    }
    for (int t = 0; t < table_slot_count; ++t) {
        state->divisors[t] = nullptr;
        state->float_divisors[t] = nullptr;
    }
}

} // namespace zendra::jpeg
